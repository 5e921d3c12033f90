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
};

void PrintTo(const PlaceCase &c, std::ostream *os)
{
    *os << c.name;
}

class Place : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Place, OpensBesideTheTrayItemOnScreen)
{
    const PlaceCase &c = GetParam();
    EXPECT_EQ(PanelPlacement::place(QSize(400, 300), c.anchor, c.visible), c.placement);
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
        PlaceCase{"taller_than_the_screen_shows_its_top", QRectF(640, 0, 0, 0), QRect(0, 0, 1280, 200),
                  {QRect(440, 0, 400, 300), PanelEdge::top}}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefitCase {
    const char *name;
    QRect frame;
    qreal target;
    PanelEdge edge;
    std::optional<QRectF> anchor;
    std::optional<QRect> visible;
    std::optional<QRect> next;
};

void PrintTo(const RefitCase &c, std::ostream *os)
{
    *os << c.name;
}

class Refit : public ::testing::TestWithParam<RefitCase> {};

TEST_P(Refit, FollowsTheContentWithOneEdgeStill)
{
    const RefitCase &c = GetParam();
    EXPECT_EQ(PanelPlacement::refit(c.frame, c.target, c.edge, c.anchor, c.visible), c.next);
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
        RefitCase{"growing_past_the_bottom_moves_up", QRect(440, 600, 400, 100), 300, PanelEdge::top, kPointAt600,
                  kLaptop, QRect(440, 500, 400, 300)},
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

} // namespace
} // namespace zephlow
