/*
 * Checks the tab bar's geometry, clicks, colours, dots and sliding highlight on a real widget.
 * Each test builds a Bar, whose callback collects the reported picks, and drives it through its
 * buttons or its setters. Colours are read from images rendered in the light and dark schemes, at
 * places taken from the bar's own layout, while the sliding tests read the highlight's rectangle
 * as the event loop runs. A click only reports a tab; the selection changes through setSelected,
 * which reports nothing back.
 */
#include "ui/tab_bar.h"

#include "panel/chrome.h"

#include "../ui/render_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::near;
using test::over;
using test::probe;

int at(Tab tab)
{
    return Chrome::index(tab);
}

// The flags stand in tab order, overview, activity, MRR, share, so the first and third stay false
// whatever is passed.
TabDots dots(bool activity, bool share)
{
    return {{false, activity, false, share}};
}

// The event goes straight to the widget and is handled before the call returns, so the state
// doesn't depend on where the real pointer is.
void hover(QWidget &w, bool on)
{
    if (on) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &e);
    }
}

// A bar of the panel's width that records what it reports.
struct Bar {
    // Declared before the bar, so it is destroyed after it: the bar's callback writes here through
    // the captured this, which is also why a Bar has to stay where it was built.
    QList<Tab> picks;
    TabBar bar;

    explicit Bar(Tab selected = Tab::overview, bool shown = true)
        : bar(Chrome::tabs(), at(selected), [this](int i) { picks << Chrome::tab(i); })
    {
        bar.resize(400, bar.sizeHint().height());
        // A shown bar is waited for until it is exposed, since the slide tests need it on screen;
        // shown = false gives the bar that moves without sliding.
        if (shown) {
            bar.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
        }
    }
};

// Whether any pixel of the area (in points) has the colour.
bool hasInk(const QImage &image, const QRectF &area, const QColor &color)
{
    // The layout is in points and the image in pixels, so both corner and size are scaled before
    // rounding.
    const QRect px = QRectF(area.topLeft() * test::kRenderScale, area.size() * test::kRenderScale).toRect();
    // QRect's bottom and right are the last pixels inside, hence <= in both loops.
    for (int y = px.top(); y <= px.bottom(); ++y)
        for (int x = px.left(); x <= px.right(); ++x)
            if (near(image.pixelColor(x, y), color, 6))
                return true;
    return false;
}

TEST(TabBar, FourItemsInOrderAcrossTheCapsule)
{
    Bar b;
    EXPECT_EQ(b.bar.height(), 64); // 4 + 4 + 40 + 4 + 12
    const TabBarLayout l = b.bar.layout();
    // 400 less a margin of 12 on each side leaves 376. The 4 of padding inside puts the first item
    // at 16, and four items of 92 fill the remaining 368 without gaps.
    EXPECT_EQ(l.surface, QRectF(12, 4, 376, 48));
    QStringList titles;
    qreal left = 16;
    for (Tab tab : Tabs::allCases) {
        titles << Chrome::item(tab).title;
        EXPECT_EQ(l.item(at(tab)), QRectF(left, 8, 92, 40));
        // The button that takes the clicks has to cover just the rectangle the layout draws the
        // item in.
        EXPECT_EQ(b.bar.button(at(tab))->geometry(), QRect(int(left), 8, 92, 40));
        left += 92;
    }
    EXPECT_EQ(titles, QStringList({"Overview", "Activity", "MRR", "Share"}));
}

TEST(TabBar, ClicksPickEveryTabAlsoTheSelectedOneOverTheWholeItem)
{
    Bar b(Tab::activity);
    for (Tab tab : Tabs::allCases)
        QTest::mouseClick(b.bar.button(at(tab)), Qt::LeftButton, {}, b.bar.button(at(tab))->rect().center());
    // Activity is in the list although it was selected from the start: a click on the selected tab
    // is reported too.
    EXPECT_EQ(b.picks, QList<Tab>({Tab::overview, Tab::activity, Tab::mrr, Tab::share}));
    // The bar reports; selecting is the owner's business.
    EXPECT_EQ(b.bar.selected(), at(Tab::activity));

    // The item lights up over all of its rectangle, and takes the click
    // there: its corners, outside the rounded ends, too.
    TabButton *mrr = b.bar.button(at(Tab::mrr));
    // The corners of a QRect lie inside it, for 92 by 40 the last is (91, 39), so each click still
    // falls on the button.
    const QRect r = mrr->rect();
    for (const QPoint corner : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()}) {
        b.picks.clear();
        QTest::mouseClick(mrr, Qt::LeftButton, {}, corner);
        EXPECT_EQ(b.picks, QList<Tab>({Tab::mrr})) << corner.x() << "," << corner.y();
    }
}

TEST(TabBar, HighlightOpacityByStateInBothSchemes)
{
    struct Case {
        const char *name;
        bool selected;
        bool pressed;
        bool hover;
        qreal opacity;
    };
    // Pressing outranks hovering, and a selected item looks the same hovered or not; selected and
    // pressed together has a strength of its own, 0.14.
    const Case cases[] = {
        {"idle", false, false, false, 0},
        {"hover", false, false, true, 0.05},
        {"pressed", false, true, false, 0.1},
        {"pressed-hover", false, true, true, 0.1},
        {"selected", true, false, false, 0.09},
        {"selected-hover", true, false, true, 0.09},
        {"selected-pressed", true, true, true, 0.14},
    };
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        for (const Case &c : cases) {
            // The state is set on a new bar for each case, with the selection given at
            // construction, so no slide or earlier state gets into the picture.
            Bar b(c.selected ? Tab::activity : Tab::overview);
            TabButton *button = b.bar.button(at(Tab::activity));
            hover(*button, c.hover);
            button->setDown(c.pressed);
            const QImage image = test::renderWidget(QStringLiteral("tab-bar-%1").arg(QLatin1String(c.name)), b.bar, s);
            const QRectF item = b.bar.layout().item(at(Tab::activity));
            // The bare surface, in the padding above the item.
            const QColor surface = probe(image, {item.center().x(), item.top() - 2});
            // The expected colour is the primary at the case's opacity laid over the surface just
            // sampled; for idle, at 0, that is the surface itself.
            EXPECT_TRUE(near(probe(image, {item.left() + 10, item.center().y()}),
                             over(surface, Palette::primary().at(s, c.opacity))))
                << c.name << " " << test::schemeName(s).toStdString();
            // Outside the capsule the panel shows.
            EXPECT_EQ(probe(image, {2, 30}), Palette::panel().at(s));
            // The surface spans 12 to 388 across and 4 to 52 down, so x = 2 is left of it and y =
            // 62 below it.
            EXPECT_EQ(probe(image, {200, 62}), Palette::panel().at(s));
        }
    }
}

TEST(TabBar, LabelsInAccentWhenSelectedElsePrimaryOnHover)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        Bar b(Tab::mrr);
        // The selected tab is hovered as well, to show that accent wins over the hover colour.
        hover(*b.bar.button(at(Tab::mrr)), true);
        hover(*b.bar.button(at(Tab::activity)), true);
        const QImage image = test::renderWidget(QStringLiteral("tab-bar-labels"), b.bar, s);
        const auto area = [&](Tab t) { return b.bar.layout().item(at(t)); };
        EXPECT_TRUE(hasInk(image, area(Tab::mrr), Palette::accent().at(s)));
        EXPECT_FALSE(hasInk(image, area(Tab::mrr), Palette::primary().at(s)));
        EXPECT_TRUE(hasInk(image, area(Tab::activity), Palette::primary().at(s)));
        EXPECT_FALSE(hasInk(image, area(Tab::activity), Palette::accent().at(s)));
        // Share is neither selected nor hovered, so its label may not use the full primary colour.
        EXPECT_FALSE(hasInk(image, area(Tab::share), Palette::primary().at(s)));
    }
}

TEST(TabBar, DotsFollowTheirFlagsOnActivityAndShareOnly)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        Bar b(Tab::share);
        const auto dotAt = [&](const QImage &image, Tab tab) {
            const TabItemLayout l = TabItemLayout::make(b.bar.layout().item(at(tab)), Chrome::item(tab));
            return near(probe(image, l.dot.center()), SystemColors::blue().at(s));
        };
        // Checks the helper's flag order first, since the pictures below rely on it.
        const TabDots both = dots(true, true);
        EXPECT_TRUE(both.at(at(Tab::activity)));
        EXPECT_FALSE(both.at(at(Tab::overview)));
        EXPECT_FALSE(both.at(at(Tab::mrr)));

        b.bar.setDots(dots(true, true));
        QImage image = test::renderWidget(QStringLiteral("tab-bar-dots"), b.bar, s);
        EXPECT_TRUE(dotAt(image, Tab::activity));
        EXPECT_TRUE(dotAt(image, Tab::share)); // also on the selected tab
        EXPECT_FALSE(dotAt(image, Tab::overview));
        EXPECT_FALSE(dotAt(image, Tab::mrr));

        // The same bar is used again, so this also shows that a dot goes away when its flag is
        // cleared.
        b.bar.setDots(dots(false, true));
        image = test::renderWidget(QStringLiteral("tab-bar-share-dot"), b.bar, s);
        EXPECT_FALSE(dotAt(image, Tab::activity));
        EXPECT_TRUE(dotAt(image, Tab::share));
    }
}

TEST(TabBar, HighlightSlidesToATabTheOwnerSelects)
{
    Bar b(Tab::overview);
    const TabBarLayout l = b.bar.layout();
    b.bar.setSelected(at(Tab::share));
    EXPECT_TRUE(b.bar.isSliding());
    // Read before the event loop runs again: the slide has begun, yet the capsule is still at its
    // old place.
    EXPECT_EQ(b.bar.highlightRect(), l.item(at(Tab::overview)));
    EXPECT_TRUE(b.picks.isEmpty());

    bool between = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const qreal x = b.bar.highlightRect().x();
        // Strictly between x = 16 and x = 292, so a jump from one end to the other would leave
        // this false.
        between = between || (x > l.item(at(Tab::overview)).x() && x < l.item(at(Tab::share)).x());
        return !b.bar.isSliding();
    }));
    EXPECT_TRUE(between);
    EXPECT_EQ(b.bar.highlightRect(), l.item(at(Tab::share)));
}

TEST(TabBar, ANewPickMidSlideStartsWhereTheCapsuleIs)
{
    Bar b(Tab::overview);
    b.bar.setSelected(at(Tab::share));
    // Past x = 108 the capsule has left both the start and the activity item, so a restart from
    // either would show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.bar.highlightRect().x() > b.bar.layout().item(at(Tab::activity)).x(); }));
    // Taken right before the new selection with no events handled in between, so the two
    // rectangles can be compared exactly.
    const QRectF now = b.bar.highlightRect();
    b.bar.setSelected(at(Tab::overview));
    EXPECT_EQ(b.bar.highlightRect(), now);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.bar.isSliding(); }));
    EXPECT_EQ(b.bar.highlightRect(), b.bar.layout().item(at(Tab::overview)));
}

TEST(TabBar, HiddenBarMovesAtOnce)
{
    Bar b(Tab::overview, false);
    b.bar.setSelected(at(Tab::mrr));
    EXPECT_FALSE(b.bar.isSliding());
    EXPECT_EQ(b.bar.highlightRect(), b.bar.layout().item(at(Tab::mrr)));
    EXPECT_TRUE(b.bar.button(at(Tab::mrr)) != nullptr);

    b.bar.show();
    b.bar.setSelected(at(Tab::activity));
    // Nothing waits between selecting and hiding, so the highlight must reach its target through
    // the hiding and not by a slide running out.
    b.bar.hide();
    EXPECT_FALSE(b.bar.isSliding());
    EXPECT_EQ(b.bar.highlightRect(), b.bar.layout().item(at(Tab::activity)));
}

} // namespace
} // namespace zephlow
