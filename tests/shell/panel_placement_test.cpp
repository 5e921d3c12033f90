#include "shell/window/panel_placement.h"

#include <gtest/gtest.h>

#include <ostream>

namespace zephlow {

void PrintTo(const QRect &r, std::ostream *os)
{
    *os << "QRect(" << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ")";
}

namespace {

const QRect kLaptop(0, 0, 1280, 800);
// A second monitor right of the first, below a 24-pixel top bar.
const QRect kSecond(1280, 24, 1920, 1056);

struct XCase {
    const char *name;
    int width;
    qreal anchorMidX;
    std::optional<QRect> visible;
    int x;
};

void PrintTo(const XCase &c, std::ostream *os)
{
    *os << c.name;
}

class CenteredX : public ::testing::TestWithParam<XCase> {};

TEST_P(CenteredX, CentresUnderTheTrayItemInsideTheMargins)
{
    const XCase &c = GetParam();
    EXPECT_EQ(PanelPlacement::centeredX(c.width, c.anchorMidX, c.visible), c.x);
}

INSTANTIATE_TEST_SUITE_P(PanelPlacement, CenteredX,
    ::testing::Values(
        XCase{"middle", 400, 640, kLaptop, 440},
        XCase{"right_end", 400, 1270, kLaptop, 1280 - 8 - 400},
        XCase{"left_end", 400, 10, kLaptop, 8},
        XCase{"exactly_at_the_right_margin", 400, 1072, kLaptop, 872},
        XCase{"too_wide_right_bound_wins", 1300, 640, kLaptop, 1280 - 8 - 1300},
        XCase{"quarter_rounds_down", 400, 1000.25, QRect(0, 0, 2560, 1440), 800},
        XCase{"half_rounds_away_from_zero", 400, 1000.5, QRect(0, 0, 2560, 1440), 801},
        XCase{"negative_half_rounds_away_from_zero", 400, -0.5, std::nullopt, -201},
        XCase{"no_screen_only_centres", 400, 100, std::nullopt, -100},
        XCase{"second_monitor_left_end", 400, 1290, kSecond, 1288},
        XCase{"second_monitor_right_end", 400, 3190, kSecond, 3200 - 8 - 400}),
    [](const auto &info) { return std::string(info.param.name); });

struct PlaceCase {
    const char *name;
    QRectF anchor;
    QRect visible;
    PanelPlacement placement;
    bool keepClear = true;
};

void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class Place : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Place, OpensBesideTheTrayItemOnScreen)
{
    const PlaceCase &c = GetParam();
    EXPECT_EQ(PanelPlacement::place(QSize(400, 300), c.anchor, c.visible, c.keepClear), c.placement);
}

INSTANTIATE_TEST_SUITE_P(PanelPlacement, Place,
    ::testing::Values(
        PlaceCase{"below_a_top_tray_item", QRectF(600, 0, 24, 24), kLaptop, {QRect(412, 24, 400, 300), PanelEdge::top}},
        PlaceCase{"below_a_click_point", QRectF(1270, 4, 0, 0), kLaptop, {QRect(872, 4, 400, 300), PanelEdge::top}},
        PlaceCase{"above_a_bottom_tray_item", QRectF(1240, 776, 24, 24), kLaptop,
                  {QRect(872, 476, 400, 300), PanelEdge::bottom}},
        PlaceCase{"above_a_click_point_at_the_bottom_left", QRectF(5, 790, 0, 0), kLaptop,
                  {QRect(8, 490, 400, 300), PanelEdge::bottom}},
        // The tray bar reserves its strip: the panel stays below it even when
        // the click lands inside the bar.
        PlaceCase{"kept_below_a_reserved_top_bar", QRectF(2000, 10, 0, 0), kSecond,
                  {QRect(1800, 24, 400, 300), PanelEdge::top}},
        PlaceCase{"kept_above_a_reserved_bottom_bar", QRectF(640, 590, 0, 0), QRect(0, 0, 1280, 560),
                  {QRect(440, 260, 400, 300), PanelEdge::bottom}},
        PlaceCase{"taller_than_the_screen_takes_its_height", QRectF(640, 0, 0, 0), QRect(0, 0, 1280, 200),
                  {QRect(440, 0, 400, 200), PanelEdge::top}},
        PlaceCase{"taller_than_a_short_screen_above_a_bottom_bar", QRectF(640, 250, 0, 0), QRect(0, 10, 1280, 220),
                  {QRect(440, 10, 400, 220), PanelEdge::bottom}},
        // Too tall for the room beside a tray item in the screen's middle:
        // it stops short of the item rather than moving over it.
        PlaceCase{"taller_than_the_room_below_the_item", QRectF(632, 92, 16, 16), QRect(0, 0, 1280, 350),
                  {QRect(440, 108, 400, 242), PanelEdge::top}},
        PlaceCase{"taller_than_the_room_above_the_item", QRectF(640, 250, 0, 0), QRect(0, 0, 1280, 400),
                  {QRect(440, 0, 400, 250), PanelEdge::bottom}},
        // The cursor of a panel opened from code is no click on the item.
        PlaceCase{"over_a_cursor_not_kept_clear", QRectF(640, 250, 0, 0), QRect(0, 0, 1280, 400),
                  {QRect(440, 0, 400, 300), PanelEdge::bottom}, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefitCase {
    const char *name;
    QRect frame;
    qreal target;
    PanelEdge edge;
    std::optional<QRectF> anchor;
    std::optional<QRect> visible;
    std::optional<QRect> next;
    bool keepClear = true;
};

void PrintTo(const RefitCase &c, std::ostream *os)
{
    *os << c.name;
}

class Refit : public ::testing::TestWithParam<RefitCase> {};

TEST_P(Refit, FollowsTheContentWithOneEdgeStill)
{
    const RefitCase &c = GetParam();
    EXPECT_EQ(PanelPlacement::refit(c.frame, c.target, c.edge, c.anchor, c.visible, c.keepClear), c.next);
}

const QRect kOpen(440, 24, 400, 300);
const QRect kOpenAbove(440, 476, 400, 300);
// Tray items centred at x 640: above the panel, below it, and a click point.
const QRectF kTopItem(628, 0, 24, 24);
const QRectF kBottomItem(628, 776, 24, 24);
const QRectF kPointAt600(640, 600, 0, 0);

INSTANTIATE_TEST_SUITE_P(PanelPlacement, Refit,
    ::testing::Values(
        RefitCase{"grows_down_top_still", kOpen, 400, PanelEdge::top, kTopItem, kLaptop, QRect(440, 24, 400, 400)},
        RefitCase{"shrinks_up_top_still", kOpen, 120, PanelEdge::top, kTopItem, kLaptop, QRect(440, 24, 400, 120)},
        RefitCase{"grows_up_bottom_still", kOpenAbove, 400, PanelEdge::bottom, kBottomItem, kLaptop,
                  QRect(440, 376, 400, 400)},
        RefitCase{"half_a_pixel_is_left_alone", kOpen, 300.5, PanelEdge::top, kTopItem, kLaptop, std::nullopt},
        RefitCase{"half_a_pixel_is_left_alone_above", kOpenAbove, 299.5, PanelEdge::bottom, kBottomItem, kLaptop,
                  std::nullopt},
        RefitCase{"more_than_half_rounds", kOpen, 300.6, PanelEdge::top, kTopItem, kLaptop,
                  QRect(440, 24, 400, 301)},
        RefitCase{"not_measured_yet", kOpen, 1, PanelEdge::top, QRectF(100, 0, 0, 0), kLaptop, std::nullopt},
        RefitCase{"moved_back_to_the_tray_item", QRect(100, 60, 400, 300), 300, PanelEdge::top, kTopItem, kLaptop,
                  QRect(440, 24, 400, 300)},
        RefitCase{"no_tray_item_keeps_x_and_top", QRect(100, 60, 400, 300), 350, PanelEdge::top, std::nullopt,
                  kLaptop, QRect(100, 60, 400, 350)},
        RefitCase{"no_tray_item_keeps_the_bottom", QRect(100, 460, 400, 300), 350, PanelEdge::bottom, std::nullopt,
                  kLaptop, QRect(100, 410, 400, 350)},
        RefitCase{"growing_past_the_bottom_stops_there", QRect(440, 600, 400, 100), 300, PanelEdge::top, kPointAt600,
                  kLaptop, QRect(440, 600, 400, 200)},
        // The cursor of a panel opened from code is no click on the item.
        RefitCase{"growing_past_the_bottom_over_a_cursor_moves_up", QRect(440, 600, 400, 100), 300, PanelEdge::top,
                  kPointAt600, kLaptop, QRect(440, 500, 400, 300), false},
        RefitCase{"growing_past_the_top_stops_there", QRect(440, 500, 400, 100), 700, PanelEdge::bottom, kPointAt600,
                  kLaptop, QRect(440, 0, 400, 600)},
        // 640 wanted on a 1024 x 600 screen whose bar takes 30 pixels.
        RefitCase{"capped_below_a_top_bar", QRect(616, 30, 400, 300), 640, PanelEdge::top, QRectF(1009, 15, 0, 0),
                  QRect(0, 30, 1024, 570), QRect(616, 30, 400, 570)},
        RefitCase{"capped_above_a_bottom_bar", QRect(616, 270, 400, 300), 640, PanelEdge::bottom,
                  QRectF(1009, 585, 0, 0), QRect(0, 0, 1024, 570), QRect(616, 0, 400, 570)},
        RefitCase{"capped_is_left_alone", QRect(616, 30, 400, 570), 640, PanelEdge::top, QRectF(1009, 15, 0, 0),
                  QRect(0, 30, 1024, 570), std::nullopt},
        RefitCase{"no_screen_no_vertical_bound", QRect(440, 600, 400, 100), 300, PanelEdge::top, kPointAt600,
                  std::nullopt, QRect(440, 600, 400, 300)}),
    [](const auto &info) { return std::string(info.param.name); });

// While the window manager maps the panel it may report it at (0, 0) for a
// moment; the refit that move sets off puts the panel back by its tray
// item, on whichever edge of the screen the tray bar stands, and once
// there it leaves it alone.
struct MappedCase {
    const char *name;
    QRectF item;
    QRect visible;
    QRect placed;
};

void PrintTo(const MappedCase &c, std::ostream *os)
{
    *os << c.name;
}

class RefitWhileMapping : public ::testing::TestWithParam<MappedCase> {};

TEST_P(RefitWhileMapping, PutsThePanelBackByTheTray)
{
    const MappedCase &c = GetParam();
    const PanelPlacement opened = PanelPlacement::place(QSize(400, 300), c.item, c.visible);
    ASSERT_EQ(opened.frame, c.placed);
    for (const QRect reported : {QRect(0, 0, 400, 300), QRect(0, 0, 400, 1), QRect(c.placed.x(), 0, 400, 300)}) {
        SCOPED_TRACE(::testing::PrintToString(reported));
        EXPECT_EQ(PanelPlacement::refit(reported, 300, opened.edge, c.item, c.visible), c.placed);
    }
    EXPECT_EQ(PanelPlacement::refit(c.placed, 300, opened.edge, c.item, c.visible), std::nullopt);
    // Content that grows while the window manager still has it at (0, 0)
    // grows away from the tray.
    const QRect grown = PanelPlacement::refit(QRect(0, 0, 400, 300), 400, opened.edge, c.item, c.visible).value();
    EXPECT_EQ(grown.height(), 400);
    if (opened.edge == PanelEdge::top)
        EXPECT_EQ(grown.top(), c.placed.top());
    else
        EXPECT_EQ(grown.bottom(), c.placed.bottom());
}

// A 30-pixel bar on each edge of the 1280 x 800 screen, the item at its end.
INSTANTIATE_TEST_SUITE_P(PanelPlacement, RefitWhileMapping,
    ::testing::Values(
        MappedCase{"bar_at_the_bottom", QRectF(1250, 770, 30, 30), QRect(0, 0, 1280, 770), QRect(872, 470, 400, 300)},
        MappedCase{"bar_at_the_top", QRectF(1250, 0, 30, 30), QRect(0, 30, 1280, 770), QRect(872, 30, 400, 300)},
        MappedCase{"bar_on_the_left", QRectF(0, 770, 30, 30), QRect(30, 0, 1250, 800), QRect(38, 470, 400, 300)},
        MappedCase{"bar_on_the_right", QRectF(1250, 770, 30, 30), QRect(0, 0, 1250, 800), QRect(842, 470, 400, 300)},
        MappedCase{"click_in_a_bottom_bar", QRectF(1265, 785, 0, 0), QRect(0, 0, 1280, 770),
                   QRect(872, 470, 400, 300)},
        MappedCase{"item_high_on_a_left_bar", QRectF(0, 0, 30, 30), QRect(30, 0, 1250, 800),
                   QRect(38, 30, 400, 300)}),
    [](const auto &info) { return std::string(info.param.name); });


// A bar on each edge of a 1024 x 600 screen, 30 pixels thick.
const QRect kSmall(0, 0, 1024, 600);
const TrayBar kTopBar{QRect(0, 0, 1024, 30), BarSide::top};
const TrayBar kBottomBar{QRect(0, 570, 1024, 30), BarSide::bottom};
const TrayBar kLeftBar{QRect(0, 0, 30, 600), BarSide::left};
const TrayBar kRightBar{QRect(994, 0, 30, 600), BarSide::right};

struct FreeCase {
    const char *name;
    QRect visible;
    QList<TrayBar> bars;
    QRect free;
};

void PrintTo(const FreeCase &c, std::ostream *os)
{
    *os << c.name;
}

class FreeArea : public ::testing::TestWithParam<FreeCase> {};

TEST_P(FreeArea, LeavesTheBarsStripOut)
{
    const FreeCase &c = GetParam();
    EXPECT_EQ(PanelPlacement::freeArea(c.visible, c.bars), c.free);
}

INSTANTIATE_TEST_SUITE_P(PanelPlacement, FreeArea,
    ::testing::Values(
        FreeCase{"no_bar", kSmall, {}, kSmall},
        // The work area of a window manager that ignores the bar's partial
        // reservation, or of none at all, is the whole screen.
        FreeCase{"top_bar_left_in", kSmall, {kTopBar}, QRect(0, 30, 1024, 570)},
        FreeCase{"bottom_bar_left_in", kSmall, {kBottomBar}, QRect(0, 0, 1024, 570)},
        FreeCase{"left_bar_left_in", kSmall, {kLeftBar}, QRect(30, 0, 994, 600)},
        FreeCase{"right_bar_left_in", kSmall, {kRightBar}, QRect(0, 0, 994, 600)},
        FreeCase{"top_bar_already_out", QRect(0, 30, 1024, 570), {kTopBar}, QRect(0, 30, 1024, 570)},
        FreeCase{"bottom_bar_already_out", QRect(0, 0, 1024, 570), {kBottomBar}, QRect(0, 0, 1024, 570)},
        // Every bar that reserves an edge, for a panel opened from code.
        FreeCase{"top_and_bottom_bars", kSmall, {kTopBar, kBottomBar}, QRect(0, 30, 1024, 540)},
        FreeCase{"bars_on_every_edge", kSmall, {kTopBar, kBottomBar, kLeftBar, kRightBar},
                 QRect(30, 30, 964, 540)},
        // A bar on the second monitor, below a top bar of the first.
        FreeCase{"second_monitor_bottom_bar", kSecond, {TrayBar{QRect(1280, 1040, 1920, 40), BarSide::bottom}},
                 QRect(1280, 24, 1920, 1016)},
        // The first monitor's top bar, beside the second monitor's area.
        FreeCase{"another_monitors_bar", kSecond, {TrayBar{QRect(0, 0, 1280, 24), BarSide::top}}, kSecond},
        FreeCase{"bar_over_everything_leaves_the_area", QRect(0, 0, 100, 100),
                 {TrayBar{QRect(0, 0, 100, 100), BarSide::top}}, QRect(0, 0, 100, 100)}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PanelPlacement, AClickAnchorKeepsAMarginWhenNoBarIsKnown)
{
    EXPECT_EQ(PanelPlacement::clickAnchor(QPointF(1009, 15), true), QRectF(1009, 15, 0, 0));
    EXPECT_EQ(PanelPlacement::clickAnchor(QPointF(1009, 15), false), QRectF(1001, 7, 16, 16));
}

TEST(PanelPlacement, ABarWithoutAReservationHoldsTheSideItStandsAlong)
{
    struct Case {
        QRect bar;
        BarSide side;
    };
    const Case cases[] = {
        {kTopBar.rect, BarSide::top},
        {kBottomBar.rect, BarSide::bottom},
        {kLeftBar.rect, BarSide::left},
        {kRightBar.rect, BarSide::right},
        // A short bar in a corner, wider than tall.
        {QRect(900, 560, 124, 40), BarSide::bottom},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bar));
        EXPECT_EQ(TrayBar::sideOf(c.bar, kSmall), c.side);
    }
}

// The 640-pixel panel opened by a click on the tray item at the end of a
// bar on a 1024 x 600 screen: against the bar's inner edge, never over it,
// as tall as the room left, whether the work area leaves the bar in or out;
// without the bar known, clear of the click by a margin.
struct BarClickCase {
    const char *name;
    QPointF click;
    QRect visible;
    std::optional<TrayBar> bar;
    PanelPlacement placement;
};

void PrintTo(const BarClickCase &c, std::ostream *os)
{
    *os << c.name;
}

class OpenedByAClick : public ::testing::TestWithParam<BarClickCase> {};

TEST_P(OpenedByAClick, StandsAgainstTheBar)
{
    const BarClickCase &c = GetParam();
    const QRectF anchor = PanelPlacement::clickAnchor(c.click, c.bar.has_value());
    const QRect free = PanelPlacement::freeArea(c.visible, c.bar ? QList{*c.bar} : QList<TrayBar>());
    const PanelPlacement opened = PanelPlacement::place(QSize(400, 640), anchor, free);
    EXPECT_EQ(opened, c.placement);
    if (c.bar) {
        EXPECT_FALSE(opened.frame.intersects(c.bar->rect));
    }
    EXPECT_FALSE(QRectF(opened.frame).contains(c.click));
    // The window manager's first report of the window, and the content
    // asking for its 640 again, leave it there.
    EXPECT_EQ(PanelPlacement::refit(QRect(0, 0, 400, 640), 640, opened.edge, anchor, free), opened.frame);
    EXPECT_EQ(PanelPlacement::refit(opened.frame, 640, opened.edge, anchor, free), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(PanelPlacement, OpenedByAClick,
    ::testing::Values(
        BarClickCase{"top_bar_left_in", QPointF(1009, 15), kSmall, kTopBar, {QRect(616, 30, 400, 570), PanelEdge::top}},
        BarClickCase{"bottom_bar_left_in", QPointF(1009, 585), kSmall, kBottomBar,
                  {QRect(616, 0, 400, 570), PanelEdge::bottom}},
        BarClickCase{"top_bar_out", QPointF(1009, 15), QRect(0, 30, 1024, 570), kTopBar,
                  {QRect(616, 30, 400, 570), PanelEdge::top}},
        BarClickCase{"bottom_bar_out", QPointF(1009, 585), QRect(0, 0, 1024, 570), kBottomBar,
                  {QRect(616, 0, 400, 570), PanelEdge::bottom}},
        BarClickCase{"left_bar_left_in", QPointF(15, 585), kSmall, kLeftBar, {QRect(38, 0, 400, 585), PanelEdge::bottom}},
        BarClickCase{"right_bar_left_in", QPointF(1009, 15), kSmall, kRightBar, {QRect(586, 15, 400, 585), PanelEdge::top}},
        BarClickCase{"no_bar_known_at_the_top", QPointF(1009, 15), kSmall, std::nullopt,
                  {QRect(616, 23, 400, 577), PanelEdge::top}},
        BarClickCase{"no_bar_known_at_the_bottom", QPointF(1009, 585), kSmall, std::nullopt,
                  {QRect(616, 0, 400, 577), PanelEdge::bottom}},
        // A scale of 1.25 on 1366 x 768: 1093 x 615, the 30-pixel bar 24.
        BarClickCase{"scaled_bottom_bar", QPointF(1081, 602.4), QRect(0, 0, 1093, 615),
                  TrayBar{QRect(0, 590, 1093, 25), BarSide::bottom}, {QRect(685, 0, 400, 590), PanelEdge::bottom}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace zephlow
