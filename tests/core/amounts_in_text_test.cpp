// Amounts found in the texts they were written into, by reading them back:
// full and short forms in locales that write them differently, and numbers
// that are not amounts (counts, quantities, dates) left alone.
#include "core/amounts_in_text.h"
#include "core/bidi_text.h"
#include "core/catalog.h"
#include "core/money.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// The tests switch locale through the static Money::setLocale(), which outlives a test. TearDown()
// also runs after a failed ASSERT, so the user's locale is back before the next test either way.
class AmountsInTextTest : public ::testing::Test {
protected:
    void TearDown() override { Money::setLocale(Money::userLocale()); }
};

TEST_F(AmountsInTextTest, ReadsBackWhatMoneyWrote)
{
    struct Case {
        const char *locale;
        const char *currency;
        qint64 amount;
    };
    const Case cases[] = {
        { "en_Latn_US", "usd", 197'530'864'212 },
        { "en_Latn_US", "kwd", 19'753'086'421'980 },
        { "de_Latn_DE", "usd", -490'000'000 },
        { "fr_Latn_FR", "usd", 1'975'308'642'100 },
        { "fr_Latn_FR", "vnd", 19'766'246'420 },
        { "he_Hebr_IL", "kwd", 19'753'086'421'980 },
        { "ar_Arab_EG", "usd", 329'218'112'200 },
        { "ar_Arab_EG", "vnd", 1'975'308'642 },
        { "ja_Jpan_JP", "jpy", 12'345'678'901 },
        { "de_Latn_CH", "chf", 12'345'678'990 },
        { "de_Latn_CH", "eur", -12'345'678'990 },
        { "fr_Latn_CH", "chf", 12'345'678'990 },
        { "en_Latn_IN", "usd", -12'345'678'990 },
        { "sv_Latn_SE", "sek", -12'345'678'990 },
    };
    for (const Case &c : cases) {
        // This comes before any text is made: format(), shortText() and read() are given no locale
        // and depend on the one set here.
        Money::setLocale(icu::Locale(c.locale));
        const QString currency = QString::fromLatin1(c.currency);
        SCOPED_TRACE(std::string(c.locale) + " " + c.currency);
        // A compact text still counts as a full form, hence isShort is false for both values of
        // the flag.
        for (const bool compact : { false, true }) {
            const QString text = Money::format(c.amount, currency, compact, true);
            const std::optional<Money::Read> read = Money::read(text);
            ASSERT_TRUE(read) << text.toStdString();
            // The texts are compared, not the numbers, so the check also holds where a form writes
            // fewer digits than the amount has: what was read must only be written the same way
            // again.
            EXPECT_EQ(Money::format(read->amount, read->currency, compact, true), text);
            EXPECT_FALSE(read->isShort);
        }
        const QString shortText = Money::shortText(c.amount, currency, true);
        const std::optional<Money::Read> read = Money::read(shortText);
        ASSERT_TRUE(read) << shortText.toStdString();
        EXPECT_TRUE(read->isShort);
        // A short text may stand for a rounded amount, so read->amount can differ from c.amount.
        // Writing it short again must still give the same text.
        EXPECT_EQ(Money::shortText(read->amount, read->currency, true), shortText);
        // A plain number, or one with a currency never written, is no amount.
        EXPECT_FALSE(Money::read(Money::format(c.amount, currency, false, false)));
        EXPECT_FALSE(Money::read(QStringLiteral("2026")));
    }
}

TEST_F(AmountsInTextTest, FindsAmountsInPhrasesWithTheirPieces)
{
    for (const char *locale : { "en_Latn_US", "de_Latn_DE", "de_Latn_CH", "fr_Latn_CH", "en_Latn_IN",
             "he_Hebr_IL", "ar_Arab_EG" }) {
        Money::setLocale(icu::Locale(locale));
        SCOPED_TRACE(locale);
        // The expected amount is the very text put into the phrase, so the range found has to take
        // in whatever BidiText::amount() adds around the digits.
        const QString price
            = BidiText::amount(Money::format(19'753'086'421'980, QStringLiteral("kwd"), false, true));
        const QString other = BidiText::amount(Money::format(4'900, QStringLiteral("usd"), false, true));
        // The counts 1 and 25 and the date are decoys: with them in the phrase, exactly two
        // amounts may be found.
        const QString text = QStringLiteral("Upgraded Seats from 1 to 25 on Dec 3, 2026 (") + price
            + QStringLiteral("/mo), paid ") + other + QStringLiteral(" today");
        const FigureText ft = FigureText::of(text);
        // An ASSERT, since the lines below index both amounts and a shorter list would be read
        // past its end.
        ASSERT_EQ(ft.amounts.size(), 2) << text.toStdString();
        const AmountInText &a = ft.amounts[0];
        EXPECT_EQ(text.mid(a.start, a.end - a.start), price);
        // A piece reaches from space to space: the bracket before the price and the "/mo)," behind
        // it belong to it, while start and end hold the amount alone. Both ranges are half-open,
        // so end minus start is the length.
        EXPECT_EQ(text.mid(a.pieceStart, a.pieceEnd - a.pieceStart),
            QStringLiteral("(") + price + QStringLiteral("/mo),"));
        EXPECT_EQ(
            a.shortForm, BidiText::amount(Money::shortText(19'753'086'421'980, QStringLiteral("kwd"), true)));
        EXPECT_EQ(text.mid(ft.amounts[1].start, ft.amounts[1].end - ft.amounts[1].start), other);
        EXPECT_TRUE(ft.insidePiece(a.start + 1));
        // The place where a piece starts is not inside it, so a line may still break just before
        // the bracket.
        EXPECT_FALSE(ft.insidePiece(a.pieceStart));

        // In short form, the places move with the texts; a short form has none.
        const FigureText s = ft.shortened();
        EXPECT_EQ(s.text, QString(text).replace(price, a.shortForm).replace(other, ft.amounts[1].shortForm));
        ASSERT_EQ(s.amounts.size(), 2);
        // The second amount's range must shift by as much as the first one's text changed in
        // length; a range left at its old place would cut out the wrong characters here.
        EXPECT_EQ(
            s.text.mid(s.amounts[1].start, s.amounts[1].end - s.amounts[1].start), ft.amounts[1].shortForm);
        EXPECT_FALSE(s.shortens());
        // This searches the shortened text afresh, without the places that shortened() worked out.
        EXPECT_EQ(FigureText::of(s.text).amounts.size(), 2) << "short forms are found too";
    }
}

// Every mark the formatter groups digits with (de_CH's "’", fr_CH's U+202F,
// sv_SE's U+00A0) and every sign: the locale's own minus in a negative
// amount ("CHF-12’345’678.90", "−12 345 678,90 kr"), and the "−" or "+" a
// change puts in front of its currency ("−$12,345,678.90", "−CHF 12’345…").
TEST_F(AmountsInTextTest, FindsEveryFormMoneyWritesWithItsSign)
{
    struct Case {
        const char *locale;
        const char *currency;
    };
    const Case cases[] = {
        { "en_Latn_US", "usd" },
        { "de_Latn_CH", "chf" },
        { "de_Latn_CH", "eur" },
        { "de_Latn_CH", "usd" },
        { "fr_Latn_CH", "chf" },
        { "fr_Latn_FR", "eur" },
        { "en_Latn_IN", "usd" },
        { "sv_Latn_SE", "sek" },
        { "nb_Latn_NO", "nok" },
        { "he_Hebr_IL", "usd" },
        { "ar_Arab_EG", "kwd" },
    };
    constexpr qint64 kAmount = 12'345'678'990;
    for (const Case &c : cases) {
        Money::setLocale(icu::Locale(c.locale));
        const QString currency = QString::fromLatin1(c.currency);
        struct Written {
            QString text; // as put into a line
            QString amount; // what is found as the amount
            qint64 value;
        };
        // The amount without a sign, which is what must be found inside a signed text.
        const QString magnitude = BidiText::amount(Money::format(kAmount, currency, false, true));
        // In the first three forms the sign, if there is one, is part of the amount, so value
        // carries it. signedText() puts its sign outside: even for -kAmount the amount found is
        // the magnitude and value is the positive kAmount.
        const QList<Written> forms = {
            { BidiText::amount(Money::format(kAmount, currency, false, true)), magnitude, kAmount },
            { BidiText::amount(Money::format(-kAmount, currency, false, true)),
                BidiText::amount(Money::format(-kAmount, currency, false, true)), -kAmount },
            { BidiText::amount(Money::format(-kAmount, currency, true, true)),
                BidiText::amount(Money::format(-kAmount, currency, true, true)), -kAmount },
            { Money::signedText(-kAmount, currency), magnitude, kAmount },
            { Money::signedText(kAmount, currency), magnitude, kAmount },
        };
        for (const Written &w : forms) {
            // The "/mo" has to join the piece, and the date's 3 and 2026 must not be taken for
            // amounts.
            const QString text = QStringLiteral("MRR ") + w.text + QStringLiteral("/mo since Dec 3, 2026");
            SCOPED_TRACE(std::string(c.locale) + " " + c.currency + ": " + text.toStdString());
            const FigureText ft = FigureText::of(text);
            ASSERT_EQ(ft.amounts.size(), 1);
            const AmountInText &a = ft.amounts[0];
            EXPECT_EQ(text.mid(a.start, a.end - a.start), w.amount);
            // The sign goes with it, onto the same line.
            EXPECT_EQ(text.mid(a.pieceStart, a.pieceEnd - a.pieceStart), w.text + QStringLiteral("/mo"));
            const QString shortText = Money::shortText(w.value, currency, true);
            // Either spelling passes, with or without what BidiText::amount() adds. The check
            // settles the short form's digits and sign, not its wrapping.
            EXPECT_TRUE(a.shortForm == shortText || a.shortForm == BidiText::amount(shortText))
                << a.shortForm.toStdString();
        }
    }
}

// A price with its interval is one piece, however its locale writes it:
// "($20.03 every 2 wk)" never ends a line at "every" or "2", and the count
// is no amount of its own.
TEST_F(AmountsInTextTest, APriceWithItsIntervalIsOnePiece)
{
    struct Interval {
        const char *interval;
        qint64 count;
        const char *written; // what follows the price
    };
    // A count of one is written as a slash and the unit, a higher count as "every", the count and
    // the unit, so both spellings are covered.
    const Interval intervals[] = {
        { "week", 2, " every 2 wk" },
        { "month", 3, " every 3 mo" },
        { "year", 1, "/yr" },
        { "day", 14, " every 14 day" },
    };
    for (const char *locale : { "en_Latn_US", "de_Latn_CH", "he_Hebr_IL", "fr_Latn_FR", "ar_Arab_EG" }) {
        Money::setLocale(icu::Locale(locale));
        // The LL suffixes give all four pairs the same type, which a braced list in a range-based
        // for needs.
        for (const auto &[currency, amount] : { std::pair { "usd", 2'003LL }, std::pair { "jpy", 9'900LL },
                 std::pair { "kwd", 19'753'086'421'980LL }, std::pair { "eur", 123'456'789LL } }) {
            for (const Interval &iv : intervals) {
                SCOPED_TRACE(std::string(locale) + " " + currency + iv.written);
                SubItem item;
                item.unitAmount = amount;
                item.currency = QString::fromLatin1(currency);
                item.interval = QString::fromLatin1(iv.interval);
                item.intervalCount = iv.count;
                const QString price = Catalog().price(item);
                // Checks the premise first: if the catalog wrote the interval differently, the
                // checks below would not be testing the phrase they are meant for.
                ASSERT_TRUE(price.endsWith(QLatin1String(iv.written))) << price.toStdString();
                const QString text = QStringLiteral("Subscribed to Pro (") + price
                    + QStringLiteral(") with Seats \u00d73 on Dec 3");
                const FigureText ft = FigureText::of(text);
                ASSERT_EQ(ft.amounts.size(), 1) << text.toStdString();
                const AmountInText &a = ft.amounts[0];
                EXPECT_EQ(text.mid(a.pieceStart, a.pieceEnd - a.pieceStart), u'(' + price + u')');
                // Walks the places after the opening bracket up to the closing one, which include
                // the spaces around "every" and the count, where a line would otherwise break.
                for (qsizetype at = a.pieceStart + 1; at < a.pieceEnd; ++at)
                    EXPECT_TRUE(ft.insidePiece(at)) << at;
                // The piece ends at the space after the bracket, so one further is the "w" of
                // "with", already outside.
                EXPECT_FALSE(ft.insidePiece(a.pieceEnd + 1));
                // In short form the interval stays with it.
                const FigureText s = ft.shortened();
                ASSERT_EQ(s.amounts.size(), 1);
                EXPECT_TRUE(s.text.mid(s.amounts[0].pieceStart, s.amounts[0].pieceEnd - s.amounts[0].pieceStart)
                                .endsWith(QLatin1String(iv.written) + u')'));
            }
        }
    }
    // Words like the interval's after anything but an amount are words.
    Money::setLocale(icu::Locale("en_Latn_US"));
    const QString paid = Money::format(500, QStringLiteral("usd"), false, true);
    // Here "every 2 wk" follows a quantity, so it neither becomes an amount nor joins the later
    // price, whose piece is the bare amount between its spaces.
    const FigureText words = FigureText::of(QStringLiteral("Seats \u00d73 every 2 wk, paid ") + paid + " today");
    ASSERT_EQ(words.amounts.size(), 1);
    EXPECT_EQ(words.text.mid(words.amounts[0].pieceStart, words.amounts[0].pieceEnd - words.amounts[0].pieceStart),
        paid);
    const FigureText noCount = FigureText::of(QStringLiteral("paid ") + paid + " every week");
    ASSERT_EQ(noCount.amounts.size(), 1);
    // Without a count, "every week" is not taken as an interval: the piece stops where the amount
    // does, and a line may break after it.
    EXPECT_EQ(noCount.amounts[0].pieceEnd, noCount.amounts[0].end);
}

} // namespace
} // namespace zephlow
