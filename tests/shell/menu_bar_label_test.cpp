// What the tray item shows: the icon chosen from errors, figures, the
// animation and unread marks, and the figure as label, guide and tooltip.
#include "shell/tray/menu_bar_label.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

using Icon = MenuBarLabel::Icon;

// The order of precedence: a warning when there are errors and no figures, then the animation,
// then the unread dot, then the plain icon. Errors with figures still there change nothing, so
// that the old figures stay in view with whatever icon would show anyway.
TEST(MenuBarLabel, IconChoice)
{
    // The choice depends on whether there is a frame, not on its values, so one pose serves all
    // the rows.
    const IconPose spinning{90, 0.9, std::nullopt};
    struct Row {
        const char *name;
        bool errors;
        bool figures;
        bool animating;
        bool unread;
        Icon icon;
    };
    const Row rows[] = {
        {"nothing special", false, false, false, false, Icon::plain},
        {"figures only", false, true, false, false, Icon::plain},
        {"errors without figures", true, false, false, false, Icon::warning},
        {"errors while figures exist", true, true, false, false, Icon::plain},
        {"errors without figures beat the animation", true, false, true, true, Icon::warning},
        {"errors with figures let the animation show", true, true, true, false, Icon::animation},
        {"animation over unread", false, true, true, true, Icon::animation},
        {"unread", false, true, false, true, Icon::dotted},
        {"unread with errors and figures", true, true, false, true, Icon::dotted},
    };
    for (const Row &row : rows) {
        MenuBarLabel::State state;
        state.errors = row.errors;
        state.figures = row.figures;
        state.unread = row.unread;
        if (row.animating)
            state.frame = spinning;
        EXPECT_EQ(MenuBarLabel::icon(state), row.icon) << row.name;
    }
}

TEST(MenuBarLabel, LookCarriesTheFrameAndTheDot)
{
    MenuBarLabel::State state;
    state.unread = true;
    // The frame's pose is passed on untouched, its 0.0 included, even though the unread mark is
    // set.
    state.frame = IconPose{180, 0.78, 0.0};
    EXPECT_EQ(MenuBarLabel::look(state).pose, (IconPose{180, 0.78, 0.0}));
    // When the animation ends the dotted icon stays.
    state.frame.reset();
    EXPECT_EQ(MenuBarLabel::look(state).icon, Icon::dotted);
    // Without a frame the pose is at rest, with its last value at 1.0 for as long as something is
    // unread.
    EXPECT_EQ(MenuBarLabel::look(state).pose, (IconPose{0, 1, 1.0}));
    state.unread = false;
    EXPECT_EQ(MenuBarLabel::look(state).pose, IconPose{});
}

TEST(MenuBarLabel, TitleGoesToLabelGuideAndToolTip)
{
    struct Row {
        std::optional<QString> title;
        const char *label;
        const char *guide;
    };
    // The guide is the label with its digits turned to 0 and all else kept, so "$1,234" gives
    // "$0,000". Without a title the label, guide and tooltip text are empty.
    const Row rows[] = {
        {std::nullopt, "", ""},
        {QStringLiteral("1.2k"), "1.2k", "0.0k"},
        {QStringLiteral("$1,234"), "$1,234", "$0,000"},
        {QStringLiteral("-€98"), "-€98", "-€00"},
        // Taken verbatim, whatever it holds.
        {QStringLiteral("<b>5</b>"), "<b>5</b>", "<b>0</b>"},
    };
    for (const Row &row : rows) {
        MenuBarLabel::State state;
        state.title = row.title;
        const MenuBarLabel::Look look = MenuBarLabel::look(state);
        EXPECT_EQ(look.label, QString::fromUtf8(row.label));
        EXPECT_EQ(look.guide, QString::fromUtf8(row.guide));
        // The tooltip's title is the program's name in all the rows; the figure goes in its text.
        EXPECT_EQ(look.toolTipTitle, "Zephlow");
        EXPECT_EQ(look.toolTipText, QString::fromUtf8(row.label));
    }
}

} // namespace
} // namespace zephlow::test
