#include "core/http_get.h"

#include "core/endpoints.h"
#include "core/network.h"
#include "core/quitting.h"

#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <optional>
#include <utility>

namespace zephlow {

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How far the HTTP layer reads ahead of the body taken: it stops reading
// the connection until what it holds is taken.
constexpr qint64 kReadAhead = qint64(256) << 10;

// One lookup of a name by Qt's resolver, which runs on a thread of its own:
// awaited, it gives the addresses found, none when the time given runs out
// first, and throws Quit when the quit comes first.
class Lookup {
public:
    Lookup(QString host, std::chrono::milliseconds within)
        : m_host(std::move(host))
        , m_within(within)
    {
    }

    ~Lookup()
    {
        m_state->frame = {};
        m_state->wait.reset();
    }
    Lookup(const Lookup &) = delete;
    Lookup &operator=(const Lookup &) = delete;

    // Awaited through this, which the frame may copy.
    struct Awaiter {
        Lookup *lookup;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> frame) const { lookup->suspend(frame); }
        QList<QHostAddress> await_resume() const { return lookup->resume(); }
    };
    [[nodiscard]] Awaiter awaiter() { return Awaiter { this }; }

private:
    void suspend(std::coroutine_handle<> frame)
    {
        const std::shared_ptr<State> state = m_state;
        state->frame = frame;
        state->wait.emplace([state] { state->wake({}, true); });
        m_context.reset(new QObject);
        QTimer::singleShot(std::max(m_within, std::chrono::milliseconds(0)), m_context.get(),
                           [state] { state->wake({}, false); });
        // Last: nothing here is touched once an answer may have come.
        QHostInfo::lookupHost(m_host, m_context.get(), [state](const QHostInfo &info) {
            state->wake(info.error() == QHostInfo::NoError ? info.addresses() : QList<QHostAddress>(), false);
        });
    }
    QList<QHostAddress> resume()
    {
        if (m_state->quit)
            throw Quit {};
        return std::move(m_state->found);
    }

    // Shared with the callbacks, which may come after the wait is over.
    struct State {
        std::coroutine_handle<> frame;
        QList<QHostAddress> found;
        bool quit = false;
        std::optional<Quitting::Wait> wait;

        void wake(QList<QHostAddress> addresses, bool byQuit)
        {
            if (!frame)
                return;
            found = std::move(addresses);
            quit = byQuit;
            wait.reset();
            // Last: the frame may go while it runs.
            std::exchange(frame, {}).resume();
        }
    };

    const QString m_host;
    const std::chrono::milliseconds m_within;
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    // The lookup's and the timer's receiver: its going drops what is late.
    std::unique_ptr<QObject, HttpGet::DeleteLater> m_context;
};

QCoro::Task<QList<QHostAddress>> lookUp(QString host, std::chrono::milliseconds within)
{
    Lookup lookup(std::move(host), within);
    co_return co_await lookup.awaiter();
}

} // namespace

HttpGet::Resolver HttpGet::systemResolver()
{
    return &lookUp;
}

QCoro::Task<bool> HttpGet::follows(QUrl from, QUrl to, Resolver resolve, std::chrono::milliseconds within)
{
    if (!mayFollow(from, to))
        co_return false;
    // A local server (a test's, the user's own) sends where it likes.
    if (Endpoints::isLoopback(from))
        co_return true;
    const QString host = to.host(QUrl::FullyEncoded);
    // An address was judged as it is written.
    if (!QHostAddress(host).isNull())
        co_return true;
    // A name is judged by where it leads: any address on this machine or a
    // private network (the machine's own name, "ip6-localhost", a name made
    // to resolve there) refuses it.
    if (!resolve)
        resolve = systemResolver();
    QCoro::Task<QList<QHostAddress>> resolving = resolve(host, within);
    const QList<QHostAddress> addresses = co_await std::move(resolving);
    co_return !addresses.isEmpty()
        && std::none_of(addresses.begin(), addresses.end(),
                        [](const QHostAddress &address) { return Endpoints::isLocalOrPrivate(address); });
}

bool HttpGet::mayFollow(const QUrl &from, const QUrl &to)
{
    // The same rule as for secrets: nothing from outside comes in over plain
    // HTTP but from this machine.
    if (!to.isValid() || !Endpoints::isSafeForSecrets(to))
        return false;
    return Endpoints::isLoopback(from) || !Endpoints::isLocalOrPrivate(to);
}

void HttpGet::bound(QNetworkReply *reply, qint64 maxBytes, std::chrono::milliseconds deadline,
                    std::shared_ptr<Received> received)
{
    const auto stop = [reply, received](Stopped why) {
        if (received->stopped != Stopped::no || reply->isFinished())
            return;
        received->stopped = why;
        reply->abort();
    };
    // Without a bound the HTTP thread reads on while this thread is busy,
    // and an endless answer fills memory long before its bytes are counted.
    reply->setReadBufferSize(std::min(std::max(maxBytes, qint64(0)) + 1, kReadAhead));
    // The announced size is known before the body: a huge one is never read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, stop] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > maxBytes)
            stop(Stopped::tooLarge);
    });
    // Taken at once, which lets the HTTP layer read on.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBytes, received, stop] {
        if (received->stopped != Stopped::no)
            return;
        const QByteArray chunk = reply->readAll();
        if (chunk.size() > maxBytes - received->body.size()) {
            received->body.clear();
            stop(Stopped::tooLarge);
            return;
        }
        received->body.append(chunk);
    });
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, reply, [stop] { stop(Stopped::tooLong); });
    timer->start(std::max(deadline, std::chrono::milliseconds(0)));
}

QCoro::Task<HttpGet::Answer> HttpGet::get(QNetworkRequest request, Limits limits, QNetworkAccessManager *network,
                                          Resolver resolve)
{
    if (!network)
        network = Network::shared();
    QElapsedTimer clock;
    clock.start();
    Answer answer;
    request.setTransferTimeout(int(limits.idle.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (int hop = 0;; ++hop) {
        if (!Endpoints::isSafeForSecrets(request.url())) {
            answer.error = QNetworkReply::ProtocolUnknownError;
            co_return answer;
        }
        const std::chrono::milliseconds left = limits.deadline - std::chrono::milliseconds(clock.elapsed());
        // Deleted later: the coroutine resumes inside the reply's finished signal.
        std::unique_ptr<QNetworkReply, DeleteLater> reply(network->get(request));
        const auto received = std::make_shared<Received>();
        bound(reply.get(), limits.maxBytes, left, received);
        co_await Quitting::finished(reply.get());

        answer = {};
        answer.stopped = received->stopped;
        answer.error = reply->error();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (answer.stopped != Stopped::no)
            co_return answer;
        if (isRedirect(answer.status) && hop < limits.maxRedirects) {
            const QUrl next = request.url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            const std::chrono::milliseconds within
                = limits.deadline - std::chrono::milliseconds(clock.elapsed());
            QCoro::Task<bool> judging = follows(request.url(), next, resolve, within);
            if (co_await std::move(judging)) {
                request.setUrl(next);
                continue;
            }
        }
        answer.body = std::move(received->body);
        co_return answer;
    }
}

} // namespace zephlow
