#include "ui/pixel_replay.h"

#include <QHashFunctions>
#include <QPaintEngine>
#include <QPainter>
#include <QRegion>
#include <cstring>

namespace zephlow {

namespace {

// Any seed but zero: Qt hashes long inputs with its fast AES hash only then.
constexpr size_t kSeed = 0x9e3779b97f4a7c15ULL;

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

size_t hashOf(const QImage &image, const QRect &r)
{
    size_t h = kSeed;
    const qsizetype row = qsizetype(r.width()) * 4;
    for (int y = r.top(); y <= r.bottom(); ++y)
        h = qHashBits(image.constScanLine(y) + qsizetype(r.left()) * 4, size_t(row), h | 1);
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
    const QRect device = mapped.toAlignedRect();
    // Between device pixels the copy could not stand for the paint.
    if (QRectF(device) != mapped || !image->rect().contains(device))
        return std::nullopt;
    // Painted now as a whole, and clipped to it: nothing the copy leaves out
    // is touched, and no part is left as an older frame had it.
    if (p.paintEngine()->systemClip() != QRegion(device))
        return std::nullopt;
    return Spot { device, state, context, hashOf(*image, device) };
}

bool PixelReplay::copyBack(QPainter &p, const Spot &spot) const
{
    if (m_pixels.isNull() || !(spot == m_spot))
        return false;
    QImage &image = *deviceImage(p);
    if (image.format() != m_pixels.format())
        return false;
    const qsizetype row = qsizetype(spot.device.width()) * 4;
    for (int y = 0; y < spot.device.height(); ++y)
        std::memcpy(image.scanLine(spot.device.top() + y) + qsizetype(spot.device.left()) * 4,
            m_pixels.constScanLine(y), size_t(row));
    return true;
}

void PixelReplay::keep(QPainter &p, const Spot &spot)
{
    const QImage &image = *deviceImage(p);
    if (m_pixels.size() != spot.device.size() || m_pixels.format() != image.format())
        m_pixels = QImage(spot.device.size(), image.format());
    const qsizetype row = qsizetype(spot.device.width()) * 4;
    for (int y = 0; y < spot.device.height(); ++y)
        std::memcpy(m_pixels.scanLine(y), image.constScanLine(spot.device.top() + y) + qsizetype(spot.device.left()) * 4,
            size_t(row));
    m_spot = spot;
}

} // namespace zephlow
