/*
 * Serves paged lists from rows held in memory and leaves other requests to the base class. setRows
 * parses and sorts the rows once and stores them under the resolved path; page() then filters
 * them, cuts out one page and wraps the rows' own text in a list envelope. The constructor
 * installs page() as the base class's handler, which is consulted last, so an answer set or queued
 * for a path wins over rows registered for it.
 */
#include "support/fake_stripe_server.h"

#include "core/json.h"
#include "core/str.h"

#include <QJsonDocument>
#include <algorithm>

namespace zephlow {

namespace {

constexpr int kDefaultLimit = 10;
constexpr int kMaxLimit = 100;

// One comparison on a row's creation time. The row's time is the first argument and the requested
// value the second: "created[gte]" with 100 keeps a row at 100 and drops one at 99.
struct CreatedBound {
    bool (*holds)(qint64 created, qint64 bound);
    qint64 value;
};

// The created filters of a request; a value that is not a whole number gives
// Stripe's complaint instead.
std::optional<QList<CreatedBound>> createdBounds(const FakeRequest &request, QString *problem)
{
    struct Filter {
        const char *name;
        bool (*holds)(qint64 created, qint64 bound);
    };
    static const Filter filters[] = {
        { "created", [](qint64 c, qint64 b) { return c == b; } },
        { "created[gte]", [](qint64 c, qint64 b) { return c >= b; } },
        { "created[gt]", [](qint64 c, qint64 b) { return c > b; } },
        { "created[lte]", [](qint64 c, qint64 b) { return c <= b; } },
        { "created[lt]", [](qint64 c, qint64 b) { return c < b; } },
    };
    QList<CreatedBound> bounds;
    for (const Filter &filter : filters) {
        // Only the first value counts if a filter is repeated. Different filters add up, so
        // "created[gte]" and "created[lt]" together make a range.
        const std::optional<QString> text = request.queryValue(QString::fromLatin1(filter.name));
        if (!text)
            continue;
        bool ok = false;
        const qint64 value = text->toLongLong(&ok);
        // An empty value does not convert either, so it is refused like any other text that is not
        // a number.
        if (!ok) {
            *problem = QStringLiteral("Invalid integer: %1").arg(*text);
            return std::nullopt;
        }
        bounds.append({ filter.holds, value });
    }
    // An empty list means that no filter was sent and every row passes; only a malformed filter
    // gives no value.
    return bounds;
}

} // namespace

FakeStripeServer::FakeStripeServer(QObject *parent)
    : FakeHttpServer(parent)
{
    // Has to come before any path is registered, because setRows stores its list under the
    // resolved path: "events" is kept as "/v1/events", which page() looks up.
    setRoot(QStringLiteral("/v1/"));
    setHandler([this](const FakeRequest &request) { return page(request); });
}

QUrl FakeStripeServer::base() const
{
    return url(QStringLiteral("/v1/"));
}

void FakeStripeServer::setObject(const QString &path, const QByteArray &json)
{
    setAnswer(path, FakeAnswer::json(json));
}

// These are default answers, so they take precedence over rows set for the same three paths,
// whichever was registered first.
void FakeStripeServer::answerKeyChecks()
{
    for (const char *path : {"balance_transactions", "events", "subscriptions"})
        setObject(QLatin1StringView(path), QByteArray(R"({"object":"list","data":[],"has_more":false})"));
}

void FakeStripeServer::setObject(const QString &path, const QJsonObject &object)
{
    setObject(path, json(object));
}

// Replaces the rows registered earlier for the same path.
void FakeStripeServer::setRows(const QString &path, const QList<QByteArray> &rows)
{
    QList<Row> parsed;
    for (const QByteArray &text : rows) {
        const std::optional<JsonObject> object = Json::parseObject(text);
        // A bad row is a mistake in the test itself, so the program ends here, and the code below
        // can rely on the object.
        if (!object)
            qFatal("fake Stripe server: a row is not a JSON object: %s", text.constData());
        Row row;
        // The text is kept as given, so a client receives each row byte for byte, including fields
        // that are not read here.
        row.json = text;
        row.id = object->text("id").value_or(QString());
        row.created = object->integer("created").value_or(0);
        row.type = object->text("type").value_or(QString());
        row.status = object->text("status").value_or(QString());
        row.customer = Str::nonEmpty(*object, "customer").value_or(QString());
        parsed << row;
    }
    // page() relies on this order for both its pages and its cursor: rows created at 100, 300 and
    // 200 are stored as 300, 200, 100.
    std::stable_sort(
        parsed.begin(), parsed.end(), [](const Row &a, const Row &b) { return a.created > b.created; });
    m_lists.insert(resolve(path), parsed);
}

void FakeStripeServer::setRows(const QString &path, const QList<QJsonObject> &rows)
{
    QList<QByteArray> texts;
    for (const QJsonObject &row : rows)
        texts << json(row);
    setRows(path, texts);
}

FakeAnswer FakeStripeServer::error(int status, const QString &message, const QString &type)
{
    return FakeAnswer::json(
        json(QJsonObject { { QStringLiteral("error"),
            QJsonObject { { QStringLiteral("message"), message }, { QStringLiteral("type"), type } } } }),
        status);
}

// Reads the recorded requests, so clearRequests also empties this result. Requests to any path
// count, and those without a bearer token are skipped.
QSet<QString> FakeStripeServer::keysSeen() const
{
    QSet<QString> keys;
    for (const FakeRequest &request : requests())
        if (const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
            authorization.startsWith("Bearer "))
            keys.insert(QString::fromUtf8(authorization.mid(7)));
    return keys;
}

QByteArray FakeStripeServer::json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<FakeAnswer> FakeStripeServer::page(const FakeRequest &request) const
{
    // No value here hands the request back to the base class, which answers 404.
    const auto list = m_lists.constFind(request.path);
    if (list == m_lists.constEnd() || request.method != "GET")
        return std::nullopt;
    const QByteArray authorization = request.header("Authorization").value_or(QByteArray());
    // Checked before the parameters, so a revoked key gets its 401 even when the limit is bad too.
    // The 7 skips "Bearer ", and the message quotes at most 8 characters of the key.
    if (authorization.startsWith("Bearer ") && m_revoked.contains(QString::fromUtf8(authorization.mid(7))))
        return error(401, QStringLiteral("Invalid API Key provided: ") + QString::fromUtf8(authorization.mid(7, 8)),
            QStringLiteral("invalid_request_error"));

    int limit = kDefaultLimit;
    if (const std::optional<QString> text = request.queryValue(QStringLiteral("limit"))) {
        bool ok = false;
        limit = text->toInt(&ok);
        // Values out of range are refused, not clamped: 0 and 101 both give a 400.
        if (!ok || limit < 1 || limit > kMaxLimit)
            return error(400, QStringLiteral("Invalid integer: %1").arg(*text));
    }

    const bool subscriptions = request.path.endsWith(QLatin1String("/subscriptions"));
    // Both spellings feed one list, and a row passes if its type equals any entry.
    QStringList types = request.queryValues(QStringLiteral("types[]"));
    types << request.queryValues(QStringLiteral("type"));
    const std::optional<QString> status = request.queryValue(QStringLiteral("status"));
    const std::optional<QString> customer = request.queryValue(QStringLiteral("customer"));

    QString problem;
    const std::optional<QList<CreatedBound>> bounds = createdBounds(request, &problem);
    if (!bounds)
        return error(400, problem);

    // Pointers into the stored list, valid because nothing changes it before the body is built.
    QList<const Row *> rows;
    for (const Row &row : *list) {
        if (!std::all_of(bounds->cbegin(), bounds->cend(),
                [&](const CreatedBound &bound) { return bound.holds(row.created, bound.value); }))
            continue;
        if (!types.isEmpty() && !types.contains(row.type))
            continue;
        if (status && *status != QLatin1String("all") && row.status != *status)
            continue;
        // Without a status, only the subscriptions list hides canceled rows; other lists show
        // them.
        if (!status && subscriptions && row.status == QLatin1String("canceled"))
            continue;
        if (customer && row.customer != *customer)
            continue;
        rows << &row;
    }

    qsizetype start = 0;
    if (const std::optional<QString> after = request.queryValue(QStringLiteral("starting_after"))) {
        // The cursor is looked up among the filtered rows, so the id of a row that a filter
        // removed is refused as unknown. A match at index 2 starts the page at 3.
        const auto found
            = std::find_if(rows.cbegin(), rows.cend(), [&](const Row *row) { return row->id == *after; });
        if (found == rows.cend())
            return error(400, QStringLiteral("No such object: '%1'").arg(*after));
        start = (found - rows.cbegin()) + 1;
    }

    // With 25 matching rows and a limit of 10, start 10 ends at 20 and reports more, while start
    // 20 ends at 25 and does not. A cursor on the last row gives an empty page.
    const qsizetype end = std::min(rows.size(), start + limit);
    QByteArray body = "{\"object\":\"list\",\"data\":[";
    for (qsizetype i = start; i < end; ++i) {
        if (i > start)
            body += ',';
        body += rows[i]->json;
    }
    body += "],\"has_more\":";
    body += end < rows.size() ? "true" : "false";
    body += ",\"url\":";
    appendJsonString(body, request.path);
    body += '}';
    return FakeAnswer::json(body);
}

} // namespace zephlow
