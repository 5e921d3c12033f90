// The work done in parts on several threads: the ledger file's list read in
// parts, the texts made in shared blocks and handed on or made by turns, the
// money texts each
// thread keeps in front of the shared ones, and a busy account's cache read
// and turned into facts in parts. Each test makes the threads meet as often
// as it can; run under ThreadSanitizer, any unguarded meeting fails it.
#include "core/ledger_file.h"
#include "core/money.h"
#include "core/side_by_side.h"
#include "core/text_blocks.h"
#include "support/stripe_events.h"
#include "sync/account_engine.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zephlow;
using namespace zephlow::test;

namespace {

constexpr size_t kThreads = 4;
const char *const kCurrencies[] = { "usd", "eur", "gbp", "jpy", "chf", "inr" };

QByteArray padded(const QByteArray &text)
{
    QByteArray buffer;
    buffer.reserve(text.size() + LedgerFile::kReadPadding);
    buffer.append(text);
    return buffer;
}

// A ledger file big enough to be read in parts: several currencies,
// thousands of customers.
QByteArray bigLedger(int count)
{
    QByteArray text = R"({"from":1600000000,"to":1750000000,"complete":true,"entries":[)";
    for (int i = 0; i < count; ++i) {
        LedgerEntry entry;
        entry.id = QStringLiteral("txn_%1B7WZ01zgkW").arg(i);
        entry.created = 1600000000 + i * 60;
        entry.category = i % 7 ? QStringLiteral("charge") : QStringLiteral("refund");
        entry.currency = QString::fromLatin1(kCurrencies[i % 6]);
        entry.amount = 1000 + i;
        entry.fee = 30;
        entry.net = 970 + i;
        entry.customer = QStringLiteral("cus_%1").arg(i % 3000);
        entry.chargeId = QStringLiteral("ch_%1").arg(i);
        entry.description = QStringLiteral("Subscription update \u00e9 %1").arg(i % 50);
        if (i > 0)
            text += ',';
        entry.writeStored(text);
    }
    return text + "]}";
}

// Every thread copies, compares and lets go of the same strings at once.
void shareOnThreads(const QList<LedgerEntry> &entries)
{
    std::atomic<qint64> seen { 0 };
    inParts(kThreads, [&](size_t part) {
        qint64 mine = 0;
        for (int round = 0; round < 3; ++round) {
            QList<LedgerEntry> copy = entries;
            for (qsizetype i = qsizetype(part); i < copy.size(); i += kThreads) {
                QString id = copy[i].id;
                mine += id.size() + copy[i].currency.size();
                if (i % 97 == 0)
                    id.append(u'!'); // written to: copies itself out of the shared block
            }
        }
        seen += mine;
    });
    EXPECT_GT(seen.load(), 0);
}

} // namespace

TEST(ParallelReaders, ABigLedgerFileIsReadInPartsAndItsTextsSharedAfterwards)
{
    const QByteArray text = bigLedger(30000);
    for (int round = 0; round < 3; ++round) {
        const std::optional<LedgerFile> file = LedgerFile::read(padded(text));
        ASSERT_TRUE(file.has_value());
        ASSERT_EQ(file->entries.size(), 30000);
        EXPECT_EQ(file->entries.last().id, QStringLiteral("txn_29999B7WZ01zgkW"));
        shareOnThreads(file->entries);
    }
}

// Cut exactly (a space between entries), and with a damaged entry or a
// quote astray, whose piece waits for those before it to tell whose fault it
// is (reading on past its end for a quote), while the workers after it go
// on; and cut short, its list read to the file's end.
TEST(ParallelReaders, ABigLedgerFileCutExactlyOrDamagedIsReadInParts)
{
    const QByteArray text = bigLedger(30000);
    const QByteArray spaced = QByteArray(text).replace(R"(},{"id":)", R"(}, {"id":)");
    for (int round = 0; round < 3; ++round) {
        const std::optional<LedgerFile> file = LedgerFile::read(padded(spaced));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->entries.size(), 30000);
        for (const qsizetype at : { text.size() / 5, text.size() / 2, text.size() - 500 }) {
            QByteArray damaged = round % 2 ? spaced : text;
            const qsizetype amount = damaged.indexOf(R"("amount":)", at * damaged.size() / text.size()) + 9;
            damaged.replace(amount, damaged.indexOf(',', amount) - amount, "1.5.");
            EXPECT_FALSE(LedgerFile::read(padded(damaged)).has_value()) << at;
            QByteArray quoted = round % 2 ? spaced : text;
            quoted.insert(quoted.indexOf("Subscription", at * quoted.size() / text.size()) + 12, '"');
            EXPECT_FALSE(LedgerFile::read(padded(quoted)).has_value()) << at;
        }
        EXPECT_FALSE(LedgerFile::read(padded((round % 2 ? spaced : text).chopped(2))).has_value());
    }
}

TEST(ParallelReaders, TextsMadeInBlocksOnEachThreadAreHandedOnWhole)
{
    std::vector<QList<QString>> made(kThreads);
    inParts(kThreads, [&](size_t part) {
        TextBlocks blocks;
        for (int i = 0; i < 20000; ++i) {
            const std::string text = "cus_" + std::to_string(part) + "_" + std::to_string(i);
            QString string = blocks.make(text);
            made[part].append(string);
            if (i % 5 == 0)
                made[part].append(blocks.share(string));
        }
    });
    // Handed on: every thread now reads and drops every other thread's texts.
    inParts(kThreads, [&](size_t part) {
        for (size_t other = 0; other < kThreads; ++other) {
            QList<QString> copy = made[(part + other) % kThreads];
            for (QString &text : copy) {
                if (text.endsWith(u'0'))
                    text.append(u'+');
            }
        }
    });
    made.clear();
}

// Threads take turns at one maker, each copying what it was made before
// while another makes more in the same block: every holder must be counted,
// or a block goes while texts still stand in it.
TEST(ParallelReaders, TextsMadeByTurnsInSharedBlocksCountEveryHolder)
{
    constexpr int kEach = 3000;
    const auto textOf = [](size_t part, int i) { return QStringLiteral("cus_%1_%2").arg(part).arg(i); };
    std::vector<QList<CompactText>> made(kThreads);
    {
        TextBlocks maker(TextBlocks::Counting::Atomic);
        std::mutex turn;
        inParts(kThreads, [&](size_t part) {
            QList<CompactText> &mine = made[part];
            for (int i = 0; i < kEach; ++i) {
                {
                    const std::lock_guard lock(turn);
                    mine.append(maker.makeCompact(textOf(part, i)));
                }
                QList<CompactText> copies = mine.mid(std::max(0, i - 8));
                copies.detach();
            }
        });
    }
    // Now only the texts hold their blocks, one holder each.
    QHash<const CompactText::Block *, int> holders;
    for (size_t part = 0; part < kThreads; ++part) {
        for (int i = 0; i < kEach; ++i) {
            const CompactText &text = made[part][i];
            ASSERT_EQ(text, textOf(part, i));
            ++holders[CompactText::blockOf(text.data())];
        }
    }
    EXPECT_GT(holders.size(), 1) << "the texts fill several blocks";
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        EXPECT_EQ(it.key()->ref_.loadRelaxed(), it.value());
}

TEST(ParallelReaders, MoneyTextsAreMadeOnManyThreadsAtOnce)
{
    std::vector<QStringList> texts(kThreads);
    inParts(kThreads, [&](size_t part) {
        for (int i = 0; i < 3000; ++i) {
            const QString currency = QString::fromLatin1(kCurrencies[(i + part) % 6]);
            texts[part] << Money::format(i * 37 + qint64(part), currency, i % 2 == 0);
            texts[part] << Money::signedText(-i, currency);
        }
    });
    for (size_t part = 1; part < kThreads; ++part)
        EXPECT_EQ(texts[part].size(), texts[0].size());
    EXPECT_EQ(Money::format(123456, QStringLiteral("usd")), Money::format(123456, QStringLiteral("usd")));
}

TEST(ParallelReaders, ABusyAccountsCacheIsReadAndMadeIntoFactsInParts)
{
    AccountConfig config;
    config.id = QStringLiteral("busy1");
    config.name = QStringLiteral("Busy");
    const QString dir = *AccountEngine::directory(config.id);
    QDir().mkpath(dir);
    const qint64 now = 1749988800;
    QByteArray events = QByteArray(R"({"from":)") + QByteArray::number(now - 2592000) + R"(,"watermark":)"
        + QByteArray::number(now) + R"(,"events":[)";
    for (int i = 0; i < 6000; ++i) {
        QJsonObject charge = stripeCharge();
        charge["id"] = QStringLiteral("ch_%1").arg(i);
        charge["customer"] = QStringLiteral("cus_%1").arg(i % 700);
        charge["currency"] = QString::fromLatin1(kCurrencies[i % 6]);
        const QJsonObject event
            = EventBuilder("charge.succeeded", charge).id(QStringLiteral("evt_%1").arg(i)).created(now - 2000000 + i * 300).json();
        if (i > 0)
            events += ',';
        events += QJsonDocument(event).toJson(QJsonDocument::Compact);
    }
    events += "]}";
    for (const auto &[name, bytes] : { std::pair { "events.json", events }, std::pair { "ledger.json", bigLedger(20000) } }) {
        QFile file(dir + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    AccountEngine engine(config, std::make_unique<StripeClient>(QStringLiteral("rk_test_x"), QUrl("http://127.0.0.1:9/v1/")),
        [now] { return QDateTime::fromSecsSinceEpoch(now, Qt::UTC); });
    EXPECT_EQ(engine.rawEvents().size(), 6000);
    EXPECT_EQ(engine.ledger().size(), 20000);
    const qsizetype facts = engine.facts().size();
    EXPECT_GE(facts, 6000);
    engine.rebuildFacts();
    EXPECT_EQ(engine.facts().size(), facts);
    AccountEngine::removeCache(config.id);
}
