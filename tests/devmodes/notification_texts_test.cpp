// Every notification the program posts, in right-to-left locales: its title
// and body open with a left-to-right mark, and the names, months and amounts
// put into them are isolated.
#include "core/bidi_text.h"
#include "core/date_format.h"
#include "core/money.h"
#include "core/user_formats.h"
#include "devmodes/demo.h"
#include "share/share_bookkeeping.h"
#include "ui/fmt.h"

#include "../store/store_fixture.h"
#include "support/notice_reading.h"

#include <unicode/locid.h>

namespace zephlow::test {
namespace {

// 2026-12-31 18:00 UTC: the last evening of December.
const QDateTime kLastEvening(QDate(2026, 12, 31), QTime(18, 0), Qt::UTC);
// Sixteen hours after kLastEvening and already in the next year, yet the reminder posted then is
// still expected to name December.
const QDateTime kFirstMorning(QDate(2027, 1, 1), QTime(10, 0), Qt::UTC);

// Builds stores whose names read right to left and puts the locales back afterwards; the test
// below drives every kind of notification through it.
class NotificationTextsTest : public StoreTest {
protected:
    // The locales are set through static functions, so the last one the test chose would otherwise
    // stay in force for tests that run later in the same process. Money and dates are put back
    // separately because each takes its own.
    void TearDown() override
    {
        Money::setLocale(Money::userLocale());
        DateTexts::setLocale(UserFormats::locale(UserFormats::Category::time));
        StoreTest::TearDown();
    }

    // A store over accounts named as given, with one customer of that name
    // and MRR to make a card of.
    std::unique_ptr<Store> storeOf(
        const QStringList &accounts, const QString &customer, const QList<Fact> &facts = {})
    {
        QList<AccountEngine::Preview> samples;
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            // The first account becomes "acct0001", the second "acct0002". notify() below looks
            // its engine up by the first of these, so the two must stay in step.
            AccountEngine::Preview sample = preview(QStringLiteral("acct000%1").arg(i + 1), accounts[i]);
            // Each account knows its customer as "cus_0", so a fact must carry that id for the
            // customer's name to turn up in its text.
            sample.customers.insert(QStringLiteral("cus_0"), CustomerInfo{customer, {}, {}});
            // Only the first account gets the facts; a second one is there for its name and MRR.
            if (i == 0)
                sample.facts = facts;
            sample.mrr.insert(QStringLiteral("usd"), 1975300);
            samples << sample;
        }
        return sampleStore(samples);
    }
    void notify(Store &store, const QList<Fact> &facts)
    {
        // Waits for the store to finish, so the caller can read notes->posts on the next line. The
        // facts are handed over as news of the first account.
        blockOn(store.notify(facts, QPointer<AccountEngine>(store.engine(QStringLiteral("acct0001")))));
    }
};

// Whether part stands inside an isolate of text, where it keeps its own
// order; a part that reads left to right needs none.
::testing::AssertionResult putInIsolated(const QString &text, const QString &part)
{
    // Only the first place where part occurs is judged. A part that is absent fails here, before
    // the left-to-right exemption below could let it pass.
    const qsizetype at = text.indexOf(part);
    if (at < 0)
        return ::testing::AssertionFailure()
            << "\"" << part.toStdString() << "\" is not in \"" << text.toStdString() << "\"";
    if (BidiText::leftToRightOnly(part))
        return ::testing::AssertionSuccess();
    // Counts the isolates still open where part begins: LRI, RLI and FSI open one, PDI closes one.
    // With FSI name PDI the depth at the name is 1, which passes; for a word after that PDI it is
    // back to 0, which fails. Embeddings and overrides do not count.
    int depth = 0;
    for (const QChar c : text.left(at)) {
        const QChar::Direction d = c.direction();
        if (d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI)
            ++depth;
        else if (d == QChar::DirPDI)
            --depth;
    }
    if (depth <= 0)
        return ::testing::AssertionFailure() << "\"" << part.toStdString() << "\" is not isolated in \""
                                             << text.toStdString() << "\"";
    return ::testing::AssertionSuccess();
}

// Runs each kind of notification under each locale. A kind posts from a store of its own and
// returns what was posted with the parts to look for; the loop at the end checks every title and
// body, then each part.
TEST_F(NotificationTextsTest, EveryKindReadsLeftToRightInRightToLeftLocales)
{
    struct Locale {
        const char *name;
        QString account;
        QString customer;
    };
    // Names of a hundred characters, as long as a business name goes.
    const QString hebrew = QStringLiteral("\u05d7\u05d1\u05e8\u05ea \u05d4\u05d8\u05db\u05e0\u05d5"
                                          "\u05dc\u05d5\u05d2\u05d9\u05d4 \u05d4\u05d3\u05d9\u05d2\u05d9"
                                          "\u05d8\u05dc\u05d9\u05ea ");
    // Five repeats give 130 characters of the Hebrew phrase and 105 of the Arabic, so left(100)
    // below cuts both to exactly 100. A shorter phrase would need more repeats.
    const QString arabic = QStringLiteral("\u0634\u0631\u0643\u0629 \u0627\u0644\u062a\u0642\u0646"
                                          "\u064a\u0629 \u0627\u0644\u0631\u0642\u0645\u064a\u0629 ");
    const Locale locales[] = {
        {"he_IL", QStringLiteral("\u05d7\u05e0\u05d5\u05ea \u05e8\u05d0\u05e9\u05d9\u05ea"),
            hebrew.repeated(5).left(100)},
        {"ar_EG", QStringLiteral("\u0627\u0644\u0645\u062a\u062c\u0631"), arabic.repeated(5).left(100)},
    };
    // The work sits in a function so that it runs only once the loop has set the locale: the
    // stores, their texts and the expected month names are then all made in that locale.
    struct Kind {
        const char *name;
        // The notifications it posts, and the parts put into them.
        std::function<std::pair<QList<Notification>, QStringList>(const Locale &)> post;
    };
    // Both facts lie a minute before kStoreNow, to which the loop sets the clock before each kind.
    const QList<Fact> signup{fact("evt_0", FactKind::signup, kStoreNow - 60, "cus_0", 4900)};
    const Fact payment = fact("evt_p", FactKind::payment, kStoreNow - 60, "cus_0", 0, "usd", 4900);
    const Kind kinds[] = {
        {"story",
            [&](const Locale &l) {
                auto store = storeOf({l.account}, l.customer);
                notify(*store, signup);
                return std::pair{notes->posts, QStringList{l.customer}};
            }},
        {"story of one of two accounts",
            [&](const Locale &l) {
                // With a second account beside it, the story must also say which account it is
                // about, so the account's name joins the expected parts.
                auto store = storeOf({l.account, QStringLiteral("Beta")}, l.customer);
                notify(*store, signup);
                return std::pair{notes->posts, QStringList{l.customer, l.account}};
            }},
        {"more stories than notices",
            [&](const Locale &l) {
                auto store = storeOf({l.account}, l.customer);
                QList<Fact> facts;
                // The facts run from 480 seconds back (i = 0, "cus_7") to 60 seconds back (i = 7,
                // "cus_0"). Only "cus_0" has a name in the store, so the name looked for belongs
                // to the newest story.
                for (int i = 0; i < 8; ++i)
                    facts << fact(QStringLiteral("evt_%1").arg(i), FactKind::signup, kStoreNow - 60 * (8 - i),
                        QStringLiteral("cus_%1").arg(7 - i), 4900);
                notify(*store, facts);
                return std::pair{notes->posts, QStringList{l.customer}};
            }},
        // The sentence then opens with an amount.
        {"away, payments alone",
            [&](const Locale &l) {
                auto store = storeOf({l.account}, l.customer, {payment});
                // This changes the settings object the loop made for this kind alone, so the kinds
                // after it do not inherit the switch.
                settings->setEnabled(NoticeKind::paymentReceived, true);
                // The time away began an hour before kStoreNow, so the payment of a minute ago
                // falls within it.
                store->addAway({payment}, QDateTime::fromSecsSinceEpoch(kStoreNow - 3600, Qt::UTC));
                // The summary waits on the fixture's sleep; releasing it by hand lets the notice
                // post before posts is read.
                sleep.releaseNext();
                return std::pair{notes->posts, QStringList{}};
            }},
        {"away",
            [&](const Locale &l) {
                const QList<Fact> facts{signup.first(), payment};
                auto store = storeOf({l.account}, l.customer, facts);
                store->addAway(facts, QDateTime::fromSecsSinceEpoch(kStoreNow - 3600, Qt::UTC));
                sleep.releaseNext();
                return std::pair{notes->posts, QStringList{}};
            }},
        {"test",
            [&](const Locale &l) {
                auto store = storeOf({l.account}, l.customer);
                store->sendTestNotification();
                sleep.releaseNext();
                return std::pair{notes->posts, QStringList{}};
            }},
        {"last evening's card reminder",
            [&](const Locale &l) {
                // Moves the clock on from the kStoreNow set by the loop, before the store is
                // built, so that the store and the reminder agree on the time.
                now = kLastEvening;
                auto store = storeOf({l.account}, l.customer);
                ShareBookkeeping().checkMonthlyReminder(*store, kLastEvening);
                return std::pair{notes->posts, QStringList{Fmt::monthName(kLastEvening.toSecsSinceEpoch())}};
            }},
        {"first morning's card reminder",
            [&](const Locale &l) {
                now = kFirstMorning;
                auto store = storeOf({l.account}, l.customer);
                ShareBookkeeping().checkMonthlyReminder(*store, kFirstMorning);
                // The month is taken from kLastEvening, not kFirstMorning: on the first of January
                // the card is about the month just ended.
                return std::pair{notes->posts, QStringList{Fmt::monthName(kLastEvening.toSecsSinceEpoch())}};
            }},
        {"demo", [&](const Locale &) { return std::pair{Demo::notifications(), QStringList{}}; }},
    };
    for (const Locale &l : locales) {
        // Amounts and dates must change locale together and before kind.post, which both writes
        // the texts and works out the month names expected in them.
        Money::setLocale(Money::userLocale(icu::Locale(l.name)));
        DateTexts::setLocale(Money::userLocale(icu::Locale(l.name)));
        for (const Kind &kind : kinds) {
            const std::string where = std::string(l.name) + " " + kind.name;
            // The kinds return the whole of notes->posts, so anything left by the one before would
            // be checked as this one's.
            notes->posts.clear();
            // The reminder kinds move the clock to the turn of the year; without this the next
            // locale's kinds would start there.
            now = QDateTime::fromSecsSinceEpoch(kStoreNow, Qt::UTC);
            // A reminder is spent once per settings file.
            settings = std::make_shared<Settings>(
                dir.path() + QStringLiteral("/settings-%1-%2.json").arg(l.name).arg(&kind - kinds));
            const auto [posted, parts] = kind.post(l);
            // A kind that posted nothing would otherwise pass unnoticed, as the loop below would
            // have no text to check and several kinds name no parts.
            ASSERT_FALSE(posted.isEmpty()) << where;
            // The texts are joined because a part may stand in any title or body of the kind's
            // notifications.
            QString all;
            for (const Notification &n : posted) {
                EXPECT_TRUE(readsLeftToRightWithItsPartsIsolated(n.title.text())) << where;
                EXPECT_TRUE(readsLeftToRightWithItsPartsIsolated(n.body.text())) << where;
                all += n.title.text() + u'\n' + n.body.text() + u'\n';
            }
            for (const QString &part : parts)
                EXPECT_TRUE(putInIsolated(all, part)) << where;
        }
    }
}

} // namespace
} // namespace zephlow::test
