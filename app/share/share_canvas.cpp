#include "share/share_canvas.h"

#include "core/background_work.h"
#include "core/bidi_text.h"
#include "core/money.h"
#include "core/saturated.h"
#include "share/card_palette.h"
#include "share/share_background.h"
#include "share/soft_image.h"
#include "ui/fmt.h"
#include "ui/render_image.h"

#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>

namespace zephlow {

namespace {

constexpr qreal kBottomShare = 0.035;
// Still layers kept: the preview's and an export's, each a whole image.
constexpr size_t kStillLayers = 2;

QFont titleFont(const ShareCanvasStyle &st)
{
    QFont f = cardFont(st.titleSize, QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, st.tracking * st.titleSize);
    return f;
}

// An image of the canvas at a scale, one pixel per device pixel. Painters
// never draw below one pixel per point on their own, so the scale is the
// painter's to apply.
QImage pixelImage(const ShareCanvas::Layout &l, qreal scale)
{
    const QSizeF pixels = l.canvas * scale;
    return blankImage(QSizeF(std::ceil(pixels.width() - 1e-6), std::ceil(pixels.height() - 1e-6)),
        {ShareCanvas::scheme(l.design), 1, 1}, Qt::black);
}

// The device pixels the canvas touches, in points: a size whose pixels come
// to no whole number (16:9 at 3000 pixels is 1687.5 high) fills its last
// row like the others. A hair over a whole pixel is rounding, as for the
// image itself.
QRectF coveredPixels(const QPainter &p, const QSizeF &canvas)
{
    const QRectF bounds(QPointF(), canvas);
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || !t.isInvertible())
        return bounds;
    const QRectF device = t.mapRect(bounds);
    const QRectF whole(QPointF(std::floor(device.left() + 1e-6), std::floor(device.top() + 1e-6)),
        QPointF(std::ceil(device.right() - 1e-6), std::ceil(device.bottom() - 1e-6)));
    return t.inverted().mapRect(whole);
}

SoftImage titleShadow(const ShareCanvas::Layout &l, const ShareCanvasStyle &st, qreal scale)
{
    const qreal sigma = st.shadowRadius * SoftImages::sigmaPerRadius;
    QString key = QStringLiteral("title-shadow/%1/%2/")
                      .arg(ShareSizes::rawValue(l.size), SoftImages::keyNumber(SoftImages::resolution(sigma, scale)));
    for (const CardText &line : l.title)
        key += QStringLiteral("%1,%2:%3|")
                   .arg(SoftImages::keyNumber(line.rect.x()), SoftImages::keyNumber(line.rect.y()), line.text);
    return SoftImages::cached(key, [&] {
        return SoftImages::blurred(l.titleBounds, sigma, scale, [&](QPainter &p) {
            for (CardText line : l.title) {
                line.color = CardColors::titleShadow();
                line.paint(p);
            }
        });
    });
}

} // namespace

ShareCanvasStyle ShareCanvasStyle::of(ShareSize size)
{
    ShareCanvasStyle st;
    st.padBottom = kBottomShare * ShareSizes::height(size);
    switch (size) {
    case ShareSize::landscape:
        break;
    case ShareSize::fiveFour:
        st.padX = 84;
        st.padTop = 52;
        st.titleSize = 54;
        st.titleBottom = 34;
        st.makerScale = 1.35;
        break;
    case ShareSize::square:
        st.padX = 64;
        st.padTop = 52;
        st.titleSize = 54;
        st.titleBottom = 34;
        st.makerScale = 1.35;
        break;
    case ShareSize::portrait:
        st.padX = 64;
        st.padTop = 64;
        st.titleSize = 78;
        st.titleBottom = 34;
        st.makerScale = 1.35;
        st.leading = true;
        break;
    }
    return st;
}

QString ShareCanvas::headlineChange(const ShareData &data)
{
    if (!data.start)
        return QStringLiteral("MRR update");
    // From the two ends' wholes, saturated as shown: an absurd month's
    // change keeps its true size and direction.
    const qint64 d = Saturated::clamp(data.end.whole() - data.start->whole());
    // The word carries the direction; the amount never has a sign.
    return (d >= 0 ? QStringLiteral("MRR up ") : QStringLiteral("MRR down "))
        + BidiText::amount(Money::shortText(Saturated::magnitude(d), data.currency, true));
}

QString ShareCanvas::title(ShareDesign design, ShareSize size, const ShareData &data)
{
    const QString separator = size == ShareSize::portrait ? QStringLiteral("\n")
        : design == ShareDesign::breakdown                ? QStringLiteral(": ")
                                                          : QStringLiteral(" ");
    const QString rest = design == ShareDesign::breakdown
        ? headlineChange(data)
        : (data.partial ? QStringLiteral("MRR so far") : QStringLiteral("MRR update"));
    return BidiText::isolated(Fmt::monthYear(data.monthStart)) + separator + rest;
}

Scheme ShareCanvas::scheme(ShareDesign design)
{
    return ShareDesigns::isDark(design) ? Scheme::dark : Scheme::light;
}

qreal ShareCanvas::scaleFor(ShareSize size, qreal longSide)
{
    return longSide / std::max(ShareSizes::width(size), ShareSizes::height(size));
}

ShareCanvas::Layout ShareCanvas::layout(ShareDesign design, ShareSize size, const ShareData &data)
{
    const Style st = Style::of(size);
    Layout l;
    l.design = design;
    l.size = size;
    l.canvas = QSizeF(ShareSizes::width(size), ShareSizes::height(size));
    l.titleText = title(design, size, data);

    const qreal width = l.canvas.width() - 2 * st.padX;
    const QFont font = titleFont(st);
    qreal y = st.padTop;
    for (const QString &paragraph : l.titleText.split(QLatin1Char('\n'))) {
        for (const QString &text : wrappedLines(paragraph, font, width)) {
            CardText line = CardText::make(text, font, CardColors::title());
            const qreal x = st.leading ? st.padX : st.padX + (width - line.rect.width()) / 2;
            line.moveTo(QPointF(x, y));
            y = line.rect.bottom() + st.lineSpacing * st.titleSize;
            l.title << line;
        }
    }
    y -= st.lineSpacing * st.titleSize;
    l.titleBounds = QRectF(st.padX, st.padTop, width, y - st.padTop);
    y += st.titleBottom;

    l.maker = MadeWithZephlow {st.makerScale}.layout();
    const qreal makerTop = l.canvas.height() - st.padBottom - l.maker.capsule.height();
    const qreal makerX = st.leading ? st.padX : (l.canvas.width() - l.maker.capsule.width()) / 2;
    l.maker.moveTo(QPointF(makerX, makerTop));

    const qreal cardBottom = makerTop - st.makerTop * st.titleBottom;
    const QRectF card(st.padX, y, width, std::max<qreal>(0, cardBottom - y));
    l.card = ShareCard {design, size}.layout(data, card);
    return l;
}

void ShareCanvas::paintStill(QPainter &p, const Layout &l)
{
    const Style st = Style::of(l.size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds = coveredPixels(p, l.canvas);
    p.setClipRect(bounds, Qt::IntersectClip);
    // Each part of a large card takes a while on a thread at low priority:
    // work given up (a quit while a card is made) leaves the rest undrawn.
    ShareBackground::paint(p, l.design, bounds);
    if (!WorkStop::stopped()) {
        SoftImage shadow = titleShadow(l, st, SoftImages::scaleOf(p));
        shadow.rect.translate(0, st.shadowOffset);
        shadow.paint(p);
        for (const CardText &line : l.title)
            line.paint(p);
    }
    if (!WorkStop::stopped())
        ShareCard::paint(p, l.card, 1, Layers::still);
    if (!WorkStop::stopped())
        MadeWithZephlow::paint(p, l.maker);
    p.restore();
}

namespace {

struct StillEntry {
    ShareCanvas::Layout layout;
    qreal scale;
    QImage image;
};

struct StillCache {
    std::mutex mutex;
    std::list<StillEntry> entries; // most recent first
};

StillCache &stillCache()
{
    static StillCache cache;
    return cache;
}

} // namespace

QImage ShareCanvas::stillLayer(const Layout &l, qreal scale)
{
    StillCache &cache = stillCache();
    {
        const std::lock_guard lock(cache.mutex);
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it) {
            if (it->scale == scale && it->layout == l) {
                cache.entries.splice(cache.entries.begin(), cache.entries, it);
                return cache.entries.front().image;
            }
        }
    }
    QImage image = pixelImage(l, scale);
    {
        QPainter p(&image);
        p.scale(scale, scale);
        paintStill(p, l);
    }
    // Opaque throughout, so it can be copied rather than blended.
    image.reinterpretAsFormat(QImage::Format_RGB32);
    // A layer left unfinished is never kept for the next card.
    if (WorkStop::stopped())
        return image;
    const std::lock_guard lock(cache.mutex);
    cache.entries.push_front({l, scale, image});
    while (cache.entries.size() > kStillLayers)
        cache.entries.pop_back();
    return image;
}

void ShareCanvas::dropKeptImages()
{
    {
        StillCache &cache = stillCache();
        const std::lock_guard lock(cache.mutex);
        cache.entries.clear();
    }
    SoftImages::clear();
}

void ShareCanvas::paint(QPainter &p, const Layout &l, const PaintContext &context, Layers layers)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setClipRect(coveredPixels(p, l.canvas), Qt::IntersectClip);
    const QTransform device = p.deviceTransform();
    // Frames of a video differ only in what moves: the rest is drawn once
    // at the device's scale and copied. A turned painter draws it all.
    const bool copies = layers == Layers::all && device.type() <= QTransform::TxScale && device.m11() > 0
        && qFuzzyCompare(device.m11(), device.m22());
    if (copies) {
        const qreal scale = device.m11();
        const QImage still = stillLayer(l, scale);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QRectF(0, 0, still.width() / scale, still.height() / scale), still, QRectF(still.rect()));
        p.restore();
    } else if (drawsStill(layers)) {
        paintStill(p, l);
    }
    if (drawsMoving(layers) && !WorkStop::stopped())
        ShareCard::paint(p, l.card, context.progress, Layers::moving);
    p.restore();
}

QImage ShareCanvas::render(const Layout &layout, qreal pixelsPerPoint, qreal progress)
{
    const PaintContext context {scheme(layout.design), pixelsPerPoint, progress};
    const PaintCallback paintCanvas = [&](QPainter &p, const PaintContext &c) { paint(p, layout, c); };
    if (pixelsPerPoint >= 1)
        return renderToImage(layout.canvas, context, paintCanvas);
    // Below one pixel per point the scale is applied by hand.
    QImage image = pixelImage(layout, pixelsPerPoint);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixelsPerPoint, pixelsPerPoint);
    paintCanvas(p, context);
    return image;
}

} // namespace zephlow
