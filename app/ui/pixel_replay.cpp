#include "ui/pixel_replay.h"

#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <bit>
#include <cstring>

namespace zephlow {

namespace {

// The image p's engine writes to, when it is one this can read and write.
QImage *deviceImage(QPainter &p)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    // Shared, its bits would be copied away from under the painter.
    if (image->depth() != 32 || !image->isDetached())
        return nullptr;
    return image;
}

// A 64-bit hash of the pixels in r: xxHash's round over eight lanes, which
// keep the multipliers busy enough to read the pixels about as fast as
// copying them, where Qt's own hash of a byte array takes several times as
// long.
quint64 hashOf(const QImage &image, const QRect &r)
{
    constexpr quint64 kPrime1 = 0x9e3779b185ebca87ULL;
    constexpr quint64 kPrime2 = 0xc2b2ae3d27d4eb4fULL;
    constexpr int kLanes = 8;
    const auto round
        = [](quint64 acc, quint64 input) { return std::rotl(acc + input * kPrime2, 31) * kPrime1; };
    quint64 lanes[kLanes];
    for (int lane = 0; lane < kLanes; ++lane)
        lanes[lane] = kPrime1 * quint64(lane + 1);
    const int words = r.width() / 2; // two pixels a word
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar *row = image.constScanLine(y) + qsizetype(r.left()) * 4;
        int i = 0;
        for (; i + kLanes <= words; i += kLanes)
            for (int lane = 0; lane < kLanes; ++lane) {
                quint64 word;
                std::memcpy(&word, row + (i + lane) * 8, 8);
                lanes[lane] = round(lanes[lane], word);
            }
        for (; i < words; ++i) {
            quint64 word;
            std::memcpy(&word, row + i * 8, 8);
            lanes[i % kLanes] = round(lanes[i % kLanes], word);
        }
        if (r.width() % 2) {
            quint32 pixel;
            std::memcpy(&pixel, row + words * 8, 4);
            lanes[0] = round(lanes[0], pixel);
        }
    }
    quint64 h = kPrime2;
    for (const quint64 lane : lanes)
        h = (h ^ round(0, lane)) * kPrime1 + 0x85ebca77c2b2ae63ULL;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    return h;
}

} // namespace

void PixelReplay::clear()
{
    m_pixels = QImage();
    m_spot = {};
}

std::optional<PixelReplay::Spot> PixelReplay::find(
    QPainter &p, const QRect &rect, quint64 state, const PaintContext &context)
{
    const QImage *image = deviceImage(p);
    if (!image || rect.isEmpty())
        return std::nullopt;
    if (p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.hasClipping())
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale)
        return std::nullopt;
    const QRectF mapped = t.mapRect(QRectF(rect));
    const QRect widget = mapped.toAlignedRect();
    // Between device pixels the copy could not stand for the paint.
    if (QRectF(widget) != mapped)
        return std::nullopt;
    // What the paint can touch: the engine's clip, one rectangle inside the
    // widget, all of it or the part a scroll shows.
    const QRegion clip = p.paintEngine()->systemClip();
    if (clip.rectCount() != 1)
        return std::nullopt;
    const QRect area = clip.boundingRect();
    if (!widget.contains(area) || !image->rect().contains(area))
        return std::nullopt;
    return Spot { widget, area, state, context, hashOf(*image, area) };
}

bool PixelReplay::copyBack(QPainter &p, const Spot &spot) const
{
    if (m_pixels.isNull() || !(spot == m_spot))
        return false;
    QImage &image = *deviceImage(p);
    if (image.format() != m_pixels.format())
        return false;
    const qsizetype row = qsizetype(spot.area.width()) * 4;
    for (int y = 0; y < spot.area.height(); ++y)
        std::memcpy(image.scanLine(spot.area.top() + y) + qsizetype(spot.area.left()) * 4,
            m_pixels.constScanLine(y), size_t(row));
    return true;
}

void PixelReplay::keep(QPainter &p, const Spot &spot)
{
    const QImage &image = *deviceImage(p);
    if (m_pixels.size() != spot.area.size() || m_pixels.format() != image.format())
        m_pixels = QImage(spot.area.size(), image.format());
    const qsizetype row = qsizetype(spot.area.width()) * 4;
    for (int y = 0; y < spot.area.height(); ++y)
        std::memcpy(m_pixels.scanLine(y),
            image.constScanLine(spot.area.top() + y) + qsizetype(spot.area.left()) * 4, size_t(row));
    m_spot = spot;
}

} // namespace zephlow
