// What a story row shows, in its two forms, and how it is laid out.
#include "screens/common/story_row.h"

#include "core/bidi_text.h"
#include "screen_fixture.h"
#include "screens_support.h"
#include "store/store.h"
#include "support/seen_text.h"
#include "screens/common/screen_text.h"
#include "ui/fonts.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTextBoundaryFinder>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// Checks a story row in stages: StoryRowModel::make turns a story of a store into the strings and
// flags to show, layoutStoryRow places them in a given width, and paintStoryRow or a StoryRowView
// puts the result on screen. The tests on this fixture make their models from a two-account store
// or put one into a real widget. The StoryRowLayoutTest ones fill a model in by hand, so no store
// is involved. Several of those try one width after another and count the outcomes, because a
// check inside a branch proves nothing unless some width reaches that branch.
class StoryRowTest : public test::ScreenTest {
protected:
    std::unique_ptr<Store> twoAccounts()
    {
        // Each fact here feeds a different expectation: evt_1 has a positive amount, evt_2 a
        // negative one, evt_3 has no customer and evt_4 has no amount. Changing one changes what
        // NamesEmailsTagsAndChips sees.
        AccountEngine::Preview a = preview(QStringLiteral("acct1"), QStringLiteral("Acme"));
        a.facts = {storyFact("evt_1", FactKind::signup, QStringLiteral("cus_jenny"), 5, 4900),
                   storyFact("evt_2", FactKind::canceled, QStringLiteral("cus_0042"), 90, -2900),
                   storyFact("evt_3", FactKind::payment, std::nullopt, 200),
                   storyFact("evt_4", FactKind::signup, QStringLiteral("cus_same"), 300)};
        // cus_0042 has no entry, so its row must make a name out of the id. cus_same has an entry
        // with an empty name, so its e-mail stands in for the name.
        a.customers = {{QStringLiteral("cus_jenny"), customer("Jenny Rosen", QStringLiteral("jenny@example.com"))},
                       {QStringLiteral("cus_same"), customer("", QStringLiteral("same@example.com"))}};
        AccountEngine::Preview b = preview(QStringLiteral("acct2"), QStringLiteral("Beta"));
        auto store = sampleStore({a, b});
        // The only fact without a customer is a payment, and the check for "Someone" looks at
        // nothing but stories without a customer.
        store->setShowPayments(true);
        return store;
    }
};

// The calls to make differ in two flags: the third argument asks for the compact form, the last
// one says whether e-mails may be shown.
TEST_F(StoryRowTest, NamesEmailsTagsAndChips)
{
    auto store = twoAccounts();
    const qint64 now = test::kStoreNow;
    const StoryRowModel jenny = StoryRowModel::make(*store, storyOf(*store, "cus_jenny"), false, now, true);
    EXPECT_EQ(jenny.name, "Jenny Rosen");
    EXPECT_EQ(jenny.email, "jenny@example.com");
    // ASSERT rather than EXPECT, since the next line dereferences the optional; going on with an
    // empty one would be undefined behaviour. The chip below is guarded the same way.
    ASSERT_TRUE(jenny.tag);
    EXPECT_EQ(jenny.tag->name, "Acme");
    EXPECT_EQ(jenny.time, "5 min. ago");
    ASSERT_TRUE(jenny.chip);
    EXPECT_TRUE(jenny.chip->positive);
    EXPECT_TRUE(jenny.chip->text.startsWith(u'+'));
    EXPECT_EQ(jenny.chip->suffix, "/mo");
    EXPECT_EQ(jenny.kind, FactKind::signup);

    // The compact form and the e-mail setting leave parts out.
    const StoryRowModel compact = StoryRowModel::make(*store, storyOf(*store, "cus_jenny"), true, now, true);
    EXPECT_EQ(compact.email, std::nullopt);
    EXPECT_EQ(compact.tag, std::nullopt);
    EXPECT_EQ(StoryRowModel::make(*store, storyOf(*store, "cus_jenny"), false, now, false).email, std::nullopt);

    const StoryRowModel unknown = StoryRowModel::make(*store, storyOf(*store, "cus_0042"), false, now, true);
    // With no customer entry the name comes from the end of the id: cus_0042 gives "Customer
    // …0042", with the single character U+2026 and not three dots.
    EXPECT_EQ(unknown.name, "Customer \u20260042");
    EXPECT_EQ(unknown.email, std::nullopt);
    ASSERT_TRUE(unknown.chip);
    EXPECT_FALSE(unknown.chip->positive);
    // The amount was -2900, and its sign is the true minus U+2212; an ASCII hyphen would fail
    // here.
    EXPECT_TRUE(unknown.chip->text.startsWith(QChar(0x2212)));

    const StoryRowModel same = StoryRowModel::make(*store, storyOf(*store, "cus_same"), false, now, true);
    EXPECT_EQ(same.name, "same@example.com");
    EXPECT_EQ(same.email, std::nullopt) << "an e-mail equal to the name is not repeated";
    EXPECT_EQ(same.chip, std::nullopt);

    for (const Story &story : store->data().stories)
        if (!story.customerId) {
            EXPECT_EQ(StoryRowModel::make(*store, story, false, now, true).name, "Someone");
        }

    // One account selected: no tags.
    store->setSelection(QStringLiteral("acct1"));
    // The same story had the tag "Acme" above while both accounts were in view, so the tag depends
    // on the store's selection and not on the story alone.
    EXPECT_EQ(StoryRowModel::make(*store, storyOf(*store, "cus_jenny"), false, now, true).tag, std::nullopt);
}

TEST_F(StoryRowTest, UnreadDotFollowsHighlightedEvents)
{
    auto store = twoAccounts();
    const Story &story = storyOf(*store, "cus_jenny");
    EXPECT_FALSE(StoryRowModel::make(*store, story, false, test::kStoreNow, true).unread);
    // evt_1 is the fact behind Jenny's story, so highlighting that id is enough to mark the story.
    // The model made earlier keeps its own flag, which is why a new one is made after the change.
    store->setHighlightedEventIds({QStringLiteral("evt_1")});
    const StoryRowModel unread = StoryRowModel::make(*store, story, false, test::kStoreNow, true);
    EXPECT_TRUE(unread.unread);
    EXPECT_FALSE(layoutStoryRow(unread, 384).dot.isEmpty());
    // Read: no dot and no gap where it would be.
    StoryRowModel read = unread;
    // Only the flag differs from the model laid out above, so a change in the layout can come from
    // nothing but the dot.
    read.unread = false;
    const StoryRowLayout l = layoutStoryRow(read, 384);
    EXPECT_TRUE(l.dot.isEmpty());
    EXPECT_DOUBLE_EQ(l.name.left(), 8 + 28 + 10);
}

TEST(StoryRowLayoutTest, NameKeepsItsWidthAndTheTimeStaysWhole)
{
    StoryRowModel m;
    m.name = QStringLiteral("Jenny Rosen");
    m.email = QStringLiteral("a.very.long.address.for.jenny.rosen@subscriptions.example.com");
    m.tag = AccountTag{QStringLiteral("Acme"), 0};
    m.time = QStringLiteral("12 min. ago");
    m.summary = QStringLiteral("Jenny Rosen subscribed");
    // At 384 the time must end at 376, 8 short of the edge. The address is far too long for what
    // the name, tag and time leave, so it is the part that gets cut, while its first and last
    // letters stay.
    const StoryRowLayout l = layoutStoryRow(m, 384);
    EXPECT_EQ(l.shownName, m.name);
    EXPECT_NE(l.shownEmail, *m.email);
    EXPECT_TRUE(l.shownEmail.contains(QChar(0x2026))) << "shortened in the middle";
    EXPECT_TRUE(l.shownEmail.startsWith(u'a'));
    EXPECT_TRUE(l.shownEmail.endsWith(u'm'));
    EXPECT_DOUBLE_EQ(l.time.right(), 384 - 8);
    EXPECT_LE(l.email.right(), l.time.left());
    ASSERT_TRUE(l.shownTag);
    EXPECT_EQ(l.shownTag->name, "Acme");
    // The tag stops at least 4 before the time; the 0.001 only absorbs floating-point rounding.
    EXPECT_LE(l.tag.x() + l.tagSize.width(), l.time.left() - 4 + 0.001);
}

// Characters as drawn in text, a letter with its marks one.
qsizetype charactersIn(const QString &text)
{
    // The finder starts at 0 and returns each following boundary, then -1 at the end. For "ab" it
    // gives 1, 2, -1, so the count is 2; an empty text gives -1 at once and counts 0. An "e"
    // followed by a combining accent counts 1, where size() would say 2.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (graphemes.toNextBoundary() > 0)
        ++n;
    return n;
}

// The name keeps its width; the tag takes what is left after it, the e-mail
// what is left after both. The e-mail is shortened in the middle, keeping
// a readable part at each end, or left out; the time is always whole.
TEST(StoryRowLayoutTest, TheNameKeepsItsWidthThenTheTagThenTheEmailTakeWhatIsLeft)
{
    struct Case {
        const char *name;
        QString customer;
        std::optional<QString> email;
        std::optional<QString> tag;
        bool unread;
    };
    const QString longName = QStringLiteral("Maximiliana Konstantinopoulou-Vanderbilt");
    const QString longEmail = QStringLiteral("maximiliana.konstantinopoulou@northwind-trading.example.com");
    const Case cases[] = {
        {"long name and e-mail", longName, longEmail, std::nullopt, false},
        {"long name and e-mail, two accounts", longName, longEmail, QStringLiteral("Acme"), true},
        {"long name, long tag", longName, longEmail, QStringLiteral("Production account"), false},
        {"short name", QStringLiteral("Jenny Rosen"), QStringLiteral("jenny.rosen@subscriptions.example.com"),
         QStringLiteral("Production account"), true},
        {"short e-mail", QStringLiteral("Jo"), QStringLiteral("m@n.io"), QStringLiteral("Acme"), false},
        {"hebrew", QStringLiteral("\u05D3\u05E0\u05D9\u05D0\u05DC \u05DB\u05D4\u05DF-\u05DC\u05D5\u05D9"),
         QStringLiteral("\u05D3\u05E0\u05D9@\u05D3\u05D5\u05D2\u05DE\u05D4.example"),
         QStringLiteral("\u05D7\u05D1\u05E8\u05D4"), false},
    };
    // The checks measure text by themselves with these faces, so sizes and weight must match what
    // layoutStoryRow uses when it is called without a style. If they drift apart, the comparisons
    // below mean nothing.
    const StoryRowStyle st;
    const Face nameFace(Fonts::system(st.nameSize, QFont::DemiBold));
    const Face emailFace(Fonts::system(st.emailSize));
    const Face timeFace(Fonts::system(st.timeSize));
    const QString ellipsis(QChar(0x2026));
    // Tallies of the outcomes met over all cases and widths. They are required to be above zero
    // after the loops, so a layout that, say, never shortens an e-mail can't pass by skipping
    // those checks.
    int emailWhole = 0;
    int emailShortened = 0;
    int emailLeftOut = 0;
    int nameCut = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoryRowModel m;
        m.unread = c.unread;
        m.name = c.customer;
        m.email = c.email;
        if (c.tag)
            m.tag = AccountTag{*c.tag, 1};
        m.time = QStringLiteral("12 min. ago");
        m.summary = QStringLiteral("subscribed");
        // Steps of one from 120 to 720 give 601 layouts for each case, so a rule that breaks only
        // near a threshold width is still caught.
        for (qreal width = 120; width <= 720; width += 1) {
            const StoryRowLayout l = layoutStoryRow(m, width);
            const std::string at = std::to_string(int(width));
            EXPECT_DOUBLE_EQ(l.time.right(), width - st.paddingX) << at;
            EXPECT_DOUBLE_EQ(l.time.width(), timeFace.width(m.time)) << at;
            // The right limit for everything that stands before the time. The room for the tag and
            // the e-mail is measured back from here.
            const qreal end = l.time.left() - st.minGap;
            const qreal nameNatural = nameFace.width(m.name);
            // (At the narrowest the time reaches back over the dot.)
            EXPECT_LE(l.name.right(), std::max(end, l.name.left()) + 0.5) << at;
            // A name may be cut only when its natural width exceeds the room up to the limit. Once
            // it is cut, nothing may stand beside it, so the tag and e-mail checks further down
            // don't apply and the width is done.
            if (l.shownName != m.name) {
                EXPECT_GT(nameNatural, end - l.name.left()) << at << ": the name gave way";
                ++nameCut;
                EXPECT_TRUE(l.shownName.isEmpty() || l.shownName.endsWith(ellipsis)) << at;
                EXPECT_FALSE(l.shownTag) << at << ": a tag beside a cut name";
                EXPECT_TRUE(l.email.isEmpty()) << at << ": an e-mail beside a cut name";
                continue;
            }
            // The tag: whole where it fits after the name.
            qreal next = l.name.right();
            if (m.tag) {
                // This asks one thing only: a tag that fits must be whole. One that doesn't fit
                // may be shortened or missing, and then just has to stay within the limit.
                if (m.tag->sizeHint().width() <= end - next - st.itemSpacing) {
                    ASSERT_TRUE(l.shownTag) << at;
                    EXPECT_EQ(l.shownTag->name, m.tag->name) << at;
                }
                if (l.shownTag) {
                    EXPECT_LE(l.tag.x() + l.tagSize.width(), end + 0.5) << at;
                    // Here next is a budget and not a position. On screen the order is name,
                    // e-mail, tag, time, but the tag's width is taken off first, so the e-mail is
                    // judged by what remains after both.
                    next += st.itemSpacing + l.tagSize.width();
                }
            }
            // The e-mail: only beside a whole tag, in what the tag leaves.
            if (l.email.isEmpty()) {
                ++emailLeftOut;
                EXPECT_TRUE(l.shownEmail.isEmpty()) << at;
                const qsizetype n = m.email->size();
                const QString least = n > 8 ? m.email->left(4) + ellipsis + m.email->right(4) : *m.email;
                // Leaving the e-mail out is right only when even that shortest form lacks room.
                // The 2 is slack: a form that would fit with less than 2 to spare may still be
                // left out.
                EXPECT_GT(emailFace.width(least), end - next - st.itemSpacing - 2)
                    << at << ": a readable part of the e-mail fits, left out all the same";
                continue;
            }
            if (m.tag) {
                ASSERT_TRUE(l.shownTag) << at;
                EXPECT_EQ(l.shownTag->name, m.tag->name) << at << ": the e-mail took the tag's room";
                EXPECT_LE(l.email.right() + st.itemSpacing, l.tag.x() + 0.001) << at;
            }
            EXPECT_LE(l.name.right() + st.itemSpacing, l.email.left() + 0.001) << at;
            EXPECT_LE(l.email.right(), end + 0.5) << at;
            EXPECT_LE(emailFace.width(l.shownEmail), l.email.width() + 0.5) << at;
            if (l.shownEmail == *m.email) {
                ++emailWhole;
                continue;
            }
            ++emailShortened;
            // For "jenn….com" the cut is 4: left(4) is "jenn" and mid(5) is ".com". The ellipsis
            // is one UTF-16 unit, hence the + 1. The ASSERT stops on -1 (no ellipsis) and on 0
            // (nothing before it), where the two halves would make no sense.
            const qsizetype cut = l.shownEmail.indexOf(ellipsis);
            ASSERT_GT(cut, 0) << at << ": shortened in the middle";
            EXPECT_GE(charactersIn(l.shownEmail.left(cut)), 4) << at << " " << l.shownEmail.toStdString();
            EXPECT_GE(charactersIn(l.shownEmail.mid(cut + 1)), 4) << at << " " << l.shownEmail.toStdString();
            // Both halves must be a true start and a true end of the address, so shortening may
            // drop characters from the middle but not alter those it keeps.
            EXPECT_TRUE(m.email->startsWith(l.shownEmail.left(cut))) << at;
            EXPECT_TRUE(m.email->endsWith(l.shownEmail.mid(cut + 1))) << at;
        }
    }
    EXPECT_GT(emailWhole, 0);
    EXPECT_GT(emailShortened, 0);
    EXPECT_GT(emailLeftOut, 0);
    EXPECT_GT(nameCut, 0);

    // The row at the activity list's width and wider: the name whole; with
    // room after it the tag whole, and the e-mail shortened in what is left.
    StoryRowModel m;
    m.name = longName;
    m.email = longEmail;
    m.tag = AccountTag{QStringLiteral("Acme"), 1};
    m.time = QStringLiteral("2 hr. ago");
    m.summary = QStringLiteral("Subscribed to Team Plan");
    for (const qreal width : {384.0, 420.0, 480.0})
        EXPECT_EQ(layoutStoryRow(m, width).shownName, m.name) << width;
    const StoryRowLayout l = layoutStoryRow(m, 480);
    ASSERT_TRUE(l.shownTag);
    EXPECT_EQ(l.shownTag->name, "Acme");
    EXPECT_FALSE(l.email.isEmpty());
    for (const Scheme scheme : {Scheme::light, Scheme::dark})
        test::render(QStringLiteral("story-row-long-name-email-tag"), l.size, scheme, [&](QPainter &p) {
            paintStoryRow(p, QRectF(QPointF(), l.size), m, l, {}, test::context(scheme));
        });
}

// A long name leaves the tag less than a letter's room at some widths: the
// tag is then left out, never drawn as an empty capsule nor as one that
// holds only "…". With or without the e-mail, whose room comes after the
// tag's, and with a tag of one letter or in Hebrew alike.
TEST(StoryRowLayoutTest, ATagWithNoRoomForALetterIsLeftOut)
{
    struct Case {
        const char *name;
        QString tag;
        bool email;
    };
    const Case cases[] = {
        {"long tag, e-mail", QStringLiteral("Northwind Trading Company International Holdings"), true},
        {"long tag, no e-mail", QStringLiteral("Northwind Trading Company International Holdings"), false},
        {"one letter", QStringLiteral("N"), true},
        {"hebrew", QStringLiteral("\u05D7\u05D1\u05E8\u05EA \u05D4\u05D8\u05DB\u05E0\u05D5\u05DC\u05D5\u05D2\u05D9\u05D4"),
         true},
    };
    const QString ellipsis(QChar(0x2026));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoryRowModel m;
        // The long name uses up most of the row over much of the range, which produces widths
        // where the name fits whole but the tag has next to nothing left.
        m.name = QStringLiteral("Maximiliane Konstantinopoulou-Vanderbilt of Northwind Trading");
        if (c.email)
            m.email = QStringLiteral("maximiliane@northwind-trading.example.com");
        m.tag = AccountTag{c.tag, 2};
        m.time = QStringLiteral("12 min. ago");
        m.summary = QStringLiteral("subscribed");
        int leftOut = 0;
        for (qreal width = 120; width <= 700; width += 1) {
            const StoryRowLayout l = layoutStoryRow(m, width);
            const std::string at = std::to_string(int(width));
            // This also counts the widths at which the name itself is cut, since no tag is shown
            // there either.
            if (!l.shownTag) {
                ++leftOut;
                continue;
            }
            EXPECT_FALSE(l.shownTag->name.isEmpty()) << at;
            EXPECT_NE(l.shownTag->name, ellipsis) << at;
            // Takes the ellipsis away and wants something left: "N…" leaves "N" and passes, while
            // "…" leaves nothing and fails.
            EXPECT_GE(QString(l.shownTag->name).remove(ellipsis).size(), 1) << at;
            EXPECT_LE(l.tag.x() + l.tagSize.width(), l.time.left() - 4 + 0.5) << at;
        }
        EXPECT_GT(leftOut, 0) << "some width leaves the tag no room";
        EXPECT_TRUE(layoutStoryRow(m, 700).shownTag) << "with room the tag shows";
    }
}

// At any width the e-mail shows a readable part at each end of its cut, or
// it is left out, never as a lone "…" nor as a stub ("a…m"); whether it
// shows or not, the tag keeps the room it has without it.
TEST(StoryRowLayoutTest, AnEmailWithNoRoomForAReadablePartIsLeftOut)
{
    struct Case {
        const char *name;
        QString customer;
        QString email;
        bool tag;
    };
    const QString longName = QStringLiteral("Maximiliane Konstantinopoulou-Vanderbilt of Northwind Trading");
    const Case cases[] = {
        {"long name, tag", longName, QStringLiteral("maximiliane@northwind-trading.example.com"), true},
        {"long name, no tag", longName, QStringLiteral("maximiliane@northwind-trading.example.com"), false},
        {"short e-mail", longName, QStringLiteral("m@n.io"), true},
        {"hebrew e-mail", longName, QStringLiteral("\u05D3\u05E0\u05D9@\u05D3\u05D5\u05D2\u05DE\u05D4.example"), true},
        {"short name", QStringLiteral("Jo"), QStringLiteral("jo@northwind-trading.example.com"), true},
    };
    const QString ellipsis(QChar(0x2026));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoryRowModel m;
        m.name = c.customer;
        m.email = c.email;
        if (c.tag)
            m.tag = AccountTag{QStringLiteral("Northwind"), 2};
        m.time = QStringLiteral("12 min. ago");
        m.summary = QStringLiteral("subscribed");
        int leftOut = 0;
        for (qreal width = 120; width <= 700; width += 1) {
            const StoryRowLayout l = layoutStoryRow(m, width);
            const std::string at = std::to_string(int(width));
            if (l.email.isEmpty()) {
                ++leftOut;
                EXPECT_TRUE(l.shownEmail.isEmpty()) << at;
                continue;
            }
            const QString shown = l.shownEmail;
            EXPECT_NE(shown, ellipsis) << at;
            if (shown != c.email) {
                const qsizetype cut = shown.indexOf(ellipsis);
                ASSERT_GT(cut, 0) << at;
                EXPECT_GE(charactersIn(shown.left(cut)), 4) << at << " " << shown.toStdString();
                EXPECT_GE(charactersIn(shown.mid(cut + 1)), 4) << at << " " << shown.toStdString();
                EXPECT_EQ(shown.front(), c.email.front()) << at << " " << shown.toStdString();
                EXPECT_EQ(shown.back(), c.email.back()) << at << " " << shown.toStdString();
            }
            // The e-mail stands left of the tag when there is one and otherwise left of the time,
            // so its right limit depends on which neighbour is shown.
            EXPECT_LE(l.email.right(), (l.shownTag ? l.tag.x() : l.time.left()) + 0.001) << at;
            if (l.shownTag) {
                // The tag keeps at least the room it had beside the e-mail.
                EXPECT_LE(l.tag.x() + l.tagSize.width(), l.time.left() - 4 + 0.5) << at;
            }
        }
        EXPECT_GT(leftOut, 0) << "the narrowest rows leave the e-mail out";
        EXPECT_EQ(layoutStoryRow(m, 700).shownEmail.isEmpty(), false) << "with room the e-mail shows";
    }

    // The tag is the same with and without the e-mail.
    StoryRowModel m;
    m.name = longName;
    m.email = QStringLiteral("maximiliane@northwind-trading.example.com");
    m.tag = AccountTag{QStringLiteral("Northwind Trading Company"), 2};
    m.time = QStringLiteral("12 min. ago");
    m.summary = QStringLiteral("subscribed");
    StoryRowModel noEmail = m;
    // The two models differ in the e-mail alone. At each width the shown tag, including how far it
    // is shortened, and the shown name must be equal; two missing tags count as equal as well.
    noEmail.email.reset();
    for (qreal width = 120; width <= 700; width += 1) {
        const StoryRowLayout l = layoutStoryRow(m, width);
        const StoryRowLayout alone = layoutStoryRow(noEmail, width);
        EXPECT_EQ(l.shownTag, alone.shownTag) << width;
        EXPECT_EQ(l.shownName, alone.shownName) << width;
    }
}

TEST_F(StoryRowTest, TheUnreadDotSaysWhatItMeansInEveryList)
{
    StoryRowModel m;
    m.unread = true;
    m.name = QStringLiteral("Jenny Rosen");
    m.time = QStringLiteral("now");
    m.summary = QStringLiteral("Jenny Rosen subscribed");
    m.compact = true;
    StoryRowView row(QStringLiteral("acct1:evt_1#0"), m);
    // The height has to be asked for at the same width the row is given, because it depends on
    // that width.
    row.resize(384, row.heightForWidth(384));
    row.show();
    EXPECT_EQ(row.accessibleDescription(), QStringLiteral("New since you last looked"));
    const QRectF dot = row.rowLayout().dot;
    ASSERT_FALSE(dot.isEmpty());
    EXPECT_TRUE(onUnreadDot(row.rowLayout(), dot.center()));
    EXPECT_FALSE(onUnreadDot(row.rowLayout(), row.rowLayout().name.center()));

    // Sending the help event directly replaces hovering and its delay. It carries the same point
    // twice, in the row's coordinates and in global ones, and the row decides from the point
    // whether the dot was meant.
    QHelpEvent onDot(QEvent::ToolTip, dot.center().toPoint(), row.mapToGlobal(dot.center().toPoint()));
    QApplication::sendEvent(&row, &onDot);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("New since you last looked"));
    const QPoint name = row.rowLayout().name.center().toPoint();
    QHelpEvent onName(QEvent::ToolTip, name, row.mapToGlobal(name));
    QApplication::sendEvent(&row, &onName);
    // QToolTip hides after a short delay and not at once, so this polls for up to ten seconds
    // instead of checking immediately.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000)) << "off the dot, no tip";

    m.unread = false;
    EXPECT_TRUE(StoryRowView(QStringLiteral("acct1:evt_1#0"), m).accessibleDescription().isEmpty());
}

TEST(StoryRowLayoutTest, SummaryLinesAndTheCheapHeightAgree)
{
    const QString shortText = QStringLiteral("Jenny subscribed");
    const QString longText = QStringLiteral("Jenny Rosen subscribed to Pro ($49/mo), added Seats \u00d75, upgraded to "
                                            "Business ($299/mo), paid $299.00 and was refunded $49.00 in the end "
                                            "after a long talk with support about the invoices of last year");
    struct Case {
        QString summary;
        bool compact;
        bool chip;
        // The number of lines expected at 384: the long text takes two in the full form and one in
        // the compact form, and a chip beside it leaves that count unchanged.
        qsizetype lines;
    };
    const Case cases[] = {
        {shortText, false, false, 1}, {longText, false, false, 2}, {longText, true, false, 1},
        {longText, false, true, 2},   {shortText, true, true, 1},
    };
    for (const Case &c : cases) {
        StoryRowModel m;
        m.name = QStringLiteral("Jenny");
        m.time = QStringLiteral("now");
        m.summary = c.summary;
        m.compact = c.compact;
        if (c.chip)
            m.chip = MRRChip{QStringLiteral("+$49"), true, QStringLiteral("/mo")};
        const StoryRowLayout l = layoutStoryRow(m, 384);
        EXPECT_EQ(l.summaryLines.size(), c.lines) << c.summary.size() << " " << c.compact;
        // The long text doesn't fit even on two lines, so its last shown line ends in an ellipsis
        // in both forms.
        if (c.lines > 1 || c.summary == longText) {
            EXPECT_TRUE(l.summaryLines.last().endsWith(QChar(0x2026)));
        }
        // storyRowHeight and the full layout must give the same height. Code that reserves room
        // with one and paints with the other would otherwise leave gaps or overlap rows.
        EXPECT_DOUBLE_EQ(storyRowHeight(m, 384), l.size.height());
        if (m.chip) {
            EXPECT_LE(l.summary.right(), l.chip.x() - 8 + 0.001);
        }
    }
}

// A summary that wraps inside a right-to-left name keeps the paragraph's
// direction on every line: the name's part on the second line stays
// isolated, so that line still reads left to right and the English price
// after the name keeps its order.
TEST(StoryRowLayoutTest, ALineWrappedInsideARightToLeftNameReadsLeftToRight)
{
    const QString product = QStringLiteral("\u05ea\u05d5\u05db\u05e0\u05d9\u05ea \u05e2\u05e1\u05e7\u05d9\u05dd "
                                           "\u05de\u05d5\u05e8\u05d7\u05d1\u05ea \u05dc\u05e6\u05d5\u05d5\u05ea\u05d9\u05dd "
                                           "\u05d2\u05d3\u05d5\u05dc\u05d9\u05dd 2026");
    StoryRowModel m;
    m.kind = FactKind::planSwitch;
    m.name = QStringLiteral("Dana");
    m.time = QStringLiteral("2m");
    m.compact = false;
    // The Hebrew product name sits in an isolate, opened by U+2068 and closed by U+2069, inside an
    // English sentence. A line break within the name would split that pair unless each line gets
    // its own.
    m.summary = QStringLiteral("Switched to ") + BidiText::isolated(product) + QStringLiteral(" (")
        + BidiText::amount(QStringLiteral("$98")) + QStringLiteral("/mo)");
    int insideName = 0;
    std::optional<qreal> shown;
    // Starts a little wider than the summary's width in a very wide row and narrows by 3 each
    // time, so that the line break moves back through the name.
    for (qreal w = layoutStoryRow(m, 2000).summary.width() + 80; w > 120; w -= 3) {
        const StoryRowLayout l = layoutStoryRow(m, w);
        if (l.summaryLines.size() < 2)
            continue;
        const QString first = l.summaryLines[0];
        const QString second = l.summaryLines[1];
        // Broken inside the name: the first line ends in it, the second
        // starts in it.
        if (first.count(QChar(0x2068)) == 1 && second.startsWith(QChar(0x2068))) {
            // The summary opens the name's isolate once, so an opening mark on both lines shows
            // that the second was added when the text was wrapped. A break just before the name
            // would also start the second line with the mark, but would leave none on the first.
            ++insideName;
            if (!shown)
                shown = w;
        }
        for (const QString &line : l.summaryLines) {
            // isRightToLeft goes by the first strong character outside any isolate. A second line
            // starting with bare Hebrew would therefore turn right to left and move the price.
            EXPECT_FALSE(line.isRightToLeft()) << line.toStdString();
            // Three marks can open an isolate (U+2066, U+2067, U+2068) but one closes them all, so
            // the openers are summed before the comparison.
            EXPECT_EQ(line.count(QChar(0x2068)) + line.count(QChar(0x2066)) + line.count(QChar(0x2067)),
                line.count(QChar(0x2069)))
                << "isolates closed on the line: " << line.toStdString();
        }
        // Only a line that still holds the whole price is compared; one ending in an ellipsis may
        // have lost part of it.
        if (second.contains(QStringLiteral("/mo")) && !second.endsWith(QChar(0x2026))) {
            EXPECT_TRUE(test::seen(second).endsWith(QStringLiteral("($98/mo)"))) << test::seen(second).toStdString();
        }
    }
    EXPECT_GT(insideName, 0) << "no width broke the summary inside the name";
    ASSERT_TRUE(shown);
    // The loop narrows, so the saved width is the widest one that broke inside the name. The
    // layout is made again because the one from the loop is gone.
    const StoryRowLayout l = layoutStoryRow(m, *shown);
    test::render(QStringLiteral("story-row-wrapped-rtl-name"), l.size, Scheme::light, [&](QPainter &p) {
        paintStoryRow(p, QRectF(QPointF(), l.size), m, l, {}, test::context(Scheme::light));
    });
}

} // namespace
} // namespace zephlow
