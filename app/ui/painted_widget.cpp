/*
 * Prepares the painter and context, then has the subclass's paint() draw, either directly or
 * through a PixelReplay when pixels are kept. Kept pixels are dropped when the appearance changes
 * or the widget is hidden.
 */
#include "ui/painted_widget.h"

#include "ui/appearance.h"

#include <QPainter>

namespace zephlow {

PaintedWidget::PaintedWidget(QWidget *parent)
    : QWidget(parent)
{
    connect(&Appearance::instance(), &Appearance::changed, this, [this] {
        if (m_replay)
            m_replay->clear();
        update();
    });
}

void PaintedWidget::setKeepsPixels(bool keeps)
{
    if (keeps == bool(m_replay))
        return;
    m_replay = keeps ? std::make_unique<PixelReplay>() : nullptr;
}

void PaintedWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PaintContext context = paintContext();
    // In an offscreen render the device can have another density than the widget's screen.
    context.devicePixelRatio = p.device()->devicePixelRatioF();
    if (m_replay)
        m_replay->paint(p, rect(), paintState(), context, [&] { paint(p, context); });
    else
        paint(p, context);
}

void PaintedWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_replay)
        m_replay->clear();
}

} // namespace zephlow
