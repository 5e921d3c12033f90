// What the build was configured with. The values come from CMake options and
// live in one generated unit.
#pragma once

#include <QString>

namespace zephlow {

struct BuildInfo {
    // The demo build: runs on one generated sample account instead of the
    // saved Stripe accounts.
    [[nodiscard]] static bool demo();
    // The folder the build keeps its settings, data and caches in, under each
    // of the XDG folders: the demo build has its own, so trying it never
    // touches the user's files.
    [[nodiscard]] static QString folderName();
    // The keyring service of the saved keys; the demo build's is apart too.
    [[nodiscard]] static const char *keyringService();
    [[nodiscard]] static QString version();
    // The usage statistics' project key and service origin; empty in a
    // build without usage statistics.
    [[nodiscard]] static QString analyticsKey();
    [[nodiscard]] static QString analyticsHost();
    // The address of the update feed; empty in a build that checks for none.
    [[nodiscard]] static QString updateFeed();
};

} // namespace zephlow
