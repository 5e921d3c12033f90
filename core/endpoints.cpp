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
    return !address.isNull() && isLocalOrPrivate(address);
}

bool Endpoints::isLocalOrPrivate(const QHostAddress &address)
{
    if (address.isNull())
        return true;
    bool v4 = false;
    quint32 ip = address.toIPv4Address(&v4);
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    const auto zeros = [&v6](int from, int to) {
        return std::all_of(std::begin(v6.c) + from, std::begin(v6.c) + to, [](quint8 b) { return b == 0; });
    };
    const auto ipv4At = [&v6](int at) {
        return quint32(v6[at]) << 24 | quint32(v6[at + 1]) << 16 | quint32(v6[at + 2]) << 8 | quint32(v6[at + 3]);
    };
    // An IPv4 address written inside an IPv6 one reaches that IPv4 address:
    // IPv4-compatible (::a.b.c.d), the NAT64 prefix (64:ff9b::a.b.c.d) and
    // 6to4 (2002:aabb:ccdd::/48), through a relay.
    const bool nat64 = v6[0] == 0x00 && v6[1] == 0x64 && v6[2] == 0xff && v6[3] == 0x9b;
    if (!v4 && (zeros(0, 12) || (nat64 && zeros(4, 12)))) {
        v4 = true;
        ip = ipv4At(12);
    } else if (!v4 && v6[0] == 0x20 && v6[1] == 0x02) {
        v4 = true;
        ip = ipv4At(2);
    }
    // The local NAT64 prefix (64:ff9b:1::/48) leads into a network of its own.
    if (nat64 && v6[4] == 0x00 && v6[5] == 0x01)
        return true;
    if (v4) {
        const auto in = [ip](quint32 network, int bits) { return (ip >> (32 - bits)) == (network >> (32 - bits)); };
        // This network, loopback, private, shared (carrier NAT), link-local,
        // protocol assignments, documentation, the 6to4 relays, benchmarking,
        // multicast, and the reserved rest with the broadcast address.
        return in(0x00000000, 8) || in(0x7f000000, 8) || in(0x0a000000, 8) || in(0xac100000, 12)
            || in(0xc0a80000, 16) || in(0x64400000, 10) || in(0xa9fe0000, 16) || in(0xc0000000, 24)
            || in(0xc0000200, 24) || in(0xc6336400, 24) || in(0xcb007100, 24) || in(0xc0586300, 24)
            || in(0xc6120000, 15) || in(0xe0000000, 4) || in(0xf0000000, 4);
    }
    const auto prefix = [&v6](quint16 first, int bits) {
        return (quint16(v6[0] << 8 | v6[1]) >> (16 - bits)) == (first >> (16 - bits));
    };
    // Unspecified and loopback fell under the IPv4-compatible form above.
    // Unique local (fc00::/7), link-local (fe80::/10), the old site-local
    // (fec0::/10), multicast (ff00::/8), discard-only (100::/64), protocol
    // assignments with Teredo, benchmarking and ORCHID (2001::/23),
    // documentation (2001:db8::/32, 3fff::/20).
    return prefix(0xfc00, 7) || prefix(0xfe80, 10) || prefix(0xfec0, 10) || prefix(0xff00, 8)
        || (prefix(0x0100, 16) && zeros(2, 8)) || (prefix(0x2001, 16) && (v6[2] & 0xfe) == 0x00)
        || (prefix(0x2001, 16) && v6[2] == 0x0d && v6[3] == 0xb8) || (prefix(0x3fff, 16) && (v6[2] & 0xf0) == 0);
}

bool Endpoints::isSafeForSecrets(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url));
}

} // namespace zephlow
