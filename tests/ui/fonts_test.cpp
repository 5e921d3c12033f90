/*
 * Checks which families and sizes the fonts resolve to, and how a line of text with amounts is
 * measured and ordered. The line is cut into pieces, each with its text, direction and advance,
 * and seen() joins them into what a reader sees, so the expected strings stand in screen order.
 * Amounts are made under a locale that is shared state: it is switched while the cases are built
 * and put back before they are checked.
 */
#include "ui/fonts.h"

#include "core/money.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>

namespace zephlow {
namespace {

TEST(Fonts, FamiliesComeFromTheInstalledPackages)
{
    // QFontInfo tells the family that was really matched, not the one asked for, so a font that is
    // not installed shows up here as its substitute.
    EXPECT_EQ(QFontInfo(Fonts::uTitle()).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(Fonts::uDisplay()).family(), QStringLiteral("Quicksand"));
    EXPECT_EQ(QFontInfo(Fonts::monospaced(12)).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(Fonts, SizesAreDeviceIndependentPixels)
{
    // A 13-pixel font is 13 pixels tall in the em, not a third larger.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    // A size in points becomes pixels by the resolution of the device painted on, so the image
    // gets the one the fonts reckon with. At 96 dots per inch that is 96 / 0.0254, rounded to 3780
    // dots per metre.
    image.setDotsPerMeterX(qRound(Fonts::logicalDpi() / 0.0254));
    image.setDotsPerMeterY(qRound(Fonts::logicalDpi() / 0.0254));
    QPainter p(&image);
    p.setFont(Fonts::uTitle());
    EXPECT_NEAR(QFontInfo(p.font()).pixelSize(), 13, 0.5);
    // Points back to pixels: at 96 dpi, 12.5 pixels are 9.375 points, and 9.375 * 96 / 72 is 12.5
    // again.
    EXPECT_NEAR(Fonts::pointSize(12.5) * Fonts::logicalDpi() / 72.0, 12.5, 1e-9);
}

TEST(TabularText, DigitsShareOneWidth)
{
    const QFont font = Fonts::rounded(10.5, QFont::DemiBold);
    // The two differ in their digits alone, so a narrower 1 would show as a shorter line.
    EXPECT_DOUBLE_EQ(TabularText::width(font, u"+$1,111/mo"), TabularText::width(font, u"+$8,888/mo"));
    EXPECT_DOUBLE_EQ(TabularText::width(font, u"11"), 2 * TabularText::width(font, u"0"));
    EXPECT_DOUBLE_EQ(TabularText::width(font, u""), 0);
    const QFontMetricsF fm(font);
    // Without digits the width is the font's plain advance.
    EXPECT_DOUBLE_EQ(TabularText::width(font, u"/mo"), fm.horizontalAdvance(QStringLiteral("/mo")));
}

// The pieces as a reader sees them, left to right: a right-to-left piece
// reversed, bidi controls and marks left out.
QString seen(const QList<TabularText::Piece> &pieces)
{
    QString out;
    for (const TabularText::Piece &piece : pieces) {
        QString text;
        for (const QChar c : piece.text)
            if (c.category() != QChar::Other_Format)
                text += c;
        // Turns the text round one QChar at a time, which holds for these amounts as they have no
        // surrogate pairs or combining marks.
        if (piece.direction == Qt::RightToLeft)
            std::reverse(text.begin(), text.end());
        out += text;
    }
    return out;
}

// Amounts of right-to-left locales in the lines of chips and figures: the
// sign, the English words and the amount each in their place.
TEST(TabularText, RightToLeftAmountsInTheOrderTheyAreSeen)
{
    const QString usd = QStringLiteral("usd");
    const QFont font = Fonts::rounded(10.5, QFont::DemiBold);
    struct Case {
        const char *locale;
        QString text;
        const char *seen;
    };
    const icu::Locale saved = Money::locale();
    // Sets the locale and hands its name back, so it can stand first in a case: braced
    // initialisers run left to right, and the text after it is made in that locale.
    const auto in = [](const char *locale) {
        Money::setLocale(Money::userLocale(icu::Locale(locale)));
        return locale;
    };
    const Case cases[] = {
        {in("he_IL"), Money::signedText(13500, usd, true) + QStringLiteral("/mo"), "+$\u00a0135/mo"},
        {in("he_IL"), Money::signedText(263400, usd, true) + QStringLiteral(" in 30d"), "+$\u00a02,634 in 30d"},
        {in("he_IL"), Money::signedText(-1900, usd, true) + QStringLiteral(" churn"), "\u2212$\u00a019 churn"},
        // Alone, an amount reads in its own direction.
        {in("he_IL"), Money::format(1975300, usd), "$\u00a019,753.00"},
        // "US$" ends a right-to-left amount: its "$" is then a neutral
        // that takes the amount's direction.
        {in("ar_EG"), Money::signedText(13500, usd, true) + QStringLiteral("/mo"),
            "+$US\u00a0\u0661\u0663\u0665/mo"},
        {in("ar_AE"), Money::signedText(13500, usd, true) + QStringLiteral("/mo"), "+$US\u00a0135/mo"},
        {in("fa_IR"), Money::signedText(1975300, usd, true) + QStringLiteral("/mo"),
            "+$\u06f1\u06f9\u066c\u06f7\u06f5\u06f3/mo"},
        {in("en_US"), Money::signedText(13500, usd, true) + QStringLiteral("/mo"), "+$135/mo"},
    };
    // The texts are finished strings by now, so the checks need no locale, and a failing one
    // cannot leave a foreign locale to later tests.
    Money::setLocale(saved);
    for (const Case &c : cases) {
        const QList<TabularText::Piece> pieces = TabularText::pieces(font, c.text);
        EXPECT_EQ(seen(pieces), QString::fromUtf8(c.seen)) << c.locale << " " << c.text.toStdString();
        qreal advance = 0;
        for (const TabularText::Piece &piece : pieces)
            advance += piece.advance;
        EXPECT_DOUBLE_EQ(TabularText::width(font, c.text), advance) << c.locale;
    }
}

TEST(TabularText, DigitsShareOneWidthInRightToLeftAmounts)
{
    const QFont font = Fonts::rounded(10.5, QFont::DemiBold);
    // The first strong character in the isolate is the right-to-left mark, which makes the whole
    // amount run right to left inside a left-to-right line.
    const auto amount = [](QStringView digits) {
        return QStringLiteral("+\u2068\u200f") + digits.toString() + QStringLiteral("\u00a0\u200f$\u2069/mo");
    };
    EXPECT_DOUBLE_EQ(TabularText::width(font, amount(u"1,111")), TabularText::width(font, amount(u"8,888")));
    // This form has a no-break space between number and sign that the plain one lacks, so it must
    // be wider.
    EXPECT_GT(TabularText::width(font, amount(u"1,111")), TabularText::width(font, u"+$1,111/mo"));
}

} // namespace
} // namespace zephlow
