// The texts of notifications: a left-to-right mark first, every part put in
// isolated.
#include "core/notice_text.h"

#include "support/notice_reading.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

// A namespace of its own: built as one unit with the other tests, its
// names would meet theirs.
namespace zephlow::notice_text_test {
namespace {

using Part = NoticeText::Part;

const QString kLrm = QStringLiteral("\u200e");
const QString kLri = QStringLiteral("\u2066");
const QString kRli = QStringLiteral("\u2067");
const QString kFsi = QStringLiteral("\u2068");
const QString kPdi = QStringLiteral("\u2069");
const QString kWj = QStringLiteral("\u2060");
const QString kNbsp = QStringLiteral("\u00a0");
const QString kHebrewMonth = QStringLiteral("\u05d3\u05e6\u05de\u05d1\u05e8");
const QString kHebrewAmount = QStringLiteral("\u200f\u200e+49\u00a0\u200f$");
const QString kArabicName = QStringLiteral("\u0634\u0631\u0643\u0629 \u0627\u0644\u0646\u062c\u0645");

TEST(NoticeText, OpensLeftToRightAndIsolatesWhatItPutsIn)
{
    struct Case {
        const char *name;
        NoticeText made;
        QString text;
    };
    const Part month = Part::text(kHebrewMonth);
    const Case cases[] = {
        {"words alone", NoticeText::of(u"While you were away"), kLrm + "While you were away"},
        {"no text", NoticeText::of(u""), QString()},
        {"an English name as it is", NoticeText::of(u"%1 paid", {Part::text("Jo")}), kLrm + "Jo paid"},
        // The last-day reminder of a Hebrew month, the month twice.
        {"a Hebrew month", NoticeText::of(u"%1's done. Your %2 card", {month, month}),
            kLrm + kFsi + kHebrewMonth + kPdi + "'s done. Your " + kFsi + kHebrewMonth + kPdi + " card"},
        {"an Arabic name", NoticeText::of(u"%1 subscribed", {Part::text(kArabicName)}),
            kLrm + kFsi + kArabicName + kPdi + " subscribed"},
        {"an amount that reads right to left", NoticeText::of(u"%1/mo MRR", {Part::amount(kHebrewAmount)}),
            kLrm + kRli + kHebrewAmount + kPdi + "/" + kWj + "mo MRR"},
        {"an amount with its currency after it", NoticeText::of(u"%1/mo", {Part::amount("49\u00a0\u20ac")}),
            kLrm + kLri + "49\u00a0\u20ac" + kPdi + "/" + kWj + "mo"},
        {"an English phrase", NoticeText::of(u"%1 %2", {Part::text("Jo"), Part::phrase("subscribed to Pro")}),
            kLrm + "Jo subscribed to Pro"},
        {"a phrase with a Hebrew name in it",
            NoticeText::of(u"%1", {Part::phrase("switched to " + kFsi + kHebrewMonth + kPdi)}),
            kLrm + kLri + "switched to " + kFsi + kHebrewMonth + kPdi + kPdi},
        // A phrase that lost an isolate still reads left to right.
        {"a phrase with a bare Hebrew word", NoticeText::of(u"%1", {Part::phrase(kHebrewMonth + " plan")}),
            kLrm + kLri + kHebrewMonth + " plan" + kPdi},
        {"parts in their own order", NoticeText::of(u"%2 before %1", {Part::text("a"), Part::text("b")}),
            kLrm + "b before a"},
        // A "%" that names no part, and the text of a part, stay as they are.
        {"other percent signs", NoticeText::of(u"100% of %3 and %x", {Part::text("%1")}),
            kLrm + "100% of %3 and %x"},
        {"a percent at the end", NoticeText::of(u"%1 %", {Part::text("%2")}), kLrm + "%2 %"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.made.text(), c.text) << c.name;
        if (!c.text.isEmpty()) {
            EXPECT_TRUE(test::readsLeftToRightWithItsPartsIsolated(c.made.text())) << c.name;
        }
    }
    EXPECT_TRUE(NoticeText().text().isEmpty());
}

// A notification server breaks a body where a line may end: a price with
// its interval is kept on one line, "/mo" by a word joiner after its "/",
// " every 2 wk" by no-break spaces; other slashes and words stay as they are.
TEST(NoticeText, KeepsAPriceWithItsIntervalOnOneLine)
{
    struct Case {
        const char *name;
        NoticeText made;
        QString text;
    };
    const QString usd = QStringLiteral("$20.03");
    const QString eur = QStringLiteral("20,03\u00a0\u20ac");
    const Case cases[] = {
        {"a phrase's price", NoticeText::of(u"%1", {Part::phrase("subscribed to Pro ($99/mo)")}),
            kLrm + "subscribed to Pro ($99/" + kWj + "mo)"},
        {"a short form", NoticeText::of(u"%1/mo MRR", {Part::amount("+$9.9k")}),
            kLrm + "+$9.9k/" + kWj + "mo MRR"},
        {"a price every two weeks", NoticeText::of(u"%1 %2", {Part::text("Jo"),
                 Part::phrase("subscribed to Pro (" + usd + " every 2 wk)")}),
            kLrm + "Jo subscribed to Pro (" + usd + kNbsp + "every" + kNbsp + "2" + kNbsp + "wk)"},
        {"an isolated price every 14 days", NoticeText::of(u"paid %1 every 14 day today", {Part::amount(eur)}),
            kLrm + "paid " + kLri + eur + kPdi + kNbsp + "every" + kNbsp + "14" + kNbsp + "day today"},
        {"a price in euros", NoticeText::of(u"%1", {Part::phrase("subscribed (49\u00a0\u20ac/mo)")}),
            kLrm + "subscribed (49\u00a0\u20ac/" + kWj + "mo)"},
        {"words and a name, not a price", NoticeText::of(u"%1 every 2 wk and/or 4 / mo", {Part::text("A/B x/y")}),
            kLrm + "A/B x/y every 2 wk and/or 4 / mo"},
        {"a slash at the end", NoticeText::of(u"%1/", {Part::text("Jo")}), kLrm + "Jo/"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.made.text(), c.text) << c.name;
        EXPECT_TRUE(test::readsLeftToRightWithItsPartsIsolated(c.made.text())) << c.name;
    }
}

} // namespace
} // namespace zephlow::notice_text_test
