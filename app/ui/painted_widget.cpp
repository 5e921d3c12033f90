#include "ui/painted_widget.h"

#include "ui/appearance.h"

#include <QPainter>

namespace zephlow {

PaintedWidget::PaintedWidget(QWidget *parent)
    : QWidget(parent)
{
    connect(&Appearance::instance(), &Appearance::changed, this, [this] { update(); });
}

void PaintedWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    PaintContext context = paintContext();
    context.devicePixelRatio = p.device()->devicePixelRatioF();
    paint(p, context);
}

} // namespace zephlow
