#include "share/soft_image.h"

#include "core/background_work.h"
#include "ui/render_image.h"

#include <QLocale>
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

// The rounded mean of a box of width values: a multiply and a shift where
// that gives the same quotient as the division for every sum of bytes.
class BoxMean {
public:
    explicit BoxMean(int width)
        : m_width(width)
        , m_half(width / 2)
        , m_multiplier(width < kExactBelow ? ((1 << kShift) + width - 1) / width : 0)
    {
    }
    [[nodiscard]] bool shifts() const { return m_multiplier != 0; }
    [[nodiscard]] uchar shifted(int sum) const { return uchar(((sum + m_half) * m_multiplier) >> kShift); }
    [[nodiscard]] uchar divided(int sum) const { return uchar((sum + m_half) / m_width); }

private:
    // A sum is below 256 * width: its quotient is exact while
    // 256 * width * width < 2^kShift, and the product fits in an int.
    static constexpr int kShift = 20;
    static constexpr int kExactBelow = 64;
    int m_width;
    int m_half;
    int m_multiplier;
};

// One pixel's four channels, added and taken away side by side.
using Channels = int __attribute__((vector_size(16)));

// One box pass along a row of count pixels; what lies outside counts as
// zero. The row is widened to ints first and narrowed at the end, so that
// the slide itself moves whole pixels.
template <bool shifts>
void rowPass(uchar *row, int count, int radius, const BoxMean &mean, std::vector<Channels> &widened,
    std::vector<Channels> &sums)
{
    const int values = count * 4;
    widened.resize(size_t(count));
    sums.resize(size_t(count));
    int *wide = reinterpret_cast<int *>(widened.data());
    for (int k = 0; k < values; ++k)
        wide[k] = row[k];
    const Channels *in = widened.data();
    Channels sum {};
    for (int i = 0; i < std::min(radius, count); ++i)
        sum += in[i];
    for (int i = 0; i < count; ++i) {
        if (i + radius < count)
            sum += in[i + radius];
        if (i - radius - 1 >= 0)
            sum -= in[i - radius - 1];
        sums[size_t(i)] = sum;
    }
    const int *summed = reinterpret_cast<const int *>(sums.data());
    for (int k = 0; k < values; ++k)
        row[k] = shifts ? mean.shifted(summed[k]) : mean.divided(summed[k]);
}

// The same pass down every column of an image at once, values bytes a row:
// the window slides a row at a time, so each step reads and writes whole
// rows.
template <bool shifts>
void columnsPass(uchar *bits, int values, int h, int bpl, int radius, const BoxMean &mean,
    std::vector<uchar> &before, std::vector<int> &sums)
{
    sums.assign(size_t(values), 0);
    before.assign(bits, bits + size_t(h) * bpl);
    int *sum = sums.data();
    const auto row = [&](int y) { return before.data() + size_t(y) * bpl; };
    for (int y = 0; y < std::min(radius, h); ++y) {
        const uchar *in = row(y);
        for (int k = 0; k < values; ++k)
            sum[k] += in[k];
    }
    for (int y = 0; y < h && !WorkStop::stopped(); ++y) {
        if (y + radius < h) {
            const uchar *in = row(y + radius);
            for (int k = 0; k < values; ++k)
                sum[k] += in[k];
        }
        if (y - radius - 1 >= 0) {
            const uchar *in = row(y - radius - 1);
            for (int k = 0; k < values; ++k)
                sum[k] -= in[k];
        }
        uchar *out = bits + size_t(y) * bpl;
        for (int k = 0; k < values; ++k)
            out[k] = shifts ? mean.shifted(sum[k]) : mean.divided(sum[k]);
    }
}

// Where the passes keep what they work on, kept from one pass to the next.
struct BoxRoom {
    std::vector<Channels> widened;
    std::vector<Channels> rowSums;
    std::vector<uchar> before;
    std::vector<int> columnSums;
};

template <bool shifts>
void boxPasses(uchar *bits, int w, int h, int bpl, int radius, const BoxMean &mean, BoxRoom &room)
{
    for (int y = 0; y < h && !WorkStop::stopped(); ++y)
        rowPass<shifts>(bits + size_t(y) * bpl, w, radius, mean, room.widened, room.rowSums);
    if (!WorkStop::stopped())
        columnsPass<shifts>(bits, w * 4, h, bpl, radius, mean, room.before, room.columnSums);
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
    BoxRoom room;
    // Work given up leaves the image half blurred; nobody sees it.
    for (int radius : boxRadii(sigma)) {
        if (radius <= 0)
            continue;
        const BoxMean mean(2 * radius + 1);
        if (mean.shifts())
            boxPasses<true>(bits, w, h, bpl, radius, mean, room);
        else
            boxPasses<false>(bits, w, h, bpl, radius, mean, room);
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

QString SoftImages::keyNumber(qreal value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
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
