/*
 * Checks the dashboard addresses built by KeyLinks: each builder is called with a base URL passed
 * in and then without one, where the configured dashboard supplies the base. The results are
 * compared as parsed parts or whole strings, and nothing is opened or fetched.
 */
#include "screens/settings/key_links.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(KeyLinks, CreateKeyAsksForOurNameAndTheSixReadRightsInOrder)
{
    const QUrl url = KeyLinks::createKeyURL(QUrl(QStringLiteral("https://dashboard.stripe.com")));
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.host(), "dashboard.stripe.com");
    EXPECT_EQ(url.path(), "/apikeys/create");
    // A list of pairs, not a map: the key "permissions[]" repeats for each right, and comparing
    // lists also fails on a changed order or a duplicate.
    const QList<std::pair<QString, QString>> expected = {
        {"name", "Zephlow"},
        {"permissions[]", "rak_balance_read"},
        {"permissions[]", "rak_balance_transaction_source_read"},
        {"permissions[]", "rak_event_read"},
        {"permissions[]", "rak_subscription_read"},
        {"permissions[]", "rak_customer_read"},
        {"permissions[]", "rak_product_read"},
    };
    // FullyDecoded turns "permissions%5B%5D" back into "permissions[]", so the pairs can be
    // written plainly above.
    EXPECT_EQ(QUrlQuery(url).queryItems(QUrl::FullyDecoded), expected);
    // Sent encoded the usual way for queries.
    EXPECT_TRUE(url.toString(QUrl::FullyEncoded)
                    .endsWith("/apikeys/create?name=Zephlow&permissions%5B%5D=rak_balance_read&permissions%5B%5D="
                              "rak_balance_transaction_source_read&permissions%5B%5D=rak_event_read&permissions%5B%5D="
                              "rak_subscription_read&permissions%5B%5D=rak_customer_read&permissions%5B%5D="
                              "rak_product_read"))
        << url.toString(QUrl::FullyEncoded).toStdString();
}

TEST(KeyLinks, KeysPageHasNoQuery)
{
    const QUrl url = KeyLinks::keysURL(QUrl(QStringLiteral("https://dashboard.stripe.com")));
    EXPECT_EQ(url.toString(), "https://dashboard.stripe.com/apikeys");
    // hasQuery() is true even for a bare trailing "?", so an empty query would fail too.
    EXPECT_FALSE(url.hasQuery());
}

TEST(KeyLinks, SharedLinksUseTheConfiguredDashboard)
{
    // The tests' environment leaves the override empty: the public dashboard.
    EXPECT_EQ(KeyLinks::keysURL().toString(), "https://dashboard.stripe.com/apikeys");
    // Compares the path alone; the name and rights are checked where the base is passed in.
    EXPECT_EQ(KeyLinks::createKeyURL().path(), "/apikeys/create");
}

} // namespace
} // namespace zephlow::test
