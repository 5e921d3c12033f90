/*
 * Queues events as JSON objects and posts them in batches through the network manager it is given.
 * capture() merges and queues; flush() empties the queue into one request, prompted by a full
 * batch, the timer or a caller. A reply stays in m_sending until it finishes, and a batch the
 * service could not take then returns to the front of the queue for the next flush(). The queue
 * lives in memory only, so unsent events end with the object.
 */
#include "shell/desktop/analytics_client.h"

#include "core/endpoints.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace zephlow {

namespace {

constexpr int kTimeoutMs = 10000;

} // namespace

AnalyticsClient::AnalyticsClient(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_optedOut(m_options.optedOut)
{
    if (!m_options.clock)
        m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
    m_timer.setInterval(m_options.interval);
    connect(&m_timer, &QTimer::timeout, this, &AnalyticsClient::flush);
    m_timer.start();
}

AnalyticsClient::~AnalyticsClient()
{
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_sending))
        if (reply)
            reply->abort();
}

std::optional<QUrl> AnalyticsClient::batchURL(const QUrl &host)
{
    // The request body carries the key, so a host that fails the Endpoints check gets no URL. A
    // path of "/x" becomes "/x/batch/", an empty one "/batch/".
    if (!host.isValid() || !Endpoints::isSafeForSecrets(host))
        return std::nullopt;
    QUrl url = host;
    QString path = url.path();
    if (!path.endsWith(u'/'))
        path += u'/';
    url.setPath(path + QStringLiteral("batch/"));
    return url;
}

void AnalyticsClient::capture(const QString &event, const QVariantMap &properties)
{
    if (m_optedOut)
        return;
    // Later inserts win: an event's own property replaces a registered one, and a caller cannot
    // override the two added last.
    QVariantMap all = m_registered;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        all.insert(it.key(), it.value());
    all.insert(QStringLiteral("$lib"), QStringLiteral("zephlow"));
    // No user is ever identified, so no event makes a person profile.
    all.insert(QStringLiteral("$process_person_profile"), false);
    QJsonObject item {
        { QStringLiteral("event"), event },
        { QStringLiteral("distinct_id"), m_options.distinctId },
        { QStringLiteral("properties"), QJsonObject::fromVariantMap(all) },
        { QStringLiteral("timestamp"), m_options.clock().toUTC().toString(Qt::ISODateWithMs) },
    };
    m_queue.append(std::move(item));
    while (m_queue.size() > m_options.queueLimit)
        m_queue.removeFirst();
    if (m_queue.size() >= m_options.batchSize)
        flush();
}

void AnalyticsClient::registerProperties(const QVariantMap &properties)
{
    for (auto it = properties.begin(); it != properties.end(); ++it)
        m_registered.insert(it.key(), it.value());
}

void AnalyticsClient::optOut()
{
    m_optedOut = true;
    m_queue.clear();
}

void AnalyticsClient::optIn()
{
    m_optedOut = false;
}

void AnalyticsClient::flush()
{
    if (m_queue.isEmpty() || m_optedOut || !m_options.network)
        return;
    const std::optional<QUrl> url = batchURL(m_options.host);
    if (!url) {
        // The host does not change, so these events could never be sent.
        m_queue.clear();
        return;
    }
    QJsonArray batch;
    for (const QJsonObject &item : std::as_const(m_queue))
        batch.append(item);
    const QJsonObject body { { QStringLiteral("api_key"), m_options.key },
        { QStringLiteral("batch"), batch } };
    // Taken out before posting, so events captured meanwhile form a new queue.
    const QList<QJsonObject> sent = std::exchange(m_queue, {});

    QNetworkRequest request(*url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(kTimeoutMs);
    QNetworkReply *reply
        = m_options.network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    m_sending.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply, sent] {
        m_sending.removeAll(reply);
        reply->deleteLater();
        // No HTTP answer gives 0 here. So a lost connection or a 503 is retried, while a 400, or a
        // 200 that broke off midway, is not.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A batch the service could not take (no connection, its own
        // failure) is tried again with the next one; one it refused is not.
        if ((reply->error() != QNetworkReply::NoError && status == 0) || status >= 500) {
            // Older events go in front, so the trimming drops the oldest: with a limit of 500, 20
            // returned to 490 queued make 510, and 10 go.
            m_queue = sent + m_queue;
            while (m_queue.size() > m_options.queueLimit)
                m_queue.removeFirst();
        }
    });
}

void AnalyticsClient::flushAndWait(std::chrono::milliseconds limit)
{
    flush();
    if (m_sending.isEmpty())
        return;
    QEventLoop loop;
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // flush() connected its handler first, and Qt calls slots in connection order, so a finished
    // reply has already left m_sending when this check runs.
    for (const QPointer<QNetworkReply> &reply : std::as_const(m_sending))
        if (reply)
            connect(reply, &QNetworkReply::finished, &loop, [this, &loop] {
                if (std::none_of(m_sending.begin(), m_sending.end(),
                        [](const QPointer<QNetworkReply> &r) { return r && !r->isFinished(); }))
                    loop.quit();
            });
    loop.exec();
}

} // namespace zephlow
