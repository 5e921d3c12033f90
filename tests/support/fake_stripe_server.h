// A fake Stripe REST API on 127.0.0.1. Relative paths are taken below "/v1/",
// as the client names them ("events", "customers/cus_1"). Lists registered
// with setRows are paged the way Stripe pages them; everything else is
// answered from the scripts and default answers of FakeHttpServer.
#pragma once

#include "support/fake_http_server.h"

#include <QJsonObject>
#include <QSet>

namespace zephlow {

class FakeStripeServer : public FakeHttpServer {
public:
    explicit FakeStripeServer(QObject *parent = nullptr);

    // The REST base to give a client: origin + "/v1/".
    [[nodiscard]] QUrl base() const;

    // Answers every request to path with this object (status 200).
    void setObject(const QString &path, const QByteArray &json);
    void setObject(const QString &path, const QJsonObject &object);
    // Answers the listings a new key's checks read (ledger, events,
    // subscriptions) with empty lists.
    void answerKeyChecks();

    // The rows of a list path. Requests are answered newest first by
    // "created" (ties keep the order given) with Stripe's list envelope and:
    // "limit" (default 10, 1 to 100), "starting_after" (an unknown id is a
    // 400), "created[gte|gt|lte|lt]" and "created", "types[]" and "type"
    // (events), "status" (subscriptions: none hides canceled ones, "all"
    // shows every one) and "customer". Other items ("expand[]" ...) are
    // accepted and ignored.
    void setRows(const QString &path, const QList<QByteArray> &rows);
    void setRows(const QString &path, const QList<QJsonObject> &rows);

    // From now on every listing asked for with this key is refused as Stripe
    // refuses a revoked key (401).
    void revokeKey(const QString &key) { m_revoked.insert(key); }
    // The API keys the requests so far were sent with (their bearer tokens).
    [[nodiscard]] QSet<QString> keysSeen() const;

    // A Stripe error answer: {"error": {"message": ..., "type": ...}}.
    [[nodiscard]] static FakeAnswer error(
        int status, const QString &message, const QString &type = QStringLiteral("invalid_request_error"));

    // The compact JSON text of a Qt JSON object.
    [[nodiscard]] static QByteArray json(const QJsonObject &object);

private:
    struct Row {
        QByteArray json;
        QString id;
        qint64 created = 0;
        QString type;
        QString status;
        QString customer;
    };

    [[nodiscard]] std::optional<FakeAnswer> page(const FakeRequest &request) const;

    QHash<QString, QList<Row>> m_lists;
    QSet<QString> m_revoked;
};

} // namespace zephlow
