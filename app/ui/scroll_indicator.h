// The thin scroll indicator that floats over a scroll area's trailing edge.
// It reads and drives the area's own (hidden) vertical scroll bar, so wheel,
// keys and scroll memory keep working through Qt's scroll bar.
#pragma once

#include "ui/painted_widget.h"

#include <QRectF>
#include <QTimer>

class QScrollBar;
class QVariantAnimation;

namespace zephlow {

struct ScrollIndicatorStyle {
    qreal hitWidth = 12; // the strip that takes the pointer
    qreal thumbWidth = 6;
    qreal thumbWidthHovered = 8;
    qreal inset = 2; // from the trailing edge and the ends
    qreal minThumb = 28;
    qreal opacity = 0.38; // of the primary label colour
    int holdMs = 900; // shown after the content stops moving
    int fadeMs = 200;
};

class ScrollIndicator : public PaintedWidget
{
public:
    using Style = ScrollIndicatorStyle;

    ScrollIndicator(QScrollBar *bar, QWidget *parent);

    // The thumb in this widget's coordinates; empty when nothing scrolls.
    [[nodiscard]] static QRectF thumb(
        const Style &style, QSizeF size, int minimum, int maximum, int page, int value, bool hovered);
    [[nodiscard]] QRectF thumb() const;
    // Whether it is showing now (for tests; opacity above zero).
    [[nodiscard]] bool showing() const { return m_opacity > 0; }

    // Wakes it as if the content had moved.
    void reveal();

protected:
    void paint(QPainter &p, const PaintContext &context) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void fadeTo(qreal target);
    void rest();

    Style m_style;
    QScrollBar *m_bar;
    QTimer m_hold;
    QVariantAnimation *m_fade;
    qreal m_opacity = 0;
    bool m_hovered = false;
    std::optional<qreal> m_grab; // pointer's offset into the thumb while dragging
};

} // namespace zephlow
