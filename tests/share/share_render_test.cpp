// Every card drawn at 3000 pixels on its long side, written under the build
// folder for people to look at, with probes of brand and text colours.
#include "../ui/render_support.h"
#include "core/background_work.h"
#include "share/card_export.h"
#include "share/card_palette.h"
#include "share/share_canvas.h"
#include "share/share_export.h"
#include "share_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

namespace zephlow {
namespace {

using test::march;
using test::near;

constexpr qreal kLongSide = 3000;

struct Rendered {
    ShareCanvas::Layout layout;
    QImage image;
    qreal scale = 1;

    [[nodiscard]] QColor at(QPointF point) const
    {
        return image.pixelColor(int(point.x() * scale), int(point.y() * scale));
    }
    // The share of a rectangle's pixels within tolerance of a colour.
    [[nodiscard]] qreal coverage(const QRectF &rect, const QColor &color, int tolerance = 6) const
    {
        const QRect pixels
            = QRectF(rect.topLeft() * scale, rect.size() * scale).toAlignedRect() & image.rect();
        int hits = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                hits += near(image.pixelColor(x, y), color, tolerance);
        }
        return pixels.isEmpty() ? 0 : qreal(hits) / (pixels.width() * pixels.height());
    }
};

Rendered render(ShareDesign design, ShareSize size, const ShareData &data, qreal scale, qreal progress = 1)
{
    Rendered r;
    r.layout = ShareCanvas::layout(design, size, data);
    r.scale = scale;
    r.image = ShareCanvas::render(r.layout, scale, progress);
    return r;
}

QString fileName(ShareDesign d, ShareSize s)
{
    return QStringLiteral("card-%1-%2").arg(ShareDesigns::rawValue(d), ShareSizes::rawValue(s));
}

QColor over(const QColor &bg, QColor fg)
{
    return test::over(bg, fg);
}

TEST(ShareRender, EveryDesignAndSizeAt3000Pixels)
{
    for (ShareDesign d : ShareDesigns::allCases()) {
        for (ShareSize s : ShareSizes::allCases()) {
            SCOPED_TRACE(fileName(d, s).toStdString());
            const Rendered r = render(d, s, march(), ShareCanvas::scaleFor(s, kLongSide));
            test::save(r.image, fileName(d, s), ShareCanvas::scheme(d));
            EXPECT_EQ(std::max(r.image.width(), r.image.height()), int(kLongSide));

            const bool dark = d == ShareDesign::dark;
            const ShareCard::Layout &card = r.layout.card;
            const qreal k = ShareSizes::k(s);
            const QColor fill = CardColors::fill(dark);

            // The card's own fill in its left padding.
            EXPECT_PRED3(near, r.at({card.rect.left() + 15 * k, card.rect.center().y()}), fill, 1);
            // Texts in their colours: strokes of large text cover whole pixels.
            EXPECT_GT(r.coverage(card.figure.rect, Stripe::text(dark)), 0.1) << "figure";
            EXPECT_GT(r.coverage(card.label.rect, Stripe::text(dark)), 0.05) << "MRR";
            EXPECT_GT(r.coverage(card.comparison.rect, Stripe::muted(dark)), 0.03) << "comparison";
            EXPECT_GT(r.coverage(card.chart.endLabel.rect, Stripe::muted(dark)), 0.03) << "end label";
            EXPECT_GT(r.coverage(r.layout.title.first().rect, Qt::white), 0.1) << "title";
            // Brand purple: the badge's square beside its initial, and the
            // end dot's ring around its fill.
            const QRectF square = card.badge.square;
            EXPECT_PRED3(near, r.at({square.left() + 3 * k, square.center().y()}), Stripe::purple(), 1);
            const QPointF dot = *card.chart.endDot;
            EXPECT_PRED3(near, r.at(dot - QPointF(0, 4.5 * k)), Stripe::purple(), 2);
            EXPECT_PRED3(near, r.at(dot), CardColors::endDotFill(dark), 2);
            // The growth pill, green for a rising month.
            const QRectF pill = card.pill->rect;
            EXPECT_PRED3(near, r.at({pill.left() + 2 * k, pill.center().y()}),
                over(fill, CardColors::pillFill(true, dark)), 2);
            EXPECT_GT(r.coverage(pill, CardColors::pillText(true, dark)), 0.05) << "pill text";
            // The maker mark's asterisk, halfway along its bars.
            EXPECT_PRED3(near, r.at(r.layout.maker.asterisk.center()), QColor(249, 185, 44), 4);

            if (card.list) {
                EXPECT_PRED3(near, r.at(card.list->rows[0].dot.center()), Stripe::green(), 2);
                EXPECT_PRED3(near, r.at(card.list->rows[1].dot.center()), Stripe::purple(), 2);
                EXPECT_PRED3(near, r.at(card.list->rows[2].dot.center()), CardColors::contraction(), 2);
                EXPECT_PRED3(near, r.at(card.list->rows[3].dot.center()), Stripe::red(), 2);
                EXPECT_GT(r.coverage(card.list->net.rect, Stripe::green()), 0.05) << "net";
                // At progress 1 the largest bar fills its track.
                const QRectF track = card.list->rows[0].track;
                EXPECT_PRED3(near, r.at({track.right() - 4, track.center().y()}), Stripe::green(), 2);
            }
            if (card.tiles) {
                const auto &tiles = card.tiles->tiles;
                EXPECT_PRED3(near, r.at(tiles[0].dot.center()), Stripe::green(), 2);
                EXPECT_PRED3(near, r.at(tiles[3].dot.center()), Stripe::red(), 2);
                EXPECT_PRED3(near, r.at(tiles[0].bar.center()), Stripe::green(), 2);
                EXPECT_PRED3(near, r.at({tiles[0].rect.left() + 4, tiles[0].rect.center().y()}),
                    over(fill, CardColors::tileFill()), 2);
                EXPECT_GT(r.coverage(tiles.last().value.rect, Stripe::green()), 0.05) << "net new";
            }
        }
    }
}

// Every card whole to its last pixel, whatever its size comes to in pixels
// (16:9 is 1687.5 high): each edge row and column is the background as
// beside it, opaque, in the PNG that is saved and copied and in the video's
// frames (the last one is the finished card, drawn as the PNG is).
TEST(ShareRender, EveryCardIsWholeToItsEdges)
{
    for (ShareDesign d : ShareDesigns::allCases()) {
        for (ShareSize s : ShareSizes::allCases()) {
            SCOPED_TRACE(fileName(d, s).toStdString());
            // What the PNG and the clipboard encode; the file itself is read
            // back for the size whose height comes to half a pixel (PNG
            // keeps every pixel as it is).
            const QImage still = CardExport::stillImage(d, s, march());
            const QImage png = s == ShareSize::landscape ? QImage::fromData(CardExport::png(still), "png") : still;
            const ShareCanvas::Layout layout = ShareCanvas::layout(d, s, march());
            const qreal scale = ShareCanvas::scaleFor(s, kLongSide);
            const QImage first = ShareCanvas::render(layout, scale, ShareExport::videoProgress(0));
            EXPECT_EQ(first.size(), ShareExport::videoFrameSize(s)) << "a frame is drawn at the video's size";
            const std::pair<const char *, QImage> images[] = {{"png", png}, {"first frame", first}};
            for (const auto &[name, image] : images) {
                SCOPED_TRACE(name);
                test::expectWholeToEdges(image, 4);
            }
        }
    }
}

// The share tab draws the card's preview first, fitted into 368 × 270 points
// at two pixels a point, and an export follows. The export's painter holds
// the image's pixel ratio to a 65536th, so a 1:1 card at 3000 pixels covers
// a hair more than 1080 points: the preview's blurs, made for exactly 1080,
// must not be taken for it, or its last row and column come out darker.
TEST(ShareRender, ACardExportedAfterItsPreviewIsWholeToItsEdges)
{
    for (ShareDesign d : ShareDesigns::allCases()) {
        for (ShareSize s : ShareSizes::allCases()) {
            SCOPED_TRACE(fileName(d, s).toStdString());
            ShareCanvas::dropKeptImages();
            const qreal fit = std::min(270 / ShareSizes::height(s), 368 / ShareSizes::width(s));
            EXPECT_FALSE(ShareCanvas::render(ShareCanvas::layout(d, s, march()), 2 * fit, 1).isNull());
            test::expectWholeToEdges(CardExport::stillImage(d, s, march()), 0);
        }
    }
}

TEST(ShareRender, BackgroundsByDesign)
{
    // Sampled at a free spot between the title and the card's edge.
    const struct {
        ShareDesign design;
        bool (*looks)(const QColor &);
        const char *what;
    } cases[] = {
        {ShareDesign::chart, [](const QColor &c) { return c.red() > 180 && c.red() > c.blue() + 40; },
            "warm"},
        {ShareDesign::breakdown, [](const QColor &c) { return c.blue() > c.green() + 40; }, "violet"},
        {ShareDesign::dark, [](const QColor &c) { return c.lightness() < 90; }, "near black"},
    };
    for (const auto &c : cases) {
        const Rendered r = render(c.design, ShareSize::landscape, march(), 1);
        for (const QPointF point : {QPointF(20, 20), QPointF(1180, 655), QPointF(600, 12)})
            EXPECT_TRUE(c.looks(r.at(point))) << c.what << " " << r.at(point);
    }
}

TEST(ShareRender, DesignDecidesTheSchemeNotTheContext)
{
    for (ShareDesign d : ShareDesigns::allCases()) {
        const ShareCanvas::Layout l = ShareCanvas::layout(d, ShareSize::square, march());
        QImage images[2];
        for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
            images[int(scheme)] = renderToImage(l.canvas, {scheme, 1, 1},
                [&](QPainter &p, const PaintContext &c) { ShareCanvas::paint(p, l, c); });
        }
        EXPECT_EQ(images[0], images[1]) << ShareDesigns::rawValue(d).toStdString();
    }
}

TEST(ShareRender, KeptStillLayerDrawsLikeDrawingItAll)
{
    for (ShareDesign d : ShareDesigns::allCases()) {
        const ShareCanvas::Layout l = ShareCanvas::layout(d, ShareSize::fiveFour, march());
        const PaintContext context {ShareCanvas::scheme(d), 1.5, 0.6};
        const QImage kept = ShareCanvas::render(l, context.devicePixelRatio, context.progress);
        const QImage again = ShareCanvas::render(l, context.devicePixelRatio, context.progress);
        const QImage direct = renderToImage(l.canvas, context, [&](QPainter &p, const PaintContext &c) {
            ShareCanvas::paint(p, l, c, Layers::still);
            ShareCanvas::paint(p, l, c, Layers::moving);
        });
        EXPECT_EQ(kept, again);
        ASSERT_EQ(kept.size(), direct.size());
        int worst = 0;
        QRect where;
        for (int y = 0; y < kept.height(); ++y) {
            for (int x = 0; x < kept.width(); ++x) {
                const QRgb a = kept.pixel(x, y);
                const QRgb b = direct.pixel(x, y);
                const int diff = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                    std::abs(qBlue(a) - qBlue(b))});
                worst = std::max(worst, diff);
                if (diff > 1)
                    where |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_LE(worst, 1) << ShareDesigns::rawValue(d).toStdString() << " in " << where.x() << ","
                            << where.y() << " " << where.width() << "x" << where.height();
    }
}

TEST(ShareRender, AnotherMonthIsNotDrawnFromTheKeptImage)
{
    ShareData renamed = march();
    renamed.name = QStringLiteral("Other Product");
    const ShareCanvas::Layout first = ShareCanvas::layout(ShareDesign::dark, ShareSize::landscape, march());
    const ShareCanvas::Layout second = ShareCanvas::layout(ShareDesign::dark, ShareSize::landscape, renamed);
    const QImage a = ShareCanvas::render(first, 1);
    const QImage b = ShareCanvas::render(second, 1);
    EXPECT_NE(a, b);
    ShareCanvas::dropKeptImages();
    EXPECT_EQ(ShareCanvas::render(second, 1), b);
    EXPECT_EQ(ShareCanvas::render(first, 1), a);
}

// A card drawn by work that was told to stop is left unfinished; neither
// its layer nor its blurs are kept, so the next card is drawn whole.
TEST(ShareRender, AStoppedCardLeavesNothingHalfMadeForTheNext)
{
    ShareCanvas::dropKeptImages();
    const ShareCanvas::Layout l = ShareCanvas::layout(ShareDesign::chart, ShareSize::landscape, march());
    QImage stopped;
    {
        std::atomic_bool stop = true;
        const WorkStop scope(stop);
        stopped = ShareCanvas::render(l, 1);
    }
    const QImage next = ShareCanvas::render(l, 1);
    ShareCanvas::dropKeptImages();
    const QImage whole = ShareCanvas::render(l, 1);
    EXPECT_NE(stopped, whole);
    EXPECT_EQ(next, whole);
}

TEST(ShareRender, SmallPreviewShowsTheWholeCanvas)
{
    const Rendered small = render(ShareDesign::chart, ShareSize::landscape, march(), 0.25);
    EXPECT_EQ(small.image.size(), QSize(300, 169));
    // The maker mark's asterisk sits where the layout put it.
    EXPECT_PRED3(near, small.at(small.layout.maker.asterisk.center()), QColor(249, 185, 44), 40);
    EXPECT_PRED3(near, small.at({small.layout.card.rect.left() + 15, small.layout.card.rect.center().y()}),
        QColor(Qt::white), 2);
}

TEST(ShareRender, PillAndEndDotAppearLate)
{
    const qreal scale = 2;
    const ShareCanvas::Layout l = ShareCanvas::layout(ShareDesign::chart, ShareSize::landscape, march());
    const QColor fill = CardColors::fill(false);
    const QPointF pill(l.card.pill->rect.left() + 2, l.card.pill->rect.center().y());
    const QPointF ring = *l.card.chart.endDot - QPointF(0, 4.5);
    const struct {
        qreal progress;
        bool pill, dot;
    } cases[] = {{0, false, false}, {0.5, false, false}, {0.919, false, false}, {0.92, true, false},
        {0.979, true, false}, {0.98, true, true}, {1, true, true}};
    for (const auto &c : cases) {
        const QImage image = ShareCanvas::render(l, scale, c.progress);
        const auto at = [&](QPointF p) { return image.pixelColor(int(p.x() * scale), int(p.y() * scale)); };
        EXPECT_EQ(near(at(pill), over(fill, CardColors::pillFill(true, false))), c.pill) << c.progress;
        EXPECT_EQ(near(at(ring), Stripe::purple()), c.dot) << c.progress;
    }
}

TEST(ShareRender, ProgressRevealsTheLineAndBars)
{
    const ShareCanvas::Layout l = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::portrait, march());
    const MRRChart::Layout &chart = l.card.chart;
    const QRectF leftHalf(chart.area.left(), chart.area.top(), chart.plotWidth / 2, chart.area.height());
    const QRectF rightHalf = leftHalf.translated(chart.plotWidth / 2, 0);
    const QRectF track = l.card.list->rows[0].track;
    const QPointF barEnd(track.right() - 4, track.center().y());
    const qreal scale = 1;
    Rendered frames[3];
    const qreal progress[] = {0, 0.5, 1};
    for (int i = 0; i < 3; ++i) {
        frames[i] = {l, ShareCanvas::render(l, scale, progress[i]), scale};
        test::save(
            frames[i].image, QStringLiteral("frame-breakdown-portrait-%1").arg(progress[i]), Scheme::light);
    }
    EXPECT_EQ(frames[0].coverage(leftHalf, Stripe::purple(), 2), 0);
    EXPECT_GT(frames[1].coverage(leftHalf, Stripe::purple(), 2), 0);
    EXPECT_EQ(frames[1].coverage(rightHalf.adjusted(10, 0, 0, 0), Stripe::purple(), 2), 0);
    EXPECT_GT(frames[2].coverage(rightHalf, Stripe::purple(), 2), 0);
    // The largest bar: a stub, then half, then the whole track.
    EXPECT_FALSE(near(frames[0].at(barEnd), Stripe::green()));
    EXPECT_PRED3(near, frames[0].at({track.left() + 3, track.center().y()}), Stripe::green(), 2);
    EXPECT_FALSE(near(frames[1].at(barEnd), Stripe::green()));
    EXPECT_PRED3(near, frames[2].at(barEnd), Stripe::green(), 2);
}

TEST(ShareRender, ExtremeMonthsForPeopleToLookAt)
{
    ShareData none = march();
    none.points.clear();
    none.previous.clear();
    none.start.reset();
    none.end = 0;
    none.movement = {};
    ShareData huge = march();
    huge.start = 9876543210;
    huge.end = 9999999999;
    huge.points = {{1, 9876543210}, {20, 9999999999}};
    ShareData dollars = huge;
    dollars.start = 987654321000;
    dollars.end = 999999999999;
    dollars.points = {{1, 987654321000}, {20, 999999999999}};
    ShareData rtl = march();
    rtl.name = QString::fromUtf8(
        "\u05d0\u05e0\u05dc\u05d9\u05d8\u05d9\u05e7\u05d4 \u05dc\u05e2\u05e1\u05e7\u05d9\u05dd");
    ShareData longName = march();
    longName.name = QStringLiteral("Northwind Subscription Analytics Suite X");
    const struct {
        const char *name;
        ShareData data;
    } cases[] = {{"no-history", none}, {"ten-digits", huge}, {"ten-digit-dollars", dollars},
        {"right-to-left", rtl}, {"long-name", longName}, {"falling-session", test::fallingSession()},
        {"billion-rupiah", test::billionRupiah()}};
    for (const auto &c : cases) {
        for (const auto &[d, s] : {std::pair {ShareDesign::breakdown, ShareSize::landscape},
                 std::pair {ShareDesign::dark, ShareSize::portrait},
                 std::pair {ShareDesign::breakdown, ShareSize::square}}) {
            const Rendered r = render(d, s, c.data, 1.5);
            test::save(r.image, QStringLiteral("extreme-%1-").arg(QLatin1String(c.name)) + fileName(d, s),
                ShareCanvas::scheme(d));
            // The whole figure is drawn: its last glyph's column holds text.
            const QRectF figure = r.layout.card.figure.rect;
            const QRectF tail(
                figure.right() - figure.height() * 0.4, figure.top(), figure.height() * 0.4, figure.height());
            EXPECT_GT(r.coverage(tail, Stripe::text(d == ShareDesign::dark)), 0.02) << c.name;
            EXPECT_GT(r.coverage(r.layout.card.badge.name.rect, Stripe::text(d == ShareDesign::dark)), 0.01);
        }
    }
}

} // namespace
} // namespace zephlow
