// The period picker: four periods as segments, the other four in a menu
// behind a fifth segment, and a thumb behind the selected one.
#pragma once

#include "core/period.h"
#include "ui/focus_ring.h"
#include "ui/paint_cache.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <optional>

class QMenu;
class QPainter;

namespace zephlow {

struct PaintContext;

struct PeriodBarStyle {
    qreal inset = 3;
    qreal spacing = 2;
    qreal segmentHeight = 26;
    qreal fontSize = 11.5;
    qreal chevronSize = 7.5;
    qreal chevronOpacity = 0.7;
    qreal chevronSpacing = 3;
    qreal trackOpacity = 0.06;
    qreal shadowOpacity = 0.12;
    qreal shadowRadius = 1;
    qreal shadowOffset = 0.5;
};

struct PeriodBar {
    using Style = PeriodBarStyle;

    struct Segment {
        QString title;
        bool selected = false;
        bool chevron = false;
        bool operator==(const Segment &) const = default;
    };
    struct MenuItem {
        Period period = Period::thisMonth;
        QString title;
        bool checked = false;
        bool operator==(const MenuItem &) const = default;
    };

    static constexpr std::array<Period, 4> direct{Period::today, Period::yesterday, Period::last7, Period::last30};
    static constexpr std::array<Period, 4> menu{Period::thisMonth, Period::thisYear, Period::last12m,
                                                Period::allTime};

    Period period = Period::today;

    // The four direct segments, then the menu's.
    [[nodiscard]] QList<Segment> segments() const;
    [[nodiscard]] QList<MenuItem> menuItems() const;
    // The segment that shows the period: its own, or the menu's.
    [[nodiscard]] int selectedSegment() const;

    [[nodiscard]] static QFont font(bool selected, const Style &st = {});

    // How selected each segment's text looks, from 0 (medium weight, the
    // secondary colour) to 1 (semibold, the primary colour): at rest only the
    // selected segment's is 1.
    [[nodiscard]] QList<qreal> emphasis() const;
    // While the thumb slides to segment `to` and has come `progress` of the
    // way: the new segment's text takes on the selected look as fast as the
    // thumb arrives, and every other one gives up what it had (`from`) as
    // fast; segments the thumb passes over keep theirs.
    [[nodiscard]] static QList<qreal> emphasis(const QList<qreal> &from, int to, qreal progress);
    // The text's look at an emphasis. Inter comes in fixed weights, so the
    // weight turns over half-way while the colour blends all along.
    [[nodiscard]] static QFont textFont(qreal emphasis, const Style &st = {});
    [[nodiscard]] static QColor textColor(qreal emphasis, const PaintContext &ctx);
    [[nodiscard]] static qreal height(const Style &st = {}) { return st.segmentHeight + 2 * st.inset; }
    // The five segments' boxes in a bar of that width.
    [[nodiscard]] static QList<QRectF> layout(qreal width, const Style &st = {});
    // The segment under a point, or -1.
    [[nodiscard]] static int segmentAt(const QPointF &point, qreal width, const Style &st = {});
    // thumb: where the selection's capsule is while it slides, in the bar's
    // coordinates; none puts it behind the selected segment. emphasis: the
    // segments' text looks while it slides; none is the look at rest.
    void paint(QPainter &p, const QRectF &r, const PaintContext &ctx, const Style &st = {},
               std::optional<QRectF> thumb = std::nullopt, const QList<qreal> *emphasis = nullptr) const;

    bool operator==(const PeriodBar &) const = default;
};

class SpringMotion;

// Tab reaches the bar with a ring; the arrow keys then pick the segment
// beside the selected one, and Return or Space activates the selected one.
// The arrows only move onto the menu's segment, with the ring around it:
// Return, Space or Down opens its menu there.
class PeriodBarView : public QWidget, public FocusShaped
{
    Q_OBJECT

public:
    explicit PeriodBarView(QWidget *parent = nullptr);

    [[nodiscard]] const PeriodBar &bar() const { return m_bar; }
    // Slides the thumb to the period's segment.
    void setPeriod(Period period);
    // Where the thumb is drawn now.
    [[nodiscard]] QRectF thumbRect() const;
    // How selected each segment's text looks now.
    [[nodiscard]] QList<qreal> textEmphasis() const;
    [[nodiscard]] SpringMotion *motion() const { return m_motion; }
    // What a click on a segment does; the menu segment opens the menu.
    void activate(int segment);
    // The menu of the other periods: a checkmark before the current one
    // only, no boxes before the others.
    void fillMenu(QMenu &menu);

    QSize sizeHint() const override;
    FocusShape focusShape() const override;

Q_SIGNALS:
    // Written on every click, also for the period already selected.
    void chosen(zephlow::Period period);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The segment the keys act on: the one they moved to, else the selected.
    [[nodiscard]] int keySegment() const;
    // -1 (or the selected segment) gives the keys back to the selection.
    void moveKeysTo(int segment);

    PeriodBar m_bar;
    // The segment a press went down on; a release there is the click.
    int m_pressed = -1;
    // The menu's segment when the keys moved onto it without picking; -1.
    int m_keys = -1;
    // The thumb's place and the texts' looks when the slide began.
    QRectF m_slideFrom;
    QList<qreal> m_emphasisFrom;
    SpringMotion *m_motion = nullptr;
    PaintCache m_cache;
};

} // namespace zephlow
