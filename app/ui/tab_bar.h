// The bar of the panel's tabs that floats at the bottom: one button per tab,
// a highlight capsule that slides to the selected one and news dots. The
// owner keeps the selection: the bar shows the tab it is given and reports
// picks through select, also of the selected tab. Tabs are known by their
// place in the bar. Ctrl+1 onwards are the owner's too: they work where the
// bar does not show.
#pragma once

#include "ui/buttons.h"
#include "ui/painted_widget.h"
#include "ui/spring.h"
#include "ui/surfaces.h"

#include <QMarginsF>
#include <QVariantAnimation>
#include <QWidget>

#include <QList>

#include <functional>

namespace zephlow {

// One tab's label.
struct TabItem {
    QString title;
    QString symbol;

    bool operator==(const TabItem &) const = default;
};

// Which tabs show the news dot, by place; missing places show none.
struct TabDots {
    QList<bool> shown;

    [[nodiscard]] bool at(int index) const { return shown.value(index, false); }
    bool operator==(const TabDots &) const = default;
};

struct TabItemStyle {
    qreal height = 40;
    qreal symbolSize = 13;
    QFont::Weight symbolWeight = QFont::Medium;
    qreal symbolFrame = 16; // height of the symbol's row
    qreal spacing = 2; // between symbol and title
    qreal titleSize = 10;
    qreal dotSize = 6;
    QPointF dotOffset{5, -2}; // from the symbol's top-trailing corner
    Highlight highlight{0.1, 0.05}; // an unselected tab
    // The sliding capsule of the selected tab; hover does not change it.
    struct Selected {
        qreal pressed = 0.14;
        qreal rest = 0.09;

        [[nodiscard]] qreal at(bool isPressed) const { return isPressed ? pressed : rest; }
    } selected;
};

struct TabBarStyle {
    TabItemStyle item;
    qreal padding = 4; // between the surface's edge and the tabs
    QMarginsF margins{12, 4, 12, 12};
    Spring spring; // moves the highlight to a new selection
    GlassSurfaceStyle surface;
};

// Where everything of the bar sits in a bar of a given size.
struct TabBarLayout {
    QRectF surface;
    QList<QRectF> items;

    [[nodiscard]] QRectF item(int index) const { return items.value(index); }
    [[nodiscard]] static TabBarLayout make(QSizeF size, qsizetype count, const TabBarStyle &st = {});
};

// Where the parts of one tab's label sit in its item.
struct TabItemLayout {
    QPointF symbolCenter;
    QPointF titleOrigin; // baseline start
    QRectF dot;

    [[nodiscard]] static TabItemLayout make(const QRectF &item, const TabItem &tab, const TabItemStyle &st = {});
};

// One tab: draws its own label and, when not selected, its highlight; the
// bar draws the selected capsule under it. The whole item takes clicks, its
// corners outside the capsule too: the item lights up over all of it.
class TabButton : public KitButton
{
    Q_OBJECT

public:
    TabButton(int index, TabItem item, const TabItemStyle &st, QWidget *parent = nullptr);

    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] const TabItem &item() const { return m_item; }
    void setSelected(bool selected);
    void setDot(bool dot);
    FocusShape focusShape() const override;

    static void paint(QPainter &p, const QRectF &r, const TabItemLayout &layout, const TabItem &tab, bool selected,
                      bool dot, ButtonState state, Scheme scheme, const TabItemStyle &st = {});

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    TabItem m_item;
    TabItemStyle m_style;
    TabItemLayout m_layout;
    bool m_selected = false;
    bool m_dot = false;
};

class TabBar : public PaintedWidget
{
    Q_OBJECT

public:
    using Style = TabBarStyle;

    TabBar(QList<TabItem> items, int selected, std::function<void(int)> select, QWidget *parent = nullptr);

    [[nodiscard]] int selected() const { return m_selected; }
    // Slides the highlight to the tab, whoever chose it.
    void setSelected(int index);
    [[nodiscard]] const TabDots &dots() const { return m_dots; }
    void setDots(const TabDots &dots);

    [[nodiscard]] TabButton *button(int index) const { return m_buttons.value(index); }
    [[nodiscard]] TabBarLayout layout() const { return TabBarLayout::make(size(), m_buttons.size(), m_style); }
    // Where the highlight capsule is drawn now.
    [[nodiscard]] QRectF highlightRect() const;
    [[nodiscard]] bool isSliding() const { return m_slide.state() == QAbstractAnimation::Running; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paint(QPainter &p, const PaintContext &context) override;

private:
    void finishSlide();

    Style m_style;
    int m_selected;
    std::function<void(int)> m_select;
    TabDots m_dots;
    QList<TabButton *> m_buttons;
    QVariantAnimation m_slide;
    QRectF m_slideFrom;
    qreal m_progress = 1;
};

} // namespace zephlow
