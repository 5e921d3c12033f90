// How well a tray pixmap shows on a bar of a given colour, for hosts that
// draw pixmaps as they are.
#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace zephlow::test {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
inline double luminance(double r, double g, double b)
{
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The share of the image's pixels that are not wholly transparent which,
// laid over bar, differ from it by at least step in luminance.
inline double standsOut(const QImage &image, const QColor &bar, double step = 0.35)
{
    const double barLuminance = luminance(bar.redF(), bar.greenF(), bar.blueF());
    int drawn = 0;
    int apart = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++drawn;
            const double a = c.alphaF();
            const auto over = [&](double top, double under) { return top * a + under * (1 - a); };
            const double l
                = luminance(over(c.redF(), bar.redF()), over(c.greenF(), bar.greenF()), over(c.blueF(), bar.blueF()));
            if (std::abs(l - barLuminance) >= step)
                ++apart;
        }
    return drawn == 0 ? 0 : double(apart) / drawn;
}

// The image laid over a bar of that colour.
inline QImage onBar(const QImage &image, const QColor &bar)
{
    QImage out(image.size(), QImage::Format_ARGB32);
    out.fill(bar);
    QImage unscaled = image;
    unscaled.setDevicePixelRatio(1);
    QPainter p(&out);
    p.drawImage(0, 0, unscaled);
    return out;
}

} // namespace zephlow::test
