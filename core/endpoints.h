// Every remote address the system uses. Each has a public HTTPS default and an
// environment override, so tests and proxies can point it elsewhere.
#pragma once

#include <QHostAddress>
#include <QUrl>

namespace zephlow {

struct Endpoints {
    // The Stripe REST base, with path "/v1/". ZEPHLOW_STRIPE_API gives the
    // origin (scheme, host, port) to use instead of the public API host.
    [[nodiscard]] static QUrl stripeApi();
    // The Stripe dashboard origin (ZEPHLOW_STRIPE_DASHBOARD).
    [[nodiscard]] static QUrl stripeDashboard();
    // The two locations of the daily currency-rate feed, primary first. Each
    // override (ZEPHLOW_RATES_PRIMARY, ZEPHLOW_RATES_MIRROR) replaces the part
    // before "/v1/currencies/usd.min.json".
    [[nodiscard]] static QUrl ratesPrimary();
    [[nodiscard]] static QUrl ratesMirror();
    // Avatar services (ZEPHLOW_GRAVATAR, ZEPHLOW_AVATARS).
    [[nodiscard]] static QUrl gravatar();
    [[nodiscard]] static QUrl avatars();

    // True for a loopback host (127.0.0.0/8, ::1, "localhost").
    [[nodiscard]] static bool isLoopback(const QUrl &url);
    // True for a host written as a name under "localhost", or as an address
    // that isLocalOrPrivate refuses. Other names are not judged here: what
    // they resolve to is.
    [[nodiscard]] static bool isLocalOrPrivate(const QUrl &url);
    // True for any address but a global one of another machine: loopback,
    // unspecified (0.0.0.0/8, ::), private (10/8, 172.16/12, 192.168/16,
    // 100.64/10, fc00::/7), link-local (169.254/16, fe80::/10), site-local
    // (fec0::/10), benchmarking (198.18/15), documentation, multicast, the
    // reserved 240/4 with 255.255.255.255, and IPv4 ones also in IPv6 form
    // (mapped, compatible, NAT64, 6to4). A null address too.
    [[nodiscard]] static bool isLocalOrPrivate(const QHostAddress &address);
    // Whether a secret may be sent to url: HTTPS anywhere, plain HTTP only to
    // a loopback address.
    [[nodiscard]] static bool isSafeForSecrets(const QUrl &url);
};

} // namespace zephlow
