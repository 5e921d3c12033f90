#include "core/stripe_client.h"

#include "core/network.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>
#include <optional>

namespace zephlow {

namespace {

constexpr int kMaxRetries = 3;
constexpr std::chrono::milliseconds kRetryStep { 500 };
constexpr int kEventPageCap = 400;
constexpr int kLedgerPageCap = 400;

// What one operation needs of its client, copied so that the operation does
// not depend on the client living until it ends.
struct Target {
    QString key;
    QUrl base;
    std::chrono::milliseconds timeout;
};

struct DeleteLater {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QString encodeQuery(const QueryItems &query)
{
    QString encoded;
    for (const auto &[name, value] : query) {
        if (!encoded.isEmpty())
            encoded += u'&';
        encoded += QString::fromLatin1(QUrl::toPercentEncoding(name)) + u'='
            + QString::fromLatin1(QUrl::toPercentEncoding(value));
    }
    return encoded;
}

// base + path + query, or absent when that would leave base (a ".." segment
// climbs out of it once the loader normalises the path).
std::optional<QUrl> requestUrl(const QUrl &base, const QString &path, const QueryItems &query)
{
    QUrl url = base;
    url.setPath(base.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    url.setQuery(query.isEmpty() ? QString() : encodeQuery(query), QUrl::TolerantMode);
    url.setFragment(QString());
    const QString normalised = url.adjusted(QUrl::NormalizePathSegments).path(QUrl::FullyEncoded);
    if (!url.isValid() || !normalised.startsWith(base.path(QUrl::FullyEncoded)))
        return std::nullopt;
    return url;
}

// Waits on the monotonic clock without blocking the event loop. A precise
// timer, because a coarse one may fire up to 5% early.
QCoro::Task<> pause(std::chrono::milliseconds wait)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(wait);
    co_await timer;
}

QString errorMessage(const JsonObject &body, qint64 status)
{
    if (const std::optional<JsonObject> error = body.object("error")) {
        if (std::optional<QString> message = error->text("message"))
            return *std::move(message);
    }
    return QStringLiteral("Stripe returned HTTP %1").arg(status);
}

// Transport failures of the loader, as opposed to HTTP answers it reports as
// errors (404, 500 ...).
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

QCoro::Task<JsonObject> fetch(Target target, QString path, QueryItems query)
{
    if (!Endpoints::isSafeForSecrets(target.base)) {
        throw NetworkError(QNetworkReply::ProtocolUnknownError,
            QStringLiteral("The API key is not sent to %1: Stripe is reached only over HTTPS.")
                .arg(target.base.toString(QUrl::RemoveUserInfo)));
    }
    const std::optional<QUrl> url = requestUrl(target.base, path, query);
    if (!url) {
        throw NetworkError(QNetworkReply::ProtocolUnknownError,
            QStringLiteral("No valid Stripe address can be formed for \"%1\".").arg(path));
    }

    QNetworkRequest request(*url);
    request.setRawHeader("Authorization", "Bearer " + target.key.toUtf8());
    request.setTransferTimeout(int(target.timeout.count()));
    // A redirect would carry the key to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    for (int attempt = 0;; ++attempt) {
        // Deleted later: the coroutine resumes inside the reply's finished signal.
        std::unique_ptr<QNetworkReply, DeleteLater> reply(Network::shared()->get(request));
        co_await reply.get();

        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid() || isTransportFailure(reply->error())) {
            // Nothing here cancels a request: a cancellation is the transfer
            // time-out, which Qt reports that way.
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
            throw NetworkError(reply->error(), reply->errorString(), timedOut);
        }
        const qint64 status = statusValue.toLongLong();
        const JsonObject body = Json::parseObject(reply->readAll()).value_or(JsonObject());

        if (status == 429 && attempt < kMaxRetries) {
            co_await pause(kRetryStep * (attempt + 1));
            continue;
        }
        if (status == 200)
            co_return body;
        throw StripeAPIError(status, errorMessage(body, status));
    }
}

QCoro::Task<QList<JsonObject>> fetchList(Target target, QString path, QueryItems query, int maxPages)
{
    QList<JsonObject> rows;
    std::optional<QString> cursor;
    for (int page = 0; page < maxPages; ++page) {
        QueryItems pageQuery { { QStringLiteral("limit"), QStringLiteral("100") } };
        pageQuery += query;
        if (cursor)
            pageQuery.append({ QStringLiteral("starting_after"), *cursor });

        const JsonObject answer = co_await fetch(target, path, pageQuery);
        const QList<JsonObject> pageRows = answer.objects("data").value_or(QList<JsonObject>());
        rows += pageRows;

        if (answer.boolean("has_more") != true || pageRows.isEmpty())
            break;
        cursor = pageRows.last().text("id");
        if (!cursor)
            break;
    }
    co_return rows;
}

QCoro::Task<QList<LedgerEntry>> fetchLedger(
    Target target, qint64 since, std::optional<qint64> until, bool expand)
{
    QueryItems query { { QStringLiteral("created[gte]"), QString::number(since) } };
    if (until)
        query.append({ QStringLiteral("created[lt]"), QString::number(*until) });
    if (expand)
        query.append({ QStringLiteral("expand[]"), QStringLiteral("data.source") });

    const QList<JsonObject> rows = co_await fetchList(
        std::move(target), QStringLiteral("balance_transactions"), query, kLedgerPageCap);
    QList<LedgerEntry> entries;
    entries.reserve(rows.size());
    for (const JsonObject &row : rows) {
        if (std::optional<LedgerEntry> entry = LedgerEntry::fromStripe(row))
            entries.append(*std::move(entry));
    }
    co_return entries;
}

} // namespace

StripeClient::StripeClient(QString key, QUrl base, std::chrono::milliseconds timeout)
    : m_key(std::move(key))
    , m_base(std::move(base))
    , m_timeout(timeout)
{
    if (!m_base.path().endsWith(u'/'))
        m_base.setPath(m_base.path(QUrl::FullyEncoded) + u'/', QUrl::TolerantMode);
}

bool StripeClient::isLive() const
{
    return !m_key.contains(QLatin1String("_test_"));
}

QCoro::Task<JsonObject> StripeClient::get(const QString &path, const QueryItems &query) const
{
    return fetch({ m_key, m_base, m_timeout }, path, query);
}

QCoro::Task<QList<JsonObject>> StripeClient::list(
    const QString &path, const QueryItems &query, int maxPages) const
{
    return fetchList({ m_key, m_base, m_timeout }, path, query, maxPages);
}

QCoro::Task<QList<LedgerEntry>> StripeClient::ledger(
    qint64 since, std::optional<qint64> until, bool expand) const
{
    return fetchLedger({ m_key, m_base, m_timeout }, since, until, expand);
}

QCoro::Task<QList<JsonObject>> StripeClient::events(const QStringList &types, qint64 since) const
{
    QueryItems query { { QStringLiteral("created[gte]"), QString::number(since) } };
    for (const QString &type : types)
        query.append({ QStringLiteral("types[]"), type });
    return list(QStringLiteral("events"), query, kEventPageCap);
}

QString StripeClient::segment(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace zephlow
