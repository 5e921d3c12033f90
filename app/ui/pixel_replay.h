// What a widget's paint left on the window's pixels, copied back on the next
// frames instead of painting again. A picture of the widget alone, blended
// over what lies under it, rounds a level apart from painting there on
// glyph and shape edges; a copy of the finished pixels is the paint itself.
// It is copied only while the widget's state, its place on the device and
// the pixels under it (compared by a hash) are what it was made over; any
// other paint is drawn directly and kept for the next. Painters that can't
// be read back that way (another paint engine, a translucent or rotated
// painter, a widget partly clipped) always draw directly.
#pragma once

#include "ui/paint_context.h"

#include <QImage>
#include <QRect>
#include <optional>

class QPainter;

namespace zephlow {

class PixelReplay {
public:
    // Paints rect (in p's coordinates) with paint(), or copies what the
    // last paint of the same state over the same pixels left.
    template <class Paint>
    void paint(QPainter &p, const QRect &rect, quint64 state, const PaintContext &context, Paint &&paint)
    {
        const std::optional<Spot> spot = find(p, rect, state, context);
        if (spot && copyBack(p, *spot))
            return;
        paint();
        if (spot)
            keep(p, *spot);
        else
            clear();
    }

    // Lets the picture go, as when the widget is hidden.
    void clear();
    // The bytes the picture holds.
    [[nodiscard]] qsizetype bytes() const { return m_pixels.sizeInBytes(); }

private:
    // Where a paint lands and what decides its pixels, in device pixels.
    struct Spot {
        QRect widget;
        QRect area; // what it paints now
        quint64 state = 0;
        PaintContext context;
        quint64 under = 0;
        bool operator==(const Spot &) const = default;
    };

    [[nodiscard]] static std::optional<Spot> find(
        QPainter &p, const QRect &rect, quint64 state, const PaintContext &context);
    bool copyBack(QPainter &p, const Spot &spot) const;
    void keep(QPainter &p, const Spot &spot);

    QImage m_pixels;
    Spot m_spot;
};

} // namespace zephlow
