// Desktop tests write to the session's keyring (and later its notification
// daemon), so they run only on the private bus that tests/support/with-desktop
// starts, never on a developer's own session.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

namespace zephlow {

// Set by with-desktop to the address of the bus it started.
inline constexpr const char *kPrivateBusVariable = "ZEPHLOW_PRIVATE_BUS";

class PrivateBusGuard : public ::testing::Environment {
public:
    void SetUp() override
    {
        const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(!bus.isEmpty() && bus == qgetenv(kPrivateBusVariable))
            << "desktop tests run only inside tests/support/with-desktop (ctest -L desktop)";
    }
};

// Every desktop test that includes this header checks the bus; the guard is
// registered once per program, however many of its files include it.
inline ::testing::Environment *const kPrivateBusGuard = ::testing::AddGlobalTestEnvironment(new PrivateBusGuard);

} // namespace zephlow
