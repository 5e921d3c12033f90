// A store over generated accounts at a fixed instant, its settings and rates
// in a scratch folder: what the screen and store benchmarks measure over.
// Each benchmark generates its own accounts for what it measures.
#pragma once

#include "store/store.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace zephlow::bench {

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
