// Update checks against a local feed.
#include "shell/updater.h"

#include "support/coro_wait.h"
#include "support/fake_http_server.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

QByteArray appcast(const QList<std::pair<QString, QString>> &items)
{
    QByteArray xml = R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)";
    for (const auto &[version, link] : items)
        xml += "<item><title>Zephlow " + version.toUtf8() + "</title><sparkle:shortVersionString>" + version.toUtf8()
            + "</sparkle:shortVersionString><link>" + link.toUtf8() + "</link></item>";
    return xml + "</channel></rss>";
}

TEST(Updater, VersionsCompareNumberByNumber)
{
    struct Row {
        const char *a;
        const char *b;
        int order;
    };
    for (const Row &row : {Row{"1.10", "1.9", 1}, Row{"1.4", "1.4.0", 0}, Row{"0.1.0", "0.2", -1}, Row{"2", "1.99", 1}})
        EXPECT_EQ(Updater::compareVersions(row.a, row.b), row.order) << row.a << " " << row.b;
}

TEST(Updater, NewestReleaseWithAWebPage)
{
    EXPECT_EQ(Updater::newest(appcast({{"1.2", "https://zephlow.example/1.2"}, {"1.10", "https://zephlow.example/1.10"},
                                       {"1.9", "https://zephlow.example/1.9"}})),
              (Release{"1.10", QUrl("https://zephlow.example/1.10")}));
    // A page that is no web page is never offered.
    EXPECT_EQ(Updater::newest(appcast({{"9.0", "file:///etc/passwd"}, {"1.0", "https://zephlow.example/1.0"}})),
              (Release{"1.0", QUrl("https://zephlow.example/1.0")}));
    // The enclosure names version and address when the item does not.
    EXPECT_EQ(Updater::newest(R"(<rss xmlns:sparkle="s"><channel><item><enclosure url="https://zephlow.example/z.tar.gz" sparkle:version="2.0"/></item></channel></rss>)"),
              (Release{"2.0", QUrl("https://zephlow.example/z.tar.gz")}));
    EXPECT_EQ(Updater::newest("<rss><channel><item>"), std::nullopt);
    EXPECT_EQ(Updater::newest(appcast({})), std::nullopt);
}

class UpdaterTest : public ::testing::Test {
protected:
    Updater::Parts parts(std::optional<QString> feed)
    {
        Updater::Parts p;
        p.feed = std::move(feed);
        p.version = "1.4";
        p.network = &network;
        p.show = [this](const std::optional<Release> &newer, bool user) { shown.append({newer, user}); };
        return p;
    }

    FakeHttpServer server;
    QNetworkAccessManager network;
    QList<std::pair<std::optional<Release>, bool>> shown;
};

TEST_F(UpdaterTest, WithoutAFeedOrInTheDemoNothingIsChecked)
{
    Updater none(parts(QString()));
    EXPECT_FALSE(none.available());
    none.start();
    blockOn(none.check(true));
    Updater::Parts demoParts = parts(server.url("/appcast.xml").toString());
    demoParts.demo = true;
    Updater demo(demoParts);
    EXPECT_FALSE(demo.available());
    blockOn(demo.check(true));
    EXPECT_EQ(server.requestCount(), 0);
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(UpdaterTest, ANewerReleaseIsOfferedAndTheUserHearsWhenThereIsNone)
{
    server.setAnswer("/appcast.xml", FakeAnswer::text(200, appcast({{"1.4", "https://zephlow.example/1.4"}}),
                                                      "application/rss+xml"));
    Updater updater(parts(server.url("/appcast.xml").toString()));
    ASSERT_TRUE(updater.available());
    updater.start();
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(waitFor([&] { return !updater.checking(); }));
    EXPECT_TRUE(updater.started());
    blockOn(updater.check(false));
    EXPECT_TRUE(shown.isEmpty()) << "the same version is not offered";
    blockOn(updater.check(true));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], (std::pair<std::optional<Release>, bool>{std::nullopt, true}));

    server.setAnswer("/appcast.xml", FakeAnswer::text(200, appcast({{"1.5", "https://zephlow.example/1.5"}}),
                                                      "application/rss+xml"));
    blockOn(updater.check(false));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[1].first, (Release{"1.5", QUrl("https://zephlow.example/1.5")}));
}

TEST_F(UpdaterTest, AFailedCheckShowsNothing)
{
    server.setAnswer("/appcast.xml", FakeAnswer::text(500, "down"));
    Updater updater(parts(server.url("/appcast.xml").toString()));
    blockOn(updater.check(true));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_TRUE(shown.isEmpty());
}

} // namespace
} // namespace zephlow::test
