// Amounts found in the texts they were written into, by reading them back:
// full and short forms in locales that write them differently, and numbers
// that are not amounts (counts, quantities, dates) left alone.
#include "core/amounts_in_text.h"
#include "core/bidi_text.h"
#include "core/money.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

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
    };
    for (const Case &c : cases) {
        Money::setLocale(icu::Locale(c.locale));
        const QString currency = QString::fromLatin1(c.currency);
        SCOPED_TRACE(std::string(c.locale) + " " + c.currency);
        for (const bool compact : { false, true }) {
            const QString text = Money::format(c.amount, currency, compact, true);
            const std::optional<Money::Read> read = Money::read(text);
            ASSERT_TRUE(read) << text.toStdString();
            EXPECT_EQ(Money::format(read->amount, read->currency, compact, true), text);
            EXPECT_FALSE(read->isShort);
        }
        const QString shortText = Money::shortText(c.amount, currency, true);
        const std::optional<Money::Read> read = Money::read(shortText);
        ASSERT_TRUE(read) << shortText.toStdString();
        EXPECT_TRUE(read->isShort);
        EXPECT_EQ(Money::shortText(read->amount, read->currency, true), shortText);
        // A plain number, or one with a currency never written, is no amount.
        EXPECT_FALSE(Money::read(Money::format(c.amount, currency, false, false)));
        EXPECT_FALSE(Money::read(QStringLiteral("2026")));
    }
}

TEST_F(AmountsInTextTest, FindsAmountsInPhrasesWithTheirPieces)
{
    for (const char *locale : { "en_Latn_US", "de_Latn_DE", "he_Hebr_IL", "ar_Arab_EG" }) {
        Money::setLocale(icu::Locale(locale));
        SCOPED_TRACE(locale);
        const QString price
            = BidiText::amount(Money::format(19'753'086'421'980, QStringLiteral("kwd"), false, true));
        const QString other = BidiText::amount(Money::format(4'900, QStringLiteral("usd"), false, true));
        const QString text = QStringLiteral("Upgraded Seats from 1 to 25 on Dec 3, 2026 (") + price
            + QStringLiteral("/mo), paid ") + other + QStringLiteral(" today");
        const FigureText ft = FigureText::of(text);
        ASSERT_EQ(ft.amounts.size(), 2) << text.toStdString();
        const AmountInText &a = ft.amounts[0];
        EXPECT_EQ(text.mid(a.start, a.end - a.start), price);
        EXPECT_EQ(text.mid(a.pieceStart, a.pieceEnd - a.pieceStart),
            QStringLiteral("(") + price + QStringLiteral("/mo),"));
        EXPECT_EQ(
            a.shortForm, BidiText::amount(Money::shortText(19'753'086'421'980, QStringLiteral("kwd"), true)));
        EXPECT_EQ(text.mid(ft.amounts[1].start, ft.amounts[1].end - ft.amounts[1].start), other);
        EXPECT_TRUE(ft.insidePiece(a.start + 1));
        EXPECT_FALSE(ft.insidePiece(a.pieceStart));

        // In short form, the places move with the texts; a short form has none.
        const FigureText s = ft.shortened();
        EXPECT_EQ(s.text, QString(text).replace(price, a.shortForm).replace(other, ft.amounts[1].shortForm));
        ASSERT_EQ(s.amounts.size(), 2);
        EXPECT_EQ(
            s.text.mid(s.amounts[1].start, s.amounts[1].end - s.amounts[1].start), ft.amounts[1].shortForm);
        EXPECT_FALSE(s.shortens());
        EXPECT_EQ(FigureText::of(s.text).amounts.size(), 2) << "short forms are found too";
    }
}

} // namespace
} // namespace zephlow
