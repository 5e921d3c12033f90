#include "core/background_work.h"
#include "share/card_export.h"
#include "share/card_text.h"
#include "share/soft_image.h"
#include "ui/render_image.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <atomic>

namespace zephlow {
namespace {

qint64 alphaSum(const QImage &image)
{
    qint64 sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            sum += qAlpha(image.pixel(x, y));
    }
    return sum;
}

TEST(BlurImage, SpreadsWithoutLosingInk)
{
    QImage image(101, 101, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter(&image).fillRect(QRect(45, 45, 11, 11), Qt::black);
    const qint64 before = alphaSum(image);
    blurImage(image, 6);
    // Far enough from the edges that nothing is lost past them.
    EXPECT_NEAR(double(alphaSum(image)), double(before), before * 0.01);
    EXPECT_LT(qAlpha(image.pixel(50, 50)), 255);
    EXPECT_GT(qAlpha(image.pixel(50, 62)), 0);
    EXPECT_EQ(qAlpha(image.pixel(50, 62)), qAlpha(image.pixel(62, 50))); // the same both ways
    EXPECT_EQ(qAlpha(image.pixel(50, 38)), qAlpha(image.pixel(50, 62))); // and symmetric
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    QImage untouched = image;
    blurImage(untouched, 0);
    EXPECT_EQ(untouched, image);
}

// The blur as first written: three box passes of the given radii, each
// along every row and then down every column, one pixel at a time, with
// rounded divisions.
void boxBlurByHand(QImage &image, const std::vector<int> &radii)
{
    const auto pass = [](QImage &img, int radius, bool rows) {
        const QImage before = img.copy();
        const int count = rows ? img.width() : img.height();
        const int lines = rows ? img.height() : img.width();
        for (int line = 0; line < lines; ++line) {
            for (int i = 0; i < count; ++i) {
                for (int c = 0; c < 4; ++c) {
                    int sum = 0;
                    for (int j = std::max(0, i - radius); j <= std::min(count - 1, i + radius); ++j)
                        sum += before.constScanLine(rows ? line : j)[(rows ? j : line) * 4 + c];
                    const int width = 2 * radius + 1;
                    img.scanLine(rows ? line : i)[(rows ? i : line) * 4 + c] = uchar((sum + width / 2) / width);
                }
            }
        }
    };
    for (int radius : radii) {
        pass(image, radius, true);
        pass(image, radius, false);
    }
}

TEST(BlurImage, GivesTheSameBytesAsBoxPassesByHand)
{
    struct Case {
        QSize size;
        qreal sigma;
        std::vector<int> radii; // the three box radii for sigma
    };
    const Case cases[] = {
        {{40, 30}, 4, {3, 3, 4}},
        {{23, 57}, 8, {7, 7, 8}},
        // Wider than the image both ways.
        {{5, 3}, 8, {7, 7, 8}},
        // Boxes wide enough to be divided rather than shifted.
        {{90, 80}, 40, {39, 39, 40}},
    };
    for (const Case &c : cases) {
        QImage image(c.size, QImage::Format_ARGB32_Premultiplied);
        quint32 seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525 + 1013904223;
                // Premultiplied: no channel above its alpha; some pixels bare.
                const int alpha = (seed >> 24) % 3 == 0 ? 0 : int(seed >> 24);
                line[x] = qRgba(int(seed >> 8) % (alpha + 1), int(seed >> 12) % (alpha + 1),
                    int(seed >> 16) % (alpha + 1), alpha);
            }
        }
        QImage expected = image.copy();
        boxBlurByHand(expected, c.radii);
        blurImage(image, c.sigma);
        EXPECT_EQ(image, expected) << c.size.width() << "x" << c.size.height() << " sigma " << c.sigma;
    }
}

TEST(SoftImages, BlurredGrowsByTheReachAtFewPixels)
{
    const QRectF bounds(100, 50, 200, 100);
    const SoftImage soft
        = SoftImages::blurred(bounds, 20, 3, [&](QPainter &p) { p.fillRect(bounds, Qt::black); });
    // Eight pixels per sigma rather than three per point.
    EXPECT_DOUBLE_EQ(SoftImages::resolution(20, 3), 0.4);
    EXPECT_DOUBLE_EQ(SoftImages::resolution(1, 3), 3);
    EXPECT_TRUE(soft.rect.contains(bounds.adjusted(-60, -60, 60, 60)));
    EXPECT_NEAR(soft.image.width(), (200 + 120) * 0.4, 1);
    // Solid in the middle, faded at the rim.
    const QPoint middle(
        (bounds.center().x() - soft.rect.left()) * 0.4, (bounds.center().y() - soft.rect.top()) * 0.4);
    EXPECT_GT(qAlpha(soft.image.pixel(middle)), 240);
    EXPECT_EQ(qAlpha(soft.image.pixel(0, 0)), 0);
}

TEST(SoftImages, TextsKeepTheirSize)
{
    // A title's shadow must lie under the title: same size, same place.
    const CardText text = CardText::make(QStringLiteral("MMMM"), cardFont(40, QFont::ExtraBold), Qt::black);
    const SoftImage soft = SoftImages::blurred(text.rect, 0.01, 1, [&](QPainter &p) { text.paint(p); });
    int left = soft.image.width();
    int right = -1;
    for (int y = 0; y < soft.image.height(); ++y) {
        for (int x = 0; x < soft.image.width(); ++x) {
            if (qAlpha(soft.image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_NEAR(right - left + 1, text.rect.width(), text.rect.width() * 0.08);
}

TEST(SoftImages, CachedMakesOncePerKey)
{
    SoftImages::clear();
    int made = 0;
    const auto make = [&] {
        ++made;
        SoftImage s;
        s.image = QImage(4, 4, QImage::Format_ARGB32_Premultiplied);
        s.image.fill(Qt::red);
        return s;
    };
    const SoftImage first = SoftImages::cached(QStringLiteral("a"), make);
    const SoftImage again = SoftImages::cached(QStringLiteral("a"), make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(first.image, again.image);
    (void)SoftImages::cached(QStringLiteral("b"), make);
    EXPECT_EQ(made, 2);
    // Old keys give way to new ones rather than growing without end.
    for (int i = 0; i < 100; ++i)
        (void)SoftImages::cached(QString::number(i), make);
    (void)SoftImages::cached(QStringLiteral("a"), make);
    EXPECT_EQ(made, 103);
}

// Work told to stop gives up its blur half way; such a blur is never kept
// for the next card, which draws it whole.
TEST(SoftImages, AStoppedBlurIsNeverKept)
{
    SoftImages::clear();
    const QRectF bounds(0, 0, 120, 80);
    const auto make = [&] {
        return SoftImages::blurred(bounds, 6, 2, [&](QPainter &p) { p.fillRect(bounds, Qt::black); });
    };
    const SoftImage whole = make();
    {
        std::atomic_bool stop = true;
        const WorkStop scope(stop);
        const SoftImage given = SoftImages::cached(QStringLiteral("shadow"), make);
        EXPECT_NE(given.image, whole.image) << "a stopped blur ends early";
    }
    EXPECT_FALSE(WorkStop::stopped());
    EXPECT_EQ(SoftImages::cached(QStringLiteral("shadow"), make).image, whole.image);
}

// A stopped export encodes nothing more.
TEST(CardExportStop, AStoppedImageGivesNoBytes)
{
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    ASSERT_FALSE(CardExport::png(image).isEmpty());
    std::atomic_bool stop = false;
    const WorkStop scope(stop);
    ASSERT_FALSE(CardExport::png(image).isEmpty());
    stop = true;
    EXPECT_TRUE(CardExport::png(image).isEmpty());
    EXPECT_TRUE(CardExport::tiff(image).isEmpty());
}

TEST(SoftImages, ScaleOfAPainter)
{
    qreal seen = 0;
    (void)renderToImage(QSizeF(10, 10), {Scheme::light, 2.5}, [&](QPainter &p, const PaintContext &) {
        seen = SoftImages::scaleOf(p);
        p.scale(0.5, 0.5);
        EXPECT_DOUBLE_EQ(SoftImages::scaleOf(p), 1.25);
    });
    EXPECT_DOUBLE_EQ(seen, 2.5);
}

} // namespace
} // namespace zephlow
