// Translucent shapes filled or stroked from a picture of them made once.
// Qt's raster engine hands each big translucent fill to the global thread
// pool and waits for it: a dozen card fills, hairlines and shadow layers
// then cost a frame more in waking threads than in drawing, and wait behind
// any long task the pool runs. A copy of a picture at a whole device pixel
// is one blend on this thread and comes out as the fill it stands for, but
// for a level of rounding on some edge pixels. Painters that can't be copied
// that way (rotated, translucent, another paint engine) draw the shape
// directly.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPen>
#include <memory>

class QPainter;

namespace zephlow {

// Pictures of any size kept by their owner, for a shape too big for the
// thread's shared budget that is drawn on every frame (a large card's fill
// and hairline). Only those drawn in the owner's latest paint are kept.
class StampPictures {
public:
    StampPictures();
    ~StampPictures();
    StampPictures(const StampPictures &) = delete;
    StampPictures &operator=(const StampPictures &) = delete;

    // Lets every picture go, as when the owner is hidden.
    void clear();
    [[nodiscard]] qsizetype count() const;

    // The pictures, as the stamps keep them.
    struct Kept;

private:
    friend struct Stamp;
    std::unique_ptr<Kept> m_kept;
};

struct Stamp {
    // While one lives, the shapes stamped on this thread keep their pictures
    // in pictures instead of the thread's cache, whatever their size.
    class Keeping {
    public:
        explicit Keeping(StampPictures &pictures);
        ~Keeping();
        Keeping(const Keeping &) = delete;
        Keeping &operator=(const Keeping &) = delete;

    private:
        StampPictures::Kept *m_outer;
        StampPictures::Kept &m_pictures;
    };

    // As p.fillPath(path, color).
    static void fill(QPainter &p, const QPainterPath &path, const QColor &color);
    // As p.strokePath(path, pen), for a pen of one solid colour.
    static void stroke(QPainter &p, const QPainterPath &path, const QPen &pen);

    // Pictures kept on this thread, for tests.
    [[nodiscard]] static qsizetype cachedCount();
};

} // namespace zephlow
