// The keyed list: rows keep hover, press and their place in view by key
// across refreshes, and only the rows in view are painted.
#include "ui/keyed_list.h"

#include "render_support.h"
#include "ui/capped_scroll.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

constexpr qreal kRow = 40;

QList<KeyedRow> rows(const QStringList &keys)
{
    QList<KeyedRow> list;
    for (const QString &key : keys)
        list << KeyedRow{key, key.startsWith(QLatin1Char('s')) ? kRow / 2 : kRow, key.startsWith(QLatin1Char('s'))};
    return list;
}

QStringList numbered(int from, int to)
{
    QStringList keys;
    for (int i = from; i < to; ++i)
        keys << QStringLiteral("r%1").arg(i);
    return keys;
}

// A list of 400 x 300 points in the panel's scroll area, recording what it
// paints and activates.
struct Rig {
    QStringList painted;
    QStringList activated;
    KeyedList *list = nullptr;
    std::unique_ptr<CappedScroll> area;

    explicit Rig(const QStringList &keys)
    {
        list = new KeyedList(
            [this](QPainter &p, qsizetype i, const QRectF &r, ButtonState state, const PaintContext &c) {
                painted << list->rows()[i].key;
                p.fillRect(r.adjusted(0, 0, 0, -1), c.color(Palette::primary(), state.hover ? 0.2 : 0.05));
            },
            [this](const QString &key) { activated << key; });
        list->setRows(rows(keys));
        area = std::make_unique<CappedScroll>(300, std::nullopt, true, list);
        area->resize(400, 300);
        area->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(area.get()));
    }
    QScrollBar &bar() { return *area->verticalScrollBar(); }
    // A point in the viewport, moved over as the mouse would.
    void hover(QPoint viewportPos)
    {
        const QPointF at = list->mapFrom(area->viewport(), viewportPos);
        QMouseEvent move(QEvent::MouseMove, at, list->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list, &move);
    }
};

TEST(KeyedList, RefreshesKeepTheHoveredRowAndTheTopRowInPlaceByKey)
{
    struct Case {
        const char *name;
        QStringList after;
        std::optional<QString> hovered;
    };
    const QStringList before = numbered(0, 100);
    QStringList reordered = before;
    std::reverse(reordered.begin(), reordered.end());
    QStringList removed = before;
    removed.remove(3, 4);
    QStringList withoutHovered = before;
    withoutHovered.removeAll(QStringLiteral("r27"));
    const Case cases[] = {
        {"insert above", QStringList{"new1", "new2", "s-today"} + before, "r27"},
        {"remove above", removed, "r27"},
        {"reorder", reordered, "r27"},
        {"insert below", before + numbered(100, 150), "r27"},
        {"hovered row gone", withoutHovered, std::nullopt},
    };
    for (const Case &c : cases) {
        Rig rig(before);
        rig.bar().setValue(1010); // r25 at the top, 10 points of it above the view
        rig.hover({200, 100}); // over r27
        ASSERT_EQ(rig.list->hoveredKey(), "r27") << c.name;

        rig.list->setRows(rows(c.after));
        const qsizetype top = rig.list->indexOf(QStringLiteral("r25"));
        EXPECT_EQ(rig.bar().value(), qRound(rig.list->rowRect(top).top() + 10)) << c.name;
        EXPECT_EQ(rig.list->hoveredKey().value_or("none").toStdString(), c.hovered.value_or("none").toStdString())
            << c.name;
    }
}

// A list at its very top stays there: a group put above its first row shows
// rather than being scrolled away above the view.
TEST(KeyedList, AListAtItsTopShowsRowsInsertedAboveIt)
{
    const QStringList before = numbered(0, 100);
    Rig rig(before);
    ASSERT_EQ(rig.bar().value(), 0);
    rig.list->setRows(rows(QStringList{"s-today", "new1", "new2"} + before));
    EXPECT_EQ(rig.bar().value(), 0);
    EXPECT_EQ(rig.list->rowAt(0), 0);
}

TEST(KeyedList, AListOfTenThousandPaintsOnlyTheRowsInView)
{
    Rig rig(numbered(0, 10000));
    EXPECT_EQ(rig.list->contentHeight(), 10000 * kRow);
    rig.bar().setValue(5000 * 40 + 15);
    rig.painted.clear();
    rig.area->viewport()->repaint();
    // 300 points of 40-point rows from 15 points into one: eight rows.
    EXPECT_EQ(rig.painted, numbered(5000, 5008));

    const QImage image = test::renderWidget(QStringLiteral("keyed-list"), *rig.area, Scheme::light);
    EXPECT_FALSE(image.isNull());
}

TEST(KeyedList, ClicksActivateRowsButNotSectionHeaders)
{
    Rig rig({"s-today", "r1", "r2"});
    QTest::mouseClick(rig.list, Qt::LeftButton, {}, QPoint(10, 5));
    QTest::mouseClick(rig.list, Qt::LeftButton, {}, QPoint(10, 20 + 45));
    EXPECT_EQ(rig.activated, QStringList{"r2"});
    rig.hover({10, 5});
    EXPECT_EQ(rig.list->hoveredKey(), std::nullopt) << "headers are not hovered";

    // A press that ends on another row activates nothing.
    QTest::mousePress(rig.list, Qt::LeftButton, {}, QPoint(10, 25));
    EXPECT_EQ(rig.list->pressedKey(), "r1");
    QTest::mouseRelease(rig.list, Qt::LeftButton, {}, QPoint(10, 70));
    EXPECT_EQ(rig.activated, QStringList{"r2"});
    EXPECT_EQ(rig.list->pressedKey(), std::nullopt);
}

TEST(KeyedList, RowLookUpsAtTheEdges)
{
    KeyedList list([](QPainter &, qsizetype, const QRectF &, ButtonState, const PaintContext &) {});
    EXPECT_EQ(list.rowAt(0), -1);
    EXPECT_EQ(list.rowsIn(0, 100), (std::pair<qsizetype, qsizetype>{0, 0}));
    list.setRows(rows({"r0", "s1", "r2"})); // 40, 20, 40
    struct Case {
        qreal y;
        qsizetype row;
    };
    for (const Case c : {Case{-1, -1}, {0, 0}, {39.9, 0}, {40, 1}, {60, 2}, {99.9, 2}, {100, -1}})
        EXPECT_EQ(list.rowAt(c.y), c.row) << c.y;
    EXPECT_EQ(list.rowsIn(40, 60), (std::pair<qsizetype, qsizetype>{1, 2}));
    EXPECT_EQ(list.rowsIn(39, 61), (std::pair<qsizetype, qsizetype>{0, 3}));
    EXPECT_EQ(list.rowsIn(100, 200), (std::pair<qsizetype, qsizetype>{3, 3}));
}

} // namespace
} // namespace zephlow
