// Localized texts put into English lines: which are isolated, and how.
#include "core/bidi_text.h"

#include "support/qt_print.h"
#include "support/seen_text.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

const QString kLri = QStringLiteral("\u2066");
const QString kRli = QStringLiteral("\u2067");
const QString kFsi = QStringLiteral("\u2068");
const QString kPdi = QStringLiteral("\u2069");

TEST(BidiText, IsolatesWhatCouldTurnTheLine)
{
    struct Case {
        const char *name;
        QString text;
        bool isolated;
    };
    const Case cases[] = {
        {"en_US amount", QStringLiteral("$1,234.56"), false},
        {"de_DE amount", QStringLiteral("1.234,56\u00a0$"), false},
        {"hi_IN date", QStringLiteral("\u0926\u093f\u0938\u0902\u092c\u0930 2026"), false},
        {"ja_JP date", QStringLiteral("2026\u5e7412\u6708"), false},
        {"left-to-right mark only", QStringLiteral("\u200e\u2212$5"), false},
        {"empty", QString(), false},
        {"he_IL amount", QStringLiteral("\u200f19,753\u00a0\u200f$"), true},
        {"he_IL date", QStringLiteral("\u05d3\u05e6\u05de\u05d1\u05e8 2026"), true},
        {"ar_EG amount", QStringLiteral("\u200f\u0661\u0669\u066c\u0667\u0665\u0663\u00a0US$"), true},
        // Arabic digits alone still order differently from European ones.
        {"ar_EG digits", QStringLiteral("\u0662\u0660\u0662\u0666"), true},
        {"fa_IR amount", QStringLiteral("\u200e$\u06f1\u06f9\u066c\u06f7\u06f5\u06f3"), true},
        {"embedding", QStringLiteral("\u202bx\u202c"), true},
        {"already isolated", QStringLiteral("+\u2068\u200f5\u00a0\u200f$\u2069"), false},
        {"isolate left open", QStringLiteral("\u2068\u200f5"), true},
        {"right-to-left after an isolate", QStringLiteral("\u2068a\u2069\u05d0"), true},
    };
    for (const Case &c : cases) {
        const QString made = BidiText::isolated(c.text);
        EXPECT_EQ(made, c.isolated ? kFsi + c.text + kPdi : c.text) << c.name;
        // Whatever it holds, the line around it keeps its own direction.
        EXPECT_FALSE((QStringLiteral("a ") + made + QStringLiteral(" b")).isRightToLeft()) << c.name;
        EXPECT_FALSE((made + QStringLiteral(" in fees")).isRightToLeft()) << c.name;
    }
}

// An amount is isolated where a name would be, and where its currency
// stands after its digits; its isolate opens the way FSI would resolve, with
// LRI or RLI, which tells a cut that it is an amount.
TEST(BidiText, AmountsAreIsolatedAsAmounts)
{
    struct Case {
        const char *name;
        QString text;
        QString made;
    };
    const QString he = QStringLiteral("\u200f19,753\u00a0\u200f$");
    const QString de = QStringLiteral("1.234,56\u00a0$");
    const QString fr = QStringLiteral("19\u202f753\u202f086\u00a0KWD");
    const QString ar = QStringLiteral("\u200f\u0661\u0669\u066c\u0667\u0665\u0663\u00a0US$");
    const QString fa = QStringLiteral("\u200e$\u06f1\u06f9\u066c\u06f7\u06f5\u06f3");
    const Case cases[] = {
        {"en_US", QStringLiteral("$1,234.56"), QStringLiteral("$1,234.56")},
        {"en_US KWD", QStringLiteral("KWD\u00a019,753.086"), QStringLiteral("KWD\u00a019,753.086")},
        {"empty", QString(), QString()},
        {"de_DE", de, kLri + de + kPdi},
        {"fr_FR KWD", fr, kLri + fr + kPdi},
        {"he_IL", he, kRli + he + kPdi},
        {"ar_EG", ar, kRli + ar + kPdi},
        {"fa_IR", fa, kLri + fa + kPdi},
    };
    for (const Case &c : cases) {
        const QString made = BidiText::amount(c.text);
        EXPECT_EQ(made, c.made) << c.name;
        EXPECT_FALSE((QStringLiteral("MRR ") + made + QStringLiteral(" in fees")).isRightToLeft()) << c.name;
        // Laid out as FSI would lay it out.
        if (made != c.text) {
            EXPECT_EQ(test::seen(QStringLiteral("a ") + made), test::seen(QStringLiteral("a ") + kFsi + c.text + kPdi))
                << c.name;
        }
    }
}

TEST(BidiText, LeftToRightOnly)
{
    EXPECT_TRUE(BidiText::leftToRightOnly(u"+$1,234.56/mo"));
    EXPECT_TRUE(BidiText::leftToRightOnly(u"\u200e\u2212$5 \u65e5\u672c"));
    EXPECT_TRUE(BidiText::leftToRightOnly(u""));
    EXPECT_FALSE(BidiText::leftToRightOnly(u"\u200f5"));
    EXPECT_FALSE(BidiText::leftToRightOnly(u"\u0661"));
    EXPECT_FALSE(BidiText::leftToRightOnly(u"a\u2068b\u2069"));
    EXPECT_FALSE(BidiText::leftToRightOnly(u"\u05d0"));
}

QStringList cutsOf(const QString &text, bool figure)
{
    QStringList out;
    for (const BidiText::Cut &cut : BidiText::cuts(text, figure))
        out << cut.of(text);
    return out;
}

// An amount cut to fit keeps its sign and currency and loses its last digits,
// the "…" after the digits that are left whichever way the amount reads.
TEST(BidiText, AmountsLoseTheirLastDigits)
{
    struct Case {
        const char *name;
        QString amount;
        QString first; // the longest cut
        QString last; // the shortest with a digit
    };
    const Case cases[] = {
        {"en_US", QStringLiteral("$19,753.25"), QStringLiteral("$19,753.2\u2026"), QStringLiteral("$1\u2026")},
        {"fr_FR", QStringLiteral("9\u202f876\u00a0KWD"), QStringLiteral("9\u202f87\u2026\u00a0KWD"),
            QStringLiteral("9\u2026\u00a0KWD")},
        {"he_IL", QStringLiteral("\u200f19,753\u00a0\u200f$"),
            QStringLiteral("\u200f\u206619,75\u2026\u2069\u00a0\u200f$"),
            QStringLiteral("\u200f\u20661\u2026\u2069\u00a0\u200f$")},
        {"he_IL negative", QStringLiteral("\u200f\u200e-1,235\u00a0\u200f\u20aa"),
            QStringLiteral("\u200f\u2066\u200e-1,23\u2026\u2069\u00a0\u200f\u20aa"),
            QStringLiteral("\u200f\u2066\u200e-1\u2026\u2069\u00a0\u200f\u20aa")},
        {"ar_EG", QStringLiteral("\u200f\u0661\u0669\u066c\u0667\u0665\u0663\u00a0US$"),
            QStringLiteral("\u200f\u2066\u0661\u0669\u066c\u0667\u0665\u2026\u2069\u00a0US$"),
            QStringLiteral("\u200f\u2066\u0661\u2026\u2069\u00a0US$")},
        // The sign stands on the amount's right-to-left side: it stays there.
        {"ar_EG negative", QStringLiteral("\u061c-\u200f\u0661\u0662\u0663\u00a0\u20aa"),
            QStringLiteral("\u061c-\u200f\u2066\u0661\u0662\u2026\u2069\u00a0\u20aa"),
            QStringLiteral("\u061c-\u200f\u2066\u0661\u2026\u2069\u00a0\u20aa")},
        {"ar_AE", QStringLiteral("\u200f9,590\u00a0\u062f.\u0643.\u200f"),
            QStringLiteral("\u200f\u20669,59\u2026\u2069\u00a0\u062f.\u0643.\u200f"),
            QStringLiteral("\u200f\u20669\u2026\u2069\u00a0\u062f.\u0643.\u200f")},
    };
    for (const Case &c : cases) {
        const QStringList cuts = cutsOf(c.amount, true);
        ASSERT_GE(cuts.size(), 3) << c.name;
        EXPECT_EQ(cuts.first(), c.first) << c.name;
        EXPECT_EQ(cuts.at(cuts.size() - 2), c.last) << c.name;
        EXPECT_EQ(cuts.last(), QStringLiteral("\u2026")) << c.name;
        for (const QString &cut : cuts.mid(0, cuts.size() - 1)) {
            EXPECT_TRUE(test::seenAsCutOf(cut, c.amount)) << c.name;
            EXPECT_EQ(test::symbolsOf(test::seen(cut)), test::symbolsOf(test::seen(c.amount))) << c.name;
        }
        // Isolated into a line as an amount, it is cut the same way.
        const QString isolated = BidiText::amount(c.amount);
        const QString line = QStringLiteral("MRR ") + isolated;
        EXPECT_EQ(cutsOf(line, false).first(),
            QStringLiteral("MRR ") + (isolated == c.amount ? c.first : isolated.front() + c.first + kPdi))
            << c.name;
    }
}

// In a line, the text after an isolated amount goes first, then the amount's
// digits, then the line's start; a name or date is cut at its own end.
TEST(BidiText, LinesAreCutInReadingOrder)
{
    const QString amount = QStringLiteral("\u200f2,500\u00a0\u200f\u20ab");
    const QString line = QStringLiteral("Pro (") + kRli + amount + kPdi + QStringLiteral("/mo) ok");
    const QString pro = QStringLiteral("Pro (");
    const QStringList expected = {
        pro + kRli + amount + kPdi + QStringLiteral("/mo) o\u2026"),
        pro + kRli + amount + kPdi + QStringLiteral("/mo)\u2026"),
        pro + kRli + amount + kPdi + QStringLiteral("/mo\u2026"),
        pro + kRli + amount + kPdi + QStringLiteral("/m\u2026"),
        pro + kRli + amount + kPdi + QStringLiteral("/\u2026"),
        pro + kRli + amount + kPdi + QStringLiteral("\u2026"),
        pro + kRli + QStringLiteral("\u200f\u20662,50\u2026\u2069\u00a0\u200f\u20ab") + kPdi,
        pro + kRli + QStringLiteral("\u200f\u20662,5\u2026\u2069\u00a0\u200f\u20ab") + kPdi,
        pro + kRli + QStringLiteral("\u200f\u20662\u2026\u2069\u00a0\u200f\u20ab") + kPdi,
        pro + kRli + QStringLiteral("\u2026") + kPdi,
        QStringLiteral("Pro (\u2026"),
        QStringLiteral("Pro\u2026"),
        QStringLiteral("Pr\u2026"),
        QStringLiteral("P\u2026"),
        QStringLiteral("\u2026"),
    };
    EXPECT_EQ(cutsOf(line, false), expected);
    for (const QString &cut : expected)
        EXPECT_TRUE(test::seenAsCutOf(cut, line));

    // A name that reads right to left keeps its "…" at its own end.
    const QString name = kFsi + QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d0\u05dc\u05e4\u05d0") + kPdi;
    const QStringList named = cutsOf(name + QStringLiteral(" paid"), false);
    EXPECT_EQ(named.mid(0, 6),
        (QStringList{name + QStringLiteral(" pai\u2026"), name + QStringLiteral(" pa\u2026"),
            name + QStringLiteral(" p\u2026"), name + QStringLiteral("\u2026"),
            kFsi + QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d0\u05dc\u05e4\u2026") + kPdi,
            kFsi + QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d0\u05dc\u2026") + kPdi}));
    // A date has two numbers: it is cut as text, at its end.
    const QString date = QStringLiteral("14 \u05d1\u05d3\u05e6\u05de\u05f3 2026");
    EXPECT_EQ(cutsOf(kFsi + date + kPdi, false).first(), kFsi + date.chopped(1) + QStringLiteral("\u2026") + kPdi);
    EXPECT_EQ(cutsOf(date, true).first(), date.chopped(1) + QStringLiteral("\u2026"));
    // An isolate left open is cut like the text it is.
    EXPECT_EQ(cutsOf(kFsi + QStringLiteral("ab"), false).first(), kFsi + QStringLiteral("a\u2026"));
    EXPECT_TRUE(BidiText::cuts(QString()).isEmpty());
}

// Names and dates with digits in them are text: cut at their own end, never
// in the middle of their number as an amount is.
TEST(BidiText, NamesAndDatesWithDigitsAreCutAsText)
{
    const QString product = QStringLiteral("\u05dc\u05e2\u05e1\u05e7\u05d9\u05dd 2026");
    const QString date = QStringLiteral("\u05de\u05d0\u05d9 2026");
    const QString latin = QStringLiteral("Pro 2026 \u05dc");
    for (const QString &name : {product, date, latin}) {
        const QString line = QStringLiteral("Pro (") + kFsi + name + kPdi + QStringLiteral(")");
        const QStringList cuts = cutsOf(line, false);
        ASSERT_GE(cuts.size(), name.size() + 1);
        EXPECT_EQ(cuts[0], QStringLiteral("Pro (") + kFsi + name + kPdi + QStringLiteral("\u2026"));
        // Then the name, one character at a time from its own end.
        for (qsizetype n = 1; n < name.size(); ++n) {
            QString kept = name.left(name.size() - n);
            while (kept.endsWith(u' '))
                kept.chop(1);
            EXPECT_TRUE(cuts.contains(QStringLiteral("Pro (") + kFsi + kept + QStringLiteral("\u2026") + kPdi))
                << name.toStdString() << " " << n;
        }
        for (const QString &cut : cuts) {
            // No number loses digits in its middle: what is left of 2026 is
            // its start.
            const QString s = test::seen(cut);
            qsizetype at = s.indexOf(u'2');
            QString digits;
            while (at >= 0 && at < s.size() && s[at].isDigit())
                digits += s[at++];
            EXPECT_TRUE(QStringLiteral("2026").startsWith(digits)) << s.toStdString();
        }
    }
}

// A wrapped line keeps the isolates its paragraph had open there, so it is
// laid out left to right and an English price in it keeps its order.
TEST(BidiText, WrappedLinesKeepTheirIsolates)
{
    const QString name = QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d0\u05dc\u05e4\u05d0");
    const QString text = QStringLiteral("switched to ") + kFsi + name + kPdi + QStringLiteral(" ($98/mo)");
    const qsizetype inName = text.indexOf(u' ', text.indexOf(kFsi));
    struct Case {
        const char *name;
        qsizetype start;
        qsizetype length;
        QString line;
    };
    const Case cases[] = {
        {"before the name", 0, 9, QStringLiteral("switched")},
        {"up to inside the name", 0, inName + 1, QStringLiteral("switched to ") + kFsi + name.left(4) + kPdi},
        {"from inside the name", inName, text.size() - inName,
            kFsi + name.mid(5) + kPdi + QStringLiteral(" ($98/mo)")},
        {"inside the name only", inName + 1, 4, kFsi + name.mid(5) + kPdi},
        {"whole", 0, text.size(), text},
        {"past the end", text.size() - 3, 10, QStringLiteral("mo)")},
    };
    for (const Case &c : cases) {
        const QString line = BidiText::line(text, c.start, c.length);
        EXPECT_EQ(line, c.line) << c.name;
        EXPECT_FALSE(line.isRightToLeft()) << c.name;
    }
    // The line after the name, seen alone, keeps the price in order.
    EXPECT_TRUE(test::seen(BidiText::line(text, inName, text.size() - inName)).endsWith(QStringLiteral(" ($98/mo)")));
    // Nested isolates are opened again in order.
    const QString nested = kFsi + QStringLiteral("a ") + kRli + QStringLiteral("\u05d0 \u05d1") + kPdi + kPdi;
    EXPECT_EQ(BidiText::line(nested, nested.indexOf(QStringLiteral("\u05d1")), 1), kFsi + kRli + QStringLiteral("\u05d1") + kPdi + kPdi);
}

} // namespace
} // namespace zephlow
