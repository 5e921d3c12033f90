#include "core/stripe_client.h"

#include "core/background_work.h"
#include "core/http_get.h"
#include "core/network.h"
#include "core/quitting.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <memory>
#include <optional>
#include <utility>

namespace zephlow {

namespace {

constexpr int kMaxRetries = 3;
constexpr std::chrono::milliseconds kRetryStep { 500 };
constexpr int kEventPageCap = 400;
constexpr int kLedgerPageCap = 400;
// Bodies parse at about a gigabyte a second: below this, parsing on the spot
// costs less than handing the work over.
constexpr qsizetype kParseAsideFrom = 64 * 1024;
// From this many balance transactions on, they are read into entries on
// another thread.
constexpr qsizetype kReadAsideFrom = 1000;

// What one operation needs of its client, copied so that the operation does
// not depend on the client living until it ends.
struct Target {
    QString key;
    QUrl base;
    StripeClient::Limits limits;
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
    return Quitting::sleep(wait, Qt::PreciseTimer);
}

QString errorMessage(const JsonObject &body, qint64 status)
{
    if (const std::optional<JsonObject> error = body.object("error")) {
        if (std::optional<QString> message = error->text("message"))
            return *std::move(message);
    }
    return QStringLiteral("Stripe returned HTTP %1").arg(status);
}

NetworkError unreadable(const QString &path)
{
    return NetworkError(QNetworkReply::ProtocolFailure,
        QStringLiteral("Stripe's answer to \"%1\" could not be read. Zephlow will retry.").arg(path));
}

// Transport failures of the loader, as opposed to HTTP answers it reports as
// errors (404, 500 ...).
bool isTransportFailure(QNetworkReply::NetworkError error)
{
    return error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied;
}

// The body as a JSON object, or absent. A large one (a page of a list) is
// parsed on another thread, so that the UI thread is not held for it.
QCoro::Task<std::optional<JsonObject>> parseBody(QByteArray bytes)
{
    if (bytes.size() < kParseAsideFrom)
        co_return Json::parseObject(bytes);
    // The parsed document comes back whole once the work is over, and the
    // work keeps no value of it: its values count their holders in a way
    // that two threads must not share.
    auto parsed = std::make_shared<std::optional<JsonObject>>();
    QCoro::Task<void> parsing = aside([bytes = std::move(bytes), parsed]() mutable {
        *parsed = Json::parseObject(std::exchange(bytes, {}));
    });
    co_await std::move(parsing);
    co_return std::move(*parsed);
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
    request.setTransferTimeout(int(target.limits.idle.count()));
    // A redirect would carry the key to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    for (int attempt = 0;; ++attempt) {
        // Deleted later: the coroutine resumes inside the reply's finished signal.
        std::unique_ptr<QNetworkReply, HttpGet::DeleteLater> reply(Network::shared()->get(request));
        const auto received = std::make_shared<HttpGet::Received>();
        HttpGet::bound(reply.get(), target.limits.maxBytes, target.limits.deadline, received);
        co_await Quitting::finished(reply.get());

        if (received->stopped == HttpGet::Stopped::tooLarge) {
            throw NetworkError(QNetworkReply::UnknownContentError,
                QStringLiteral("Stripe's answer to \"%1\" was larger than %2 MB. Zephlow stopped reading it.")
                    .arg(path)
                    .arg(double(target.limits.maxBytes) / (1 << 20)));
        }
        if (received->stopped == HttpGet::Stopped::tooLong) {
            throw NetworkError(QNetworkReply::OperationCanceledError,
                QStringLiteral("Stripe's answer to \"%1\" took too long.").arg(path), true);
        }
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (statusValue.isValid() && reply->error() == QNetworkReply::RemoteHostClosedError) {
            // The connection was lost in the middle of the answer: offline,
            // as when it is lost before one. A time-out is reported as a
            // cancellation, never as this.
            throw NetworkError(reply->error(),
                QStringLiteral("Stripe's answer to \"%1\" ended before it was whole.").arg(path));
        }
        if (!statusValue.isValid() || isTransportFailure(reply->error())) {
            // The cap and the deadline were seen to above: a cancellation
            // now is the idle time-out, which Qt reports that way.
            const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError;
            throw NetworkError(reply->error(), reply->errorString(), timedOut);
        }
        const qint64 status = statusValue.toLongLong();
        QCoro::Task<std::optional<JsonObject>> parsing = parseBody(std::move(received->body));
        const std::optional<JsonObject> body = co_await std::move(parsing);

        if (status == 429 && attempt < kMaxRetries) {
            co_await pause(kRetryStep * (attempt + 1));
            continue;
        }
        if (status != 200)
            throw StripeAPIError(status, errorMessage(body.value_or(JsonObject()), status));
        // A captive portal's page, a cut-off or mangled body: taken as an
        // empty answer it would read as "nothing there" and lose data.
        if (!body)
            throw unreadable(path);
        co_return *body;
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
        const QList<JsonObject> pageRows = StripeClient::pageRows(answer, path);
        rows += pageRows;

        if (answer.boolean("has_more") != true || pageRows.isEmpty())
            break;
        std::optional<QString> next = pageRows.last().text("id");
        if (!next)
            break;
        // A page ending where the one before ended would be asked for again
        // and again.
        if (next == cursor) {
            throw NetworkError(QNetworkReply::ProtocolFailure,
                QStringLiteral("Stripe's list of \"%1\" did not move on past \"%2\".").arg(path, *next));
        }
        cursor = std::move(next);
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

    QList<JsonObject> rows = co_await fetchList(
        std::move(target), QStringLiteral("balance_transactions"), query, kLedgerPageCap);
    const auto read = [](const QList<JsonObject> &rows) {
        QList<LedgerEntry> entries;
        entries.reserve(rows.size());
        for (const JsonObject &row : rows) {
            if (std::optional<LedgerEntry> entry = LedgerEntry::fromStripe(row))
                entries.append(*std::move(entry));
        }
        return entries;
    };
    if (rows.size() < kReadAsideFrom) {
        QList<LedgerEntry> entries = read(rows);
        // The entries keep nothing of the pages, which are let go aside,
        // whole: freeing a parsed page's memory takes a while too.
        letGoAside(std::exchange(rows, {}));
        co_return entries;
    }
    // A first sync's months of history: read on another thread, the rows
    // handed over whole as the parse handed them here.
    auto entries = std::make_shared<QList<LedgerEntry>>();
    QCoro::Task<void> reading = aside(
        [rows = std::move(rows), entries, read]() mutable { *entries = read(std::exchange(rows, {})); });
    co_await std::move(reading);
    co_return std::move(*entries);
}

} // namespace

StripeClient::StripeClient(QString key, QUrl base, std::chrono::milliseconds timeout)
    : StripeClient(std::move(key), std::move(base), Limits { timeout })
{
}

StripeClient::StripeClient(QString key, QUrl base, Limits limits)
    : m_key(std::move(key))
    , m_base(std::move(base))
    , m_limits(limits)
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
    return fetch({ m_key, m_base, m_limits }, path, query);
}

QCoro::Task<QList<JsonObject>> StripeClient::list(
    const QString &path, const QueryItems &query, int maxPages) const
{
    return fetchList({ m_key, m_base, m_limits }, path, query, maxPages);
}

QCoro::Task<QList<LedgerEntry>> StripeClient::ledger(
    qint64 since, std::optional<qint64> until, bool expand) const
{
    return fetchLedger({ m_key, m_base, m_limits }, since, until, expand);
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

QList<JsonObject> StripeClient::pageRows(const JsonObject &page, const QString &path)
{
    std::optional<QList<JsonObject>> rows = page.objects("data");
    if (!rows)
        throw unreadable(path);
    return *std::move(rows);
}

} // namespace zephlow
