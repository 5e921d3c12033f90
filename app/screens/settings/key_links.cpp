/*
 * Builds the addresses of the dashboard's key pages by copying an origin URL and replacing its
 * path and query. The overloads without an argument pass Endpoints::stripeDashboard() to the ones
 * with one and keep the result in a function static, so the origin is read once, on first call.
 */
#include "screens/settings/key_links.h"

#include "core/endpoints.h"

namespace zephlow {

const QList<std::pair<QString, QString>> &KeyLinks::createKeyQuery()
{
    static const QList<std::pair<QString, QString>> items = {
        { QStringLiteral("name"), QStringLiteral("Zephlow") },
        { QStringLiteral("permissions[]"), QStringLiteral("rak_balance_read") },
        { QStringLiteral("permissions[]"), QStringLiteral("rak_balance_transaction_source_read") },
        { QStringLiteral("permissions[]"), QStringLiteral("rak_event_read") },
        { QStringLiteral("permissions[]"), QStringLiteral("rak_subscription_read") },
        { QStringLiteral("permissions[]"), QStringLiteral("rak_customer_read") },
        { QStringLiteral("permissions[]"), QStringLiteral("rak_product_read") },
    };
    return items;
}

QUrl KeyLinks::createKeyURL(const QUrl &dashboard)
{
    QUrl url = dashboard;
    url.setPath(QStringLiteral("/apikeys/create"));
    // Each name and value percent-encoded the usual way ("[]" as %5B%5D).
    QStringList pairs;
    // Names and values are encoded apart, so the '=' and '&' that join them stay literal:
    // "name=Zephlow&permissions%5B%5D=rak_balance_read&...".
    for (const auto &[name, value] : createKeyQuery())
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    url.setQuery(pairs.join(u'&'), QUrl::StrictMode);
    return url;
}

QUrl KeyLinks::keysURL(const QUrl &dashboard)
{
    QUrl url = dashboard;
    url.setPath(QStringLiteral("/apikeys"));
    // A null string removes the query altogether; an empty but non-null one would leave a lone "?"
    // at the end.
    url.setQuery(QString());
    return url;
}

const QUrl &KeyLinks::createKeyURL()
{
    static const QUrl url = createKeyURL(Endpoints::stripeDashboard());
    return url;
}

const QUrl &KeyLinks::keysURL()
{
    static const QUrl url = keysURL(Endpoints::stripeDashboard());
    return url;
}

} // namespace zephlow
