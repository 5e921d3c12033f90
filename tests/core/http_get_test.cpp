// Which redirects a GET from outside follows: never from another machine
// into this one or its network. (Following them against local servers is
// tested with the update feed and the avatar loader.)
#include "core/http_get.h"

#include "core/endpoints.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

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
        // Neighbours of those ranges are other machines.
        { "https://updates.example.com/feed.xml", "https://172.32.0.1/", true },
        { "https://updates.example.com/feed.xml", "https://11.0.0.1/", true },
        { "https://updates.example.com/feed.xml", "https://192.169.0.1/", true },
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

} // namespace
} // namespace zephlow::test
