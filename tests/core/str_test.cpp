// Names from outside cut to a length, never inside a character.
#include "core/str.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Lengths are in UTF-16 units, and the cut moves back to the last boundary between characters, so
// a result may be shorter than the limit.
TEST(StrCut, CutsAtTheLastWholeCharacterThatFits)
{
    const QString emoji = QString::fromUtf8("\U0001F600");                    // one surrogate pair
    const QString marked = QString::fromUtf8("e\u0301\u0302");              // one grapheme of 3 units
    const QString accented = QString::fromUtf8("e\u0301");                   // one grapheme of 2 units
    struct Case {
        const char *name;
        QString text;
        qsizetype max;
        QString cut;
    };
    // With 199 letters before it, the emoji would need units 200 and 201 and is dropped whole.
    // With 198 it ends at 200 and stays. The three-unit grapheme after 198 letters is dropped too,
    // although its base letter and first mark would fit.
    const Case cases[] = {
        { "short", "Acme", 10, "Acme" },
        { "exact", "Acme", 4, "Acme" },
        { "plain", QString(300, u'a'), 200, QString(200, u'a') },
        { "pair across the end", QString(199, u'a') + emoji + "b", 200, QString(199, u'a') },
        { "pair at the end", QString(198, u'a') + emoji + "b", 200, QString(198, u'a') + emoji },
        { "grapheme across the end", QString(198, u'a') + marked, 200, QString(198, u'a') },
        { "mark across the end", QString(199, u'a') + accented, 200, QString(199, u'a') },
        { "huge", QString(4 << 20, u'x'), 200, QString(200, u'x') },
    };
    for (const Case &c : cases) {
        const QString cut = Str::cut(c.text, c.max);
        EXPECT_EQ(cut, c.cut) << c.name;
        EXPECT_LE(cut.size(), c.max) << c.name;
    }
}

} // namespace
} // namespace zephlow::test
