#include "shell/tray/icon_images.h"

#include "ui/render_image.h"
#include "ui/symbols.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

constexpr qreal kSymbolPoints = 14;
// Room right of the asterisk for the dot, and for the ring cut around it.
constexpr qreal kDotReach = 3.6;
constexpr qreal kRingRoom = 1.5;
constexpr qreal kMinCanvasHeight = 16;
constexpr qreal kDotSize = 8;
// The dot's left edge inside the asterisk, and its bottom below the
// asterisk's top edge.
constexpr qreal kDotOverlapX = 4.4;
constexpr qreal kDotOverlapY = 6.4;
constexpr qreal kRing = 1.5;
constexpr qreal kRimWidth = 0.5;
// The halo reaches this far beyond the glyph's edge, in points. A point is
// enough to read the glyph's outline on any bar; more would fatten it.
constexpr qreal kHaloWidth = 1;
// At the smallest sizes two pixels, or antialiasing leaves little of
// a one-pixel halo at full strength.
constexpr qreal kHaloMinPixels = 2;
// Below the glyph's opacity, so the glyph stays the darkest (or lightest)
// thing in the icon where the bar matches the scheme.
constexpr qreal kHaloAlpha = 0.9;

const QString kAsterisk = QStringLiteral("asterisk");
const QString kWarning = QStringLiteral("exclamationmark.triangle");

QImage blank(QSizeF points, qreal dpr)
{
    return blankImage(points, {Scheme::light, dpr});
}

// Draws a symbol into its square, turned and scaled about the square's
// centre, then colours what it covered.
void drawGlyph(QPainter &p, QStringView name, const QRectF &square, const QSizeF &canvas, qreal angle, qreal scale,
    const QColor &tint)
{
    p.save();
    if (angle != 0 || scale != 1) {
        p.translate(square.center());
        p.rotate(angle);
        p.scale(scale, scale);
        p.translate(-square.center());
    }
    Symbols::draw(p, name, square.center(), kSymbolPoints, QFont::Normal, QBrush(Qt::black));
    p.restore();
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(QRectF(QPointF(0, 0), canvas), tint);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

} // namespace

QSizeF MenuIcon::symbolSize()
{
    return {kSymbolPoints, kSymbolPoints};
}

MenuIcon::Geometry MenuIcon::geometry(QSizeF symbol)
{
    const qreal sw = symbol.width();
    const qreal sh = symbol.height();
    const qreal w = sw + kDotReach + kRingRoom;
    const qreal h = std::max(kMinCanvasHeight, sh);
    const QRectF s(0, (h - sh) / 2, sw, sh);
    // Measured from the bottom the dot sits at min(top of the asterisk − 6.4,
    // h − 8): over the asterisk's corner, never above the canvas.
    const qreal dotBottomUp = std::min((h - sh) / 2 + sh - kDotOverlapY, h - kDotSize);
    const QRectF d(s.right() - kDotOverlapX, h - dotBottomUp - kDotSize, kDotSize, kDotSize);
    return {QSizeF(w, h), s, d};
}

QRectF MenuIcon::dotRect(const Geometry &geometry, qreal d)
{
    const qreal inset = kDotSize * (1 - d) / 2;
    return geometry.dot.adjusted(inset, inset, -inset, -inset);
}

MenuIcon::Colors MenuIcon::colors(Scheme scheme)
{
    if (scheme == Scheme::dark)
        return {QColor::fromRgbF(1, 1, 1, 0.9), QColor::fromRgbF(0.25, 0.62, 1.0), QColor::fromRgbF(0, 0, 0, 0.35)};
    return {QColor::fromRgbF(0, 0, 0, 0.9), QColor::fromRgbF(0.0, 0.45, 1.0), QColor::fromRgbF(1, 1, 1, 0.6)};
}

QSizeF MenuIcon::size(const IconPose &pose)
{
    return pose.dot ? geometry().canvas : symbolSize();
}

QImage MenuIcon::render(const IconPose &pose, Scheme scheme, qreal devicePixelRatio)
{
    const Colors c = colors(scheme);
    QImage image = blank(size(pose), devicePixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!pose.dot) {
        drawGlyph(p, kAsterisk, QRectF(QPointF(0, 0), symbolSize()), symbolSize(), pose.angle, pose.scale, c.glyph);
        return image;
    }
    const Geometry g = geometry();
    drawGlyph(p, kAsterisk, g.symbol, g.canvas, pose.angle, pose.scale, c.glyph);
    const qreal d = *pose.dot;
    if (d > 0) {
        const QRectF dot = dotRect(g, d);
        // Erase the glyph in a ring around the dot so the two stay apart.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(dot.adjusted(-kRing, -kRing, kRing, kRing));
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setBrush(c.dotFill);
        p.drawEllipse(dot);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(c.dotRim, kRimWidth));
        const qreal half = kRimWidth / 2;
        p.drawEllipse(dot.adjusted(half, half, -half, -half));
    }
    return image;
}

QImage MenuIcon::plain(Scheme scheme, qreal devicePixelRatio)
{
    return render({}, scheme, devicePixelRatio);
}

QImage MenuIcon::dotted(Scheme scheme, qreal devicePixelRatio)
{
    return render({0, 1, 1.0}, scheme, devicePixelRatio);
}

QImage MenuIcon::warning(Scheme scheme, qreal devicePixelRatio)
{
    QImage image = blank(symbolSize(), devicePixelRatio);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawGlyph(p, kWarning, QRectF(QPointF(0, 0), symbolSize()), symbolSize(), 0, 1, colors(scheme).glyph);
    return image;
}

QColor MenuIcon::haloColor(Scheme scheme)
{
    return scheme == Scheme::dark ? QColor::fromRgbF(0, 0, 0, kHaloAlpha) : QColor::fromRgbF(1, 1, 1, kHaloAlpha);
}

int MenuIcon::haloMargin(qreal devicePixelRatio)
{
    return int(std::ceil(kHaloWidth * devicePixelRatio - 1e-6));
}

QImage MenuIcon::haloed(const QImage &image, Scheme scheme)
{
    const QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = source.width();
    const int h = source.height();
    // The source's coverage grown by the halo's width: each pixel takes the
    // most any pixel within reach covers, fading over the last pixel so the
    // halo's edge is smooth.
    const qreal reach = std::max(kHaloWidth * image.devicePixelRatio(), kHaloMinPixels);
    const int r = int(std::ceil(reach + 1));
    struct Tap {
        int dx;
        int dy;
        qreal weight;
    };
    QList<Tap> taps;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            const qreal weight = std::clamp(reach + 1 - std::hypot(qreal(dx), qreal(dy)), 0.0, 1.0);
            if (weight > 0)
                taps.append({dx, dy, weight});
        }
    QImage halo(w, h, QImage::Format_ARGB32_Premultiplied);
    const QColor tone = haloColor(scheme);
    for (int y = 0; y < h; ++y) {
        auto *out = reinterpret_cast<QRgb *>(halo.scanLine(y));
        for (int x = 0; x < w; ++x) {
            qreal cover = 0;
            for (const Tap &t : taps) {
                const int sx = x + t.dx;
                const int sy = y + t.dy;
                if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                    continue;
                const qreal a = qAlpha(reinterpret_cast<const QRgb *>(source.constScanLine(sy))[sx]) / 255.0;
                cover = std::max(cover, a * t.weight);
            }
            QColor c = tone;
            c.setAlphaF(float(tone.alphaF() * cover));
            out[x] = qPremultiply(c.rgba());
        }
    }
    QImage unscaled = source;
    unscaled.setDevicePixelRatio(1);
    {
        QPainter p(&halo);
        p.drawImage(0, 0, unscaled);
    }
    halo.setDevicePixelRatio(image.devicePixelRatio());
    return halo;
}

QByteArray MenuIcon::symbolicSvg(bool warning, Scheme scheme)
{
    const qreal side = geometry().canvas.height();
    QPainterPath path = Symbols::outline(warning ? kWarning : kAsterisk, kSymbolPoints);
    path.translate(side / 2, side / 2);
    const auto number = [](qreal v) { return QByteArray::number(v, 'f', 3); };
    QByteArray d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo())
            d += " M";
        else if (e.isLineTo())
            d += " L";
        else if (e.isCurveTo())
            d += " C";
        d += ' ' + number(e.x) + ' ' + number(e.y);
    }
    const QColor glyph = colors(scheme).glyph;
    const QByteArray size = number(side);
    // Desktops that tint by stylesheet colour the ColorScheme-Text class;
    // the others replace the fill of every shape.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size
        + "\" viewBox=\"0 0 " + size + ' ' + size + "\">\n"
        + "<style type=\"text/css\" id=\"current-color-scheme\">.ColorScheme-Text { color:"
        + glyph.name(QColor::HexRgb).toLatin1() + "; }</style>\n"
        + "<path class=\"ColorScheme-Text\" style=\"fill:currentColor\" fill-rule=\""
        + (path.fillRule() == Qt::WindingFill ? "nonzero" : "evenodd") + "\" d=\"" + d.trimmed()
        + "\"/>\n</svg>\n";
}

} // namespace zephlow
