// Where a screen sends what leaves the panel: a web page to the desktop's
// browser, an exported file to its file manager. The shell gives the file
// manager; until it does, the file's folder opens like a link.
#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace zephlow {

struct Links {
    // Whether a browser took the page: false when none could be started or
    // the desktop's opener gave up.
    using Done = std::function<void(bool opened)>;
    // Opens a web page (the Stripe dashboard, a key's page, a customer) and
    // tells done, once, what came of it; every link reports a failure.
    std::function<void(const QUrl &url, Done done)> open;
    // Shows an exported file where the user can pick it up.
    std::function<void(const QString &path)> reveal;

    [[nodiscard]] static Links &shared();
};

} // namespace zephlow
