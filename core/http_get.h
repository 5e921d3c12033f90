// GET requests for answers from outside that carry no secret (the update
// feed, avatars), bounded in size and time, following redirects to HTTPS
// only; and the bounds the Stripe client puts on its own requests.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace zephlow {

struct HttpGet {
    // For a reply held while a coroutine resumes inside its finished signal.
    struct DeleteLater {
        void operator()(QObject *object) const { object->deleteLater(); }
    };

    // Why a request was stopped before it ended by itself.
    enum class Stopped { no, tooLarge, tooLong };

    // What a bounded reply brought: its body, taken as it arrives, and why
    // it was stopped, if it was.
    struct Received {
        QByteArray body;
        Stopped stopped = Stopped::no;
    };

    // Takes the reply's body into received as it arrives, and ends the reply
    // once the body grows past maxBytes or deadline has passed, telling
    // which. The HTTP layer reads only a little ahead of what was taken, so
    // however slow this thread, a reply never holds much more than maxBytes.
    // Everything is in received once finished() is emitted.
    static void bound(QNetworkReply *reply, qint64 maxBytes, std::chrono::milliseconds deadline,
                      std::shared_ptr<Received> received);

    struct Limits {
        // How long it may go without any data arriving.
        std::chrono::milliseconds idle{20000};
        // How long it may take in all, every redirect included.
        std::chrono::milliseconds deadline{60000};
        // The most bytes of body read.
        qint64 maxBytes = qint64(1) << 20;
        // Redirects followed, each to HTTPS (or plain HTTP to this machine).
        int maxRedirects = 5;
    };

    struct Answer {
        // The last answer's HTTP status; 0 when none came. A redirect that
        // was not followed stays a 3xx.
        int status = 0;
        // Its body when it came whole.
        QByteArray body;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        Stopped stopped = Stopped::no;

        // A 2xx answer whose body came whole.
        [[nodiscard]] bool ok() const
        {
            return status >= 200 && status < 300 && error == QNetworkReply::NoError && stopped == Stopped::no;
        }
    };

    // Whether a redirect from one address to another may be followed, as
    // far as the addresses' text tells: to HTTPS (or plain HTTP to this
    // machine) only, and from another machine never to this one or a
    // private network, so an answer from outside cannot send requests to
    // local services.
    [[nodiscard]] static bool mayFollow(const QUrl &from, const QUrl &to);

    // The addresses a host name resolves to, looked up without holding the
    // thread: none when it resolves to none, or not within the time given.
    using Resolver = std::function<QCoro::Task<QList<QHostAddress>>(QString host, std::chrono::milliseconds within)>;
    // The system's, through Qt's lookup: the connection that follows takes
    // the answer it keeps for a while, rather than asking again.
    [[nodiscard]] static Resolver systemResolver();

    // Whether a redirect is followed: mayFollow allows it, and, from another
    // machine to a name, every address the name resolves to within the time
    // given is a global one (Endpoints::isLocalOrPrivate refuses none). A
    // name that resolves to nothing is not followed. resolve: the system's
    // when empty. Ended by the quit (Quit).
    [[nodiscard]] static QCoro::Task<bool> follows(QUrl from, QUrl to, Resolver resolve,
                                                   std::chrono::milliseconds within);

    // A GET that carries no secret, bounded by limits, following the
    // redirects that follows() allows. An address of any other kind is not
    // asked at all. network: the shared client when null; resolve: the
    // system's resolver when empty.
    [[nodiscard]] static QCoro::Task<Answer> get(QNetworkRequest request, Limits limits,
                                                 QNetworkAccessManager *network = nullptr, Resolver resolve = {});
};

} // namespace zephlow
