/*
 * Checks that an id built from an event id and a position cannot be told apart from one built from
 * the finished text "event#position". The first test compares the two forms through text, UTF-8,
 * equality, hashing, prefix and suffix. The second pits ids against each other whose "#" falls in
 * different places. The last runs a parsed Stripe event through FactBuilder and then StoryBuilder,
 * so that the ids are also checked where they are made.
 */
#include "core/fact_builder.h"
#include "core/fact_id.h"
#include "core/id_text.h"
#include "core/money.h"
#include "core/story.h"
#include "support/stripe_events.h"

#include <QHashFunctions>
#include <QList>
#include <gtest/gtest.h>
#include <unicode/locid.h>

using namespace zephlow;
using namespace zephlow::test;
using namespace Qt::StringLiterals;

namespace {

// Event ids as long as Stripe's, in each kind of character a text is kept in.
const QString kAscii = QStringLiteral("evt_1NQlBg2eZvKYlo2C0XXXXXXX");
// Each character here fits in Latin-1, yet é and ÿ take two bytes in UTF-8, so a byte count and a
// character count differ.
const QString kLatin1 = QStringLiteral("evt_1NQlBg2eZvKYlo2C0\u00e9\u00e9X\u00ff");
// The euro sign lies outside Latin-1, and the last character is a surrogate pair, two QChars for
// one code point.
const QString kWide = QStringLiteral("evt_1NQlBg2eZvKYlo2C0\u20acX\U0001F600");

TEST(FactIdTest, ReadsAsTheEventIdAndPosition)
{
    // The null event gives texts such as "#0", and "evt_#1" gives "evt_#1#0", where only the last
    // "#" parts event from position.
    const QList<QString> events { kAscii, kLatin1, kWide, QString(), QStringLiteral("evt_#1") };
    // The largest positions are kept whole.
    const QList<qsizetype> positions { 0, 1, 9, 10, 99, 100, 12345, 65534, 65535, 100000 };
    for (const QString &event : events) {
        for (const qsizetype position : positions) {
            const QString text = event + u'#' + QString::number(position);
            SCOPED_TRACE(text.toStdString());
            const FactId id = FactId::of(CompactText(event), position);
            const FactId whole(text);
            EXPECT_EQ(id.toString(), text);
            EXPECT_EQ(id.size(), text.size());
            EXPECT_EQ(id.toUtf8(), text.toUtf8());
            // The array starts out filled, so an append that overwrote it would show.
            QByteArray after("acct:");
            id.appendUtf8(after);
            EXPECT_EQ(after, "acct:" + text.toUtf8());
            EXPECT_TRUE(id == text);
            EXPECT_TRUE(id == QStringView(text));
            EXPECT_TRUE(id == IdText(text));
            EXPECT_TRUE(id == whole && whole == id);
            // Equal ids must hash alike under the same seed, or a QHash keyed by one form would
            // miss the other.
            EXPECT_EQ(qHash(id, 7), qHash(whole, 7));
            EXPECT_TRUE(id.startsWith(event + u'#'));
            EXPECT_TRUE(id.endsWith(u'#' + QString::number(position)));
            const FactId copy = id;
            EXPECT_TRUE(copy == id);
            // At 65535 this compares with 65536, so a position cut to 16 bits would show up as a
            // false match.
            EXPECT_FALSE(id == FactId::of(CompactText(event), position + 1));
            EXPECT_FALSE(id == FactId(text + u'0'));
            EXPECT_FALSE(id == FactId::of(CompactText(event + u'X'), position));
        }
    }
}

// Ids whose events' ids hold "#" and digits themselves: equal only when they
// read alike, and ordered as their texts are.
TEST(FactIdTest, IdsThatLookAlikeCompareAsTheirTexts)
{
    // Three spellings meet here: "a" with 12 equals the text "a#12", "a#1" with 2 equals "a#1#2",
    // and "a#" with 12 reads "a##12", which equals neither.
    const QList<FactId> ids {
        FactId::of(CompactText(u"a"_s), 12),
        FactId::of(CompactText(u"a#1"_s), 2),
        FactId(u"a#1#2"_s),
        FactId::of(CompactText(u"a#12"_s), 0),
        FactId::of(CompactText(u"a"_s), 120),
        FactId(u"a#12"_s),
        FactId::of(CompactText(u"a#"_s), 12),
        FactId(),
        FactId::of(CompactText(), 0),
    };
    for (const FactId &a : ids) {
        for (const FactId &b : ids) {
            SCOPED_TRACE(a.toStdString() + " vs " + b.toStdString());
            EXPECT_EQ(a == b, a.toString() == b.toString());
            // QString::compare returns an int of any size, and comparing it with 0 turns it into
            // an ordering. "a#1#2" sorts before "a#12" because "#" comes before "2", whatever the
            // positions are.
            EXPECT_EQ(a <=> b, a.toString().compare(b.toString()) <=> 0);
            // Only equal ids are held to equal hashes, since unequal ones may collide.
            if (a == b) {
                EXPECT_EQ(qHash(a), qHash(b));
            }
        }
    }
}

// The facts of one event are numbered in order, and a story's id spells its
// first fact's id in UTF-8 whatever its characters.
TEST(FactIdTest, FactsOfOneEventAndTheirStories)
{
    // The locale is shared state outside this test. The old one is saved before the constructor
    // body replaces it, and the destructor restores it even when an ASSERT leaves the test early.
    const struct Pinned {
        icu::Locale saved = Money::locale();
        Pinned() { Money::setLocale(icu::Locale("en_Latn_US")); }
        ~Pinned() { Money::setLocale(saved); }
    } pinned;
    for (const QString &event : { kAscii, kLatin1, kWide }) {
        SCOPED_TRACE(event.toStdString());
        const StripeEvent parsed
            = EventBuilder("customer.subscription.updated",
                SubscriptionBuilder().set("cancel_at_period_end", true).json())
                  .previous({ { "status", "past_due" }, { "cancel_at_period_end", false } })
                  .id(event)
                  .created(1749988800)
                  .build();
        const QList<Fact> facts = FactBuilder::facts(
            parsed, Catalog(), false, QDateTime::fromSecsSinceEpoch(1749988800, Qt::UTC));
        // With a single fact the loop below would check no position but 0.
        ASSERT_GE(facts.size(), 2);
        for (qsizetype i = 0; i < facts.size(); ++i)
            EXPECT_EQ(facts[i].id.toString(), event + u'#' + QString::number(i));
        const QList<Story> stories = StoryBuilder::stories(facts, u"acct_\u00e9"_s, StoryBuilder::kGap);
        ASSERT_EQ(stories.size(), 1);
        EXPECT_EQ(stories[0].id.toString(), u"acct_\u00e9:"_s + event + u"#0"_s);
    }
}

} // namespace
