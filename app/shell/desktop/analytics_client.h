// A small client of the analytics service's capture API: events are queued
// with a distinct id, asking for no person profile, and sent as one JSON
// batch when 20 are queued, at least once a minute, and when asked. The
// queue is bounded: when the service cannot be reached the oldest events are
// dropped.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <chrono>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zephlow {

class AnalyticsClient : public QObject {
    Q_OBJECT

public:
    struct Options {
        QString key;
        // The service's origin; batches go to its "/batch/" path.
        QUrl host;
        QString distinctId;
        bool optedOut = false;
        int batchSize = 20;
        std::chrono::milliseconds interval { 60000 };
        int queueLimit = 500;
        QNetworkAccessManager *network = nullptr;
        std::function<QDateTime()> clock;
    };

    explicit AnalyticsClient(Options options, QObject *parent = nullptr);
    ~AnalyticsClient() override;

    // Queues an event with the registered properties and its own.
    void capture(const QString &event, const QVariantMap &properties = {});
    // Properties every later event carries.
    void registerProperties(const QVariantMap &properties);
    // Stops sending and drops what is queued; opting in sends again.
    void optOut();
    void optIn();
    [[nodiscard]] bool optedOut() const { return m_optedOut; }

    // Sends what is queued now.
    void flush();
    // Sends what is queued and waits for the answer, at most limit.
    void flushAndWait(std::chrono::milliseconds limit);

    [[nodiscard]] qsizetype queued() const { return m_queue.size(); }
    // The batch endpoint; none for a host a key may not travel to.
    [[nodiscard]] static std::optional<QUrl> batchURL(const QUrl &host);

private:
    Options m_options;
    bool m_optedOut = false;
    QVariantMap m_registered;
    QList<QJsonObject> m_queue;
    QTimer m_timer;
    QList<QPointer<QNetworkReply>> m_sending;
};

} // namespace zephlow
