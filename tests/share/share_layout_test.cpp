// Where things go: the canvas's constants per size, the card's arrangement
// per design, and headlines that hold together with extreme data.
#include "../ui/render_support.h"
#include "core/money.h"
#include "share/card_palette.h"
#include "share/share_canvas.h"
#include "share_fixtures.h"
#include "support/seen_text.h"
#include "ui/symbols.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::march;

// Joins the raw values of design and size with a hyphen. The result labels failures in the loops
// below and ends the names of the pictures saved by the huge-amounts test, so two cases must not
// share a name.
std::string nameOf(ShareDesign d, ShareSize s)
{
    return (ShareDesigns::rawValue(d) + QLatin1Char('-') + ShareSizes::rawValue(s)).toStdString();
}

// Lays out one finished month at each size and checks it from top to bottom: title, card, maker
// mark. Positions are compared with the table's pixel values, so a changed constant in the layout
// has to be changed here as well.
TEST(ShareCanvasLayout, ConstantsPerSize)
{
    // One row per size, in canvas pixels. titleBottom is used twice: in full between title and
    // card, and at 0.8 between card and maker mark. makerScale multiplies the mark's base sizes,
    // so its 17-pixel asterisk becomes 22.95 at 1.35.
    const struct {
        ShareSize size;
        qreal padX, padTop, padBottom, titleSize, titleBottom, makerScale;
        bool leading;
    } cases[] = {
        {ShareSize::landscape, 110, 34, 23.625, 46, 22, 1.0, false},
        {ShareSize::fiveFour, 84, 52, 37.8, 54, 34, 1.35, false},
        {ShareSize::square, 64, 52, 37.8, 54, 34, 1.35, false},
        {ShareSize::portrait, 64, 64, 47.25, 78, 34, 1.35, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ShareSizes::rawValue(c.size).toStdString());
        const ShareCanvas::Layout l = ShareCanvas::layout(ShareDesign::chart, c.size, march());
        const qreal w = ShareSizes::width(c.size);
        const qreal h = ShareSizes::height(c.size);
        EXPECT_EQ(l.canvas, QSizeF(w, h));

        EXPECT_DOUBLE_EQ(l.title.first().rect.top(), c.padTop);
        // QFontInfo reports the font that was really resolved, with its pixel size as a whole
        // number, hence the tolerance of half a pixel.
        EXPECT_NEAR(QFontInfo(l.title.first().font).pixelSize(), c.titleSize, 0.5);
        EXPECT_EQ(l.title.first().font.weight(), QFont::ExtraBold);
        // Qt keeps spacing in 64ths of a pixel.
        EXPECT_NEAR(l.title.first().font.letterSpacing(), -0.025 * c.titleSize, 1.0 / 64);
        // Only the portrait row is leading: its title starts at the left padding, on the same edge
        // as the card. The other sizes centre the title on the canvas, and the maker mark below
        // follows the same choice.
        if (c.leading)
            EXPECT_DOUBLE_EQ(l.title.first().rect.left(), c.padX);
        else
            EXPECT_NEAR(l.title.first().rect.center().x(), w / 2, 1e-6);

        EXPECT_DOUBLE_EQ(l.card.rect.left(), c.padX);
        EXPECT_DOUBLE_EQ(l.card.rect.width(), w - 2 * c.padX);
        // The vertical chain is fixed at both ends: the title hangs from the top padding and the
        // mark stands on the bottom one, so the card's height is whatever remains. In landscape
        // that leaves 22 pixels above the card, 0.8 * 22 = 17.6 below it, and 23.625 under the
        // mark.
        EXPECT_NEAR(l.card.rect.top(), l.titleBounds.bottom() + c.titleBottom, 1e-9);
        EXPECT_NEAR(l.maker.capsule.top() - l.card.rect.bottom(), 0.8 * c.titleBottom, 1e-9);
        EXPECT_NEAR(l.maker.capsule.bottom(), h - c.padBottom, 1e-9);
        EXPECT_NEAR(l.maker.asterisk.width(), 17 * c.makerScale, 1e-9);
        if (c.leading)
            EXPECT_DOUBLE_EQ(l.maker.capsule.left(), c.padX);
        else
            EXPECT_NEAR(l.maker.capsule.center().x(), w / 2, 1e-9);
        EXPECT_NEAR(l.card.radius, 18 * ShareSizes::k(c.size), 1e-9);
    }
}

// The same data gives two title lines in portrait and one in landscape, so the break depends on
// the size and not on the text. The amount is the month's end less its start: 150000 - 120000
// cents is $300.
TEST(ShareCanvasLayout, PortraitBreaksTheTitleAfterTheMonth)
{
    const ShareCanvas::Layout l = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::portrait, march());
    // Has to stop the test on a wrong count, because both lines are read by index next.
    ASSERT_EQ(l.title.size(), 2);
    EXPECT_EQ(l.title[0].text, QStringLiteral("March 2026"));
    EXPECT_EQ(l.title[1].text, QStringLiteral("MRR up $300"));
    // Lines sit closer than the font's own line height.
    EXPECT_NEAR(l.title[1].rect.top() - l.title[0].rect.bottom(), -0.12 * 78, 1e-9);
    // Landscape keeps month and change on a single line.
    EXPECT_EQ(ShareCanvas::layout(ShareDesign::breakdown, ShareSize::landscape, march()).title.size(), 1);
}

// Lays the mark out on its own, without a canvas, at the two scales the canvas uses. From left to
// right the capsule holds 14 of padding, the asterisk of 17, a gap of 8, the text, and 14 again,
// all times the scale.
TEST(MakerMark, ScalesAllButTheBorder)
{
    for (const qreal scale : {1.0, 1.35}) {
        const MadeWithZephlow::Layout l = MadeWithZephlow {scale}.layout();
        EXPECT_NEAR(l.asterisk.width(), 17 * scale, 1e-9);
        EXPECT_NEAR(l.asterisk.height(), 17 * scale, 1e-9);
        // At 1.35 the size asked for is 21.6 pixels, while QFontInfo answers in whole pixels, so
        // an exact comparison would fail.
        EXPECT_NEAR(QFontInfo(l.text.font).pixelSize(), 16 * scale, 0.5);
        EXPECT_EQ(l.text.text, QStringLiteral("Made with Zephlow"));
        EXPECT_NEAR(l.asterisk.left() - l.capsule.left(), 14 * scale, 1e-9);
        EXPECT_NEAR(l.text.rect.left() - l.asterisk.right(), 8 * scale, 1e-9);
        EXPECT_NEAR(l.capsule.right() - l.text.rect.right(), 14 * scale, 1e-9);
        // The text's own height decides the capsule's: 14 * scale is added to it in total, which
        // is 18.9 pixels at 1.35.
        EXPECT_NEAR(l.capsule.height(), 14 * scale + l.text.rect.height(), 1e-9);
    }
}

// Runs every design at every size and derives the expected arrangement from the two alone. The
// headline block comes first in the card, and the movements of the breakdown stand beside it or
// below it.
TEST(ShareCardLayout, ArrangementPerDesignAndSize)
{
    for (ShareDesign d : ShareDesigns::allCases()) {
        for (ShareSize s : ShareSizes::allCases()) {
            SCOPED_TRACE(nameOf(d, s));
            const ShareCard::Layout l = ShareCanvas::layout(d, s, march()).card;
            const qreal k = ShareSizes::k(s);
            // The card's content box: 30k in from the sides and 26k from top and bottom. All the
            // positions below are measured against it, not against the card's edge.
            const QRectF inner = l.rect.adjusted(30 * k, 26 * k, -30 * k, -26 * k);
            // The breakdown has three arrangements: a list beside the headline in landscape, tiles
            // below it in 5:4 and square, and a list below it in portrait. The other designs have
            // neither list nor tiles, and their headline takes the full width.
            const bool breakdown = d == ShareDesign::breakdown;
            const bool beside = breakdown && s == ShareSize::landscape;
            const bool tiles = breakdown && (s == ShareSize::fiveFour || s == ShareSize::square);
            EXPECT_EQ(l.dark, d == ShareDesign::dark);
            EXPECT_EQ(l.divider.has_value(), beside);
            EXPECT_EQ(l.tiles.has_value(), tiles);
            EXPECT_EQ(l.list.has_value(), breakdown && !tiles);
            // Only the landscape breakdown's chart goes without a legend.
            EXPECT_EQ(l.chart.legend.isEmpty(), beside);
            EXPECT_DOUBLE_EQ(l.headline.top(), inner.top());
            EXPECT_DOUBLE_EQ(l.headline.left(), inner.left());
            // Reading from the headline's right edge: 30 pixels, a divider of 1, 30 more, then a
            // list of 300 that ends at the content box. The headline is therefore 361 pixels
            // narrower than the box. These widths are plain pixels, not multiplied by k.
            if (beside) {
                EXPECT_DOUBLE_EQ(l.list->bounds.width(), 300);
                EXPECT_DOUBLE_EQ(l.list->bounds.right(), inner.right());
                EXPECT_DOUBLE_EQ(l.divider->width(), 1);
                EXPECT_DOUBLE_EQ(l.divider->left() - l.headline.right(), 30);
                EXPECT_DOUBLE_EQ(l.list->bounds.left() - l.divider->right(), 30);
                EXPECT_DOUBLE_EQ(l.divider->height(), inner.height());
                EXPECT_TRUE(l.list->growth.has_value());
            } else {
                EXPECT_DOUBLE_EQ(l.headline.width(), inner.width());
            }
            // The portrait list takes the full width and fills the card from 26k under the
            // headline down to the content box's bottom, so a taller headline leaves it less
            // height.
            if (l.list && !beside) {
                EXPECT_DOUBLE_EQ(l.list->bounds.width(), inner.width());
                EXPECT_NEAR(l.list->bounds.top() - l.headline.bottom(), 26 * k, 1e-9);
                EXPECT_NEAR(l.list->bounds.bottom(), inner.bottom(), 1e-9);
                EXPECT_FALSE(l.list->growth.has_value()); // portrait never shows it
            }
            // Tiles follow the same rule as the portrait list: 26k under the headline, then down
            // to the bottom of the content box.
            if (tiles) {
                EXPECT_NEAR(l.tiles->bounds.top() - l.headline.bottom(), 26 * k, 1e-9);
                EXPECT_NEAR(l.tiles->bounds.bottom(), inner.bottom(), 1e-9);
            }
            // The chart reaches the block's bottom and the label column is 56k.
            EXPECT_NEAR(l.chart.endLabel.rect.bottom(), l.headline.bottom(), 1e-9);
            EXPECT_NEAR(l.chart.area.width() - l.chart.plotWidth, 56 * k, 1e-9);
        }
    }
}

// Texts must be the same for every design and size; only the colours follow the design, and only
// the fonts and gaps follow k. A text that changed with the size would fail here under the name of
// its case.
TEST(ShareCardLayout, HeadlineTextsPerDesignSizeAndRunningMonth)
{
    // The pill is the change from start to end as a share of the start. Finished: 30000 / 120000
    // is 25.0%. Running: day 18 stands at 120000 + 17 * 1000 = 137000, and 17000 / 120000 rounds
    // to 14.2%. Falling: -25000 / 120000 rounds to 20.8% with a true minus sign, U+2212, not a
    // hyphen. Only the running month ends in "Today".
    const struct {
        const char *name;
        ShareData data;
        const char *figure, *comparison, *pill, *endLabel;
    } cases[] = {
        {"finished", march(), "$1,500.00", "$1,200.00 previous period", "+25.0%", "Mar 31"},
        {"running", test::marchSoFar(), "$1,370.00", "$1,200.00 previous period", "+14.2%", "Today"},
        {"falling", test::fallingMonth(), "$950.00", "$1,200.00 previous period", "\u221220.8%", "Mar 31"},
    };
    for (const auto &c : cases) {
        for (ShareDesign d : ShareDesigns::allCases()) {
            for (ShareSize s : ShareSizes::allCases()) {
                SCOPED_TRACE(std::string(c.name) + " " + nameOf(d, s));
                const ShareCard::Layout l = ShareCanvas::layout(d, s, c.data).card;
                const bool dark = d == ShareDesign::dark;
                EXPECT_EQ(l.label.text, QStringLiteral("MRR"));
                EXPECT_EQ(l.label.color, Stripe::text(dark));
                EXPECT_EQ(l.figure.text, QString::fromUtf8(c.figure));
                EXPECT_EQ(l.figure.color, Stripe::text(dark));
                // These amounts are short enough for the comparison to stay on one line at every
                // size. The assertion also protects the first() calls below from an empty list.
                ASSERT_EQ(l.comparison.lines.size(), 1);
                EXPECT_EQ(l.comparison.text(), QString::fromUtf8(c.comparison));
                EXPECT_EQ(l.comparison.lines.first().color, Stripe::muted(dark));
                EXPECT_EQ(l.pill->text.text, QString::fromUtf8(c.pill));
                EXPECT_EQ(l.badge.name.text, QStringLiteral("Acme Analytics"));
                EXPECT_EQ(l.badge.initial.text, QStringLiteral("A"));
                EXPECT_EQ(l.chart.endLabel.text, QString::fromUtf8(c.endLabel));
                EXPECT_EQ(l.chart.firstDate.text, QStringLiteral("Mar 1"));
                const qreal k = ShareSizes::k(s);
                EXPECT_NEAR(QFontInfo(l.figure.font).pixelSize(), 46 * k, 0.5);
                EXPECT_NEAR(QFontInfo(l.comparison.lines.first().font).pixelSize(), 17 * k, 0.5);
                // Inside the headline the gaps grow with k just as the fonts do: 4k between figure
                // and comparison, 14k between figure and pill.
                EXPECT_NEAR(l.comparison.rect.top() - l.figure.rect.bottom(), 4 * k, 1e-9);
                EXPECT_NEAR(l.pill->rect.left() - l.figure.rect.right(), 14 * k, 1e-9);
            }
        }
    }
}

TEST(ShareCardLayout, DarkDesignChangesOnlyColours)
{
    // Rectangles and the chart's line have to match between the two designs, so anything that
    // moves in one must move in the other. The last check makes sure the two layouts really differ
    // in colour, since otherwise the comparison would prove nothing.
    for (ShareSize s : ShareSizes::allCases()) {
        const ShareCard::Layout chart = ShareCanvas::layout(ShareDesign::chart, s, march()).card;
        const ShareCard::Layout dark = ShareCanvas::layout(ShareDesign::dark, s, march()).card;
        EXPECT_EQ(chart.rect, dark.rect);
        EXPECT_EQ(chart.figure.rect, dark.figure.rect);
        EXPECT_EQ(chart.pill->rect, dark.pill->rect);
        EXPECT_EQ(chart.chart.area, dark.chart.area);
        EXPECT_EQ(chart.chart.current, dark.chart.current);
        EXPECT_NE(chart.figure.color, dark.figure.color);
    }
}

// Follows the tile count, the spacing and the net tile as movements change. The month is laid out
// three times: as it is, without contraction, and with a churn that outweighs the gains.
TEST(MovementTilesLayout, OneTilePerRowAndNetNew)
{
    ShareData d = march();
    ShareCard::Layout l = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::square, d).card;
    ASSERT_EQ(l.tiles->tiles.size(), 5);
    // A contraction of zero drops its row: the four rows and net new of the full month become
    // three rows and net new.
    d.movement.contraction = 0;
    l = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::fiveFour, d).card;
    ASSERT_EQ(l.tiles->tiles.size(), 4);
    // Refers into l, so the checks that use it have to come before l is assigned the next layout.
    const auto &tiles = l.tiles->tiles;
    for (const auto &t : tiles) {
        EXPECT_NEAR(t.rect.width(), tiles.first().rect.width(), 1e-9);
        EXPECT_NEAR(t.rect.height(), tiles.first().rect.height(), 1e-9);
    }
    // The gap between neighbours is 12 * 1.38 = 16.56 pixels at this size.
    EXPECT_NEAR(tiles[1].rect.left() - tiles[0].rect.right(), 12 * 1.38, 1e-9);
    // Net new comes last and is the highlighted tile. Without contraction it is 25000 + 12000 -
    // 5000 = 32000 cents, shown as +$320. Its amount is green, while the first row's amount keeps
    // the ordinary text colour although it is a gain too.
    EXPECT_TRUE(tiles.last().highlight);
    EXPECT_EQ(tiles.last().label.text, QStringLiteral("Net new"));
    EXPECT_EQ(tiles.last().value.text, QStringLiteral("+$320"));
    EXPECT_EQ(tiles.last().value.color, Stripe::green());
    EXPECT_EQ(tiles[0].value.color, Stripe::text(false));

    // Now the net is 25000 + 12000 - 50000 = -13000 cents, so the last tile turns red and its text
    // carries the minus sign.
    d.movement.churn = -50000;
    l = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::fiveFour, d).card;
    EXPECT_EQ(l.tiles->tiles.last().value.text, QStringLiteral("\u2212$130"));
    EXPECT_EQ(l.tiles->tiles.last().color, Stripe::red());
}

// Amounts a real account reaches are shown whole: they shrink before any
// is cut, and the comparison line wraps instead.
TEST(ShareCardLayout, MoneyIsShrunkNeverCut)
{
    const QChar ellipsis(0x2026);
    // Five tiles on the 5:4 and 1:1 breakdown cards, from $1,000 to $100,000
    // in every tile.
    for (const qint64 dollars : {1000, 1440, 1515, 9999, 10000, 45678, 99999, 100000}) {
        // All four movements are non-zero, which is what gives five tiles. Churn is one dollar
        // smaller than the rest, so the net is always 100 cents: for 1000 dollars, 100000 + 100000
        // - 100000 - 99900.
        ShareData d = march();
        d.movement.new_ = dollars * 100;
        d.movement.expansion = dollars * 100;
        d.movement.contraction = -dollars * 100;
        d.movement.churn = -dollars * 100 + 100;
        for (const ShareSize size : {ShareSize::square, ShareSize::fiveFour}) {
            SCOPED_TRACE(nameOf(ShareDesign::breakdown, size) + " $" + std::to_string(dollars));
            const ShareCard::Layout l = ShareCanvas::layout(ShareDesign::breakdown, size, d).card;
            ASSERT_EQ(l.tiles->tiles.size(), 5);
            // In the order of the tiles: new, expansion, contraction, churn, then the net. The
            // loop pairs amounts and tiles by index, so the order matters.
            const qint64 amounts[] = {d.movement.new_, d.movement.expansion, d.movement.contraction,
                d.movement.churn, d.movement.net()};
            for (qsizetype i = 0; i < 5; ++i) {
                const MovementTiles::Tile &tile = l.tiles->tiles[i];
                // Equality with the complete text rules out both a cut and a short form. The next
                // check keeps the text 12 * 1.38 pixels away from the tile's right edge, so the
                // fit must come from a smaller font and not from using up the padding.
                EXPECT_EQ(tile.value.text, Money::signedText(amounts[i], "usd", true)) << i;
                EXPECT_LE(tile.value.rect.right(), tile.rect.right() - 12 * 1.38 + 0.01) << i;
            }
        }
    }

    // A billion rupiah on every 16:9 card: the figure, the list's amounts
    // and the comparison line, which wraps where it must.
    const ShareData rupiah = test::billionRupiah();
    for (const ShareDesign design : ShareDesigns::allCases()) {
        SCOPED_TRACE(nameOf(design, ShareSize::landscape));
        const ShareCard::Layout l = ShareCanvas::layout(design, ShareSize::landscape, rupiah).card;
        EXPECT_EQ(l.figure.text, Money::format(rupiah.end, "idr", false, true));
        EXPECT_LE(textWidth(l.figure.font, l.figure.text, true), l.figureRoom + 0.01);
        // The wrapped lines put together must give the complete sentence, so wrapping may not lose
        // a word. Each line is then checked for an ellipsis and against the headline's right edge.
        EXPECT_EQ(l.comparison.text(), ShareCard::previousLine(rupiah));
        for (const CardText &line : l.comparison.lines) {
            EXPECT_FALSE(line.text.contains(ellipsis)) << line.text.toStdString();
            EXPECT_LE(line.rect.right(), l.headline.right() + 0.01);
        }
        // However many lines the comparison takes, at least 22 pixels stay free between it and the
        // chart.
        EXPECT_LE(l.comparison.rect.bottom() + 22, l.chart.area.top() + 0.01);
        // At this size only the breakdown design has a list.
        if (l.list) {
            for (const MovementList::Row &row : l.list->rows)
                EXPECT_FALSE(row.amount.text.contains(ellipsis)) << row.amount.text.toStdString();
            EXPECT_FALSE(l.list->net.text.contains(ellipsis)) << l.list->net.text.toStdString();
        }
    }
}

// Amounts too wide for their room on any card, in any locale: the panel's
// fitting. Shrunk first, then their short form, and only a short form still
// too wide loses its last digits, keeping its sign and currency and its "…"
// after the digits whichever way the locale reads.
TEST(ShareCardLayout, HugeAmountsTakeTheShortFormBeforeDigitsGo)
{
    struct Case {
        const char *name;
        const char *locale;
        const char *currency;
        qint64 end; // minor units
        // Whether a tile's short form fits once it shrinks further: no
        // tile then loses a digit.
        bool tilesWhole = true;
    };
    // The ends are far beyond ordinary accounts: 197,530,864,200 cents is $1,975,308,642.00. The
    // locales vary the script, the reading direction and the length of the short form. The last
    // amount is close to the largest qint64, about 9.22 quintillion, and is the only one whose
    // tiles may lose digits.
    const Case cases[] = {
        {"usd_de", "de_Latn_DE", "usd", 197'530'864'200},
        {"kwd_de", "de_Latn_DE", "kwd", 19'753'086'420'000},
        {"kwd_en", "en_Latn_US", "kwd", 19'753'086'420'000},
        {"kwd_en_trillions", "en_Latn_US", "kwd", 1'975'308'642'000'000},
        {"vnd_fr", "fr_Latn_FR", "vnd", 19'766'246'420'000},
        {"usd_he", "he_Hebr_IL", "usd", 197'530'864'200},
        {"kwd_he", "he_Hebr_IL", "kwd", 19'753'086'420'000},
        {"usd_ar", "ar_Arab_EG", "usd", 197'530'864'200'000},
        {"vnd_en", "en_Latn_US", "vnd", 9'000'000'000'000'000'000, false},
    };
    // Whole, short, or a cut of the short form that keeps its symbols.
    const auto check = [](const CardText &t, const QString &whole, const QString &shortForm, qreal room,
                           int &shortened) {
        // The width limit holds for every form, so it is checked before the form is known.
        EXPECT_LE(t.rect.width(), room + 0.01) << t.text.toStdString();
        if (t.text == whole)
            return;
        // Counts each amount not shown whole, short forms and cuts alike. The counter belongs to
        // the caller and runs on over all designs and sizes of a case.
        ++shortened;
        if (t.text == shortForm)
            return;
        // A text that is neither whole nor the short form has to be a cut of the short form, never
        // of the whole amount. Losing digits of the whole amount could make it look like a smaller
        // one.
        EXPECT_TRUE(test::seenAsCutOf(t.text, shortForm))
            << test::seen(t.text).toStdString() << " of " << test::seen(shortForm).toStdString();
        EXPECT_EQ(test::symbolsOf(test::seen(t.text)), test::symbolsOf(test::seen(shortForm)))
            << "sign or currency lost: " << test::seen(t.text).toStdString();
    };
    for (const Case &c : cases) {
        // Must come before the layout and before the expected strings are built, since both go
        // through Money and have to agree on the locale.
        Money::setLocale(icu::Locale(c.locale));
        const QString currency = QString::fromLatin1(c.currency);
        ShareData d = march();
        d.currency = currency;
        // Scales the whole month so that its shape stays the same; for usd_de the factor is
        // 197530864200 / 150000, about 1.3 million. It has to be taken before d.end is replaced
        // below. No amount in the month is larger than its end, so if the end fits a qint64, the
        // scaled values do too.
        const double k = double(c.end) / double(d.end);
        for (ShareData::Point &point : d.points)
            point.value = qint64(point.value * k);
        for (ShareData::Point &point : d.previous)
            point.value = qint64(point.value * k);
        d.start = qint64(*d.start * k);
        // Set from the case itself rather than scaled, because going through double may lose the
        // last digits. The last point gets the same value, so the line still ends at the figure.
        d.end = c.end;
        d.points.last().value = c.end;
        d.movement.new_ = qint64(d.movement.new_ * k);
        d.movement.expansion = qint64(d.movement.expansion * k);
        d.movement.contraction = qint64(d.movement.contraction * k);
        d.movement.churn = qint64(d.movement.churn * k);
        int shortened = 0;
        for (const ShareDesign design : ShareDesigns::allCases())
            for (const ShareSize size : ShareSizes::allCases()) {
                SCOPED_TRACE(std::string(c.name) + " " + nameOf(design, size));
                const ShareCanvas::Layout canvas = ShareCanvas::layout(design, size, d);
                const ShareCard::Layout &l = canvas.card;
                // Keeps a picture of the square cards in the designs other than dark, named after
                // the case, for example huge-usd_de- followed by design and size.
                if (size == ShareSize::square && design != ShareDesign::dark)
                    test::save(ShareCanvas::render(canvas, 1),
                        QStringLiteral("huge-%1-").arg(QLatin1String(c.name)) + QString::fromStdString(nameOf(design, size)),
                        ShareCanvas::scheme(design));
                check(l.figure, Money::format(d.end, currency, false, true), Money::shortText(d.end, currency, true),
                    l.figureRoom, shortened);
                // Tick labels have no short form to compare with here; they only have to end
                // within the chart's area, which includes the label column right of the plot.
                for (const CardText &tick : l.chart.tickLabels)
                    EXPECT_LE(tick.rect.right(), l.chart.area.right() + 0.01)
                        << "a tick label past the card: " << test::seen(tick.text).toStdString();
                if (l.list) {
                    // The rows are worked out again from the same movements, so that each amount
                    // on the card can be paired with its number. The sizes must agree before
                    // anything is read by index.
                    const QList<MovementRow> rows = Movement::rows(d.movement);
                    ASSERT_EQ(rows.size(), l.list->rows.size());
                    for (qsizetype i = 0; i < rows.size(); ++i)
                        check(l.list->rows[i].amount, Money::signedText(rows[i].amount, currency, true),
                            Money::signedShortText(rows[i].amount, currency), l.list->rows[i].amount.rect.width(),
                            shortened);
                    check(l.list->net, Money::signedText(d.movement.net(), currency, true),
                        Money::signedShortText(d.movement.net(), currency), l.list->net.rect.width(), shortened);
                }
                if (l.tiles) {
                    const QList<MovementRow> rows = Movement::rows(d.movement);
                    // One tile for each row and one more for the net.
                    ASSERT_EQ(l.tiles->tiles.size(), rows.size() + 1);
                    for (qsizetype i = 0; i < l.tiles->tiles.size(); ++i) {
                        // The index just past the rows is the net tile, which has no row of its
                        // own.
                        const qint64 amount = i < rows.size() ? rows[i].amount : d.movement.net();
                        const MovementTiles::Tile &tile = l.tiles->tiles[i];
                        EXPECT_LE(tile.value.rect.right(), tile.rect.right() + 0.01);
                        const QString whole = Money::signedText(amount, currency, true);
                        const QString shortForm = Money::signedShortText(amount, currency);
                        check(tile.value, whole, shortForm, tile.value.rect.width(), shortened);
                        // Stricter than check(), which also accepts a cut: in these cases a tile
                        // must show either the whole amount or the complete short form.
                        if (c.tilesWhole) {
                            EXPECT_TRUE(tile.value.text == whole || tile.value.text == shortForm)
                                << "a tile lost digits: " << test::seen(tile.value.text).toStdString();
                        }
                    }
                }
            }
        // Guards the test itself. If every amount of a case fitted whole, the checks on short
        // forms and cuts would never have run.
        EXPECT_GT(shortened, 0) << c.name << ": no amount needed its short form";
    }
    // Puts the user's locale back, so that the tests after this one do not format in the last
    // case's locale.
    Money::setLocale(Money::userLocale());
}

// Reads the landscape breakdown's list twice: for the typical month, then for one without movement
// that starts from zero, where both the bars and the growth rate would have to divide by zero.
TEST(MovementListLayout, RowsNetAndGrowthLine)
{
    ShareData d = march();
    MovementList::Layout l
        = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::landscape, d).card.list.value();
    ASSERT_EQ(l.rows.size(), 4);
    EXPECT_EQ(l.rows[0].amount.text, QStringLiteral("+$250"));
    EXPECT_EQ(l.rows[2].amount.text, QStringLiteral("\u2212$20"));
    // A row's share is its size relative to the largest movement, regardless of sign: new has
    // 25000 / 25000 = 1, churn 5000 / 25000 = 0.2.
    EXPECT_DOUBLE_EQ(l.rows[0].share, 1);
    EXPECT_DOUBLE_EQ(l.rows[3].share, 0.2);
    EXPECT_EQ(l.net.text, QStringLiteral("+$300"));
    EXPECT_EQ(l.net.color, Stripe::green());
    // The two texts of the net row share a baseline.
    EXPECT_NEAR(l.netLabel.baseline(), l.net.baseline(), 1e-9);
    ASSERT_TRUE(l.growth.has_value());
    EXPECT_EQ(l.growth->text, QStringLiteral("+25.0% month over month"));

    // Without movements three rows remain, each at zero; contraction is the one left out, as in
    // the tiles. A zero is written with a plus and with cents, unlike the whole +$250 above, and
    // its share is 0. A net of zero still counts as green, and a start of zero leaves no growth
    // line, since no percentage can be taken from it.
    d.movement = {};
    d.start = 0;
    l = ShareCanvas::layout(ShareDesign::breakdown, ShareSize::landscape, d).card.list.value();
    ASSERT_EQ(l.rows.size(), 3);
    for (const auto &row : l.rows) {
        EXPECT_EQ(row.amount.text, QStringLiteral("+$0.00"));
        EXPECT_DOUBLE_EQ(row.share, 0);
    }
    EXPECT_EQ(l.net.color, Stripe::green());
    EXPECT_FALSE(l.growth.has_value());
}

// Compares a running month with a finished one, then takes data away step by step: one previous
// point, then a single current point and no previous month.
TEST(MRRChartLayout, LinesDotAndLegend)
{
    // A running month stops short of the right edge; a finished one reaches it.
    const MRRChart::Layout running
        = ShareCanvas::layout(ShareDesign::chart, ShareSize::landscape, test::marchSoFar()).card.chart;
    const MRRChart::Layout done
        = ShareCanvas::layout(ShareDesign::chart, ShareSize::landscape, march()).card.chart;
    // Both dots are optional and are dereferenced below, so the test stops here if either is
    // absent.
    ASSERT_TRUE(running.endDot && done.endDot);
    EXPECT_NEAR(done.endDot->x(), done.area.left() + done.plotWidth, 1e-9);
    // Day 1 lies on the left edge of the plot and day 31 on the right one, so day 18 is 17 of 30
    // steps along. The place depends on the length of the month, not on the number of points.
    EXPECT_NEAR(running.endDot->x(), running.area.left() + done.plotWidth * 17 / 30, 1e-9);
    EXPECT_EQ(running.endLabel.text, QStringLiteral("Today"));
    EXPECT_EQ(done.legend.size(), 2);
    EXPECT_EQ(done.legend[0].label.text, QStringLiteral("Mar 2026"));
    EXPECT_EQ(done.legend[1].label.text, QStringLiteral("Feb 2026"));
    EXPECT_TRUE(done.legend[1].dotted);
    // The legend sits midway between the two dates.
    const qreal left = done.legend.first().sample.p1().x() - done.firstDate.rect.right();
    const qreal right = done.endLabel.rect.left() - done.legend.last().label.rect.right();
    EXPECT_NEAR(left, right, 1e-6);
    // The scale covers both months: February starts at 100000 and March ends at 150000. Three
    // evenly spaced ticks leave a free step of 50000 above the line.
    EXPECT_EQ(done.ticks, (QList<qint64> {100000, 150000, 200000}));
    EXPECT_EQ(done.tickLabels[0].text, QStringLiteral("$1k"));
    EXPECT_EQ(done.tickLabels[1].text, QStringLiteral("$1.5k"));

    // One previous point: no dotted line and no second legend item, but
    // its value still counts for the ticks.
    ShareData d = march();
    // The lone value of 50000 pulls the lowest tick from 100000 down to 0, even though no line is
    // drawn for it.
    d.previous = {{1, 50000}};
    MRRChart::Layout l = ShareCanvas::layout(ShareDesign::chart, ShareSize::square, d).card.chart;
    EXPECT_TRUE(l.previous.isEmpty());
    EXPECT_EQ(l.legend.size(), 1);
    EXPECT_EQ(l.ticks.first(), 0);

    // One point: no line, but the dot.
    d.points = {{1, 5000}};
    d.previous.clear();
    d.start.reset();
    // The ticks start at the point's own value and rise in steps of 50. d.end is still 150000 at
    // this point and has no influence, so the scale comes from the points and not from the figure.
    l = ShareCanvas::layout(ShareDesign::chart, ShareSize::square, d).card.chart;
    EXPECT_TRUE(l.current.isEmpty());
    EXPECT_TRUE(l.fill.isEmpty());
    ASSERT_TRUE(l.endDot.has_value());
    EXPECT_EQ(l.ticks, (QList<qint64> {5000, 5050, 5100}));
    // A flat value lies on the lowest grid line.
    EXPECT_NEAR(l.endDot->y(), l.grid.first().y1(), 1e-9);
}

// Whatever the month's values, its line and last month's stay between the
// lowest and the highest grid line and inside the plot, and the end dot
// sits on the line's end.
TEST(MRRChartLayout, LinesStayInsideTheirScale)
{
    // Runs from 199000 to 199000 + 30 * 3400 = 301000, just below and just above round hundreds of
    // thousands. A scale from 200000 to 300000 would leave both ends of the line outside.
    ShareData rising = march();
    for (ShareData::Point &pt : rising.points)
        pt.value = 199000 + (pt.day - 1) * 3400;
    rising.start = 199000;
    rising.end = rising.points.last().value;
    rising.previous.clear();

    // The last day drops to 90000, below everything in February, so the lowest value of the scale
    // sits right at the end dot.
    ShareData running = test::marchSoFar();
    running.points.last().value = 90000;
    running.end = 90000;

    const struct {
        const char *name;
        ShareData data;
    } cases[] = {{"session", test::fallingSession()}, {"rising", rising}, {"running", running}, {"march", march()}};
    for (const auto &c : cases) {
        for (const ShareSize size : ShareSizes::allCases()) {
            SCOPED_TRACE(std::string(c.name) + " " + nameOf(ShareDesign::chart, size));
            const MRRChart::Layout l = ShareCanvas::layout(ShareDesign::chart, size, c.data).card.chart;
            ASSERT_EQ(l.grid.size(), 3);
            // Grid lines are listed from the lowest value up, while y grows downwards: the last
            // line has the smallest y and the first lies on the bottom of the chart's area.
            const qreal top = l.grid.last().y1();
            const qreal bottom = l.grid.first().y1();
            EXPECT_NEAR(bottom, l.area.bottom(), 1e-9);
            // Both months are held to the same bounds, because they share one scale. Horizontally
            // the limit is the plot's width, not the area's, which also holds the label column.
            for (const QPolygonF &line : {l.current, l.previous}) {
                for (const QPointF &corner : line) {
                    EXPECT_GE(corner.y(), top - 1e-9);
                    EXPECT_LE(corner.y(), bottom + 1e-9);
                    EXPECT_GE(corner.x(), l.area.left() - 1e-9);
                    EXPECT_LE(corner.x(), l.area.left() + l.plotWidth + 1e-9);
                }
            }
            ASSERT_TRUE(l.endDot);
            EXPECT_EQ(*l.endDot, l.current.last());
            // Above the axis row with its dates and legend.
            EXPECT_LT(l.endDot->y(), l.firstDate.rect.top());
        }
    }
}

// Extreme months: every headline element inside the card, none over another.
struct Extreme {
    const char *name;
    ShareData data;
};

// The order matters: the test below finds the 40-character name by its index, 5. Add new cases at
// the end, or change that index with them.
QList<Extreme> extremes()
{
    QList<Extreme> list;
    // A month without anything: no points, no start, no movements. The comparison is then empty,
    // and the chart has neither line nor dot to place.
    ShareData none = march();
    none.points.clear();
    none.previous.clear();
    none.start.reset();
    none.end = 0;
    none.movement = {};
    list.append({"no history", none});

    // Nine hours into the month there is a single point, and start and end are equal.
    ShareData oneDay = march();
    oneDay.partial = true;
    oneDay.monthEnd = oneDay.monthStart + 9 * 3600;
    oneDay.points = {{1, 4900}};
    oneDay.previous.clear();
    oneDay.start = 4900;
    oneDay.end = 4900;
    list.append({"one day", oneDay});

    ShareData huge = march();
    huge.start = 9876543210;
    huge.end = 9999999999;
    // Only two points, on days 1 and 20, so these cases also cover a month whose days are mostly
    // missing.
    huge.points = {{1, 9876543210}, {20, 9999999999}};
    huge.movement.new_ = 9000000000;
    huge.movement.churn = -8876543211;
    list.append({"10-digit MRR", huge});

    // Ten digits of whole dollars: the figure shrinks rather than being cut.
    ShareData dollars = huge;
    dollars.start = 987654321000;
    dollars.end = 999999999999;
    dollars.points = {{1, 987654321000}, {20, 999999999999}};
    list.append({"10-digit dollars", dollars});

    ShareData endless = march();
    // 37 characters four times over, 148 in all, so the badge has to cut the name at every size.
    endless.name = QStringLiteral("An Extraordinarily Long Product Name ").repeated(4);
    list.append({"a name longer than any card", endless});

    ShareData longName = march();
    longName.name = QStringLiteral("Northwind Subscription Analytics Suite X");
    list.append({"40-character name", longName});

    ShareData rtl = march();
    // Hebrew words, so the name reads from right to left inside a card that is laid out from left
    // to right.
    rtl.name = QString::fromUtf8(
        "\u05d0\u05e0\u05dc\u05d9\u05d8\u05d9\u05e7\u05d4 \u05dc\u05e2\u05e1\u05e7\u05d9\u05dd "
        "\u05e7\u05d8\u05e0\u05d9\u05dd \u05d5\u05d1\u05d9\u05e0\u05d5\u05e0\u05d9\u05d9\u05dd");
    list.append({"right-to-left name", rtl});
    return list;
}

TEST(ExtremeData, HeadlineHoldsTogether)
{
    // Makes sure the name is as long as its case claims and that index 5 still points at it.
    ASSERT_EQ(extremes()[5].data.name.size(), 40);
    for (const Extreme &e : extremes()) {
        for (ShareDesign d : ShareDesigns::allCases()) {
            for (ShareSize s : ShareSizes::allCases()) {
                SCOPED_TRACE(std::string(e.name) + " " + nameOf(d, s));
                const ShareCanvas::Layout canvas = ShareCanvas::layout(d, s, e.data);
                const ShareCard::Layout &l = canvas.card;
                // Widened by a hundredth of a pixel on each side, because many parts lie exactly
                // on the column's edge and rounding could put them just outside.
                const QRectF column = l.headline.adjusted(-0.01, -0.01, 0.01, 0.01);
                // The layout gives only the glyph's centre and size, so the rectangle is built by
                // going half its extent in each direction.
                const QRectF glyph
                    = QRectF(l.glyph, QSizeF())
                          .adjusted(-Symbols::extent(l.glyphSize) / 2, -Symbols::extent(l.glyphSize) / 2,
                              Symbols::extent(l.glyphSize) / 2, Symbols::extent(l.glyphSize) / 2);
                // The figure counts with all the room it was given and not just the width of its
                // text, so nothing may reach into that room even when the amount is short.
                QList<std::pair<const char *, QRectF>> parts {
                    {"label", l.label.rect},
                    {"glyph", glyph},
                    {"badge", l.badge.bounds()},
                    {"figure", QRectF(l.figure.rect.topLeft(), QSizeF(l.figureRoom, l.figure.rect.height()))},
                    {"comparison", l.comparison.rect},
                    {"chart", l.chart.area},
                };
                // The pill is optional and takes part only where the layout has one.
                if (l.pill)
                    parts.append({"pill", l.pill->rect});
                // An empty text (no comparison) takes a line but no width.
                parts.removeIf([](const auto &part) { return part.second.width() <= 0; });
                for (const auto &[name, rect] : parts)
                    EXPECT_TRUE(column.contains(rect)) << name;
                // Takes each pair once. Parts may touch: an overlap thinner than 0.01 in either
                // direction passes, and rectangles that lie apart give an empty one.
                for (qsizetype i = 0; i < parts.size(); ++i) {
                    for (qsizetype j = i + 1; j < parts.size(); ++j) {
                        const QRectF overlap = parts[i].second.intersected(parts[j].second);
                        EXPECT_TRUE(overlap.width() < 0.01 || overlap.height() < 0.01)
                            << parts[i].first << " over " << parts[j].first;
                    }
                }
                // Texts fit the room they were given, whole or cut.
                EXPECT_LE(textWidth(l.figure.font, l.figure.text, true), l.figureRoom + 0.01);
                // The name may have been cut, so what counts is that the text as it now stands
                // fits its rectangle.
                EXPECT_LE(textWidth(l.badge.name.font, l.badge.name.text), l.badge.name.rect.width() + 0.01);
                EXPECT_FALSE(l.figure.text.contains(QChar(0x2026))); // the figure is never cut
                EXPECT_EQ(l.figure.text, Money::format(e.data.end, e.data.currency, false, true));
                // The title lies outside the card and is held to the canvas instead.
                for (const CardText &line : canvas.title) {
                    EXPECT_GE(line.rect.left(), 0);
                    EXPECT_LE(line.rect.right(), canvas.canvas.width());
                }
                // Title, card and maker mark must follow each other without touching, whatever the
                // data. The chart ends at the bottom of the headline block, so tall texts above
                // take height from it; it may shrink to nothing but not below zero.
                EXPECT_LT(canvas.titleBounds.bottom(), l.rect.top());
                EXPECT_LT(l.rect.bottom(), canvas.maker.capsule.top());
                EXPECT_GE(l.chart.area.height(), 0);
            }
        }
    }
}

} // namespace
} // namespace zephlow
