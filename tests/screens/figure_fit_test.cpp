// Large figures that do not fit their room: a stat tile's value and the
// overview's headline shrink to their floor first, then take their short
// form ("KWD 19,753.1M"), and only then lose their last digits to an
// ellipsis, keeping their sign and currency whichever way their locale
// reads; what is drawn never reaches past its box. A row of figures takes
// its amounts' short form before it loses words; a sentence keeps a price
// that fits exact and loses the words after it first. Neither shows an
// amount cut short of its suffix or broken across lines.
#include "screens_support.h"

#include "core/amounts_in_text.h"
#include "core/bidi_text.h"
#include "core/catalog.h"
#include "core/fact_builder.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/summarizer.h"
#include "screens/activity/story_sections.h"
#include "screens/activity/timeline_row.h"
#include "screens/common/stat_tile.h"
#include "screens/common/story_row.h"
#include "screens/mrr/movement_hero.h"
#include "screens/mrr/mrr_hero.h"
#include "screens/overview/away_card.h"
#include "screens/overview/overview_sections.h"
#include "support/seen_text.h"
#include "ui/figure_lines.h"
#include "ui/figure_row.h"
#include "ui/fitted_line.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"

#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

const QString kEllipsis(QChar(0x2026));

// The overview's room at the panel's width: the headline spans the content,
// three tiles share it with two gaps of 8.
constexpr qreal kHeroWidth = 336;
constexpr qreal kTileWidth = (kHeroWidth - 2 * 8) / 3;

enum class Fit { whole, shrunk, shortened, cut };

std::ostream &operator<<(std::ostream &os, Fit f)
{
    return os << (f == Fit::whole ? "whole" : f == Fit::shrunk ? "shrunk" : f == Fit::shortened ? "short" : "cut");
}

struct Case {
    const char *name;
    const char *locale;
    const char *currency;
    qint64 amount; // minor units
    Fit tile; // the tile's value, formatted as the tiles do
    Fit hero; // the headline, the full amount with its fraction digits
};

const Case kCases[] = {
    {"usd", "en_Latn_US", "usd", 135'000, Fit::whole, Fit::whole},
    {"vnd_100k_usd_a_month", "en_Latn_US", "vnd", 2'507'940'000, Fit::shrunk, Fit::whole},
    {"vnd_fr", "fr_Latn_FR", "vnd", 2'507'940'000, Fit::shrunk, Fit::whole},
    {"jpy_millions", "en_Latn_US", "jpy", 123'456'789, Fit::shrunk, Fit::whole},
    {"jpy_billions", "en_Latn_US", "jpy", 12'345'678'901, Fit::shortened, Fit::whole},
    {"kwd", "en_Latn_US", "kwd", 9'876'543'226'490, Fit::shortened, Fit::shrunk},
    {"kwd_fr", "fr_Latn_FR", "kwd", 9'876'543'226'490, Fit::shortened, Fit::shrunk},
    {"vnd_trillions_fr", "fr_Latn_FR", "vnd", 987'654'321'098'765, Fit::shortened, Fit::shrunk},
    {"vnd_quintillions", "en_Latn_US", "vnd", 9'000'000'000'000'000'000, Fit::cut, Fit::shrunk},
    {"vnd_quintillions_fr", "fr_Latn_FR", "vnd", 9'000'000'000'000'000'000, Fit::cut, Fit::shrunk},
    {"usd_de", "de_Latn_DE", "usd", 1'975'308'673'200, Fit::shortened, Fit::shrunk},
    {"kwd_de", "de_Latn_DE", "kwd", 19'753'086'420'000, Fit::shortened, Fit::shrunk},
    {"vnd_de", "de_Latn_DE", "vnd", 19'766'246'420, Fit::shortened, Fit::whole},
    {"vnd_fr_billions", "fr_Latn_FR", "vnd", 19'766'246'420, Fit::shortened, Fit::whole},
    {"usd_he", "he_Hebr_IL", "usd", 1'975'308'673'200, Fit::shortened, Fit::shrunk},
    {"ils_negative_he", "he_Hebr_IL", "ils", -987'654'322'649, Fit::shortened, Fit::shrunk},
    {"vnd_trillions_he", "he_Hebr_IL", "vnd", 987'654'321'098'765, Fit::shortened, Fit::shrunk},
    {"kwd_ar_eg", "ar_Arab_EG", "kwd", 9'590'123'505'000, Fit::shortened, Fit::shrunk},
    {"usd_negative_ar_eg", "ar_Arab_EG", "usd", -1'975'308'673'200, Fit::shortened, Fit::shrunk},
    {"kwd_ar_ae", "ar_Arab_AE", "kwd", 9'590'123'505'000, Fit::shortened, Fit::shrunk},
    {"usd_ar_ae", "ar_Arab_AE", "usd", 1'975'308'673'200, Fit::shortened, Fit::shrunk},
};

class FigureFitTest : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override { Money::setLocale(icu::Locale(GetParam().locale)); }
    void TearDown() override { Money::setLocale(Money::userLocale()); }
};

// The columns of a picture where a second one differs from it.
std::pair<int, int> changedColumns(const QImage &a, const QImage &b)
{
    int left = a.width();
    int right = -1;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// What a line fitted from whole (with its short form) with the floor least
// tells, checked against what it promises: it fits; it takes its short form
// only when the whole does not fit at the floor; and it is cut only at the
// floor, where it keeps its sign, currency and leading digits and shows "…"
// where digits went. wholeAtFloor: the whole's width at the floor.
Fit checkFitted(const QString &whole, const QString &shortForm, const QString &shown, qreal size, qreal full,
                qreal least, qreal shownWidth, qreal room, qreal wholeAtFloor)
{
    EXPECT_LE(shownWidth, room) << shown.toStdString();
    EXPECT_GE(size, full * least - 1e-9);
    EXPECT_LE(size, full);
    if (shown == whole)
        return size < full ? Fit::shrunk : Fit::whole;
    EXPECT_GT(wholeAtFloor, room) << "shortened or cut while the whole fits: " << shown.toStdString();
    if (shown == shortForm)
        return Fit::shortened;
    EXPECT_NEAR(size, full * least, 1e-9) << "cut before the floor: " << shown.toStdString();
    EXPECT_TRUE(seenAsCutOf(shown, shortForm)) << shown.toStdString() << " of " << shortForm.toStdString();
    if (shown != kEllipsis) {
        EXPECT_EQ(symbolsOf(seen(shown)), symbolsOf(seen(shortForm))) << "sign or currency lost";
    }
    return Fit::cut;
}

TEST_P(FigureFitTest, TheTileShrinksToItsFloorBeforeItIsCut)
{
    const Case &c = GetParam();
    StatTile tile;
    tile.title = QStringLiteral("MRR");
    tile.value = Money::format(c.amount, QString::fromLatin1(c.currency), true, true);
    tile.valueShort = Money::shortText(c.amount, QString::fromLatin1(c.currency), true);
    tile.details = {QStringLiteral("12 active")};
    tile.chevron = true;
    const StatTile::Style st;
    const StatTile::Layout l = tile.layout(kTileWidth);
    const qreal drawn = TabularText::width(StatTile::valueFont(l.valueFontSize), l.valueText);
    EXPECT_NEAR(drawn, l.valueWidth, 1e-6);
    const qreal wholeAtFloor
        = TabularText::width(StatTile::valueFont(st.valueSize * st.valueMinScale), tile.value);
    EXPECT_EQ(checkFitted(tile.value, tile.valueShort, l.valueText, l.valueFontSize, st.valueSize,
                          st.valueMinScale, drawn, l.value.width(), wholeAtFloor),
              c.tile)
        << tile.value.toStdString() << " shown as " << l.valueText.toStdString();

    // Drawn, the figure's ink stays inside its box.
    StatTile empty = tile;
    empty.value.clear();
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        const QSizeF size(kTileWidth, l.height);
        const QImage with = render(QStringLiteral("figure-fit-tile-") + QLatin1String(c.name), size, scheme,
                                   [&](QPainter &p) { tile.paint(p, QRectF(QPointF(), size), l, context(scheme), false); });
        const QImage without = render(QStringLiteral("figure-fit-tile-empty"), size, scheme, [&](QPainter &p) {
            empty.paint(p, QRectF(QPointF(), size), empty.layout(kTileWidth), context(scheme), false);
        });
        const auto [left, right] = changedColumns(with, without);
        ASSERT_GE(right, 0);
        EXPECT_GE(left, int(l.value.left() * kRenderScale) - 1);
        EXPECT_LE(right, int(std::ceil(l.value.right() * kRenderScale))) << "ink past the tile's padding";
    }
}

TEST_P(FigureFitTest, TheHeadlineShrinksToHalfBeforeItIsCut)
{
    const Case &c = GetParam();
    HeroModel m;
    m.label = QStringLiteral("Gross volume");
    m.figure = Money::format(c.amount, QString::fromLatin1(c.currency), false, true);
    m.figureShort = Money::shortText(c.amount, QString::fromLatin1(c.currency), true);
    const HeroStyle st;
    const HeroLayout l = HeroLayout::of(m, kHeroWidth);
    const qreal drawn = TabularText::width(Fonts::rounded(l.figureSize, QFont::DemiBold), l.figureShown);
    EXPECT_NEAR(drawn, l.figureWidth, 1e-6);
    const auto wholeAt = [&](qreal size) {
        return TabularText::width(Fonts::rounded(size, QFont::DemiBold), m.figure);
    };
    const qreal floor = st.figureSize * st.figureMinScale;
    EXPECT_EQ(checkFitted(m.figure, m.figureShort, l.figureShown, l.figureSize, st.figureSize, st.figureMinScale,
                          drawn, kHeroWidth, wholeAt(floor)),
              c.hero)
        << m.figure.toStdString() << " shown as " << l.figureShown.toStdString();

    // In a narrow window the longest of them are cut, still only at the floor.
    const HeroLayout narrow = HeroLayout::of(m, kHeroWidth / 2);
    checkFitted(m.figure, m.figureShort, narrow.figureShown, narrow.figureSize, st.figureSize, st.figureMinScale,
                narrow.figureWidth, kHeroWidth / 2, wholeAt(floor));

    HeroModel empty = m;
    empty.figure.clear();
    const HeroLayout emptyLayout = HeroLayout::of(empty, kHeroWidth);
    const QSizeF size(kHeroWidth, l.height);
    const Scheme scheme = Scheme::light;
    const QImage with = render(QStringLiteral("figure-fit-hero-") + QLatin1String(c.name), size, scheme,
                               [&](QPainter &p) { paintHero(p, m, l, context(scheme), false); });
    const QImage without = render(QStringLiteral("figure-fit-hero-empty"), size, scheme,
                                  [&](QPainter &p) { paintHero(p, empty, emptyLayout, context(scheme), false); });
    const auto [left, right] = changedColumns(with, without);
    ASSERT_GE(right, 0);
    EXPECT_LT(right, int(kHeroWidth * kRenderScale)) << "the last glyph reaches the edge";
}

INSTANTIATE_TEST_SUITE_P(Amounts, FigureFitTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(FittedLine, CutsWholeCharactersAndGivesUpOnNoRoom)
{
    const auto font = [](qreal size) { return Fonts::rounded(size, QFont::DemiBold); };
    const QString text = QStringLiteral("\u20ab2,507,940,000");
    const qreal natural = TabularText::width(font(16), text);
    EXPECT_EQ(FittedLine::fit(text, font, 16, 0.6, natural).text, text);
    EXPECT_EQ(FittedLine::fit(text, font, 16, 0.6, natural).size, 16);

    const FittedLine tight = FittedLine::fit(text, font, 16, 0.6, natural * 0.7);
    EXPECT_EQ(tight.text, text) << "shrinks, not cut, above the floor";
    EXPECT_LE(tight.width, natural * 0.7);

    const FittedLine cut = FittedLine::fit(text, font, 16, 0.6, natural * 0.4);
    EXPECT_EQ(cut.size, 16 * 0.6);
    EXPECT_TRUE(cut.text.endsWith(kEllipsis));
    EXPECT_LE(cut.width, natural * 0.4);

    const FittedLine none = FittedLine::fit(text, font, 16, 0.6, 1);
    EXPECT_TRUE(none.text.isEmpty()) << "not even the ellipsis fits";
    EXPECT_EQ(none.width, 0);
}

// Where the whole figure would lose digits, its short form shows instead,
// shrunk as the whole was; only a short form too wide at the floor is cut.
TEST(FittedLine, TakesTheShortFormBeforeLosingDigits)
{
    const auto font = [](qreal size) { return Fonts::rounded(size, QFont::DemiBold); };
    const QString text = QStringLiteral("KWD\u00a019,753,086,420.000");
    const QString shortForm = QStringLiteral("KWD\u00a019,753.1M");
    const qreal natural = TabularText::width(font(16), text);
    const qreal shortWidth = TabularText::width(font(16), shortForm);
    EXPECT_EQ(FittedLine::fit(text, font, 16, 0.6, natural * 0.7, true, shortForm).text, text);

    const FittedLine shortened = FittedLine::fit(text, font, 16, 0.6, shortWidth, true, shortForm);
    EXPECT_EQ(shortened.text, shortForm);
    EXPECT_EQ(shortened.size, 16);

    const FittedLine cut = FittedLine::fit(text, font, 16, 0.6, shortWidth * 0.5, true, shortForm);
    EXPECT_EQ(cut.size, 16 * 0.6);
    EXPECT_TRUE(cut.text.startsWith(QStringLiteral("KWD\u00a019"))) << cut.text.toStdString();
    EXPECT_TRUE(cut.text.endsWith(QStringLiteral("\u2026M"))) << cut.text.toStdString();
    EXPECT_LE(cut.width, shortWidth * 0.5);

    // Given a lower floor for it, the short form shrinks on before a digit goes.
    const FittedLine smaller = FittedLine::fit(text, font, 16, 0.6, shortWidth * 0.5, true, shortForm, 0.4);
    EXPECT_EQ(smaller.text, shortForm);
    EXPECT_LT(smaller.size, 16 * 0.6);
    EXPECT_GE(smaller.size, 16 * 0.4 - 1e-9);
    EXPECT_LE(smaller.width, shortWidth * 0.5);
}

// The steps a row goes down as its room narrows, measured in characters:
// whole; short; the last piece's words cut; that piece left out; the one
// left cut inside its amount; nothing. Cut at its end instead, the last
// piece loses digits beside the others.
TEST(FigureRow, GoesDownItsStepsInOrder)
{
    Money::setLocale(icu::Locale("en_Latn_US"));
    const QString usd = QStringLiteral("usd");
    const auto measure = [](const QString &text) { return qreal(seen(text).size()); };
    const QList<FigureRow::Piece> pieces{
        {QStringLiteral("ARR ") + BidiText::amount(Money::format(123'456'789'000, usd, true, true)),
         QStringLiteral("ARR ") + BidiText::amount(Money::shortText(123'456'789'000, usd, true)), measure},
        {BidiText::amount(Money::format(1'234'567'800, usd, true, true)) + QStringLiteral(" per paying customer"),
         BidiText::amount(Money::shortText(1'234'567'800, usd, true)) + QStringLiteral(" per paying customer"),
         measure, 3},
    };
    struct Step {
        qreal width;
        FigureRow::Overflow overflow;
        const char *first;
        const char *second;
    };
    using O = FigureRow::Overflow;
    for (const Step &step : {
             Step{60, O::leave, "ARR $1,234,567,890", "$12,345,678 per paying customer"},
             Step{50, O::leave, "ARR $1,235M", "$12.3M per paying customer"},
             Step{34, O::leave, "ARR $1,235M", "$12.3M per paying c\u2026"},
             Step{21, O::leave, "ARR $1,235M", "$12.3M\u2026"},
             Step{20, O::leave, "ARR $1,235M", ""},
             Step{10, O::leave, "ARR $1,2\u2026M", ""},
             Step{2, O::leave, "", ""},
             Step{18, O::cut, "ARR $1,235M", "$1\u2026M"},
             Step{14, O::cut, "ARR $1,235M", ""},
         }) {
        const QStringList shown = FigureRow::fit(pieces, step.width, step.overflow);
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(seen(shown[0]), QString::fromUtf8(step.first)) << step.width;
        EXPECT_EQ(seen(shown[1]), QString::fromUtf8(step.second)) << step.width;
        EXPECT_LE(FigureRow::width(pieces, shown), step.width);
    }
    Money::setLocale(Money::userLocale());
}

// An amount inside an English line: the MRR tab's detail row and the
// overview's activity line.
struct LineCase {
    const char *name;
    const char *locale;
    const char *currency;
    qint64 amount; // minor units
};

const LineCase kLineCases[] = {
    {"vnd_he", "he_Hebr_IL", "vnd", 2'500'000'000},
    {"usd_ar_eg", "ar_Arab_EG", "usd", 329'218'112'200},
    {"kwd_ar_ae", "ar_Arab_AE", "kwd", 9'590'123'505'000},
    {"vnd_en", "en_Latn_US", "vnd", 2'500'000'000},
    {"vnd_fr", "fr_Latn_FR", "vnd", 19'766'246'420},
    {"usd_de", "de_Latn_DE", "usd", 1'975'308'673'200},
    {"kwd_de", "de_Latn_DE", "kwd", 19'753'086'420'000},
    {"usd_he", "he_Hebr_IL", "usd", 1'975'308'673'200},
};

class LineFitTest : public ::testing::TestWithParam<LineCase>
{
protected:
    void SetUp() override { Money::setLocale(icu::Locale(GetParam().locale)); }
    void TearDown() override { Money::setLocale(Money::userLocale()); }

    QString currency() const { return QString::fromLatin1(GetParam().currency); }
};

int digitsIn(const QString &text)
{
    return int(std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }));
}

// How the lines of one kind were cut over a range of widths.
struct CutCounts {
    int tailCut = 0; // the amount whole, the text after it cut
    int amountCut = 0; // some of the amount's digits left out
    int shortened = 0; // the line with its amount's short form
};

// A line with amount in it, cut in reading order: seen, it is the whole's
// start and "…" (or, once the amount would lose digits, its short line's, or
// that short line itself), so the text after the amount goes before its
// digits, and the amount keeps its currency while any of its digits shows.
void checkLine(const QString &shown, const QString &whole, const QString &amount, CutCounts &count,
               const QString &shortLine = QString())
{
    if (shown == whole || shown.isEmpty())
        return;
    const QString s = seen(shown);
    const bool prefix = bool(seenAsCutOf(shown, whole));
    if (!shortLine.isEmpty() && (shown == shortLine || !prefix)) {
        ++count.shortened;
        EXPECT_LE(digitsIn(shown), digitsIn(shortLine)) << s.toStdString();
        EXPECT_TRUE(symbolsOf(s).contains(symbolsOf(seen(amount))) || !s.contains(QRegularExpression("\\d")))
            << "currency lost: " << s.toStdString();
        return;
    }
    const int digits = digitsIn(shown);
    // Else a cut at the end, or an amount cut that keeps the currency its
    // locale writes after the digits ("19 766 246 42… ₫").
    if (prefix)
        EXPECT_TRUE(s.endsWith(kEllipsis)) << s.toStdString();
    else
        EXPECT_LT(digits, digitsIn(amount)) << s.toStdString() << " of " << seen(whole).toStdString();
    if (digits == digitsIn(amount))
        ++count.tailCut;
    else if (digits > 0) {
        ++count.amountCut;
        EXPECT_TRUE(symbolsOf(s).contains(symbolsOf(seen(amount))))
            << "currency lost: " << s.toStdString() << " of " << seen(whole).toStdString();
    }
}

Face detailFace(qreal size, qreal scale, QFont::Weight weight = QFont::Normal)
{
    return Face(Fonts::scaled(Fonts::system(size, weight), scale));
}

// One piece of a row of figures as laid out: what it is, what it shows and
// where its box ends.
struct RowPiece {
    QString whole;
    QString shortForm; // empty when it has none
    QString amount; // its amount in short form, as the piece writes it
    QString shown;
    qreal right = 0;
};

// How a row was shown over a range of widths.
struct RowCounts {
    int whole = 0; // every piece whole
    int shortened = 0; // every amount short, no word cut
    int wordsCut = 0; // short, with words cut after their amounts
    int leftOut = 0; // pieces at the row's end left out
    int amountCut = 0; // the one piece left losing digits of its short form
};

// A row of figures is fitted as one: every piece whole; else every amount
// short; else words cut, an amount never cut inside while another piece
// shows; pieces left out only from the row's end, and only once every
// figure is short. No piece is a lone "…", and the row fits its room.
// wholeAtFloor, shortAtFloor: the row's width whole and short at its
// smallest size.
// lastCuts: the last piece shown may lose digits beside the others.
void checkRow(const QList<RowPiece> &row, qreal room, qreal wholeAtFloor, qreal shortAtFloor, RowCounts &count,
              const std::string &at, bool lastCuts = false)
{
    QStringList seenRow;
    for (const RowPiece &p : row)
        seenRow << seen(p.shown);
    const std::string where = seenRow.join(QStringLiteral(" | ")).toStdString() + " in " + at;
    const qsizetype kept
        = std::count_if(row.cbegin(), row.cend(), [](const RowPiece &p) { return !p.shown.isEmpty(); });
    bool whole = true;
    bool cut = false;
    bool leftOut = false;
    bool amountCut = false;
    for (qsizetype i = 0; i < row.size(); ++i) {
        const RowPiece &p = row[i];
        whole = whole && p.shown == p.whole;
        if (p.shown.isEmpty()) {
            leftOut = true;
            continue;
        }
        EXPECT_FALSE(leftOut) << "a piece left out before another: " << where;
        EXPECT_LE(p.right, room + 0.5) << "past the row's end: " << where;
        EXPECT_NE(seen(p.shown).trimmed(), kEllipsis) << "a lone \u2026: " << where;
        const QString shortForm = p.shortForm.isEmpty() ? p.whole : p.shortForm;
        if (p.shown == shortForm || p.shown == p.whole)
            continue;
        cut = true;
        const QString s = seen(p.shown);
        if (s.contains(seen(p.amount)))
            continue;
        amountCut = true;
        if (!lastCuts || (i + 1 < row.size() && !row[i + 1].shown.isEmpty())) {
            EXPECT_EQ(kept, 1) << "an amount cut inside beside another piece: " << where;
        }
        const QChar suffix = p.amount.back() == QChar(0x2069) ? p.amount[p.amount.size() - 2] : p.amount.back();
        EXPECT_TRUE(s.contains(suffix)) << "suffix cut: " << where;
        for (const QChar c : symbolsOf(seen(p.amount)))
            EXPECT_TRUE(symbolsOf(s).contains(c)) << "sign or currency lost: " << where;
    }
    if (whole) {
        ++count.whole;
        return;
    }
    EXPECT_GT(wholeAtFloor, room) << "shortened while the whole row fits: " << where;
    for (const RowPiece &p : row) {
        if (!p.shortForm.isEmpty() && p.shortForm != p.whole) {
            EXPECT_NE(p.shown, p.whole) << "a whole figure beside a shortened one: " << where;
        }
    }
    if (cut || leftOut) {
        EXPECT_GT(shortAtFloor, room) << "cut while the short row fits: " << where;
    }
    if (amountCut)
        ++count.amountCut;
    else if (leftOut)
        ++count.leftOut;
    else if (cut)
        ++count.wordsCut;
    else
        ++count.shortened;
}

std::ostream &operator<<(std::ostream &os, const RowCounts &c)
{
    return os << "whole " << c.whole << ", short " << c.shortened << ", words cut " << c.wordsCut << ", left out "
              << c.leftOut << ", amount cut " << c.amountCut;
}

// The MRR tab's detail row as laid out at a width, checked as one row.
void checkMrrRow(const MrrHero &hero, qreal width, RowCounts &count, const QString &perPayingAmount,
                 const QString &arrAmount, const QString &chipAmount)
{
    const MrrHeroStyle st;
    const MrrHeroLayout l = layoutMrrHero(hero, width);
    const QString dot = PieceSeparator::mark();
    // The row's width at a scale, the chip's text as given.
    const auto rowWidth = [&](const QString &chip, const QString &arr, const QString &perPaying, qreal scale) {
        const Face face = detailFace(st.detailSize, scale);
        return MRRChip{chip, true, {}}.sizeHint().width() + st.detailSpacing + face.width(arr)
            + 2 * st.detailSpacing + face.width(dot) + face.width(perPaying);
    };
    const QString chipShort = hero.chipShort + hero.chip->suffix;
    const qreal wholeAtFloor = rowWidth(hero.chip->label(), hero.arr, *hero.perPaying, st.detailMinScale);
    const qreal shortAtFloor = rowWidth(chipShort, hero.arrShort, hero.perPayingShort, st.detailShortMinScale);
    QList<RowPiece> row;
    row << RowPiece{hero.chip->label(), chipShort, chipAmount, l.chipShown ? l.chipShown->label() : QString(),
                    l.chipShown ? l.chip.x() + l.chipShown->sizeHint().width() : 0};
    row << RowPiece{hero.arr, hero.arrShort, arrAmount, l.arrShown, l.arr.right()};
    row << RowPiece{*hero.perPaying, hero.perPayingShort, perPayingAmount, l.perPayingShown, l.perPaying.right()};
    checkRow(row, width, wholeAtFloor, shortAtFloor, count, std::to_string(width));
    // The dot stands between two pieces shown.
    EXPECT_EQ(l.dotShown.isEmpty(), l.perPayingShown.isEmpty());
    if (!l.dotShown.isEmpty()) {
        EXPECT_GT(l.dot.left(), l.arr.right());
        EXPECT_LT(l.dot.right(), l.perPaying.left());
    }
}

TEST_P(LineFitTest, TheMrrPillRowLosesTheTextAfterItsAmountsFirst)
{
    DashboardData data;
    data.mrr = GetParam().amount;
    data.activeSubscriptions = 1;
    data.mrrChange = GetParam().amount / 10;
    const MrrHero hero = MrrHero::make(data, currency(), QString(), std::nullopt);
    ASSERT_TRUE(hero.perPaying && hero.chip);
    const QString perCustomer = Money::format(GetParam().amount, currency(), true, true);
    const QString arr = Money::format(12 * GetParam().amount, currency(), true, true);
    const MrrHeroLayout natural = layoutMrrHero(hero, 2000);
    ASSERT_EQ(natural.perPayingShown, *hero.perPaying);
    CutCounts perPaying;
    CutCounts arrLine;
    RowCounts row;
    qreal shown = 0; // a width where the amount per customer is cut
    for (qreal w = natural.perPaying.right(); w > 8; w -= 2) {
        const MrrHeroLayout l = layoutMrrHero(hero, w);
        const int before = perPaying.shortened;
        checkLine(l.perPayingShown, *hero.perPaying, perCustomer, perPaying, hero.perPayingShort);
        checkLine(l.arrShown, hero.arr, arr, arrLine, hero.arrShort);
        checkMrrRow(hero, w, row, Money::shortText(GetParam().amount, currency(), true),
                    Money::shortText(12 * GetParam().amount, currency(), true), hero.chipShort);
        if (perPaying.shortened > before && shown == 0)
            shown = w;
    }
    // The short form comes before the words after it are cut.
    EXPECT_EQ(perPaying.tailCut, 0);
    EXPECT_GT(perPaying.shortened, 0);

    ASSERT_GT(shown, 0);
    MrrHeroView view;
    view.setModel(hero);
    view.resize(int(shown), int(std::ceil(layoutMrrHero(hero, int(shown)).size.height())));
    renderWidget(QStringLiteral("figure-fit-mrr-") + QLatin1String(GetParam().name), view, Scheme::light);
}

TEST_P(LineFitTest, AnActivityLineTakesItsShortFormBeforeLosingWords)
{
    SubItem item;
    item.id = QStringLiteral("si_1");
    item.productId = QStringLiteral("prod_pro");
    item.unitAmount = GetParam().amount;
    item.currency = currency();
    item.interval = QStringLiteral("month");
    Catalog catalog;
    catalog.products.insert(QStringLiteral("prod_pro"), QStringLiteral("Pro"));
    StoryRowModel m;
    m.kind = FactKind::signup;
    m.name = QStringLiteral("Dana");
    m.time = QStringLiteral("2m");
    m.compact = true;
    m.summary = FactBuilder::signupPhrase({item}, catalog, false);
    m.summary[0] = m.summary[0].toUpper();
    const QString amount = Money::format(GetParam().amount, currency(), true, true);
    ASSERT_TRUE(m.summary.contains(BidiText::amount(amount))) << m.summary.toStdString();
    const QString shortSummary = QString(m.summary).replace(
        BidiText::amount(amount), BidiText::amount(Money::shortText(GetParam().amount, currency(), true)));

    CutCounts count;
    qreal shown = 0;
    for (qreal w = layoutStoryRow(m, 2000).summary.width() + 100; w > 60; w -= 2) {
        const StoryRowLayout l = layoutStoryRow(m, w);
        ASSERT_LE(l.summaryLines.size(), 1);
        const int before = count.shortened;
        checkLine(l.summaryLines.value(0), m.summary, amount, count, shortSummary);
        if (count.shortened > before && shown == 0)
            shown = w;
    }
    // The short form comes before any word is cut, and no amount is cut.
    EXPECT_EQ(count.tailCut, 0);
    EXPECT_EQ(count.amountCut, 0);
    EXPECT_GT(count.shortened, 0);

    ASSERT_GT(shown, 0);
    const StoryRowLayout l = layoutStoryRow(m, shown);
    render(QStringLiteral("figure-fit-activity-") + QLatin1String(GetParam().name), l.size, Scheme::light,
           [&](QPainter &p) { paintStoryRow(p, QRectF(QPointF(), l.size), m, l, {}, context(Scheme::light)); });
}

INSTANTIATE_TEST_SUITE_P(Lines, LineFitTest, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// Every line that holds an amount, in the locales that write amounts most
// differently, with currencies of 0, 2 and 3 decimals, at about a billion
// and a trillion of the currency: the amount is never misread. Its digits
// go only in its short form, whose suffix stays ("KWD 3,2…M", never
// "KWD 3,292…"); the words after it stay wherever the short line fits; and
// a price is never broken across lines nor cut inside.
struct FigureCase {
    std::string name;
    const char *locale;
    const char *currency;
    qint64 amount; // minor units
};

std::vector<FigureCase> figureCases()
{
    struct Locale {
        const char *locale;
        const char *tag;
        std::vector<const char *> currencies;
    };
    // de_CH groups with "’", fr_CH with U+202F, en_IN in lakhs.
    const Locale locales[] = {
        {"en_Latn_US", "en", {"usd", "kwd", "vnd"}},
        {"de_Latn_DE", "de", {"usd", "kwd", "vnd"}},
        {"fr_Latn_FR", "fr", {"usd", "kwd", "vnd"}},
        {"he_Hebr_IL", "he", {"usd", "kwd", "vnd"}},
        {"ar_Arab_EG", "ar", {"usd", "kwd", "vnd"}},
        {"de_Latn_CH", "de_ch", {"chf", "eur", "usd", "kwd"}},
        {"fr_Latn_CH", "fr_ch", {"chf"}},
        {"en_Latn_IN", "en_in", {"usd"}},
    };
    std::vector<FigureCase> out;
    for (const Locale &l : locales)
        for (const char *currency : l.currencies)
            for (const auto &[size, major] : {std::pair{"e9", 1'975'308'642LL}, std::pair{"e12", 1'975'308'642'123LL}}) {
                std::string name = std::string(l.tag) + "_" + currency + "_" + size;
                out.push_back({name, l.locale, currency, major * qint64(Money::scale(QString::fromLatin1(currency)))});
            }
    return out;
}

void PrintTo(const FigureCase &c, std::ostream *os)
{
    *os << c.name;
}

class FigureLineTest : public ::testing::TestWithParam<FigureCase>
{
protected:
    void SetUp() override { Money::setLocale(icu::Locale(GetParam().locale)); }
    void TearDown() override { Money::setLocale(Money::userLocale()); }

    QString currency() const { return QString::fromLatin1(GetParam().currency); }
};

// How the lines of one kind were shown over a range of widths.
struct FigureCounts {
    int whole = 0; // as built
    int shortLine = 0; // every amount in short form, the words kept
    int cut = 0; // cut: words, or at last digits of the short form
};

// What a line with one amount shows at room (measured by width): the whole
// line; the short line whenever that fits; else a cut that misreads nothing.
void checkFigureLine(const QString &shown, const QString &whole, const QString &shortLine, const QString &amount,
                     const QString &shortAmount, qreal room, const std::function<qreal(const QString &)> &width,
                     FigureCounts &count)
{
    const std::string at = seen(shown).toStdString() + " of " + seen(whole).toStdString() + " in "
        + std::to_string(room);
    EXPECT_LE(width(shown), room + 0.5 + 1e-6) << at;
    if (shown == whole) {
        ++count.whole;
        return;
    }
    if (width(shortLine) <= room + 0.5) {
        EXPECT_EQ(shown, shortLine) << "the words after the amount dropped while the short line fits: " << at;
        ++count.shortLine;
        return;
    }
    ++count.cut;
    const QString s = seen(shown);
    const int digits = digitsIn(s);
    if (digits == 0)
        return;
    EXPECT_LE(digits, digitsIn(shortAmount)) << "the whole amount's digits cut: " << at;
    // The short form's suffix and currency stay while any digit shows.
    const QChar suffix = shortAmount.back() == QChar(0x2069) ? shortAmount[shortAmount.size() - 2] : shortAmount.back();
    ASSERT_TRUE(suffix == u'M' || suffix == u'k') << shortAmount.toStdString();
    EXPECT_TRUE(s.contains(suffix)) << "suffix cut: " << at;
    // The currency's letters and signs, in whatever order the line shows them.
    for (const QChar c : symbolsOf(seen(amount)))
        EXPECT_TRUE(symbolsOf(s).contains(c)) << "currency lost: " << at;
}

// The first width at which a row was shown in each way, for renders.
struct RowWidths {
    qreal shortened = 0;
    qreal wordsCut = 0;
    qreal leftOut = 0;

    void note(const RowCounts &before, const RowCounts &after, qreal width)
    {
        for (auto [was, is, at] : {std::tuple{before.shortened, after.shortened, &shortened},
                                   std::tuple{before.wordsCut, after.wordsCut, &wordsCut},
                                   std::tuple{before.leftOut, after.leftOut, &leftOut}})
            if (is > was && *at == 0)
                *at = width;
    }
    [[nodiscard]] QList<std::pair<const char *, qreal>> all() const
    {
        return {{"short", shortened}, {"words", wordsCut}, {"left-out", leftOut}};
    }
};

TEST_P(FigureLineTest, TheMrrTabsDetailRow)
{
    DashboardData data;
    data.mrr = GetParam().amount;
    data.activeSubscriptions = 1;
    data.mrrChange = GetParam().amount / 10;
    const MrrHero hero = MrrHero::make(data, currency(), QString(), std::nullopt);
    ASSERT_TRUE(hero.perPaying && hero.chip);
    const QString amount = Money::format(GetParam().amount, currency(), true, true);
    const QString shortAmount = Money::shortText(GetParam().amount, currency(), true);
    const QString arr = Money::format(12 * GetParam().amount, currency(), true, true);
    const QString arrShort = Money::shortText(12 * GetParam().amount, currency(), true);
    ASSERT_TRUE(hero.perPayingShort.contains(BidiText::amount(shortAmount)));
    ASSERT_EQ(hero.chipShort, Money::signedShortText(GetParam().amount / 10, currency()));
    FigureCounts perPaying;
    FigureCounts arrLine;
    RowCounts row;
    RowWidths widths;
    for (qreal w = layoutMrrHero(hero, 4000).perPaying.right() + 10; w > 40; w -= 3) {
        const MrrHeroLayout l = layoutMrrHero(hero, w);
        const Face face = detailFace(MrrHeroStyle().detailSize, l.detailScale);
        const auto width = [&](const QString &text) { return face.width(text); };
        checkFigureLine(l.perPayingShown, *hero.perPaying, hero.perPayingShort, amount, shortAmount,
                        l.perPaying.width(), width, perPaying);
        checkFigureLine(l.arrShown, hero.arr, hero.arrShort, arr, arrShort, l.arr.width(), width, arrLine);
        const RowCounts before = row;
        checkMrrRow(hero, w, row, shortAmount, arrShort, hero.chipShort);
        widths.note(before, row, w);
    }
    EXPECT_GT(perPaying.shortLine, 0) << "\" per paying customer\" kept with the short form";
    EXPECT_GT(perPaying.cut, 0);
    EXPECT_GT(arrLine.cut, 0);
    EXPECT_GT(row.whole, 0) << row;
    EXPECT_GT(row.shortened, 0) << row;
    EXPECT_GT(row.wordsCut, 0) << row;
    EXPECT_GT(row.leftOut, 0) << row;

    for (const auto &[how, w] : widths.all()) {
        ASSERT_GT(w, 0) << how;
        MrrHeroView view;
        view.setModel(hero);
        view.resize(int(w), int(std::ceil(layoutMrrHero(hero, int(w)).size.height())));
        for (const Scheme scheme : {Scheme::light, Scheme::dark})
            renderWidget(QStringLiteral("figure-row-mrr-%1-%2").arg(QString::fromStdString(GetParam().name),
                                                                    QLatin1String(how)),
                         view, scheme);
    }
}

TEST_P(FigureLineTest, TheMovementScreensLine)
{
    MRRMovement movement;
    movement.new_ = GetParam().amount / 7;
    movement.churn = -GetParam().amount / 9;
    const MovementHeroModel m = MovementHeroModel::make(PeriodSummary(PeriodWindow {}), movement, std::nullopt,
                                                        Period::today, currency(), GetParam().amount);
    ASSERT_TRUE(m.mrr);
    const QString amount = Money::format(GetParam().amount, currency(), true, true);
    const QString shortAmount = Money::shortText(GetParam().amount, currency(), true);
    const QString gained = Money::format(movement.new_, currency(), true, true);
    const QString gainedShort = Money::shortText(movement.new_, currency(), true);
    const MovementHeroStyle st;
    const QString dot = PieceSeparator::mark();
    // The line's width at its smallest size whole, and in short forms.
    const auto atFloor = [&](const QStringList &texts, qreal floor) {
        const Face face = detailFace(st.lineSize, floor, QFont::Medium);
        qreal w = 2 * (2 * st.lineSpacing * floor + face.width(dot));
        for (const QString &text : texts)
            w += face.width(text);
        return w;
    };
    const qreal wholeAtFloor = atFloor({m.gained, m.lost, *m.mrr}, st.lineMinScale);
    const qreal shortAtFloor = atFloor({m.gainedShort, m.lostShort, m.mrrShort}, st.lineShortMinScale);
    MovementHeroView view;
    view.setHero(m);
    FigureCounts mrr;
    FigureCounts gains;
    RowCounts row;
    RowWidths widths;
    for (int w = 900; w > 60; w -= 3) {
        view.resize(w, 120);
        const MovementHeroLayout &l = view.layout();
        ASSERT_EQ(l.lineShown.size(), 5);
        const Face face = detailFace(st.lineSize, l.lineScale, QFont::Medium);
        const auto width = [&](const QString &text) { return face.width(text); };
        checkFigureLine(l.lineShown[4], *m.mrr, m.mrrShort, amount, shortAmount, l.lineBoxes[4].width(), width, mrr);
        checkFigureLine(l.lineShown[0], m.gained, m.gainedShort, gained, gainedShort, l.lineBoxes[0].width(), width,
                        gains);
        const RowCounts before = row;
        checkRow({{m.gained, m.gainedShort, Money::signedShortText(movement.new_, currency()), l.lineShown[0],
                   l.lineBoxes[0].right()},
                  {m.lost, m.lostShort, Money::signedShortText(movement.churn, currency()), l.lineShown[2],
                   l.lineBoxes[2].right()},
                  {*m.mrr, m.mrrShort, shortAmount, l.lineShown[4], l.lineBoxes[4].right()}},
                 w, wholeAtFloor, shortAtFloor, row, std::to_string(w));
        // A dot stands between two pieces shown, clear of both.
        for (const int i : {1, 3}) {
            EXPECT_EQ(l.lineShown[i].isEmpty(), l.lineShown[i + 1].isEmpty()) << w;
            if (!l.lineShown[i].isEmpty()) {
                EXPECT_EQ(l.lineShown[i], dot);
                EXPECT_GT(l.lineBoxes[i].left(), l.lineBoxes[i - 1].right()) << w;
                EXPECT_LT(l.lineBoxes[i].right(), l.lineBoxes[i + 1].left()) << w;
            }
        }
        widths.note(before, row, w);
    }
    EXPECT_GT(mrr.whole, 0);
    EXPECT_GT(mrr.cut, 0);
    EXPECT_GT(gains.shortLine, 0);
    EXPECT_GT(row.whole, 0) << row;
    EXPECT_GT(row.shortened, 0) << row;
    EXPECT_GT(row.wordsCut, 0) << row;
    EXPECT_GT(row.leftOut, 0) << row;

    for (const auto &[how, w] : widths.all()) {
        ASSERT_GT(w, 0) << how;
        view.resize(int(w), int(std::ceil(view.heightForWidth(int(w)))));
        for (const Scheme scheme : {Scheme::light, Scheme::dark})
            renderWidget(QStringLiteral("figure-row-movement-%1-%2").arg(QString::fromStdString(GetParam().name),
                                                                         QLatin1String(how)),
                         view, scheme);
    }
}

// At the panel's width, amounts of up to a trillion keep every piece of the
// MRR tab's detail row and of the movement line whole, in full or in short
// form, in the locales that write them widest: the row shrinks on before a
// word is cut.
class PanelRowTest : public FigureLineTest
{
};

std::vector<FigureCase> panelRowCases()
{
    const std::pair<const char *, const char *> locales[] = {{"ar_Arab_EG", "ar"}, {"fa_Arab_IR", "fa"},
        {"he_Hebr_IL", "he"}, {"de_Latn_DE", "de"}, {"hi_Deva_IN", "hi"}, {"en_Latn_US", "en"}};
    std::vector<FigureCase> out;
    for (const auto &[locale, tag] : locales)
        for (const char *currency : {"usd", "eur", "jpy"})
            for (const auto &[size, major] : {std::pair{"e9", 1'975'308'642LL}, std::pair{"e12", 1'975'308'642'123LL}})
                out.push_back({std::string(tag) + "_" + currency + "_" + size, locale, currency,
                               major * qint64(Money::scale(QString::fromLatin1(currency)))});
    return out;
}

TEST_P(PanelRowTest, EveryPieceOfTheMrrRowsStaysWhole)
{
    constexpr qreal kContent = 400 - 2 * 16;
    const qint64 amount = GetParam().amount;
    const auto oneOf = [](const QString &shown, const QString &whole, const QString &shortForm) {
        return shown == whole || shown == shortForm;
    };
    DashboardData data;
    data.mrr = amount;
    data.activeSubscriptions = 1;
    data.mrrChange = amount / 10;
    const MrrHero hero = MrrHero::make(data, currency(), QString(), std::nullopt);
    ASSERT_TRUE(hero.perPaying && hero.chip);
    const MrrHeroLayout l = layoutMrrHero(hero, kContent);
    ASSERT_TRUE(l.chipShown);
    EXPECT_TRUE(oneOf(l.chipShown->label(), hero.chip->label(), hero.chipShort + hero.chip->suffix))
        << seen(l.chipShown->label()).toStdString();
    EXPECT_TRUE(oneOf(l.arrShown, hero.arr, hero.arrShort)) << seen(l.arrShown).toStdString();
    EXPECT_TRUE(oneOf(l.perPayingShown, *hero.perPaying, hero.perPayingShort))
        << seen(l.perPayingShown).toStdString();
    EXPECT_LE(l.perPaying.right(), kContent);

    MRRMovement movement;
    movement.new_ = amount / 7;
    movement.churn = -amount / 9;
    const MovementHeroModel m = MovementHeroModel::make(PeriodSummary(PeriodWindow {}), movement, std::nullopt,
                                                        Period::today, currency(), amount);
    MovementHeroView view;
    view.setHero(m);
    view.resize(int(kContent), 120);
    const MovementHeroLayout &ml = view.layout();
    ASSERT_EQ(ml.lineShown.size(), 5);
    EXPECT_TRUE(oneOf(ml.lineShown[0], m.gained, m.gainedShort)) << seen(ml.lineShown[0]).toStdString();
    EXPECT_TRUE(oneOf(ml.lineShown[2], m.lost, m.lostShort)) << seen(ml.lineShown[2]).toStdString();
    EXPECT_TRUE(oneOf(ml.lineShown[4], *m.mrr, m.mrrShort)) << seen(ml.lineShown[4]).toStdString();
    EXPECT_LE(ml.lineBoxes[4].right(), kContent);
}

INSTANTIATE_TEST_SUITE_P(Locales, PanelRowTest, ::testing::ValuesIn(panelRowCases()),
                         [](const ::testing::TestParamInfo<FigureCase> &info) { return info.param.name; });

// The price of a plan in a phrase, as the stories tell it.
struct PricedPhrase {
    QString text;
    QString shortText; // with its price in short form
    QString piece; // the price as one piece: "(KWD 19,753,086,421.980/mo)"
    QString shortPiece;
    QString shortAmount; // "KWD 19,753.1M"
};

PricedPhrase pricedPhrase(qint64 amount, const QString &currency)
{
    SubItem item;
    item.id = QStringLiteral("si_1");
    item.productId = QStringLiteral("prod_pro");
    item.unitAmount = amount;
    item.currency = currency;
    item.interval = QStringLiteral("month");
    Catalog catalog;
    catalog.products.insert(QStringLiteral("prod_pro"), QStringLiteral("Pro"));
    PricedPhrase p;
    p.text = FactBuilder::signupPhrase({item}, catalog, false);
    p.text[0] = p.text[0].toUpper();
    const QString price = BidiText::amount(Money::format(amount, currency, amount % 100 == 0, true));
    const QString shortPrice = BidiText::amount(Money::shortText(amount, currency, true));
    EXPECT_TRUE(p.text.contains(price)) << p.text.toStdString();
    p.shortText = QString(p.text).replace(price, shortPrice);
    p.piece = QStringLiteral("(") + price + QStringLiteral("/mo)");
    p.shortPiece = QStringLiteral("(") + shortPrice + QStringLiteral("/mo)");
    p.shortAmount = Money::shortText(amount, currency, true);
    return p;
}

// A line of a wrapped phrase holds its price whole, in one form or the
// other, or none of it; only a short form wider than a line alone is cut,
// on a line of its own, keeping its currency and suffix.
void checkPriceWhole(const QStringList &lines, const PricedPhrase &p, const Face &face, qreal room,
                     const std::string &at)
{
    int found = 0;
    for (const QString &line : lines) {
        const QString s = seen(line);
        if (s.contains(seen(p.piece)) || s.contains(seen(p.shortPiece))) {
            ++found;
        } else if (digitsIn(s) > 0) {
            ASSERT_GT(face.width(p.shortPiece), room) << "a price broken or cut: " << s.toStdString() << " at " << at;
            EXPECT_TRUE(s.contains(u'M') && symbolsOf(s).contains(symbolsOf(seen(p.shortAmount))))
                << "suffix or currency cut: " << s.toStdString() << " at " << at;
            ++found;
        }
    }
    EXPECT_LE(found, 1) << at;
}

TEST_P(FigureLineTest, TheTimelineNeverBreaksAPrice)
{
    const PricedPhrase p = pricedPhrase(GetParam().amount, currency());
    TimelineRowModel m;
    m.kind = FactKind::signup;
    m.title = FactKinds::title(FactKind::signup);
    m.time = QStringLiteral("Dec 3, 2026");
    m.detail = p.text;
    const Face face(Fonts::system(TimelineStyle().detailSize));
    int shortened = 0;
    int wrapped = 0;
    for (int w = 700; w > 80; w -= 3) {
        const TimelineRowLayout l = TimelineRow::layoutRow(m, w);
        const std::string at = std::to_string(w);
        for (const QString &line : l.detailLines)
            EXPECT_LE(face.width(line), l.detail.width() + 1e-6) << seen(line).toStdString() << " at " << at;
        checkPriceWhole(l.detailLines, p, face, l.detail.width(), at);
        const bool whole = std::any_of(l.detailLines.cbegin(), l.detailLines.cend(),
                                       [&](const QString &line) { return seen(line).contains(seen(p.piece)); });
        // The price in short form only when it is wider than the line alone.
        if (face.width(p.piece) <= l.detail.width())
            EXPECT_TRUE(whole) << at;
        else if (face.width(p.shortPiece) <= l.detail.width()) {
            EXPECT_TRUE(std::any_of(l.detailLines.cbegin(), l.detailLines.cend(), [&](const QString &line) {
                return seen(line).contains(seen(p.shortPiece));
            })) << at;
            ++shortened;
        }
        wrapped += l.detailLines.size() > 1;
    }
    EXPECT_GT(wrapped, 0);
    EXPECT_GT(shortened, 0);
    TimelineRow row(m);
    row.resize(200, int(std::ceil(TimelineRow::layoutRow(m, 200).size.height())));
    for (const Scheme scheme : {Scheme::light, Scheme::dark})
        renderWidget(QStringLiteral("figure-line-timeline-") + QString::fromStdString(GetParam().name), row, scheme);
}

TEST_P(FigureLineTest, StoryRowsWriteTheShortFormBeforeCuttingWords)
{
    const PricedPhrase p = pricedPhrase(GetParam().amount, currency());
    const Face face(Fonts::system(StoryRowStyle().summarySize));
    for (const bool compact : {true, false}) {
        StoryRowModel m;
        m.kind = FactKind::signup;
        m.name = QStringLiteral("Dana");
        m.time = QStringLiteral("2m");
        m.compact = compact;
        m.summary = p.text;
        FigureCounts count;
        qreal cutAt = 0;
        for (qreal w = layoutStoryRow(m, 3000).summary.width() + 100; w > 60; w -= 3) {
            const StoryRowLayout l = layoutStoryRow(m, w);
            const std::string at = std::to_string(w) + (compact ? " compact" : "");
            ASSERT_LE(l.summaryLines.size(), compact ? 1 : 2) << at;
            checkPriceWhole(l.summaryLines, p, face, l.summary.width(), at);
            for (const QString &line : l.summaryLines)
                EXPECT_LE(face.width(line), l.summary.width() + 1e-6) << seen(line).toStdString() << " at " << at;
            if (!compact)
                continue;
            const QString shown = l.summaryLines.value(0);
            if (shown.isEmpty()) // not even "…" fits
                continue;
            if (shown == p.text)
                ++count.whole;
            else if (face.width(p.shortText) <= l.summary.width()) {
                EXPECT_EQ(shown, p.shortText) << at;
                ++count.shortLine;
            } else {
                EXPECT_TRUE(seenAsCutOf(shown, p.shortText)) << at;
                if (++count.cut == 1)
                    cutAt = w;
            }
        }
        if (!compact)
            continue;
        EXPECT_GT(count.shortLine, 0);
        EXPECT_GT(count.cut, 0);
        const StoryRowLayout l = layoutStoryRow(m, cutAt + 30);
        for (const Scheme scheme : {Scheme::light, Scheme::dark})
            render(QStringLiteral("figure-line-story-") + QString::fromStdString(GetParam().name), l.size, scheme,
                   [&](QPainter &painter) { paintStoryRow(painter, QRectF(QPointF(), l.size), m, l, {}, context(scheme)); });
    }
}

// How a line with one amount in it was shown over a range of widths.
struct ExactCounts {
    int whole = 0;
    int wordsCut = 0; // the amount whole, the words after it cut
    int shortened = 0; // the amount in short form
    int leftOut = 0; // cut before the amount
};

// What a line with one amount shows at room: the whole line; else the
// amount whole with the words after it cut, wherever that fits; else the
// amount in short form (with what of the words after it fits); else a cut
// before it. Nothing but a cut at the end: no digit of the amount lost.
void checkExactWhereItFits(const QString &shown, const QString &whole, const QString &shortLine, const QString &piece,
                           const QString &shortPiece, qreal room, const std::function<qreal(const QString &)> &width,
                           ExactCounts &count, const std::string &where)
{
    const std::string at = seen(shown).toStdString() + " of " + seen(whole).toStdString() + " in " + where;
    EXPECT_LE(width(shown), room + 1e-6) << at;
    if (shown == whole) {
        ++count.whole;
        return;
    }
    const qsizetype start = whole.indexOf(piece);
    ASSERT_GE(start, 0) << at;
    ASSERT_EQ(shortLine.indexOf(shortPiece), start) << at;
    const qsizetype end = start + piece.size();
    const qsizetype shortEnd = start + shortPiece.size();
    const QString tail = end < whole.size() ? kEllipsis : QString();
    if (width(whole.left(end) + tail) <= room) {
        EXPECT_TRUE(shown.contains(piece)) << "an amount shortened where it fits: " << at;
        EXPECT_TRUE(seenAsCutOf(shown, whole)) << at;
        ++count.wordsCut;
    } else if (width(shortLine.left(shortEnd) + tail) <= room) {
        EXPECT_TRUE(shown.contains(shortPiece)) << at;
        if (width(shortLine) <= room) {
            EXPECT_EQ(shown, shortLine) << "the words after a short amount cut while they fit: " << at;
        } else {
            EXPECT_TRUE(seenAsCutOf(shown, shortLine)) << at;
        }
        ++count.shortened;
    } else {
        EXPECT_FALSE(shown.contains(piece) || shown.contains(shortPiece)) << at;
        EXPECT_LE(digitsIn(seen(shown)), digitsIn(seen(whole.left(start)))) << "digits cut: " << at;
        ++count.leftOut;
    }
}

// A change put into a line ("MRR −CHF 1’975’308’642.00/mo this month"): its
// sign stays in front of the amount, which is found whatever marks group
// its digits, stays whole while the words after it can go and is never
// cut inside.
TEST_P(FigureLineTest, SignedAmountsInALine)
{
    const Face face(Fonts::system(11.5));
    const auto width = [&](const QString &text) { return face.width(text); };
    for (const qint64 amount : {-GetParam().amount, GetParam().amount}) {
        const QString signedAmount = Money::signedText(amount, currency());
        const QString shortAmount = Money::signedShortText(amount, currency());
        const QString whole = QStringLiteral("MRR ") + signedAmount + QStringLiteral("/mo this month");
        const QString shortLine = QStringLiteral("MRR ") + shortAmount + QStringLiteral("/mo this month");
        ExactCounts count;
        for (qreal room = width(whole) + 10; room > 20; room -= 3) {
            const QString shown = FigureLines::fit(whole, room, width);
            checkExactWhereItFits(shown, whole, shortLine, signedAmount + QStringLiteral("/mo"),
                                  shortAmount + QStringLiteral("/mo"), room, width, count, std::to_string(room));
            if (digitsIn(seen(shown)) > 0) {
                EXPECT_TRUE(seen(shown).contains(amount < 0 ? QChar(0x2212) : QChar(u'+')))
                    << seen(shown).toStdString();
            }
        }
        EXPECT_GT(count.whole, 0);
        EXPECT_GT(count.wordsCut, 0);
        EXPECT_GT(count.shortened, 0);
        EXPECT_GT(count.leftOut, 0);
    }
}

// A summary that needs more lines than a story row shows keeps every price
// that fits exact: its words are cut first, and only a price that does not
// fit where it stands takes its short form. In the locales and currencies
// that write prices most differently, at prices small and huge.
TEST(StoryRowSummary, AnExactPriceStaysExactWhereItFits)
{
    struct Price {
        const char *currency;
        qint64 amount;
    };
    const Price prices[] = {
        {"usd", 9'900}, {"jpy", 9'900}, {"kwd", 9'900}, {"eur", 123'456},
        {"usd", 197'530'864'212}, {"jpy", 1'975'308'642}, {"kwd", 1'975'308'642'123}, {"eur", 197'530'864'212},
    };
    const Face face(Fonts::system(StoryRowStyle().summarySize));
    for (const char *locale : {"en_Latn_US", "de_Latn_CH", "he_Hebr_IL", "fr_Latn_FR", "ar_Arab_EG"}) {
        Money::setLocale(icu::Locale(locale));
        for (const Price &price : prices) {
            const QString currency = QString::fromLatin1(price.currency);
            const std::string where = std::string(locale) + " " + price.currency + " " + std::to_string(price.amount);
            SCOPED_TRACE(where);
            const QString amount = BidiText::amount(Money::format(price.amount, currency, false, true));
            const QString shortAmount = BidiText::amount(Money::shortText(price.amount, currency, true));
            ASSERT_NE(amount, shortAmount);
            const auto phrase = [](const QString &amount) {
                return QStringLiteral("Subscribed to Enterprise Growth (") + amount
                    + QStringLiteral("/mo) with Team Plan (annual) with a very long name for an add-on");
            };
            PricedPhrase p;
            p.text = phrase(amount);
            p.shortText = phrase(shortAmount);
            p.piece = QStringLiteral("(") + amount + QStringLiteral("/mo)");
            p.shortPiece = QStringLiteral("(") + shortAmount + QStringLiteral("/mo)");
            p.shortAmount = Money::shortText(price.amount, currency, true);
            for (const bool compact : {true, false}) {
                StoryRowModel m;
                m.kind = FactKind::signup;
                m.name = QStringLiteral("Dana");
                m.time = QStringLiteral("2m");
                m.compact = compact;
                m.summary = p.text;
                ExactCounts count;
                qreal shortAt = 0;
                for (qreal w = 560; w > 60; w -= 5) {
                    const StoryRowLayout l = layoutStoryRow(m, w);
                    const qreal room = l.summary.width();
                    const std::string at = std::to_string(w) + (compact ? " compact" : "");
                    checkPriceWhole(l.summaryLines, p, face, room, at);
                    if (l.summaryLines.isEmpty())
                        continue;
                    // Every line but the last as the paragraph breaks it
                    // (between words, or inside a word longer than a line);
                    // the last is the rest cut as one line is.
                    const QString last = l.summaryLines.last();
                    const QStringList before = l.summaryLines.first(l.summaryLines.size() - 1);
                    const auto width = [&](const QString &text) { return face.width(text); };
                    const auto holds = [&](const QString &piece) {
                        return std::any_of(before.cbegin(), before.cend(),
                                           [&](const QString &line) { return seen(line).contains(seen(piece)); });
                    };
                    if (holds(p.shortPiece)) {
                        EXPECT_GT(face.width(p.piece), room) << "shortened on a line it fits: " << at;
                        continue;
                    }
                    if (!holds(p.piece)) {
                        // The price on the last line, or not shown.
                        qsizetype end = 0;
                        for (const QString &line : before) {
                            const qsizetype found = p.text.indexOf(line, end);
                            ASSERT_GE(found, 0) << at << ": " << seen(line).toStdString();
                            end = found + line.size();
                        }
                        while (end < p.text.size() && p.text[end].isSpace())
                            ++end;
                        const QString rest = p.text.mid(end);
                        const QString shortRest = p.shortText.mid(end);
                        const int shortened = count.shortened;
                        checkExactWhereItFits(last, rest, shortRest, p.piece, p.shortPiece, room, width, count, at);
                        if (count.shortened > shortened && shortAt == 0)
                            shortAt = w;
                    }
                }
                EXPECT_GT(count.wordsCut, 0);
                if (!compact && shortAt > 0) {
                    const StoryRowLayout l = layoutStoryRow(m, shortAt);
                    render(QStringLiteral("story-row-exact-price-%1-%2-%3")
                               .arg(QLatin1String(locale), currency)
                               .arg(price.amount),
                           l.size, Scheme::light, [&](QPainter &painter) {
                               paintStoryRow(painter, QRectF(QPointF(), l.size), m, l, {}, context(Scheme::light));
                           });
                }
            }
        }
    }
    Money::setLocale(Money::userLocale());
}

TEST_P(FigureLineTest, TheStorysSentenceNeverBreaksAPrice)
{
    const PricedPhrase p = pricedPhrase(GetParam().amount, currency());
    SentenceModel m;
    m.summary = p.text;
    m.kind = FactKind::signup;
    m.chip = MRRChip{Money::signedText(GetParam().amount, currency(), true), true, QStringLiteral("/mo")};
    const Face face(Fonts::system(13));
    SentenceCard card;
    card.setSentence(m);
    card.show();
    int wrapped = 0;
    for (int w = 700; w > 80; w -= 5) {
        card.resize(w, card.heightForWidth(w));
        const QLabel *label = card.text();
        const QStringList lines = label->text().split(QChar::LineSeparator);
        const std::string at = std::to_string(w);
        checkPriceWhole(lines, p, face, label->width(), at);
        for (const QString &line : lines)
            EXPECT_LE(face.width(line), label->width()) << seen(line).toStdString() << " at " << at;
        EXPECT_GE(label->height(), label->sizeHint().height()) << at;
        wrapped += lines.size() > 1;
    }
    EXPECT_GT(wrapped, 0);
}

// A price of a plan ends its phrase as "($823.04/mo)": a word wrap would
// break it after its "/" at ordinary widths.
TEST(SentenceCard, KeepsAPriceWholeOnItsLine)
{
    for (const char *locale : {"en_Latn_US", "de_Latn_DE", "he_Hebr_IL"}) {
        Money::setLocale(icu::Locale(locale));
        const PricedPhrase p = pricedPhrase(82'304, QStringLiteral("usd"));
        SentenceModel m;
        m.summary = p.text;
        const Face face(Fonts::system(13));
        SentenceCard card;
        card.setSentence(m);
        card.show();
        for (int w = 300; w > 130; --w) {
            card.resize(w, card.heightForWidth(w));
            const QStringList lines = card.text()->text().split(QChar::LineSeparator);
            const std::string at = std::string(locale) + " at " + std::to_string(w);
            EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                                    [&](const QString &line) { return seen(line).contains(seen(p.piece)); }),
                      1)
                << seen(lines.join(u'|')).toStdString() << " " << at;
            // Nothing else is lost: the lines read as the sentence.
            EXPECT_EQ(lines.join(u' '), m.summary) << at;
        }
        card.resize(200, card.heightForWidth(200));
        for (const Scheme scheme : {Scheme::light, Scheme::dark})
            renderWidget(QStringLiteral("figure-row-sentence-") + QLatin1String(locale), card, scheme);
    }
    Money::setLocale(Money::userLocale());
}

// A price with its interval is one piece: "($20.03 every 2 wk)" stays on
// one line of the story's sentence, as "($20.03/mo)" does, in the locales
// that write prices most differently, for currencies of 0, 2 and 3
// decimals; nothing else of the sentence is lost.
TEST(SentenceCard, KeepsAPriceWithItsIntervalOnItsLine)
{
    struct Interval {
        const char *interval;
        qint64 count;
    };
    const Face face(Fonts::system(13));
    for (const char *locale : {"en_Latn_US", "de_Latn_CH", "he_Hebr_IL", "fr_Latn_FR", "ar_Arab_EG"}) {
        Money::setLocale(icu::Locale(locale));
        for (const auto &[currency, amount] :
             {std::pair{"usd", 2'003LL}, std::pair{"jpy", 9'900LL}, std::pair{"kwd", 20'030LL}, std::pair{"eur", 2'003LL}}) {
            for (const Interval &iv : {Interval{"week", 2}, Interval{"month", 1}, Interval{"month", 3}}) {
                const std::string where = std::string(locale) + " " + currency + " every " + std::to_string(iv.count)
                    + " " + iv.interval;
                SCOPED_TRACE(where);
                SubItem item;
                item.id = QStringLiteral("si_1");
                item.productId = QStringLiteral("prod_pro");
                item.unitAmount = amount;
                item.currency = QString::fromLatin1(currency);
                item.interval = QString::fromLatin1(iv.interval);
                item.intervalCount = iv.count;
                Catalog catalog;
                catalog.products.insert(QStringLiteral("prod_pro"), QStringLiteral("Pro"));
                SentenceModel m;
                m.summary = FactBuilder::signupPhrase({item}, catalog, false);
                m.summary[0] = m.summary[0].toUpper();
                const QString piece = u'(' + catalog.price(item) + u')';
                ASSERT_TRUE(m.summary.contains(piece)) << m.summary.toStdString();
                SentenceCard card;
                card.setSentence(m);
                card.show();
                int wrapped = 0;
                for (int w = 320; w > 100; --w) {
                    card.resize(w, card.heightForWidth(w));
                    if (face.width(piece) > card.text()->width())
                        break;
                    const QStringList lines = card.text()->text().split(QChar::LineSeparator);
                    const std::string at = std::to_string(w) + ": " + seen(lines.join(u'|')).toStdString();
                    EXPECT_EQ(std::count_if(lines.cbegin(), lines.cend(),
                                            [&](const QString &line) { return seen(line).contains(seen(piece)); }),
                              1)
                        << at;
                    EXPECT_EQ(lines.join(u' '), m.summary) << at;
                    wrapped += lines.size() > 1;
                }
                EXPECT_GT(wrapped, 0);
                if (iv.count == 2) {
                    card.resize(170, card.heightForWidth(170));
                    renderWidget(QStringLiteral("sentence-interval-%1-%2").arg(QLatin1String(locale), QLatin1String(currency)),
                                 card, Scheme::light);
                }
            }
        }
    }
    Money::setLocale(Money::userLocale());
}

// A timeline entry's price and its MRR chip share the line: both whole,
// else both short; the price is cut only when its short form is wider
// than the line beside the short chip, and keeps "/mo)" while it fits.
TEST_P(FigureLineTest, TheTimelinesChipAndPriceShareTheLine)
{
    const PricedPhrase p = pricedPhrase(GetParam().amount, currency());
    const qint64 change = 2 * GetParam().amount;
    TimelineRowModel m;
    m.kind = FactKind::signup;
    m.title = FactKinds::title(FactKind::signup);
    m.time = QStringLiteral("Dec 3, 2026");
    m.detail = p.text;
    m.chip = MRRChip{Money::signedText(change, currency(), true), true, QStringLiteral("/mo")};
    m.url = QUrl(QStringLiteral("https://dashboard.stripe.com/events/evt_1"));
    const QString chipShort = Money::signedShortText(change, currency());
    const TimelineStyle st;
    const Face face(Fonts::system(st.detailSize));
    int whole = 0;
    int shortened = 0;
    qreal firstShort = 0;
    for (int w = 900; w > 120; w -= 3) {
        const TimelineRowLayout l = TimelineRow::layoutRow(m, w);
        const std::string at = std::to_string(w);
        ASSERT_TRUE(l.chipShown) << at;
        if (l.detail.width() < 1) // even the short chip leaves the detail no room
            break;
        const qreal chipRight = l.chip.x() + l.chipShown->sizeHint().width();
        EXPECT_LE(chipRight, l.button.left()) << at;
        EXPECT_LE(l.detail.right(), l.chip.x()) << at;
        for (const QString &line : l.detailLines)
            EXPECT_LE(face.width(line), l.detail.width() + 1e-6) << seen(line).toStdString() << " at " << at;
        checkPriceWhole(l.detailLines, p, face, l.detail.width(), at);
        const auto holds = [&](const QString &piece) {
            return std::any_of(l.detailLines.cbegin(), l.detailLines.cend(),
                               [&](const QString &line) { return seen(line).contains(seen(piece)); });
        };
        if (l.chipShown->text == m.chip->text) {
            EXPECT_TRUE(holds(p.piece)) << "the whole chip pushed the price out of its whole form at " << at;
            ++whole;
        } else {
            EXPECT_EQ(l.chipShown->text, chipShort) << at;
            EXPECT_FALSE(holds(p.piece)) << "a whole price beside a short chip at " << at;
            if (face.width(p.shortPiece) <= l.detail.width()) {
                EXPECT_TRUE(holds(p.shortPiece)) << at;
            }
            if (++shortened == 1)
                firstShort = w;
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(shortened, 0);
    ASSERT_GT(firstShort, 0);
    TimelineRow row(m);
    row.resize(int(firstShort), int(std::ceil(TimelineRow::layoutRow(m, firstShort).size.height())));
    for (const Scheme scheme : {Scheme::light, Scheme::dark})
        renderWidget(QStringLiteral("figure-row-timeline-") + QString::fromStdString(GetParam().name), row, scheme);
}

// The away card's figures stand clear of "See activity ›": whole, else
// short together, else the last cut, keeping sign, currency and suffix.
TEST_P(FigureLineTest, TheAwayCardsFiguresStayClearOfTheLink)
{
    AwaySummary summary;
    summary.since = QDateTime::fromSecsSinceEpoch(kStoreNow - 3600);
    summary.counts = {{AwaySummary::Group::signups, 2}};
    summary.payments = GetParam().amount;
    summary.mrrDelta = GetParam().amount / 1000 + 1;
    summary.currency = currency();
    const AwayCard card = AwayCard::of(summary, QDateTime::fromSecsSinceEpoch(kStoreNow));
    ASSERT_EQ(card.figures.size(), 2);
    const AwayCard::Style st;
    const QFont valueFont = Fonts::rounded(st.figureValueSize, QFont::DemiBold);
    const QList<QString> amounts{Money::shortText(summary.payments, currency(), true),
                                 Money::signedShortText(summary.mrrDelta, currency())};
    RowCounts row;
    qreal tightest = 0; // the narrowest width with a figure shown
    for (int w = 700; w > 120; w -= 3) {
        const AwayCard::Layout l = card.layout(w);
        ASSERT_EQ(l.figuresShown.size(), 2);
        QList<RowPiece> pieces;
        qreal wholeWidth = -st.figureTrailing;
        qreal shortWidth = -st.figureTrailing;
        const QFontMetricsF title(Fonts::system(st.figureTitleSize));
        for (qsizetype i = 0; i < 2; ++i) {
            const AwayCard::Figure &f = card.figures[i];
            const QString &shown = l.figuresShown[i];
            const qreal ink = shown.isEmpty() ? 0 : TabularText::width(valueFont, shown);
            pieces << RowPiece{f.value, f.valueShort, amounts[i], shown,
                               l.figureX[i] + std::max(ink, shown.isEmpty() ? 0 : title.horizontalAdvance(f.title))};
            wholeWidth += st.figureTrailing + std::max(title.horizontalAdvance(f.title), TabularText::width(valueFont, f.value));
            shortWidth += st.figureTrailing
                + std::max(title.horizontalAdvance(f.title), TabularText::width(valueFont, f.valueShort));
            if (!shown.isEmpty()) {
                EXPECT_LE(l.figureX[i] + ink, l.link.left() - st.linkMinGap + 0.5) << "over the link at " << w;
            }
        }
        const qreal room = l.link.left() - st.linkMinGap - l.footer.left();
        for (RowPiece &piece : pieces)
            piece.right -= l.footer.left();
        checkRow(pieces, room, wholeWidth, shortWidth, row, std::to_string(w), true);
        EXPECT_LE(l.link.right(), w - st.footerInsetX + 0.5);
        if (!l.figuresShown[0].isEmpty())
            tightest = w;
    }
    EXPECT_GT(row.whole + row.shortened, 0) << row;
    EXPECT_GT(row.amountCut + row.leftOut, 0) << row;

    // Drawn at the panel's width and at the narrowest that shows a figure,
    // the values' ink ends before the link's.
    for (const qreal w : {qreal(344), tightest}) {
        const AwayCard::Layout l = card.layout(w);
        AwayCard bare = card;
        for (AwayCard::Figure &f : bare.figures)
            f.value = f.valueShort = QStringLiteral(" ");
        for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
            const QSizeF size(w, l.height);
            const QString name = QStringLiteral("figure-row-away-%1-%2").arg(QString::fromStdString(GetParam().name)).arg(int(w));
            const QImage with = render(name, size, scheme, [&](QPainter &p) {
                card.paint(p, QRectF(QPointF(), size), context(scheme), false, {});
            });
            const QImage without = render(QStringLiteral("figure-row-away-bare"), size, scheme, [&](QPainter &p) {
                bare.paint(p, QRectF(QPointF(), size), context(scheme), false, {});
            });
            const auto [left, right] = changedColumns(with, without);
            ASSERT_GE(right, 0);
            EXPECT_LT(right, int(l.link.left() * kRenderScale)) << "the figures' ink reaches the link at " << w;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, FigureLineTest, ::testing::ValuesIn(figureCases()),
                         [](const ::testing::TestParamInfo<FigureCase> &info) { return info.param.name; });

} // namespace
} // namespace zephlow::test
