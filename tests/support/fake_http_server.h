// A small HTTP/1.1 server on 127.0.0.1 for tests of code that talks to a
// remote service. It answers from scripts, records every request and keeps
// connections alive as a real server would, so a client's retries, time-outs
// and connection handling can be watched from the outside.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace zephlow {

using FakeHeaders = QList<std::pair<QByteArray, QByteArray>>;

// One request as the server received it.
struct FakeRequest {
    QByteArray method;
    // The request target as sent (path and query).
    QByteArray target;
    // The path percent-decoded, and as it was sent.
    QString path;
    QByteArray rawPath;
    // The query items in the order sent, percent-decoded ('+' reads as a space).
    QList<std::pair<QString, QString>> query;
    // The headers in the order sent.
    FakeHeaders headers;
    QByteArray body;
    // When the whole request had arrived (monotonic clock).
    std::chrono::steady_clock::time_point arrived;
    // Which accepted connection carried it, counting from 0.
    int connection = 0;

    // The first header of that name (case-insensitive), or absent.
    [[nodiscard]] std::optional<QByteArray> header(const QByteArray &name) const;
    // The first value of that query item, or absent.
    [[nodiscard]] std::optional<QString> queryValue(const QString &name) const;
    // Every value of that query item, in order.
    [[nodiscard]] QStringList queryValues(const QString &name) const;
    [[nodiscard]] QStringList queryNames() const;
};

// One scripted answer.
struct FakeAnswer {
    int status = 200;
    QByteArray body;
    // Sent after the server's own headers; a Content-Type here replaces the
    // default "application/json".
    FakeHeaders headers;
    // Wait this long before answering (or before closing).
    std::chrono::milliseconds delay { 0 };
    // Close the connection instead of answering.
    bool drop = false;
    // Send the body one byte at a time, this long apart.
    std::chrono::milliseconds trickle { 0 };
    // With trickle: close the connection once this many bytes of the body
    // went out, as a server that gives up on its slow answer.
    std::optional<qsizetype> closeAfter;
    // Announce this Content-Length whatever the body, then send the body and
    // keep the connection open.
    std::optional<qint64> announcedLength;
    // A chunked body without end: the body over and over, until the client
    // goes.
    bool endless = false;

    [[nodiscard]] static FakeAnswer json(QByteArray body, int status = 200);
    [[nodiscard]] static FakeAnswer text(int status, QByteArray body, QByteArray contentType = "text/plain");
    [[nodiscard]] static FakeAnswer closeConnection();
    // This answer, sent after a delay.
    [[nodiscard]] FakeAnswer after(std::chrono::milliseconds wait) const;
    // This answer with one more header.
    [[nodiscard]] FakeAnswer withHeader(QByteArray name, QByteArray value) const;
};

class FakeHttpServer : public QObject {
public:
    // Listens at once on 127.0.0.1, on a port the system picks.
    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    [[nodiscard]] quint16 port() const;
    // "http://127.0.0.1:<port>"
    [[nodiscard]] QUrl origin() const;
    // The address of a path on this server (resolved as below).
    [[nodiscard]] QUrl url(const QString &path) const;

    // Paths given to this server start with "/" and are taken as they stand;
    // any other path is relative to the server's root ("/" here, "/v1/" for
    // the fake Stripe). A path matches a request when it equals the request's
    // decoded path or its path as sent.

    // The answer for every request to path once its script is used up.
    void setAnswer(const QString &path, FakeAnswer answer);
    // Answers for the next requests to path, consumed in order before the
    // default answer.
    void enqueue(const QString &path, FakeAnswer answer);
    void enqueue(const QString &path, const QList<FakeAnswer> &answers);
    // Drops the answers still queued for path.
    void dropQueued(const QString &path);

    // Consulted for requests with neither script nor default answer; no
    // value means 404.
    using Handler = std::function<std::optional<FakeAnswer>(const FakeRequest &)>;
    void setHandler(Handler handler);
    // Consulted before anything else: a value answers the request, no value
    // leaves it to the scripts, default answers and handler. For answers
    // that depend on more than the path.
    void setOverride(Handler handler) { m_override = std::move(handler); }

    [[nodiscard]] QList<FakeRequest> requests() const { return m_requests; }
    [[nodiscard]] QList<FakeRequest> requests(const QString &path) const;
    [[nodiscard]] qsizetype requestCount() const { return m_requests.size(); }
    void clearRequests() { m_requests.clear(); }
    // Connections accepted so far.
    [[nodiscard]] int connectionCount() const { return m_connections; }
    // Answers a delay still holds back (not yet sent, their connection still
    // open).
    [[nodiscard]] int answersHeldBack() const { return m_heldBack; }

    // Runs the event loop until at least count requests have arrived in all;
    // false when the time ran out first.
    [[nodiscard]] bool waitForRequests(
        qsizetype count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Stops listening and drops every open connection.
    void close();

    // "http://127.0.0.1:<port>" for a port where nothing listens (as far as
    // can be known: the port was free a moment ago).
    [[nodiscard]] static QUrl unusedOrigin();

protected:
    // The root of relative paths; "/" unless a subclass sets another.
    void setRoot(const QString &root) { m_root = root; }
    [[nodiscard]] QString resolve(const QString &path) const;

private:
    struct Connection;

    void accept();
    void serve(QTcpSocket *socket, const std::shared_ptr<Connection> &connection);
    [[nodiscard]] FakeAnswer answerFor(const FakeRequest &request);
    static void streamBody(QTcpSocket *socket, const FakeAnswer &answer);
    [[nodiscard]] bool matches(const QString &path, const FakeRequest &request) const;

    QTcpServer *m_server = nullptr;
    QString m_root = QStringLiteral("/");
    QHash<QString, FakeAnswer> m_defaults;
    QHash<QString, std::deque<FakeAnswer>> m_scripts;
    Handler m_handler;
    Handler m_override;
    QList<FakeRequest> m_requests;
    std::function<void()> m_onRequest;
    int m_connections = 0;
    int m_heldBack = 0;
};

} // namespace zephlow
