/*
 * Checks when the xcb platform is picked for Qt. A table runs the decision alone, with the user's
 * choice and the presence of an X display passed in. A second test runs select() on the process's
 * own environment, so it saves both variables before changing them.
 */
#include "shell/desktop/display_platform.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zephlow {
namespace {

struct Case {
    const char *name;
    QByteArray userChoice;
    bool hasX11Display;
    std::optional<QByteArray> chosen;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class Choice : public ::testing::TestWithParam<Case> {};

TEST_P(Choice, PrefersX11UnlessTheUserChose)
{
    const Case &c = GetParam();
    EXPECT_EQ(DisplayPlatform::choice(c.userChoice, c.hasX11Display), c.chosen);
}

INSTANTIATE_TEST_SUITE_P(DisplayPlatform, Choice,
    ::testing::Values(
        Case{"x11_or_xwayland", "", true, QByteArray("xcb")},
        Case{"user_chose_wayland", "wayland", true, std::nullopt},
        Case{"user_chose_offscreen", "offscreen", false, std::nullopt},
        Case{"wayland_without_xwayland_left_to_qt", "", false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

// Restores a variable however the test ends.
struct SavedVariable {
    const char *name;
    // Read through name, so it must stay declared after it: members are initialised in order.
    QByteArray value = qgetenv(name);
    // qgetenv gives an empty value for an unset variable and an empty one alike; this flag keeps
    // them apart for the destructor.
    bool wasSet = qEnvironmentVariableIsSet(name);

    ~SavedVariable()
    {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
};

TEST(DisplayPlatform, SelectSetsTheEnvironmentOnlyWhenNothingWasChosen)
{
    const SavedVariable platform{"QT_QPA_PLATFORM"};
    const SavedVariable display{"DISPLAY"};
    // Pinned, so the session the tests run in does not matter.
    qputenv("DISPLAY", ":7");

    qunsetenv("QT_QPA_PLATFORM");
    DisplayPlatform::select();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "xcb");

    qputenv("QT_QPA_PLATFORM", "wayland");
    DisplayPlatform::select();
    EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), "wayland");
}

} // namespace
} // namespace zephlow
