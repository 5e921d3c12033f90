// A fake Stripe account, a clock the test moves, and engines over both.
#pragma once

#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/qt_print.h"
#include "support/stripe_events.h"
#include "support/stripe_subscriptions.h"
#include "sync/account_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace zephlow::test {

// 2025-06-15 12:00:00 UTC.
constexpr qint64 kNow = 1749988800;
// The events window of a step at kNow starts here.
constexpr qint64 kWindowStart = kNow - 2592000 + 120;
// The first ledger window at kNow: midnight 60 days before that day (UTC).
constexpr qint64 kLedgerStart = 1749945600 - 60 * 86400;

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A balance transaction as Stripe lists it, its source an expanded charge.
inline QJsonObject transaction(const QString &id, qint64 created, qint64 amount = 2000,
    const QString &customer = QStringLiteral("cus_1"), const QString &charge = QStringLiteral("ch_1"))
{
    return QJsonObject { { "id", id }, { "object", "balance_transaction" }, { "amount", amount },
        { "created", created }, { "currency", "usd" }, { "fee", 88 }, { "net", amount - 88 },
        { "reporting_category", "charge" }, { "type", "charge" },
        { "source", QJsonObject { { "id", charge }, { "object", "charge" }, { "customer", customer } } } };
}

// A new subscription of customer for the sample price.
inline QJsonObject subscriptionCreated(const QString &id, qint64 created, const QString &customer = "cus_1")
{
    QJsonObject subscription = SubscriptionBuilder().json();
    subscription["customer"] = customer;
    return EventBuilder("customer.subscription.created", subscription)
        .id(id)
        .created(created)
        .livemode(true)
        .json();
}

// A paid charge of customer with a billing name.
inline QJsonObject chargeSucceeded(const QString &id, qint64 created, const QString &customer,
    const QJsonValue &billingName = QJsonValue("Jenny Rosen"), const QJsonValue &billingEmail = QJsonValue())
{
    QJsonObject charge = stripeCharge();
    charge["customer"] = customer;
    charge["billing_details"] = QJsonObject { { "name", billingName }, { "email", billingEmail } };
    return EventBuilder("charge.succeeded", charge).id(id).created(created).livemode(true).json();
}

class EngineTest : public ::testing::Test {
protected:
    EngineTest()
    {
        static int counter = 0;
        config.id = QStringLiteral("acct%1").arg(++counter);
        config.name = QStringLiteral("Acme");
        config.keyHint = QStringLiteral("rk_test_\u2026abcd");
        config.livemode = false;
        // A Stripe account with nothing in it.
        for (const char *path : { "products", "events", "balance_transactions", "subscriptions" })
            server.setRows(QString::fromLatin1(path), QList<QByteArray> {});
    }
    ~EngineTest() override { AccountEngine::removeCache(config.id); }

    [[nodiscard]] std::unique_ptr<AccountEngine> makeEngine(
        std::chrono::milliseconds timeout = StripeClient::kDefaultTimeout)
    {
        return makeEngine(StripeClient::Limits { timeout });
    }
    [[nodiscard]] std::unique_ptr<AccountEngine> makeEngine(StripeClient::Limits limits)
    {
        auto engine = std::make_unique<AccountEngine>(config,
            std::make_unique<StripeClient>(QStringLiteral("rk_test_abcd"), server.base(), limits),
            [this] { return now; });
        engine->setOnChange([this] { ++changes; });
        return engine;
    }

    [[nodiscard]] QString cachePath(const QString &file) const
    {
        return *AccountEngine::directory(config.id) + u'/' + file;
    }

    void advance(qint64 seconds) { now = now.addSecs(seconds); }

    // Runs a sync and waits until the jobs it started have ended.
    void syncAndSettle(AccountEngine &engine, bool force)
    {
        blockOn(engine.sync(force));
        settle(engine);
    }
    static void settle(const AccountEngine &engine)
    {
        ASSERT_TRUE(waitFor([&] { return !engine.backfilling() && engine.fetchingNames().isEmpty(); }));
    }

    // The paths asked for, in order, relative to the API base.
    [[nodiscard]] QStringList requestedPaths() const
    {
        QStringList paths;
        for (const FakeRequest &request : server.requests())
            paths << request.path.mid(4);
        return paths;
    }

    FakeStripeServer server;
    QDateTime now = QDateTime::fromSecsSinceEpoch(kNow, Qt::UTC);
    AccountConfig config;
    int changes = 0;
};

} // namespace zephlow::test
