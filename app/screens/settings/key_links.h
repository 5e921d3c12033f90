// The two links into the Stripe dashboard about API keys: the page that
// creates a restricted key with our name and read rights chosen, and the
// account's list of keys.
#pragma once

#include <QString>
#include <QUrl>
#include <utility>

namespace zephlow {

struct KeyLinks {
    // The query of the creation page, in the order it is sent.
    [[nodiscard]] static const QList<std::pair<QString, QString>> &createKeyQuery();
    // Built on first use and kept.
    [[nodiscard]] static const QUrl &createKeyURL();
    [[nodiscard]] static const QUrl &keysURL();
    // The same links on another dashboard origin.
    [[nodiscard]] static QUrl createKeyURL(const QUrl &dashboard);
    [[nodiscard]] static QUrl keysURL(const QUrl &dashboard);
};

} // namespace zephlow
