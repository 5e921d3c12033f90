#include "core/endpoints.h"

#include <QHostAddress>

#include <algorithm>
#include <iterator>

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

bool Endpoints::isLocalOrPrivate(const QUrl &url)
{
    QString host = url.host().toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
        return true;
    const QHostAddress address(host);
    if (address.isNull())
        return false;
    bool v4 = false;
    quint32 ip = address.toIPv4Address(&v4);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // An IPv4 address written inside an IPv6 one reaches that IPv4 address:
    // IPv4-compatible (::a.b.c.d) and the NAT64 prefix (64:ff9b::a.b.c.d).
    const auto zeros = [&v6](int from, int to) {
        return std::all_of(std::begin(v6.c) + from, std::begin(v6.c) + to, [](quint8 b) { return b == 0; });
    };
    const bool nat64 = v6[0] == 0x00 && v6[1] == 0x64 && v6[2] == 0xff && v6[3] == 0x9b;
    if (!v4 && (zeros(0, 12) || (nat64 && zeros(4, 12)))) {
        v4 = true;
        ip = quint32(v6[12]) << 24 | quint32(v6[13]) << 16 | quint32(v6[14]) << 8 | quint32(v6[15]);
    }
    // The local NAT64 prefix (64:ff9b:1::/48) leads into a network of its own.
    if (nat64 && v6[4] == 0x00 && v6[5] == 0x01)
        return true;
    if (v4) {
        const auto in = [ip](quint32 network, int bits) { return (ip >> (32 - bits)) == (network >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x7f000000, 8) || in(0x0a000000, 8) || in(0xac100000, 12)
            || in(0xc0a80000, 16) || in(0x64400000, 10) || in(0xa9fe0000, 16);
    }
    const bool unspecified = std::all_of(std::begin(v6.c), std::end(v6.c), [](quint8 b) { return b == 0; });
    return unspecified || address.isLoopback() || (v6[0] & 0xfe) == 0xfc || (v6[0] == 0xfe && (v6[1] & 0xc0) == 0x80);
}

bool Endpoints::isSafeForSecrets(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url));
}

} // namespace zephlow
