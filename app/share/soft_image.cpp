#include "share/soft_image.h"

#include "core/background_work.h"
#include "ui/render_image.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <list>
#include <mutex>
#include <utility>
#include <vector>

namespace zephlow {

namespace {

// Blur sigma in pixels of the small image: enough for three box passes to
// look Gaussian, few enough to keep the image small.
constexpr qreal kSigmaPixels = 8;
// A Gaussian has faded to nothing three sigmas out.
constexpr qreal kReach = 3;
// Images kept: a few cards' worth of backgrounds and shadows.
constexpr size_t kCacheEntries = 24;

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> boxRadii(qreal sigma)
{
    constexpr int n = 3;
    const qreal ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m
        = std::round((12 * sigma * sigma - n * lower * lower - 4 * n * lower - 3 * n) / (-4 * lower - 4));
    std::array<int, 3> radii {};
    for (int i = 0; i < n; ++i)
        radii[i] = ((i < m ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along a line of count pixels, stride apart, of 4 channels.
void boxLine(uchar *line, int count, int stride, int radius, std::vector<int> &buffer)
{
    buffer.assign(size_t(count) * 4, 0);
    for (int i = 0; i < count; ++i) {
        const uchar *px = line + size_t(i) * stride;
        for (int c = 0; c < 4; ++c)
            buffer[size_t(i) * 4 + c] = px[c];
    }
    const int width = 2 * radius + 1;
    std::array<int, 4> sum {};
    for (int i = 0; i < std::min(radius, count); ++i) {
        for (int c = 0; c < 4; ++c)
            sum[c] += buffer[size_t(i) * 4 + c];
    }
    for (int i = 0; i < count; ++i) {
        const int in = i + radius;
        const int out = i - radius - 1;
        for (int c = 0; c < 4; ++c) {
            if (in < count)
                sum[c] += buffer[size_t(in) * 4 + c];
            if (out >= 0)
                sum[c] -= buffer[size_t(out) * 4 + c];
            line[size_t(i) * stride + c] = uchar((sum[c] + width / 2) / width);
        }
    }
}

struct Cache {
    std::mutex mutex;
    std::list<std::pair<QString, SoftImage>> entries; // most recent first
};

Cache &cache()
{
    static Cache c;
    return c;
}

} // namespace

void blurImage(QImage &image, qreal sigma)
{
    if (sigma <= 0 || image.isNull())
        return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    const int bpl = int(image.bytesPerLine());
    uchar *bits = image.bits();
    std::vector<int> buffer;
    // Work given up leaves the image half blurred; nobody sees it.
    for (int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        for (int y = 0; y < h && !WorkStop::stopped(); ++y)
            boxLine(bits + size_t(y) * bpl, w, 4, radius, buffer);
        for (int x = 0; x < w && !WorkStop::stopped(); ++x)
            boxLine(bits + size_t(x) * 4, h, bpl, radius, buffer);
    }
}

void SoftImage::paint(QPainter &p) const
{
    if (image.isNull())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect, image);
    p.restore();
}

qreal SoftImages::resolution(qreal sigma, qreal scale)
{
    return sigma > 0 ? std::min(scale, kSigmaPixels / sigma) : scale;
}

SoftImage SoftImages::blurred(
    const QRectF &bounds, qreal sigma, qreal scale, const std::function<void(QPainter &)> &draw)
{
    const qreal r = resolution(sigma, scale);
    const qreal reach = kReach * sigma;
    const QRectF grown = bounds.adjusted(-reach, -reach, reach, reach);
    // Whole pixels, with the rectangle grown to match them exactly.
    const QSize pixels(
        std::max(1, int(std::ceil(grown.width() * r))), std::max(1, int(std::ceil(grown.height() * r))));
    SoftImage soft;
    soft.rect = QRectF(grown.topLeft(), QSizeF(pixels.width() / r, pixels.height() / r));
    // Through the kit, so that texts drawn in it take their on-screen size.
    soft.image = blankImage(QSizeF(pixels), {});
    {
        QPainter p(&soft.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(r, r);
        p.translate(-grown.topLeft());
        draw(p);
    }
    blurImage(soft.image, sigma * r);
    return soft;
}

SoftImage SoftImages::cached(const QString &key, const std::function<SoftImage()> &make)
{
    Cache &c = cache();
    {
        const std::lock_guard lock(c.mutex);
        for (auto it = c.entries.begin(); it != c.entries.end(); ++it) {
            if (it->first == key) {
                c.entries.splice(c.entries.begin(), c.entries, it);
                return c.entries.front().second;
            }
        }
    }
    // Made outside the lock: another thread may make the same image, which
    // costs time but gives the same picture.
    SoftImage made = make();
    // A stopped blur is unfinished: never kept for the next card.
    if (WorkStop::stopped())
        return made;
    const std::lock_guard lock(c.mutex);
    c.entries.emplace_front(key, made);
    while (c.entries.size() > kCacheEntries)
        c.entries.pop_back();
    return made;
}

qreal SoftImages::scaleOf(const QPainter &p)
{
    // The device transform holds the device's pixel ratio too.
    const qreal scale = std::sqrt(std::abs(p.deviceTransform().determinant()));
    return scale > 0 ? scale : 1;
}

void SoftImages::clear()
{
    Cache &c = cache();
    const std::lock_guard lock(c.mutex);
    c.entries.clear();
}

} // namespace zephlow
