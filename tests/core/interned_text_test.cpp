/*
 * Checks texts that are kept in one table per process and named by a 16-bit code, and the
 * optionals used beside them. Equal texts must get one code, on one thread or several, and read
 * back with the same characters. The table has a fixed capacity: once it is full, tryMake gives
 * nothing for a new text, and the LedgerEntry readers refuse an entry that needs one.
 * PackedOptional is compared with std::optional, case by case.
 */
#include "core/interned_text.h"
#include "core/json.h"
#include "core/ledger_entry.h"
#include "core/packed_optional.h"

#include <cstdlib>
#include <gtest/gtest.h>

#include <QThread>

#include <cmath>
#include <limits>

using namespace zephlow;

namespace {

TEST(InternedTextTest, EqualTextsShareOneCodeAndReadBack)
{
    const QString cases[] = { QStringLiteral("usd"), QStringLiteral("partial_capture_reversal"),
        QStringLiteral("Zürich – café ☕"), QString(3000, u'x'), QString::fromUtf16(u"nul\0in", 6) };
    for (const QString &text : cases) {
        const InternedText made(text);
        EXPECT_EQ(made.view(), QStringView(text));
        EXPECT_EQ(made.toString(), text);
        EXPECT_EQ(made.size(), text.size());
        // 0 is the code of the empty text, as checked below, so a text with characters must not
        // get it.
        EXPECT_NE(made.code(), 0);
        EXPECT_EQ(InternedText(QStringView(text)).code(), made.code());
        EXPECT_EQ(InternedText::tryFromUtf8(text.toStdString())->code(), made.code());
    }
    EXPECT_NE(InternedText("usd").code(), InternedText("USD").code());
    EXPECT_NE(InternedText("usd").code(), InternedText("usd ").code());
    EXPECT_EQ(InternedText("usd").code(), InternedText(u"usd").code()) << "made from UTF-8";
    EXPECT_EQ(InternedText("").code(), 0);
    EXPECT_TRUE(InternedText(QString()).isEmpty());
}

TEST(InternedTextTest, ComparesWithEveryKindOfText)
{
    const InternedText usd("usd");
    EXPECT_TRUE(usd == u"usd");
    EXPECT_TRUE(usd == "usd");
    EXPECT_TRUE(usd == QLatin1StringView("usd"));
    EXPECT_TRUE(usd == QStringLiteral("usd"));
    EXPECT_FALSE(usd == u"eur");
    // usd is made first in this test, yet eur sorts before it: the order is that of the
    // characters, not of making.
    EXPECT_LT(InternedText("eur"), usd);
    EXPECT_EQ(qHash(usd, 7), qHash(QStringView(u"usd"), 7)) << "as a QString key would hash";
}

TEST(InternedTextTest, NoneIsNotTheEmptyText)
{
    const OptionalInternedText none;
    const OptionalInternedText empty(QString(""));
    const OptionalInternedText eur("eur");
    EXPECT_FALSE(none.has_value());
    EXPECT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->isEmpty());
    EXPECT_NE(none, empty);
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(eur, u"eur");
    EXPECT_EQ(none.value_or(QStringLiteral("usd")), QStringLiteral("usd"));
    EXPECT_EQ(eur.value_or(QStringLiteral("usd")), QStringLiteral("eur"));
    EXPECT_EQ(std::optional<QString>(none), std::nullopt);
    EXPECT_EQ(std::optional<QString>(eur), QStringLiteral("eur"));
    // Reading an empty std::optional with * is undefined, but here it has a defined result, the
    // empty text.
    EXPECT_TRUE((*none).isEmpty()) << "none reads as no characters";
}

TEST(InternedTextTest, ThreadsMakingTheSameTextsGetTheSameCodes)
{
    constexpr int kTexts = 500;
    // One list per thread, so the threads write without a lock. The lists are captured by
    // reference and outlive the threads, which are waited for below.
    QList<quint16> codes[4];
    QList<QThread *> threads;
    for (QList<quint16> &out : codes) {
        threads.append(QThread::create([&out] {
            for (int i = 0; i < kTexts; ++i)
                out.append(InternedText(QStringLiteral("thread-%1").arg(i)).code());
        }));
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        thread->wait();
        delete thread;
    }
    for (const QList<quint16> &out : codes)
        EXPECT_EQ(out, codes[0]);
    // Asking again from the test's own thread must find the codes that the threads were given.
    for (int i = 0; i < kTexts; ++i)
        EXPECT_EQ(InternedText::tryMake(QStringLiteral("thread-%1").arg(i))->code(), codes[0][i]);
}

// Readers of outside data refuse texts the table can no longer keep, rather
// than keep another text or stop the process.
void fillTheTableAndRead()
{
    // The entries below use both texts, so they are made while there is still room; afterwards
    // they can be found but not added.
    const InternedText usd("usd");
    const InternedText charge("charge");
    // The bound is inclusive: from a count of n the loop makes kCapacity - n + 1 texts, and each
    // must still fit. The number in the name keeps them distinct. On failure ASSERT_TRUE leaves
    // just this function, and the caller turns the failure into an exit code.
    for (qsizetype i = InternedText::count(); i <= InternedText::kCapacity; ++i)
        ASSERT_TRUE(InternedText::tryMake(QStringLiteral("filler-%1").arg(i))) << i;
    EXPECT_FALSE(InternedText::tryMake(u"xyz"));
    EXPECT_EQ(InternedText::tryMake(u"usd")->code(), usd.code()) << "texts held stay reachable";
    EXPECT_EQ(InternedText::tryMake(u"")->code(), 0);

    const auto stored = [](const std::string &currency) {
        return *Json::parse(R"([{"id":"txn_1","created":1,"category":"charge","currency":")" + currency
            + R"(","amount":5,"fee":0,"net":5}])");
    };
    EXPECT_TRUE(LedgerEntry::fromStoredList(stored("usd")));
    EXPECT_FALSE(LedgerEntry::fromStoredList(stored("xyz")));
    EXPECT_FALSE(LedgerEntry::fromStored(*stored("xyz").array()->at(0).object()));

    // Builds a transaction with two currencies, its own and its source's, so that either can be
    // the one the table refuses.
    const auto transaction = [](const std::string &currency, const std::string &sourceCurrency) {
        return *Json::parse(R"({"id":"txn_1","created":1,"type":"charge","amount":5,"currency":")" + currency
            + R"(","source":{"object":"charge","id":"ch_1","currency":")" + sourceCurrency + R"(","amount":5}})")
                    ->object();
    };
    EXPECT_TRUE(LedgerEntry::fromStripe(transaction("usd", "usd")));
    EXPECT_FALSE(LedgerEntry::fromStripe(transaction("xyz", "usd")));
    // The transaction's own currency is held, but one refused text in its source is enough to
    // refuse the entry.
    EXPECT_FALSE(LedgerEntry::fromStripe(transaction("usd", "xyz")));
}

// In a process of its own: the table is the process's, and the tests run
// after this one in the same process need room in it. A process started
// anew, not forked: a fork has none of the threads earlier tests left in
// Qt's pools, and its exit would wait for them for ever.
TEST(InternedTextTest, AFullTableRefusesNewTextsAndReadersRefuseTheirEntries)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks that fail in the child process do not fail the parent's test by themselves, so the
    // child reports them as exit code 1, and the parent expects 0.
    EXPECT_EXIT(
        {
            fillTheTableAndRead();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(PackedOptionalTest, ReadsAsStdOptional)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char *name;
        std::optional<double> a;
        std::optional<double> b;
    };
    // Equality follows the double, not its bits: zero equals minus zero, and NaN differs from
    // itself while still counting as a value.
    const Case cases[] = {
        { "none and none", std::nullopt, std::nullopt },
        { "none and zero", std::nullopt, 0.0 },
        { "zero and zero", 0.0, 0.0 },
        { "zero and minus zero", 0.0, -0.0 },
        { "a rate and another", 1.0987654321, 1.0987654322 },
        { "NaN and NaN", nan, nan },
        { "none and NaN", std::nullopt, nan },
    };
    for (const Case &c : cases) {
        const PackedOptional<double> a(c.a);
        const PackedOptional<double> b(c.b);
        EXPECT_EQ(a == b, c.a == c.b) << c.name;
        EXPECT_EQ(a.has_value(), c.a.has_value()) << c.name;
        // Must be false for NaN, which is unequal to itself, and true otherwise. For none both
        // value_or(-1) give -1, which are equal, and value_or(0) gives 0, which is not NaN, so
        // true is compared with true.
        EXPECT_EQ(a.value_or(-1) == c.a.value_or(-1), !std::isnan(c.a.value_or(0))) << c.name;
        EXPECT_EQ(std::optional<double>(a).has_value(), c.a.has_value()) << c.name;
    }
    PackedOptional<qint64> amount = std::numeric_limits<qint64>::min();
    EXPECT_TRUE(amount.has_value()) << "every value is a value, the smallest too";
    EXPECT_EQ(*amount, std::numeric_limits<qint64>::min());
    amount.reset();
    EXPECT_EQ(amount, std::nullopt);
    EXPECT_NE(amount, PackedOptional<qint64>(0));
}

} // namespace
