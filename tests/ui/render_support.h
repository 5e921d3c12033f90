// Drawing into images for render tests: a panel-coloured canvas at two
// pixels per point, saved as PNG under the build folder for people to look
// at, and probes that read a colour at a point.
#pragma once

#include "ui/appearance.h"
#include "ui/fonts.h"
#include "ui/palette.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace zephlow::test {

constexpr qreal kRenderScale = 2.0;

inline QString schemeName(Scheme s)
{
    return s == Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

inline QImage canvas(QSizeF points, Scheme scheme)
{
    QImage image((points * kRenderScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kRenderScale);
    const int dpm = qRound(Fonts::logicalDpi() / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    image.fill(Palette::panel().at(scheme));
    return image;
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
    QImage image = canvas(points, scheme);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    save(image, name, scheme);
    return image;
}

// Forces a scheme on the kit's widgets while alive.
struct SchemeOverride {
    explicit SchemeOverride(Scheme s) { Appearance::instance().setOverride(s); }
    ~SchemeOverride() { Appearance::instance().setOverride(std::nullopt); }
};

// Renders a widget (already sized, built under a SchemeOverride) onto a
// panel-coloured canvas.
inline QImage renderWidget(const QString &name, QWidget &widget, Scheme scheme)
{
    QImage image = canvas(widget.size(), scheme);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    save(image, name, scheme);
    return image;
}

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

} // namespace zephlow::test

inline std::ostream &operator<<(std::ostream &os, const QColor &c)
{
    return os << c.name(QColor::HexArgb).toStdString();
}
