// Three accounts' caches as a business with customers abroad has them (three
// balance currencies, foreign charges at their rates, thousands of customers,
// a busy month of events), written once under a throwaway data folder, and
// engines made from them.
#pragma once

#include "sample_cache.h"
#include "sync/account_engine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace zephlow::bench {

struct RealisticCaches {
    QTemporaryDir data;
    qint64 bytes = 0;
    QList<AccountConfig> configs;

    RealisticCaches()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        for (int i = 0; i < 3; ++i) {
            AccountConfig config;
            config.id = QStringLiteral("real%1").arg(i);
            config.name = QStringLiteral("Account %1").arg(i);
            config.keyHint = QStringLiteral("rk_live_\u2026abcd");
            config.color = i;
            bytes += sample::writeSampleCache(*AccountEngine::directory(config.id), sample::accountShape(i))
                         .total();
            configs.append(config);
        }
    }

    // The accounts as the settings' "accounts" list holds them.
    [[nodiscard]] QByteArray accounts() const
    {
        QByteArray list = "[";
        for (const AccountConfig &config : configs)
            list += (list.size() > 1 ? "," : "") + config.toJson();
        return list + ']';
    }

    // Copies of the account folders under another data folder, for
    // benchmarks whose syncs write to them.
    void copyTo(const QString &dataFolder) const
    {
        for (const AccountConfig &config : configs) {
            const QString from = data.path() + QStringLiteral("/Zephlow/") + config.id;
            const QString to = dataFolder + QStringLiteral("/Zephlow/") + config.id;
            QDir().mkpath(to);
            for (const QString &name : QDir(from).entryList(QDir::Files))
                if (!QFile::copy(from + u'/' + name, to + u'/' + name))
                    qFatal("cannot copy %s", qPrintable(name));
        }
    }
};

inline const RealisticCaches &realisticCaches()
{
    static const RealisticCaches caches;
    return caches;
}

inline QDateTime sampleNow()
{
    return sample::kNow;
}

// No request may leave: syncs are never started with these, and a client
// would only reach a closed local port.
inline std::unique_ptr<AccountEngine> cachedEngine(const AccountConfig &config, AccountEngine::CacheRead read)
{
    return std::make_unique<AccountEngine>(config,
        std::make_unique<StripeClient>(
            QStringLiteral("rk_live_bench"), QUrl(QStringLiteral("http://127.0.0.1:9/v1/"))),
        &sampleNow, read);
}

} // namespace zephlow::bench
