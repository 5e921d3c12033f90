#include "ui/stamp.h"

#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPathStroker>
#include <algorithm>
#include <cmath>
#include <optional>

namespace zephlow {

// A shape drawn once, in device pixels.
struct StampedShape {
    QImage image;
    // Its top left in device pixels, from the whole pixel at the shape's
    // control points' top left.
    QPoint offset;
    quint64 used = 0;
};

namespace {

// Pictures are small (a tile, a capsule, a shadow ring). A shape whose
// picture would be bigger than kLargest is drawn directly: a big card's fill
// is mostly one colour and its picture would hold megabytes. Past kBudget
// bytes on one thread, the pictures used longest ago are dropped.
constexpr qsizetype kLargest = 512 << 10;
constexpr qsizetype kBudget = 4 << 20;
// Key positions to a 65536th of a pixel: far finer than the rasterizer's
// 256th, coarse enough that float noise from moving a shape is the same key.
constexpr qreal kQuantum = 65536;
// Room for antialiasing past where a shape reaches, in device pixels.
constexpr int kMargin = 1;

void put(QByteArray &key, qint64 v)
{
    key.append(reinterpret_cast<const char *>(&v), sizeof v);
}

void put(QByteArray &key, qreal v)
{
    put(key, qRound64(v * kQuantum));
}

// The device scale when p can take a copy at whole device pixels.
std::optional<qreal> copyScale(const QPainter &p)
{
    const QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return std::nullopt;
    if (p.opacity() != 1 || p.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() != t.m22())
        return std::nullopt;
    // The raster engine copies without resampling at these two.
    if (t.m11() != 1 && t.m11() != 2)
        return std::nullopt;
    return t.m11();
}

struct Cache {
    QHash<QByteArray, StampedShape> pictures;
    qsizetype bytes = 0;
    quint64 clock = 0;

    // Drops the pictures used longest ago until half the budget is free.
    void shrink()
    {
        QList<std::pair<quint64, QByteArray>> ages;
        ages.reserve(pictures.size());
        for (auto it = pictures.cbegin(); it != pictures.cend(); ++it)
            ages.append({ it->used, it.key() });
        std::sort(ages.begin(), ages.end());
        for (const auto &[used, key] : std::as_const(ages)) {
            if (bytes <= kBudget / 2)
                break;
            bytes -= pictures.value(key).image.sizeInBytes();
            pictures.remove(key);
        }
    }
};

// One cache per thread, as cards are also drawn off the main thread.
Cache &cache()
{
    thread_local Cache c;
    return c;
}

} // namespace

struct StampPictures::Kept {
    QHash<QByteArray, StampedShape> pictures;
    // The paint under way; a picture not used in it is let go at its end.
    quint64 paint = 0;
};

namespace {

// The owner's pictures the shapes drawn now go to, if any.
thread_local StampPictures::Kept *keeping = nullptr;

} // namespace

StampPictures::StampPictures()
    : m_kept(std::make_unique<Kept>())
{
}

StampPictures::~StampPictures() = default;

void StampPictures::clear()
{
    m_kept->pictures.clear();
}

qsizetype StampPictures::count() const
{
    return m_kept->pictures.size();
}

Stamp::Keeping::Keeping(StampPictures &pictures)
    : m_outer(keeping)
    , m_pictures(*pictures.m_kept)
{
    ++m_pictures.paint;
    keeping = &m_pictures;
}

Stamp::Keeping::~Keeping()
{
    keeping = m_outer;
    const quint64 paint = m_pictures.paint;
    m_pictures.pictures.removeIf([paint](const auto &it) { return it.value().used != paint; });
}

namespace {

// key: what besides the path's shape and place decides the look; reach():
// where draw() may touch, in p's coordinates, asked only to make a picture.
template <class Reach, class Draw>
void stamped(QPainter &p, const QPainterPath &path, QByteArray key, Reach reach, Draw draw)
{
    const std::optional<qreal> scale = copyScale(p);
    if (!scale || path.isEmpty()) {
        draw(p);
        return;
    }
    const QTransform t = p.deviceTransform();
    const QRectF controls = path.controlPointRect();
    StampPictures::Kept *owner = keeping;
    // Too big to keep whatever the pen adds: no key, no measuring.
    const QSizeF least = t.mapRect(controls).size();
    if (!owner && least.width() * least.height() * 4 > kLargest) {
        draw(p);
        return;
    }
    const QPointF anchor = t.map(controls.topLeft());
    const QPoint whole(int(std::floor(anchor.x())), int(std::floor(anchor.y())));
    const QPointF phase = anchor - QPointF(whole);

    put(key, *scale);
    put(key, phase.x());
    put(key, phase.y());
    put(key, qint64(p.testRenderHint(QPainter::Antialiasing)));
    put(key, qint64(path.fillRule()));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        put(key, qint64(e.type));
        put(key, e.x - controls.left());
        put(key, e.y - controls.top());
    }

    Cache &c = cache();
    QHash<QByteArray, StampedShape> &pictures = owner ? owner->pictures : c.pictures;
    auto it = pictures.find(key);
    if (it == pictures.end()) {
        const QRectF device = t.mapRect(reach());
        const QPoint from(int(std::floor(device.left())) - kMargin, int(std::floor(device.top())) - kMargin);
        const QPoint to(int(std::ceil(device.right())) + kMargin, int(std::ceil(device.bottom())) + kMargin);
        const QSize size(to.x() - from.x(), to.y() - from.y());
        if (!owner && qsizetype(size.width()) * size.height() * 4 > kLargest) {
            draw(p);
            return;
        }
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            q.setTransform(t * QTransform::fromTranslate(-from.x(), -from.y()));
            draw(q);
        }
        image.setDevicePixelRatio(*scale);
        if (!owner) {
            c.bytes += image.sizeInBytes();
            if (c.bytes > kBudget)
                c.shrink();
        }
        it = pictures.insert(key, { image, from - whole });
    }
    it->used = owner ? owner->paint : ++c.clock;
    const bool smooth = p.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(t.inverted().map(QPointF(whole + it->offset)), it->image);
    if (smooth)
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

} // namespace

void Stamp::fill(QPainter &p, const QPainterPath &path, const QColor &color)
{
    QByteArray key;
    key.reserve(512);
    put(key, qint64(0));
    put(key, qint64(color.rgba64()));
    stamped(
        p, path, std::move(key), [&] { return path.controlPointRect(); },
        [&](QPainter &q) { q.fillPath(path, color); });
}

void Stamp::stroke(QPainter &p, const QPainterPath &path, const QPen &pen)
{
    QByteArray key;
    key.reserve(512);
    put(key, qint64(1));
    put(key, qint64(pen.color().rgba64()));
    put(key, pen.widthF());
    put(key, qint64(pen.style()));
    put(key, qint64(pen.capStyle()));
    put(key, qint64(pen.joinStyle()));
    put(key, pen.miterLimit());
    put(key, qint64(pen.isCosmetic()));
    if (pen.brush().style() != Qt::SolidPattern || pen.isCosmetic()) {
        p.strokePath(path, pen);
        return;
    }
    stamped(
        p, path, std::move(key),
        [&] {
            QPainterPathStroker stroker(pen);
            return stroker.createStroke(path).controlPointRect();
        },
        [&](QPainter &q) { q.strokePath(path, pen); });
}

qsizetype Stamp::cachedCount()
{
    return cache().pictures.size();
}

} // namespace zephlow
