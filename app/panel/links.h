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
    // Shows an exported file where the user can pick it up and tells done,
    // once, whether a file manager showed it.
    std::function<void(const QString &path, Done done)> reveal;

    [[nodiscard]] static Links &shared();
    // The desktop's own opener for an address, a page or a folder; done
    // hears whether something took it.
    static void throughDesktop(const QUrl &url, Done done);
};

} // namespace zephlow
