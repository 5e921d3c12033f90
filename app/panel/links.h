// Where a screen sends what leaves the panel: a web page to the desktop's
// browser, an exported file to its file manager. The shell gives the file
// manager; until it does, the file's folder opens like a link.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace zephlow {

struct Links {
    // Opens a web page (the Stripe dashboard, a key's page, a customer).
    std::function<void(const QUrl &url)> open;
    // Opens a web page and tells done, once, whether a browser took it:
    // false when none could be started or the desktop's opener gave up.
    std::function<void(const QUrl &url, std::function<void(bool opened)> done)> openChecked;
    // Shows an exported file where the user can pick it up.
    std::function<void(const QString &path)> reveal;

    [[nodiscard]] static Links &shared();
};

} // namespace zephlow
