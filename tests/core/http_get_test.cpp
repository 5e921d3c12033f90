// Which redirects a GET from outside follows: never from another machine
// into this one or its network. (Following them against local servers is
// tested with the update feed and the avatar loader.) And how much of an
// endless answer the process takes in while its UI thread is busy.
#include "core/http_get.h"

#include "core/endpoints.h"
#include "support/coro_wait.h"

#include <QHash>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zephlow::test {
namespace {

// An HTTP server on a thread of its own, so that it answers while the test's
// thread is held: one chunked answer without end, as fast as the client
// takes it, up to kMostSent bytes.
class EndlessServer {
public:
    static constexpr qint64 kMostSent = qint64(128) << 20;

    EndlessServer()
    {
        m_listening = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listening, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(m_listening, 1) != 0
            || ::getsockname(m_listening, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            ADD_FAILURE() << "no server";
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~EndlessServer()
    {
        m_stop = true;
        ::shutdown(m_listening, SHUT_RDWR);
        m_thread.join();
        ::close(m_listening);
    }

    [[nodiscard]] QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed").arg(m_port)); }
    // Bytes the client has taken so far.
    [[nodiscard]] qint64 sent() const { return m_sent; }

private:
    void serve()
    {
        const int client = ::accept4(m_listening, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, size_t(got));
        }
        // Short waits, so that the end of the test is seen.
        const timeval wait { 0, 100000 };
        ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                                 "Transfer-Encoding: chunked\r\n\r\n";
        const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
        std::string pending = head;
        while (!m_stop && m_sent < kMostSent) {
            if (pending.empty())
                pending = chunk;
            const ssize_t put = ::send(client, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                continue;
            if (put <= 0)
                break;
            pending.erase(0, size_t(put));
            m_sent += put;
        }
        ::close(client);
    }

    int m_listening = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    std::atomic<qint64> m_sent = 0;
};

// An endless answer with a cap of 1 MB, while the UI thread is busy for a
// second and a half: the HTTP layer stops reading at a little past the cap
// instead of taking in all it is sent, and the cap ends it.
TEST(HttpGetBounds, AnEndlessAnswerIsHeldToItsCapWhileTheThreadIsBusy)
{
    constexpr qint64 kCap = qint64(1) << 20;
    EndlessServer server;
    HttpGet::Limits limits;
    limits.maxBytes = kCap;
    QCoro::Task<HttpGet::Answer> getting = HttpGet::get(QNetworkRequest(server.url()), limits);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const qint64 whileBusy = server.sent();
    const HttpGet::Answer answer = blockOn(std::move(getting));
    EXPECT_EQ(answer.stopped, HttpGet::Stopped::tooLarge);
    EXPECT_TRUE(answer.body.isEmpty());
    // The cap, what the HTTP layer reads ahead, and the sockets' buffers.
    EXPECT_LE(whileBusy, 12 * kCap);
    EXPECT_LE(server.sent(), 16 * kCap);
}

TEST(HttpGetRedirects, NeverFromOutsideIntoThisMachineOrItsNetwork)
{
    struct Case {
        const char *from;
        const char *to;
        bool followed;
    };
    const Case cases[] = {
        // To HTTPS elsewhere, as release hosting and avatar services do.
        { "https://updates.example.com/feed.xml", "https://cdn.example.net/feed.xml", true },
        { "https://updates.example.com/feed.xml", "https://93.184.216.34/feed.xml", true },
        { "https://updates.example.com/feed.xml", "https://[2606:2800:220:1::1]/feed.xml", true },
        // Plain HTTP only to this machine, and from it.
        { "https://updates.example.com/feed.xml", "http://cdn.example.net/feed.xml", false },
        { "http://127.0.0.1:8080/feed.xml", "http://127.0.0.1:8081/other.xml", true },
        { "http://localhost:8080/a", "http://[::1]:8081/b", true },
        { "http://127.0.0.1:8080/a", "https://cdn.example.net/b", true },
        // From outside into this machine, in any of its names and forms.
        { "https://updates.example.com/feed.xml", "http://127.0.0.1:9/admin", false },
        { "https://updates.example.com/feed.xml", "https://127.0.0.1/admin", false },
        { "https://updates.example.com/feed.xml", "https://127.8.9.10/admin", false },
        { "https://updates.example.com/feed.xml", "http://localhost/admin", false },
        { "https://updates.example.com/feed.xml", "https://LOCALHOST./admin", false },
        { "https://updates.example.com/feed.xml", "https://db.localhost/admin", false },
        { "https://updates.example.com/feed.xml", "https://[::1]/admin", false },
        { "https://updates.example.com/feed.xml", "https://[::ffff:127.0.0.1]/admin", false },
        { "https://updates.example.com/feed.xml", "https://[::127.0.0.1]/admin", false },
        { "https://updates.example.com/feed.xml", "https://[64:ff9b::7f00:1]/admin", false },
        { "https://updates.example.com/feed.xml", "https://[64:ff9b::127.0.0.1]/admin", false },
        { "https://updates.example.com/feed.xml", "https://2130706433/admin", false },
        { "https://updates.example.com/feed.xml", "https://0x7f.1/admin", false },
        { "https://updates.example.com/feed.xml", "https://0.0.0.0/admin", false },
        { "https://updates.example.com/feed.xml", "https://[::]/admin", false },
        // ... or into a private network.
        { "https://updates.example.com/feed.xml", "https://10.1.2.3/", false },
        { "https://updates.example.com/feed.xml", "https://172.16.0.1/", false },
        { "https://updates.example.com/feed.xml", "https://172.31.255.254/", false },
        { "https://updates.example.com/feed.xml", "https://192.168.1.1/", false },
        { "https://updates.example.com/feed.xml", "https://169.254.169.254/latest/meta-data/", false },
        { "https://updates.example.com/feed.xml", "https://100.64.0.1/", false },
        { "https://updates.example.com/feed.xml", "https://[fd00::1]/", false },
        { "https://updates.example.com/feed.xml", "https://[fe80::1]/", false },
        { "https://updates.example.com/feed.xml", "https://[::ffff:192.168.0.1]/", false },
        { "https://updates.example.com/feed.xml", "https://[::10.1.2.3]/", false },
        { "https://updates.example.com/feed.xml", "https://[64:ff9b::169.254.169.254]/", false },
        { "https://updates.example.com/feed.xml", "https://[64:ff9b:1::a00:1]/", false },
        // ... or anywhere else that is no other machine on the internet.
        { "https://updates.example.com/feed.xml", "https://198.18.0.1/", false },
        { "https://updates.example.com/feed.xml", "https://198.19.255.254/", false },
        { "https://updates.example.com/feed.xml", "https://224.0.0.251/", false },
        { "https://updates.example.com/feed.xml", "https://255.255.255.255/", false },
        { "https://updates.example.com/feed.xml", "https://240.0.0.1/", false },
        { "https://updates.example.com/feed.xml", "https://192.0.2.7/", false },
        { "https://updates.example.com/feed.xml", "https://[fec0::1]/", false },
        { "https://updates.example.com/feed.xml", "https://[ff02::1]/", false },
        { "https://updates.example.com/feed.xml", "https://[2002:7f00:1::]/", false },
        { "https://updates.example.com/feed.xml", "https://[2002:c0a8:101::1]/", false },
        { "https://updates.example.com/feed.xml", "https://[2001:db8::1]/", false },
        // Neighbours of those ranges are other machines.
        { "https://updates.example.com/feed.xml", "https://198.20.0.1/", true },
        { "https://updates.example.com/feed.xml", "https://198.17.255.254/", true },
        { "https://updates.example.com/feed.xml", "https://223.255.255.254/", true },
        { "https://updates.example.com/feed.xml", "https://[2002:5db8:d822::1]/", true },
        { "https://updates.example.com/feed.xml", "https://[2a00:1450:4001::1]/", true },
        { "https://updates.example.com/feed.xml", "https://172.32.0.1/", true },
        { "https://updates.example.com/feed.xml", "https://11.0.0.1/", true },
        { "https://updates.example.com/feed.xml", "https://192.169.0.1/", true },
        { "https://updates.example.com/feed.xml", "https://[64:ff9b::93.184.216.34]/", true },
        { "https://updates.example.com/feed.xml", "https://[64:ff9c::7f00:1]/", true },
        // A private network's host is not this machine either.
        { "https://10.0.0.5/feed.xml", "http://127.0.0.1:9/admin", false },
        // Nothing that is not an address.
        { "https://updates.example.com/feed.xml", "", false },
        { "https://updates.example.com/feed.xml", "file:///etc/passwd", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(HttpGet::mayFollow(QUrl(QString::fromLatin1(c.from)), QUrl(QString::fromLatin1(c.to))), c.followed)
            << c.from << " -> " << c.to;
}

// A name is judged by the addresses it resolves to, every one of them: an
// outside origin's redirect to a name of this machine or of a private
// network is not followed, whatever the name reads like.
TEST(HttpGetRedirects, ANameIsJudgedByEveryAddressItResolvesTo)
{
    const QHash<QString, QStringList> names {
        { "cdn.example.net", { "93.184.216.34", "2606:2800:220:1::1" } },
        { "myhost.example.com", { "127.0.1.1" } },
        { "ip6-localhost", { "::1" } },
        { "rebound.example.com", { "93.184.216.34", "10.0.0.8" } },
        { "v6-private.example.com", { "2606:2800:220:1::1", "fd12:3456::1" } },
        { "mapped.example.com", { "::ffff:192.168.1.1" } },
        { "nat64.example.com", { "64:ff9b::a9fe:a9fe" } },
        { "benchmark.example.com", { "198.18.4.4" } },
        { "site-local.example.com", { "fec0::1" } },
        { "six-to-four.example.com", { "2002:7f00:1::1" } },
        { "six-to-four-public.example.com", { "2002:5db8:d822::1" } },
        { "multicast.example.com", { "239.1.2.3" } },
        { "broadcast.example.com", { "255.255.255.255" } },
        { "link-local.example.com", { "fe80::1%2" } },
        { "unspecified.example.com", { "0.0.0.0" } },
        { "nowhere.example.com", {} },
    };
    QStringList asked;
    const HttpGet::Resolver resolve = [&names, &asked](QString host, std::chrono::milliseconds)
        -> QCoro::Task<QList<QHostAddress>> {
        asked.append(host);
        QList<QHostAddress> addresses;
        for (const QString &text : names.value(host))
            addresses.append(QHostAddress(text));
        co_return addresses;
    };
    struct Case {
        const char *to;
        bool followed;
    };
    const Case cases[] = {
        { "https://cdn.example.net/a.png", true },
        { "https://six-to-four-public.example.com/a.png", true },
        { "https://myhost.example.com/admin", false },
        { "https://ip6-localhost/admin", false },
        { "https://rebound.example.com/admin", false },
        { "https://v6-private.example.com/", false },
        { "https://mapped.example.com/", false },
        { "https://nat64.example.com/latest/meta-data/", false },
        { "https://benchmark.example.com/", false },
        { "https://site-local.example.com/", false },
        { "https://six-to-four.example.com/", false },
        { "https://multicast.example.com/", false },
        { "https://broadcast.example.com/", false },
        { "https://link-local.example.com/", false },
        { "https://unspecified.example.com/", false },
        // A name that resolves to nothing (or not in time) leads nowhere.
        { "https://nowhere.example.com/", false },
    };
    const QUrl outside(QStringLiteral("https://avatars.example.org/u/1"));
    for (const Case &c : cases) {
        const QUrl to(QString::fromLatin1(c.to));
        asked.clear();
        EXPECT_EQ(blockOn(HttpGet::follows(outside, to, resolve, std::chrono::seconds(5))), c.followed) << c.to;
        EXPECT_EQ(asked, QStringList { to.host() }) << c.to;
    }

    // Only a name is looked up: an address is judged as written, and a
    // local server sends where it likes.
    asked.clear();
    EXPECT_TRUE(blockOn(HttpGet::follows(outside, QUrl(QStringLiteral("https://93.184.216.34/")), resolve,
                                         std::chrono::seconds(5))));
    EXPECT_FALSE(blockOn(HttpGet::follows(outside, QUrl(QStringLiteral("https://10.1.2.3/")), resolve,
                                          std::chrono::seconds(5))));
    EXPECT_TRUE(blockOn(HttpGet::follows(QUrl(QStringLiteral("http://127.0.0.1:8080/a")),
                                         QUrl(QStringLiteral("https://myhost.example.com/b")), resolve,
                                         std::chrono::seconds(5))));
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u' ').toStdString();
}

// The system's resolver, on the name every machine has in its hosts file.
TEST(HttpGetRedirects, TheSystemResolverFindsThisMachinesName)
{
    const QList<QHostAddress> found
        = blockOn(HttpGet::systemResolver()(QStringLiteral("localhost"), std::chrono::seconds(20)));
    ASSERT_FALSE(found.isEmpty());
    EXPECT_TRUE(std::all_of(found.begin(), found.end(), [](const QHostAddress &a) { return a.isLoopback(); }));
}

} // namespace
} // namespace zephlow::test
