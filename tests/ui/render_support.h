// Drawing into images for render tests: a panel-coloured canvas at two
// pixels per point, saved as PNG under the build folder for people to look
// at, and probes that read a colour at a point.
#pragma once

#include "ui/appearance.h"
#include "ui/palette.h"
#include "ui/render_image.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

namespace zephlow::test {

constexpr qreal kRenderScale = 2.0;

inline QString schemeName(Scheme s)
{
    return s == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

inline PaintContext context(Scheme scheme)
{
    return {scheme, kRenderScale};
}

inline QImage canvas(QSizeF points, Scheme scheme)
{
    return blankImage(points, context(scheme), Palette::panel().at(scheme));
}

inline void save(const QImage &image, const QString &name, Scheme scheme)
{
    const QString dir = QStringLiteral(ZEPHLOW_RENDER_DIR);
    QDir().mkpath(dir);
    image.save(dir + QLatin1Char('/') + name + QLatin1Char('-') + schemeName(scheme) + QStringLiteral(".png"));
}

// Draws with draw() onto a fresh canvas and saves it.
inline QImage render(const QString &name, QSizeF points, Scheme scheme, const std::function<void(QPainter &)> &draw)
{
    QImage image = renderToImage(
        points, context(scheme), [&](QPainter &p, const PaintContext &) { draw(p); }, Palette::panel().at(scheme));
    save(image, name, scheme);
    return image;
}

// Renders a widget (already sized) onto a panel-coloured canvas in a scheme,
// whatever the application's.
inline QImage renderWidget(const QString &name, QWidget &widget, Scheme scheme)
{
    QImage image = renderToImage(widget, context(scheme), Palette::panel().at(scheme));
    save(image, name, scheme);
    return image;
}

// Makes the desktop ask for a scheme while alive: for the tray and the whole
// application, which follow the desktop.
struct SchemeOverride {
    explicit SchemeOverride(Scheme s) { Appearance::instance().setOverride(s); }
    ~SchemeOverride() { Appearance::instance().setOverride(std::nullopt); }
};

// The colour at a point given in points.
inline QColor probe(const QImage &image, QPointF point)
{
    return image.pixelColor(int(point.x() * kRenderScale), int(point.y() * kRenderScale));
}

// fg laid over bg with fg's alpha.
inline QColor over(const QColor &bg, const QColor &fg)
{
    const qreal a = fg.alphaF();
    return QColor::fromRgbF(float(bg.redF() * (1 - a) + fg.redF() * a), float(bg.greenF() * (1 - a) + fg.greenF() * a),
                            float(bg.blueF() * (1 - a) + fg.blueF() * a));
}

// Colours equal within a rounding step or two per channel.
inline bool near(const QColor &a, const QColor &b, int tolerance = 2)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// The largest difference of any channel, alpha included, between an edge
// line of pixels and the line beside it; a line is a row, or a column when
// rows is false.
inline int edgeStep(const QImage &image, bool rows, int edge, int inner)
{
    const int length = rows ? image.width() : image.height();
    int most = 0;
    for (int i = 0; i < length; ++i) {
        const QColor a = rows ? image.pixelColor(i, edge) : image.pixelColor(edge, i);
        const QColor b = rows ? image.pixelColor(i, inner) : image.pixelColor(inner, i);
        for (const int d : {a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue(), a.alpha() - b.alpha()})
            most = std::max(most, std::abs(d));
    }
    return most;
}

// Whether a card's image is whole to its last pixel: each edge row and
// column is the background as beside it, within tolerance, and opaque.
inline void expectWholeToEdges(const QImage &image, int tolerance)
{
    ASSERT_FALSE(image.isNull());
    const int w = image.width(), h = image.height();
    EXPECT_LE(edgeStep(image, true, 0, 1), tolerance) << "top row";
    EXPECT_LE(edgeStep(image, true, h - 1, h - 2), tolerance) << "bottom row";
    EXPECT_LE(edgeStep(image, false, 0, 1), tolerance) << "left column";
    EXPECT_LE(edgeStep(image, false, w - 1, w - 2), tolerance) << "right column";
    EXPECT_EQ(image.pixelColor(w / 2, h - 1).alpha(), 255);
}

} // namespace zephlow::test

inline std::ostream &operator<<(std::ostream &os, const QColor &c)
{
    return os << c.name(QColor::HexArgb).toStdString();
}
