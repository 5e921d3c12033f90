#include "core/endpoints.h"

#include <QHostAddress>

namespace zephlow {

namespace {

QString overrideOr(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? fallback : value;
}

QString withoutTrailingSlash(QString url)
{
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QUrl feed(const char *variable, const QString &fallbackPrefix)
{
    return QUrl(withoutTrailingSlash(overrideOr(variable, fallbackPrefix))
                + QStringLiteral("/v1/currencies/usd.min.json"));
}

} // namespace

QUrl Endpoints::stripeApi()
{
    return QUrl(withoutTrailingSlash(overrideOr("ZEPHLOW_STRIPE_API", QStringLiteral("https://api.stripe.com")))
                + QStringLiteral("/v1/"));
}

QUrl Endpoints::stripeDashboard()
{
    return QUrl(withoutTrailingSlash(
        overrideOr("ZEPHLOW_STRIPE_DASHBOARD", QStringLiteral("https://dashboard.stripe.com"))));
}

QUrl Endpoints::ratesPrimary()
{
    return feed("ZEPHLOW_RATES_PRIMARY",
                QStringLiteral("https://cdn.jsdelivr.net/npm/@fawazahmed0/currency-api@latest"));
}

QUrl Endpoints::ratesMirror()
{
    return feed("ZEPHLOW_RATES_MIRROR", QStringLiteral("https://latest.currency-api.pages.dev"));
}

QUrl Endpoints::gravatar()
{
    return QUrl(withoutTrailingSlash(overrideOr("ZEPHLOW_GRAVATAR", QStringLiteral("https://gravatar.com"))));
}

QUrl Endpoints::avatars()
{
    return QUrl(withoutTrailingSlash(overrideOr("ZEPHLOW_AVATARS", QStringLiteral("https://api.dicebear.com"))));
}

bool Endpoints::isLoopback(const QUrl &url)
{
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool Endpoints::isSafeForSecrets(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url));
}

} // namespace zephlow
