// A store over generated accounts at a fixed instant, its settings and rates
// in a scratch folder: what the screen and store benchmarks measure over.
// Each benchmark generates its own accounts for what it measures; the
// screens share one ledger.
#pragma once

#include "core/ledger_entry.h"
#include "store/store.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace zephlow::bench {

// The ledger of account index: count entries up to now, one every 630
// seconds (two years for 100,000), charges and refunds to 3,000 customers,
// a fifth of them paid in euros.
inline QList<LedgerEntry> chargesAndRefunds(int index, int count, qint64 now)
{
    QList<LedgerEntry> ledger;
    ledger.reserve(count);
    for (int i = 0; i < count; ++i) {
        LedgerEntry entry;
        entry.id = QStringLiteral("txn_%1_%2").arg(index).arg(i);
        entry.created = now - qint64(count - i) * 630;
        entry.category = i % 25 == 0 ? QStringLiteral("refund") : QStringLiteral("charge");
        entry.currency = QStringLiteral("usd");
        entry.amount = i % 25 == 0 ? -1900 : 4900 + i % 7 * 100;
        entry.fee = entry.amount > 0 ? 172 : 0;
        entry.net = entry.amount - entry.fee;
        entry.customer = QStringLiteral("cus_%1").arg(i % 3000);
        entry.chargeId = QStringLiteral("ch_%1_%2").arg(index).arg(i);
        if (i % 5 == 0) {
            entry.sourceCurrency = QStringLiteral("eur");
            entry.sourceAmount = entry.amount * 92 / 100;
            entry.exchangeRate = 1.087;
        }
        ledger.append(std::move(entry));
    }
    return ledger;
}

// The same key for every account, given at once where it is asked: no
// benchmark waits on the desktop's keyring, nor needs a session bus.
struct BenchKeys : KeyStore {
    KeychainRead read(const QString &) override { return {QStringLiteral("rk_live_bench"), false}; }
    bool mayWait() const override { return false; }
    void save(const QString &, const QString &) override { }
    void remove(const QString &) override { }
};

struct BenchStore {
    QTemporaryDir dir;
    Store::Parts parts;
    std::unique_ptr<Store> store;

    // history: the days of the accounts' history the store keeps.
    BenchStore(qint64 now, const QList<AccountEngine::Preview> &accounts, qint64 history = 64,
               const QString &folder = QDir::tempPath() + QStringLiteral("/zephlow-bench-XXXXXX"))
        : dir(folder)
    {
        parts.settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
        parts.clock = [now] { return QDateTime::fromSecsSinceEpoch(now, Qt::UTC); };
        parts.marketRatesFile = dir.path() + QStringLiteral("/market-rates.json");
        store = std::make_unique<Store>(accounts, history, parts);
    }
};

} // namespace zephlow::bench
