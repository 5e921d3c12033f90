// Localized texts put into English lines: which are isolated, and how.
#include "core/bidi_text.h"

#include "support/qt_print.h"

#include <gtest/gtest.h>

namespace zephlow {
namespace {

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

} // namespace
} // namespace zephlow
