// A busy account's cache folder, written in the cache's own formats: a few
// years of ledger, the product names and customers, and a 30-day event window.
#pragma once

#include "core/catalog.h"
#include "core/ledger_entry.h"
#include "sample_events.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStringList>

namespace zephlow::sample {

constexpr int kLedgerEntries = 100'000;

struct CacheShape {
    quint32 seed = 20250301;
    // The currency of the account's balance.
    QString balance = QStringLiteral("usd");
    // Currencies customers pay in other than the balance's, taken in turn by
    // one charge in seven, at a rate to the balance.
    QStringList foreign = { QStringLiteral("eur") };
    double rate = 1.0869;
    // Customers the ledger's charges belong to.
    int customers = kCustomers;
};

struct CacheSizes {
    qint64 ledger = 0;
    qint64 events = 0;
    qint64 meta = 0;
    [[nodiscard]] qint64 total() const { return ledger + events + meta; }
};

inline void writeSampleFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Writes ledger.json, events.json and meta.json into dir, made for it.
inline CacheSizes writeSampleCache(const QString &dir, const CacheShape &shape = {})
{
    QDir().mkpath(dir);
    QRandomGenerator random(shape.seed);

    // Charges, refunds and fees of a few years, oldest first.
    QByteArray ledger = QByteArrayLiteral("{\"from\":1600000000,\"to\":")
        + QByteArray::number(kStart + kWindow) + ",\"complete\":true,\"entries\":[";
    const qint64 span = kStart + kWindow - 1600000000;
    int foreign = 0;
    for (int i = 0; i < kLedgerEntries; ++i) {
        LedgerEntry entry;
        entry.id = QStringLiteral("txn_%1").arg(i);
        entry.created = 1600000000 + span * i / kLedgerEntries;
        const int roll = int(random.bounded(100));
        entry.category = roll < 85 ? QStringLiteral("charge")
            : roll < 95            ? QStringLiteral("refund")
                                   : QStringLiteral("fee");
        entry.currency = shape.balance;
        entry.amount = roll < 85 ? 900 + 100 * qint64(random.bounded(100)) : -900;
        entry.fee = roll < 85 ? 30 + entry.amount * 29 / 1000 : 0;
        entry.net = entry.amount - entry.fee;
        if (roll % 7 == 0 && !shape.foreign.isEmpty()) {
            entry.sourceCurrency = shape.foreign[foreign++ % shape.foreign.size()];
            entry.sourceAmount = entry.amount * 92 / 100;
            entry.exchangeRate = shape.rate;
        }
        if (roll < 95) {
            entry.customer = QStringLiteral("cus_%1").arg(random.bounded(shape.customers));
            entry.chargeId = QStringLiteral("ch_%1").arg(i);
        }
        if (i > 0)
            ledger += ',';
        entry.writeStored(ledger);
    }
    ledger += "]}";

    QByteArray events = QByteArrayLiteral("{\"from\":") + QByteArray::number(kStart)
        + ",\"watermark\":" + QByteArray::number(kStart + kWindow) + ",\"events\":[";
    for (int n = 0; n < kEvents; ++n) {
        if (n > 0)
            events += ',';
        events += QJsonDocument(eventJson(n, random)).toJson(QJsonDocument::Compact);
    }
    events += "]}";

    QByteArray meta = "{\"products\":{";
    for (auto it = kCatalog.products.cbegin(); it != kCatalog.products.cend(); ++it) {
        if (it != kCatalog.products.cbegin())
            meta += ',';
        meta += '"' + it.key().toUtf8() + "\":\"" + it.value().toUtf8() + '"';
    }
    meta += "},\"customers\":{";
    for (int c = 0; c < kCustomers; ++c) {
        if (c > 0)
            meta += ',';
        meta += QStringLiteral(
            R"("cus_%1":{"name":"Customer %1","email":"c%1@example.com","created":1600000000})")
                    .arg(c)
                    .toUtf8();
    }
    meta += "},\"missing\":[]}";

    writeSampleFile(dir + "/ledger.json", ledger);
    writeSampleFile(dir + "/events.json", events);
    writeSampleFile(dir + "/meta.json", meta);
    return { ledger.size(), events.size(), meta.size() };
}

// Three accounts as a business with customers abroad has them: balances in
// three currencies, charges paid in several others.
inline CacheShape accountShape(int index)
{
    CacheShape shape;
    shape.seed = 20250301 + quint32(index);
    shape.customers = 5000;
    switch (index % 3) {
    case 0:
        shape.balance = QStringLiteral("usd");
        shape.foreign
            = { QStringLiteral("eur"), QStringLiteral("gbp"), QStringLiteral("cad"), QStringLiteral("jpy") };
        shape.rate = 1.0869;
        break;
    case 1:
        shape.balance = QStringLiteral("eur");
        shape.foreign = { QStringLiteral("usd"), QStringLiteral("chf"), QStringLiteral("sek") };
        shape.rate = 0.92;
        break;
    default:
        shape.balance = QStringLiteral("gbp");
        shape.foreign = { QStringLiteral("eur"), QStringLiteral("usd") };
        shape.rate = 0.79;
        break;
    }
    return shape;
}

} // namespace zephlow::sample
