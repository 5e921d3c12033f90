// Read-only access to the Stripe REST API with one API key.
#pragma once

#include "core/endpoints.h"
#include "core/json.h"
#include "core/ledger_entry.h"
#include "core/stripe_error.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

namespace zephlow {

// Query items in the order they are sent.
using QueryItems = QList<std::pair<QString, QString>>;

// One client per API key. Its fields never change after creation, and every
// operation works on copies of them, so one client may run several operations
// at once and may even be destroyed while they run.
//
// Operations fail with StripeAPIError when Stripe answers with anything but
// 200 (429 is retried three times first) and with NetworkError when no usable
// answer arrives: none at all, none in time, one larger than the cap, or a 200
// whose body is not the JSON object (or list page) asked for. A body that
// cannot be read never passes for an empty one. The key is sent only in the Authorization header, only to the base
// given at creation, and only over HTTPS (plain HTTP to a loopback address is
// allowed for local tests); redirects are never followed.
class StripeClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(40);

    // What one request may take.
    struct Limits {
        // How long it may go without any data arriving.
        std::chrono::milliseconds idle = kDefaultTimeout;
        // How long it may take in all, however steadily data arrive.
        std::chrono::milliseconds deadline = std::chrono::minutes(3);
        // The most bytes of body read; the largest real page is a few MB.
        qint64 maxBytes = qint64(64) << 20;
    };

    // base: the REST base with its "/v1/" path. timeout: how long a request
    // may go without any data arriving.
    explicit StripeClient(
        QString key, QUrl base = Endpoints::stripeApi(), std::chrono::milliseconds timeout = kDefaultTimeout);
    StripeClient(QString key, QUrl base, Limits limits);
    StripeClient(const StripeClient &) = delete;
    StripeClient &operator=(const StripeClient &) = delete;

    [[nodiscard]] const QString &key() const { return m_key; }
    // False for a test-mode key.
    [[nodiscard]] bool isLive() const;

    // One GET of path (relative to the base) with query items.
    [[nodiscard]] QCoro::Task<JsonObject> get(const QString &path, const QueryItems &query = {}) const;
    // The rows of up to maxPages pages of a list, in the order received.
    [[nodiscard]] QCoro::Task<QList<JsonObject>> list(
        const QString &path, const QueryItems &query, int maxPages) const;
    // The balance transactions created in [since, until) (no end when until
    // is absent), their source objects expanded when expand is set. Rows that
    // do not parse are left out.
    [[nodiscard]] QCoro::Task<QList<LedgerEntry>> ledger(
        qint64 since, std::optional<qint64> until, bool expand) const;
    // The raw events of these types created at or after since.
    [[nodiscard]] QCoro::Task<QList<JsonObject>> events(const QStringList &types, qint64 since) const;

    // text as one path segment: every character but letters, digits and
    // "-._~" percent-encoded, so an id cannot reach another path or the query.
    [[nodiscard]] static QString segment(const QString &text);

    // The rows of one list page that get() fetched from path; throws
    // NetworkError when the page has no "data" array of objects.
    [[nodiscard]] static QList<JsonObject> pageRows(const JsonObject &page, const QString &path);

private:
    QString m_key;
    QUrl m_base;
    Limits m_limits;
};

} // namespace zephlow
