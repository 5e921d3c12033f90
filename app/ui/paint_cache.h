// A picture of what a widget last painted, drawn again as long as nothing it
// shows changed: its size, the scheme, the pixel density of the target and
// the owner's own state key are the same and the owner has not called
// invalidate(). Painters that measure and shape text then run once per
// change instead of once per frame.
#pragma once

#include "ui/paint_context.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

namespace zephlow {

class PaintCache
{
public:
    void invalidate() { m_valid = false; }
    [[nodiscard]] bool valid() const { return m_valid; }

    // Paints widget through the cache; paint(QPainter &, const PaintContext &)
    // draws in the widget's coordinates, antialiased.
    template<class Paint>
    void paint(QPainter &p, const QWidget *widget, quint64 state, Paint &&paint)
    {
        PaintContext ctx = PaintContext::of(widget);
        ctx.devicePixelRatio = targetRatio(p, widget);
        const QSize size = widget->size();
        if (!m_valid || state != m_state || size != m_size || ctx != m_context) {
            m_image = QImage(size * ctx.devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
            m_image.setDevicePixelRatio(ctx.devicePixelRatio);
            m_image.fill(Qt::transparent);
            QPainter q(&m_image);
            q.setRenderHint(QPainter::Antialiasing);
            paint(q, ctx);
            q.end();
            m_valid = true;
            m_state = state;
            m_size = size;
            m_context = ctx;
        }
        p.drawImage(QPointF(0, 0), m_image);
    }

private:
    // The density of what is painted on: a window's backing store or the
    // image an offscreen render goes to, not the widget's screen.
    static qreal targetRatio(QPainter &p, const QWidget *widget)
    {
        if (QPaintEngine *engine = p.paintEngine())
            if (QPaintDevice *device = engine->paintDevice())
                return device->devicePixelRatioF();
        return widget->devicePixelRatioF();
    }

    QImage m_image;
    bool m_valid = false;
    quint64 m_state = 0;
    QSize m_size;
    PaintContext m_context;
};

} // namespace zephlow
