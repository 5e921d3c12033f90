// Entry of every test program: a Qt event loop for coroutines and network
// fakes, and user folders in a throwaway place so no test touches real data.
#include "core/background_work.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    QTemporaryDir home;
    zephlow::test::pinEnvironment(home);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));
    const int status = RUN_ALL_TESTS();
    // What the last test left running aside ends, and what it let go of
    // off this thread is deleted here, as the program's loop would.
    zephlow::waitForBackgroundWork();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return status;
}
