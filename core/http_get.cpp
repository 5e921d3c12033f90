#include "core/http_get.h"

#include "core/endpoints.h"
#include "core/network.h"
#include "core/quitting.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTimer>

#include <algorithm>

namespace zephlow {

namespace {

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// How far the HTTP layer reads ahead of the body taken: it stops reading
// the connection until what it holds is taken.
constexpr qint64 kReadAhead = qint64(256) << 10;

} // namespace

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

QCoro::Task<HttpGet::Answer> HttpGet::get(QNetworkRequest request, Limits limits, QNetworkAccessManager *network)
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
            if (mayFollow(request.url(), next)) {
                request.setUrl(next);
                continue;
            }
        }
        answer.body = std::move(received->body);
        co_return answer;
    }
}

} // namespace zephlow
