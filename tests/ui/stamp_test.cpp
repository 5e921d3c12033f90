// Shapes copied from a picture: the pixels of filling or stroking them, at
// fractional places, one and two pixels per point, over a translucent
// background, and drawn directly where a copy would not be the same. The
// raster engine's blends round a level apart on some edge pixels depending
// on how a row is split into vector lanes, so a copy is allowed that much.
#include "ui/shapes.h"
#include "ui/stamp.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

using Draw = std::function<void(QPainter &)>;

// Draws on a canvas with some of everything under the shape: clear, a
// translucent wash and an opaque band.
QImage drawn(qreal scale, const QTransform &world, const Draw &draw)
{
    QImage image(QSize(160, 120) * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(QRectF(0, 40, 80, 60), QColor(30, 90, 200, 90));
    p.fillRect(QRectF(0, 70, 160, 10), QColor(240, 240, 240));
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(world);
    draw(p);
    return image;
}

// The largest difference of one channel of one pixel.
int difference(const QImage &a, const QImage &b)
{
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            most = std::max({ most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return most;
}

TEST(Stamp, CopiesThePixelsOfTheFillOrStrokeItStandsFor)
{
    const QColor ink(20, 20, 20, 24);
    const QPen hairline(QColor(0, 0, 0, 18), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    struct Case {
        const char *name;
        qreal scale;
        QTransform world;
        Draw direct, stamped;
    };
    const QRectF card(10.3, 12.7, 117.33, 80.5);
    const QRectF pill(60.25, 30.4, 48, 20);
    const QList<Case> cases {
        { "a card's fill at two pixels per point", 2, {},
            [&](QPainter &p) { p.fillPath(Shapes::rounded(card, 12), ink); },
            [&](QPainter &p) { Stamp::fill(p, Shapes::rounded(card, 12), ink); } },
        { "the same at one", 1, {}, [&](QPainter &p) { p.fillPath(Shapes::rounded(card, 12), ink); },
            [&](QPainter &p) { Stamp::fill(p, Shapes::rounded(card, 12), ink); } },
        { "a hairline stroke", 2, {}, [&](QPainter &p) { p.strokePath(Shapes::rounded(card, 12), hairline); },
            [&](QPainter &p) { Stamp::stroke(p, Shapes::rounded(card, 12), hairline); } },
        { "a capsule moved by a fraction of a point", 2, QTransform::fromTranslate(0.37, 3.61),
            [&](QPainter &p) { p.fillPath(Shapes::capsule(pill), ink); },
            [&](QPainter &p) { Stamp::fill(p, Shapes::capsule(pill), ink); } },
        { "an opaque circle", 2, {},
            [&](QPainter &p) { p.fillPath(Shapes::circle(pill), QColor(200, 40, 40)); },
            [&](QPainter &p) { Stamp::fill(p, Shapes::circle(pill), QColor(200, 40, 40)); } },
        { "a rotated painter, drawn directly", 2, QTransform().rotate(7),
            [&](QPainter &p) { p.fillPath(Shapes::rounded(card, 12), ink); },
            [&](QPainter &p) { Stamp::fill(p, Shapes::rounded(card, 12), ink); } },
        { "a translucent painter, drawn directly", 2, {},
            [&](QPainter &p) {
                p.setOpacity(0.5);
                p.fillPath(Shapes::rounded(card, 12), ink);
            },
            [&](QPainter &p) {
                p.setOpacity(0.5);
                Stamp::fill(p, Shapes::rounded(card, 12), ink);
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage expected = drawn(c.scale, c.world, c.direct);
        // The first draw makes the picture, the second copies it again.
        EXPECT_LE(difference(drawn(c.scale, c.world, c.stamped), expected), 1);
        EXPECT_LE(difference(drawn(c.scale, c.world, c.stamped), expected), 1);
        // A copy a pixel off would be far from it.
        EXPECT_GT(difference(drawn(c.scale, c.world * QTransform::fromTranslate(1 / c.scale, 0), c.stamped),
                      expected),
            8);
    }
}

TEST(Stamp, OneShapeMovedByWholePixelsKeepsOnePicture)
{
    QImage image(QSize(400, 200), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Stamp::fill(p, Shapes::rounded(QRectF(3.25, 4.75, 50, 30), 8), QColor(1, 2, 3, 40));
    const qsizetype before = Stamp::cachedCount();
    // Half a point is a whole pixel at two pixels per point.
    for (int i = 1; i <= 5; ++i)
        Stamp::fill(
            p, Shapes::rounded(QRectF(3.25 + 0.5 * i, 4.75 + 20 * i, 50, 30), 8), QColor(1, 2, 3, 40));
    EXPECT_EQ(Stamp::cachedCount(), before);
    // A quarter point lands between pixels: a picture of its own.
    Stamp::fill(p, Shapes::rounded(QRectF(3.5, 4.75, 50, 30), 8), QColor(1, 2, 3, 40));
    EXPECT_EQ(Stamp::cachedCount(), before + 1);
}

TEST(Stamp, ABigShapeIsDrawnDirectlyAndKeepsNoPicture)
{
    QImage image(QSize(1600, 1200), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qsizetype before = Stamp::cachedCount();
    // A whole-panel card: its picture would take megabytes.
    Stamp::fill(p, Shapes::rounded(QRectF(10, 10, 700, 500), 12), QColor(255, 0, 0, 128));
    EXPECT_EQ(Stamp::cachedCount(), before);
    p.end();
    EXPECT_EQ(image.pixelColor(image.rect().center()), QColor(255, 0, 0, 128));
}

} // namespace
} // namespace zephlow
