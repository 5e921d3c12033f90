/*
 * Answers HTTP/1.1 requests on a loopback port with what a test has prepared. Bytes from a socket
 * gather in its connection's buffer; serve() cuts a whole request off the front, picks its answer,
 * records the request and sends the answer at once, late or piece by piece. Requests on one
 * connection are answered strictly in turn, while a delay on one connection does not hold up the
 * others. Everything runs from Qt signals and timers, so nothing is accepted or answered unless
 * the event loop runs, as it does inside waitForRequests().
 */
#include "support/fake_http_server.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace zephlow {

namespace {

constexpr qsizetype kMaxHeaderBytes = 64 * 1024;

QString decode(QByteArray bytes, bool plusIsSpace)
{
    // A plus stands for a space in a query but not in a path. It is replaced before percent
    // decoding, so that "a+b%2Bc" gives "a b+c"; the other order would turn the encoded plus into
    // a space too.
    if (plusIsSpace)
        bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// Shared by the socket's read handler and by an answer waiting on a timer, so it lives until the
// last of them is gone.
struct FakeHttpServer::Connection {
    int index = 0;
    QByteArray buffer;
    // An answer is being delayed; later requests wait their turn.
    bool busy = false;
    // Never cleared once set: later bytes still gather in buffer, but no request is taken from
    // them.
    bool closing = false;
};

// The first match wins, whatever the case of its letters.
std::optional<QByteArray> FakeRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (sameName(key, name))
            return value;
    }
    return std::nullopt;
}

// Names are compared decoded and with their case. An item without "=" gives a null string, while a
// name that is absent gives nullopt.
std::optional<QString> FakeRequest::queryValue(const QString &name) const
{
    for (const auto &[key, value] : query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

QStringList FakeRequest::queryValues(const QString &name) const
{
    QStringList values;
    for (const auto &[key, value] : query) {
        if (key == name)
            values << value;
    }
    return values;
}

QStringList FakeRequest::queryNames() const
{
    QStringList names;
    for (const auto &item : query)
        names << item.first;
    return names;
}

// Sets no type, because sending adds application/json to an answer whose headers name none.
FakeAnswer FakeAnswer::json(QByteArray body, int status)
{
    FakeAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

FakeAnswer FakeAnswer::text(int status, QByteArray body, QByteArray contentType)
{
    FakeAnswer answer;
    answer.status = status;
    answer.body = std::move(body);
    answer.headers.append({ "Content-Type", std::move(contentType) });
    return answer;
}

FakeAnswer FakeAnswer::closeConnection()
{
    FakeAnswer answer;
    answer.drop = true;
    return answer;
}

// Works on a copy, so one answer can serve as the base of several variants and calls can be
// chained.
FakeAnswer FakeAnswer::after(std::chrono::milliseconds wait) const
{
    FakeAnswer answer = *this;
    answer.delay = wait;
    return answer;
}

FakeAnswer FakeAnswer::withHeader(QByteArray name, QByteArray value) const
{
    FakeAnswer answer = *this;
    answer.headers.append({ std::move(name), std::move(value) });
    return answer;
}

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { accept(); });
    // Port 0 lets the system choose a free port, so servers running side by side do not collide.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("fake HTTP server: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
}

FakeHttpServer::~FakeHttpServer() = default;

quint16 FakeHttpServer::port() const
{
    return m_server->serverPort();
}

QUrl FakeHttpServer::origin() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port()));
}

QUrl FakeHttpServer::url(const QString &path) const
{
    return QUrl(origin().toString() + resolve(path));
}

// Puts m_root before a path without a leading slash. Setting, queueing, dropping and searching all
// pass through here, so a short path means the same to each of them.
QString FakeHttpServer::resolve(const QString &path) const
{
    return path.startsWith(u'/') ? path : m_root + path;
}

void FakeHttpServer::setAnswer(const QString &path, FakeAnswer answer)
{
    m_defaults.insert(resolve(path), std::move(answer));
}

// Queued answers are used up one per request, in order, and go before the one from setAnswer(),
// which applies again when the queue is empty.
void FakeHttpServer::enqueue(const QString &path, FakeAnswer answer)
{
    m_scripts[resolve(path)].push_back(std::move(answer));
}

void FakeHttpServer::enqueue(const QString &path, const QList<FakeAnswer> &answers)
{
    for (const FakeAnswer &answer : answers)
        enqueue(path, answer);
}

void FakeHttpServer::dropQueued(const QString &path)
{
    m_scripts.remove(resolve(path));
}

void FakeHttpServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

// Takes either form of the path: a request for "/a%2Fb" is found by that text and by "/a/b".
bool FakeHttpServer::matches(const QString &path, const FakeRequest &request) const
{
    const QString resolved = resolve(path);
    return resolved == request.path || resolved == QString::fromLatin1(request.rawPath);
}

QList<FakeRequest> FakeHttpServer::requests(const QString &path) const
{
    QList<FakeRequest> found;
    for (const FakeRequest &request : m_requests) {
        if (matches(path, request))
            found << request;
    }
    return found;
}

// count is the total held in m_requests, not the number still to come, so a wait for the next
// request must ask for the present size plus one.
bool FakeHttpServer::waitForRequests(qsizetype count, std::chrono::milliseconds timeout)
{
    if (m_requests.size() >= count)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    m_onRequest = [&] {
        if (m_requests.size() >= count)
            loop.quit();
    };
    deadline.start(timeout);
    loop.exec();
    // The callback refers to loop and count in this call's frame, so it must not outlive the call.
    m_onRequest = nullptr;
    return m_requests.size() >= count;
}

void FakeHttpServer::close()
{
    m_server->close();
    // Sockets from nextPendingConnection() are children of the server, which is how they are found
    // here. abort() drops them at once, with whatever was still to be written.
    const auto sockets = m_server->findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets)
        socket->abort();
}

// Borrows a port from the system and gives it back, so a connection to it is refused as long as
// nobody else takes the port.
QUrl FakeHttpServer::unusedOrigin()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        qFatal("fake HTTP server: cannot find a free port");
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

void FakeHttpServer::accept()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto connection = std::make_shared<Connection>();
        // Numbered in the order accepted; each request carries the number, which shows whether a
        // client reused its connection.
        connection->index = m_connections++;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            connection->buffer += socket->readAll();
            serve(socket, connection);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

namespace {

// Takes one whole request off the front of buffer, when one has arrived.
std::optional<FakeRequest> takeRequest(QByteArray &buffer, bool &malformed)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // A header without its blank line is waited for until the buffer passes the limit; then the
    // caller gives the connection up.
    if (end < 0) {
        malformed = buffer.size() > kMaxHeaderBytes;
        return std::nullopt;
    }
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) {
        malformed = true;
        return std::nullopt;
    }

    FakeRequest request;
    request.method = requestLine[0];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    const qsizetype length = request.header("Content-Length").value_or("0").toLongLong();
    // The buffer stays untouched until the body is whole, and the header is parsed again at the
    // next arrival. With end at 50 and a length of 10, 64 bytes are needed: 50, the 4 of the blank
    // line, and 10.
    if (buffer.size() < end + 4 + length)
        return std::nullopt;
    request.body = buffer.mid(end + 4, length);
    // Whatever follows belongs to the next request and stays in the buffer.
    buffer.remove(0, end + 4 + length);

    request.target = requestLine[1];
    QByteArray target = request.target;
    // Cut before the query is looked for, so a question mark inside the fragment does not start
    // one.
    if (const qsizetype hash = target.indexOf('#'); hash >= 0)
        target.truncate(hash);
    const qsizetype question = target.indexOf('?');
    request.rawPath = question < 0 ? target : target.left(question);
    request.path = decode(request.rawPath, false);
    if (question >= 0) {
        // Split before decoding, so that an encoded "&" or "=" stays inside its item: "a=1%262&b"
        // gives a the value "1&2" and b a null one.
        const QList<QByteArray> items = target.mid(question + 1).split('&');
        for (const QByteArray &item : items) {
            if (item.isEmpty())
                continue;
            const qsizetype equals = item.indexOf('=');
            if (equals < 0)
                request.query.append({ decode(item, true), QString() });
            else
                request.query.append({ decode(item.left(equals), true), decode(item.mid(equals + 1), true) });
        }
    }
    request.arrived = std::chrono::steady_clock::now();
    return request;
}

} // namespace

// Handles at most one request per call. Arriving bytes call it, and send() calls it again after an
// answer, which is how requests that came in together are served in order.
void FakeHttpServer::serve(QTcpSocket *socket, const std::shared_ptr<Connection> &connection)
{
    while (!connection->busy && !connection->closing) {
        bool malformed = false;
        std::optional<FakeRequest> request = takeRequest(connection->buffer, malformed);
        if (malformed) {
            connection->closing = true;
            socket->disconnectFromHost();
            return;
        }
        if (!request)
            return;
        request->connection = connection->index;
        const bool keepAlive = !sameName(request->header("Connection").value_or(QByteArray()), "close");
        // Chosen on arrival, not when the delay ends, so queued answers are handed out in the
        // order requests are taken, even across connections. This and keepAlive need the request
        // before it is moved away below.
        const FakeAnswer answer = answerFor(*request);
        m_requests.append(std::move(*request));
        // The waiter's loop ends only after this handler has returned, so an answer without a
        // delay is already written by then.
        if (m_onRequest)
            m_onRequest();

        auto send = [this, socket, connection, answer, keepAlive] {
            connection->busy = false;
            if (answer.drop) {
                connection->closing = true;
                socket->disconnectFromHost();
                return;
            }
            QByteArray head
                = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
            bool typeGiven = false;
            for (const auto &[name, value] : answer.headers)
                typeGiven = typeGiven || sameName(name, "Content-Type");
            if (!typeGiven)
                head += "Content-Type: application/json\r\n";
            // An endless body has no length to announce, so it goes in chunks; a message uses one
            // framing or the other.
            if (answer.endless)
                head += "Transfer-Encoding: chunked\r\n";
            else
                head += "Content-Length: "
                    + QByteArray::number(answer.announcedLength.value_or(answer.body.size())) + "\r\n";
            head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
            for (const auto &[name, value] : answer.headers)
                head += name + ": " + value + "\r\n";
            if (answer.endless || answer.trickle.count() > 0 || answer.announcedLength) {
                // The connection serves nothing else from now on.
                connection->closing = true;
                socket->write(head + "\r\n");
                streamBody(socket, answer);
                return;
            }
            socket->write(head + "\r\n" + answer.body);
            if (!keepAlive) {
                connection->closing = true;
                // Unlike abort(), this still sends what has been written before it closes.
                socket->disconnectFromHost();
                return;
            }
            serve(socket, connection);
        };

        if (answer.delay.count() > 0) {
            // Bytes that arrive during the delay call serve() too; busy makes it leave them in the
            // buffer until send() has run.
            connection->busy = true;
            // Held back until sent, or until its connection goes unanswered.
            ++m_heldBack;
            // Either the timer or the end of the socket can finish the hold. The shared flag lets
            // whichever comes first lower m_heldBack, and the other then does nothing.
            auto held = std::make_shared<bool>(true);
            const auto over = [this, held] {
                if (std::exchange(*held, false))
                    --m_heldBack;
            };
            QObject::connect(socket, &QObject::destroyed, this, over);
            // With the socket as context, the timer does not fire after the socket is gone, so
            // send() never writes to a dead one.
            QTimer::singleShot(answer.delay, socket, [over, send] {
                over();
                send();
            });
            return;
        }
        send();
        return; // send() served whatever came after this request
    }
}

void FakeHttpServer::streamBody(QTcpSocket *socket, const FakeAnswer &answer)
{
    // The body goes out as it is and the connection stays open: a client told 10 bytes and given 5
    // waits for the rest.
    if (answer.announcedLength) {
        socket->write(answer.body);
        return;
    }
    // Driven by a timer of the socket's, so it stops when the socket goes.
    auto *timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, sent, answer] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            timer->stop();
            return;
        }
        // Each tick sends the whole body again as one chunk, led by its size in hex: 26 bytes go
        // under "1a". The empty chunk that would end the answer is never sent.
        if (answer.endless) {
            // Never more than a few chunks waiting, however slow the reader.
            if (socket->bytesToWrite() < 4 * answer.body.size())
                socket->write(QByteArray::number(answer.body.size(), 16) + "\r\n" + answer.body + "\r\n");
            return;
        }
        if (*sent >= answer.body.size()) {
            timer->stop();
            return;
        }
        // With closeAfter at 3, three ticks send a byte each and the fourth closes. A value at or
        // past the body's length has no effect, because the check above stops the timer first.
        if (answer.closeAfter && *sent >= *answer.closeAfter) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(answer.body.mid(*sent, 1));
        ++*sent;
    });
    timer->start(answer.endless ? std::chrono::milliseconds(1) : answer.trickle);
}

// The first source to give an answer wins: m_override, the queue, the default, m_handler, then a
// 404. The two functions may decline with nullopt, which passes the request on.
FakeAnswer FakeHttpServer::answerFor(const FakeRequest &request)
{
    if (m_override) {
        if (std::optional<FakeAnswer> answer = m_override(request))
            return *std::move(answer);
    }
    // The decoded path is tried before the raw one. Queues are searched under both before any
    // default, so a queue under the raw path still beats a default under the decoded one.
    for (const QString &key : { request.path, QString::fromLatin1(request.rawPath) }) {
        auto script = m_scripts.find(key);
        if (script != m_scripts.end() && !script->empty()) {
            FakeAnswer answer = std::move(script->front());
            script->pop_front();
            return answer;
        }
    }
    for (const QString &key : { request.path, QString::fromLatin1(request.rawPath) }) {
        auto found = m_defaults.constFind(key);
        if (found != m_defaults.constEnd())
            return *found;
    }
    if (m_handler) {
        if (std::optional<FakeAnswer> answer = m_handler(request))
            return *std::move(answer);
    }
    return FakeAnswer::text(404, "Not Found");
}

} // namespace zephlow
