#include "core/rate_book.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace zephlow;

namespace {

// A charge paid in from and settled in to at the given rate.
LedgerEntry settled(const char *from, const char *to, qint64 created, std::optional<double> rate,
                    const char *category = "charge")
{
    LedgerEntry entry;
    entry.id = QStringLiteral("txn_%1").arg(created);
    entry.created = created;
    entry.category = QString::fromUtf8(category);
    entry.currency = QString::fromUtf8(to);
    entry.amount = 1000;
    entry.net = 1000;
    entry.sourceCurrency = QString::fromUtf8(from);
    entry.sourceAmount = 1000;
    entry.exchangeRate = rate;
    return entry;
}

const QString eur = QStringLiteral("eur");
const QString usd = QStringLiteral("usd");

} // namespace

TEST(RateBook, WhichEntriesAddAPoint)
{
    LedgerEntry noSource = settled("eur", "usd", 100, 1.1);
    noSource.sourceCurrency.reset();
    struct Case {
        const char *name;
        LedgerEntry entry;
        bool addsPoint;
    };
    const Case cases[] = {
        {"paid in another currency", settled("eur", "usd", 100, 1.1), true},
        {"same currency", settled("usd", "usd", 100, 1.0), false},
        {"rate zero", settled("eur", "usd", 100, 0.0), false},
        {"negative rate", settled("eur", "usd", 100, -1.1), false},
        {"no rate", settled("eur", "usd", 100, std::nullopt), false},
        {"rate not a number", settled("eur", "usd", 100, std::nan("")), false},
        {"no source currency", noSource, false},
        // Codes compare exactly, so these are two currencies.
        {"case differs", settled("USD", "usd", 100, 1.0), true},
        // The category is not looked at.
        {"refund", settled("eur", "usd", 100, 1.1, "refund"), true},
        {"adjustment", settled("eur", "usd", 100, 1.1, "adjustment"), true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RateBook(QList<LedgerEntry>{c.entry}).isEmpty(), !c.addsPoint) << c.name;
}

TEST(RateBook, EmptyBook)
{
    const RateBook book;
    EXPECT_TRUE(book.isEmpty());
    EXPECT_EQ(book.convert(1234, usd, usd, 0), 1234);
    EXPECT_EQ(book.convert(std::numeric_limits<qint64>::min(), usd, usd, 0), std::numeric_limits<qint64>::min());
    EXPECT_EQ(book.convert(1234, usd, eur, 0), std::nullopt);
    EXPECT_EQ(book.convert(0, usd, eur, 0), std::nullopt);
}

TEST(RateBook, NearestPointInTime)
{
    // Added out of order, across two calls: the book sorts.
    RateBook book(QList<LedgerEntry>{settled("eur", "usd", 200, 2.0)});
    book.add({settled("eur", "usd", 100, 1.0)});
    const std::pair<qint64, qint64> cases[] = {
        {-1000000, 100}, // before every point: the first
        {100, 100},
        {149, 100},
        {150, 200}, // equal distance: the later point
        {151, 200},
        {200, 200},
        {1000000, 200}, // after every point: the last
        {std::numeric_limits<qint64>::min(), 100},
        {std::numeric_limits<qint64>::max(), 200},
    };
    for (const auto &[at, usdCents] : cases)
        EXPECT_EQ(book.convert(100, eur, usd, at), usdCents) << "at " << at;
}

TEST(RateBook, ManyPointsAndExtremeTimes)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QList<LedgerEntry> entries;
    for (int i = 9; i >= 0; --i)
        entries.append(settled("eur", "usd", i * 10, 1.0 + i));
    entries.append(settled("eur", "usd", kMin, 50.0));
    const RateBook book(entries);
    const std::pair<qint64, qint64> cases[] = {
        {0, 100}, // the point at the earliest time is 2^63 seconds away
        {4, 100},
        {5, 200},
        {44, 500},
        {45, 600},
        {90, 1000},
        {1000, 1000},
        {kMax, 1000},
        {kMin, 5000},
        {kMin / 2 - 1, 5000},
        {kMin / 2, 100}, // halfway between the earliest time and 0
    };
    for (const auto &[at, usdCents] : cases)
        EXPECT_EQ(book.convert(100, eur, usd, at), usdCents) << "at " << at;
}

TEST(RateBook, EqualTimesKeepTheOrderTheyWereAddedIn)
{
    // Enough points at one time that any sort other than a stable one would
    // shuffle them.
    RateBook book(QList<LedgerEntry>{settled("eur", "usd", 300, 99.0)});
    QList<LedgerEntry> sameTime;
    for (int i = 1; i <= 40; ++i)
        sameTime.append(settled("eur", "usd", 100, double(i)));
    book.add(sameTime);
    // At 100 the first point of that time; just after it the last one.
    EXPECT_EQ(book.convert(100, eur, usd, 100), 100);
    EXPECT_EQ(book.convert(100, eur, usd, 150), 4000);
    EXPECT_EQ(book.convert(100, eur, usd, 250), 9900);
}

TEST(RateBook, DirectAndReversePairs)
{
    const RateBook single(QList<LedgerEntry>{settled("eur", "usd", 500, 1.1)});
    for (const qint64 at : {qint64(0), qint64(500), qint64(1000000)}) {
        EXPECT_EQ(single.convert(1050, eur, usd, at), 1155);
        EXPECT_EQ(single.convert(1155, usd, eur, at), 1050);
    }
    // The direct pair counts whenever it has a point, however far away.
    const RateBook both(QList<LedgerEntry>{settled("eur", "usd", 0, 1.1), settled("usd", "eur", 1000, 0.5)});
    EXPECT_EQ(both.convert(1050, eur, usd, 1000), 1155);
    EXPECT_EQ(both.convert(1000, usd, eur, 0), 500);
    // Unrelated pairs and other cases of the codes give nothing.
    EXPECT_EQ(single.convert(1000, QStringLiteral("gbp"), usd, 0), std::nullopt);
    EXPECT_EQ(single.convert(1000, QStringLiteral("EUR"), usd, 0), std::nullopt);
}

// A total kept in 128 bits converts at the same point as an amount, and past
// 64 bits too, where an amount's conversion has no value.
TEST(RateBook, ConversionOfAWideTotal)
{
    using Saturated::WideSum;
    const RateBook book(QList<LedgerEntry>{settled("eur", "usd", 0, 1.1), settled("eur", "usd", 1000, 1.2)});
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    for (const qint64 at : {qint64(0), qint64(900)})
        for (const qint64 amount : {qint64(1050), qint64(-1050), qint64(1), kMax / 2})
            for (const auto &[from, to] : {std::pair(eur, usd), std::pair(usd, eur)})
                EXPECT_EQ(book.convert(WideSum(amount), from, to, at), book.convert(amount, from, to, at))
                    << amount << " at " << at;
    EXPECT_EQ(book.convert(kMax, eur, usd, 0), std::nullopt);
    const std::optional<WideSum> dollars = book.convert(WideSum(kMax), eur, usd, 0);
    ASSERT_TRUE(dollars);
    EXPECT_EQ(*dollars, WideSum::rounded(double(kMax) * 1.1));
    EXPECT_EQ(qint64(*dollars), kMax);
    EXPECT_EQ(book.convert(WideSum(kMax), eur, eur, 0), kMax);
    EXPECT_EQ(book.convert(WideSum(1), QStringLiteral("gbp"), usd, 0), std::nullopt);
}

TEST(RateBook, ScalesAndRounding)
{
    const RateBook book(QList<LedgerEntry>{
        settled("jpy", "usd", 0, 0.0067),
        settled("usd", "kwd", 0, 0.3),
        settled("jpy", "krw", 0, 0.5),
    });
    struct Case {
        qint64 amount;
        const char *from;
        const char *to;
        std::optional<qint64> expected;
    };
    const Case cases[] = {
        {10000, "jpy", "usd", 6700},
        {6700, "usd", "jpy", 10000},
        {1000, "usd", "kwd", 3000},
        {3000, "kwd", "usd", 1000},
        // Halves away from zero, both ways.
        {1, "jpy", "krw", 1},
        {-1, "jpy", "krw", -1},
        {3, "jpy", "krw", 2},
        {5, "jpy", "krw", 3},
        {-5, "jpy", "krw", -3},
        {4, "jpy", "krw", 2},
        {0, "jpy", "krw", 0},
        // Results beyond the signed 64-bit range have no value.
        {std::numeric_limits<qint64>::max(), "usd", "kwd", std::nullopt},
        {std::numeric_limits<qint64>::min(), "usd", "kwd", std::nullopt},
        {std::numeric_limits<qint64>::max(), "krw", "jpy", std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(book.convert(c.amount, QString::fromUtf8(c.from), QString::fromUtf8(c.to), 0), c.expected)
            << c.amount << " " << c.from << " to " << c.to;
    }
}

TEST(RateBook, AbsurdRatesGiveNoValue)
{
    const RateBook book(QList<LedgerEntry>{
        settled("eur", "usd", 0, 1e300),
        settled("gbp", "usd", 0, std::numeric_limits<double>::infinity()),
        settled("chf", "usd", 0, 1e-300),
    });
    EXPECT_EQ(book.convert(100000, eur, usd, 0), std::nullopt);
    EXPECT_EQ(book.convert(1, QStringLiteral("gbp"), usd, 0), std::nullopt);
    EXPECT_EQ(book.convert(100000, usd, QStringLiteral("chf"), 0), std::nullopt);
    // Amounts the rate keeps in range still convert.
    EXPECT_EQ(book.convert(100, usd, eur, 0), 0);
}

TEST(RateBook, AddingLedgerByLedgerEqualsAddingThemJoined)
{
    const QList<LedgerEntry> first = {settled("eur", "usd", 100, 1.1), settled("eur", "usd", 300, 1.3),
        settled("gbp", "usd", 300, 1.25), settled("eur", "usd", 500, 1.5)};
    const QList<LedgerEntry> second = {settled("eur", "usd", 200, 2.2), settled("eur", "usd", 300, 2.3),
        settled("usd", "eur", 400, 0.9), settled("eur", "usd", 50, 2.05)};
    RateBook stepwise(first);
    stepwise.add(second);
    EXPECT_EQ(stepwise, RateBook(first + second));
    RateBook merged(first);
    merged.add(RateBook(second));
    EXPECT_EQ(merged, stepwise);
    merged.add(merged);
    EXPECT_EQ(merged, RateBook(first + second + first + second));
    EXPECT_FALSE(stepwise == RateBook(second + first)) << "at equal times the first added comes first";
    // At 300 both ledgers have a point: the first ledger's.
    const std::pair<qint64, qint64> cases[] = {{0, 205}, {100, 110}, {200, 220}, {300, 130}, {449, 150}};
    for (const auto &[at, usdCents] : cases)
        EXPECT_EQ(stepwise.convert(100, eur, usd, at), usdCents) << "at " << at;
}

// A joined book shares the points of the books it was joined from: each
// stays as it was while the other takes more points.
TEST(RateBook, AJoinedBookAndItsSourcesChangeApart)
{
    const QList<LedgerEntry> first = {settled("eur", "usd", 100, 1.1), settled("gbp", "usd", 300, 1.25)};
    const QList<LedgerEntry> later = {settled("eur", "usd", 200, 2.2), settled("gbp", "usd", 50, 1.2)};
    RateBook account(first);
    RateBook joined;
    joined.add(account);
    EXPECT_EQ(joined, account);

    account.add(later);
    EXPECT_EQ(joined, RateBook(first));
    EXPECT_EQ(joined.convert(100, eur, usd, 250), 110);

    joined.add(RateBook({settled("eur", "usd", 400, 3.0)}));
    EXPECT_EQ(account, RateBook(first + later));
    EXPECT_EQ(account.convert(100, eur, usd, 450), 220);
}

// One conversion asked in any order answers each time as the book does.
TEST(RateBook, AConversionAnswersInAnyOrder)
{
    constexpr qint64 kMin = std::numeric_limits<qint64>::min();
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QList<LedgerEntry> entries;
    for (int i = 0; i < 10; ++i)
        entries.append(settled("eur", "usd", i * 10, 1.0 + i));
    for (int i = 1; i <= 40; ++i)
        entries.append(settled("eur", "usd", 200, 20.0 + i));
    entries.append(settled("eur", "usd", 300, 99.0));
    const RateBook book(entries);
    const std::pair<qint64, qint64> answers[] = {
        {kMin, 100}, {0, 100}, {4, 100}, {5, 200}, {44, 500}, {45, 600}, {90, 1000}, {144, 1000}, {145, 2100},
        {200, 2100}, {249, 6000}, {250, 9900}, {kMax, 9900},
    };
    QList<std::pair<qint64, qint64>> forward(std::begin(answers), std::end(answers));
    QList<std::pair<qint64, qint64>> backward(forward.rbegin(), forward.rend());
    QList<std::pair<qint64, qint64>> scrambled;
    for (qsizetype i = 0; i < forward.size(); ++i)
        scrambled.append(forward[(i * 5) % forward.size()]);
    for (const auto &order : {forward, backward, scrambled}) {
        RateBook::Conversion toUsd = book.conversion(eur, usd);
        RateBook::Conversion toEur = book.conversion(usd, eur);
        for (const auto &[at, usdCents] : order) {
            EXPECT_EQ(toUsd(100, at), usdCents) << "at " << at;
            EXPECT_EQ(book.convert(100, eur, usd, at), usdCents) << "at " << at;
            // The same time twice, and the reverse pair.
            EXPECT_EQ(toUsd(200, at), 2 * usdCents) << "at " << at;
            EXPECT_EQ(toEur(usdCents, at), 100) << "at " << at;
        }
    }
    RateBook::Conversion none = book.conversion(QStringLiteral("gbp"), usd);
    EXPECT_EQ(none(100, 0), std::nullopt);
    RateBook::Conversion same = book.conversion(usd, usd);
    EXPECT_EQ(same(kMin, 0), kMin);
}
