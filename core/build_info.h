// What the build was configured with. The values come from CMake options and
// live in one generated unit.
#pragma once

#include <QString>

namespace zephlow {

struct BuildInfo {
    // The demo build: runs on one generated sample account instead of the
    // saved Stripe accounts.
    [[nodiscard]] static bool demo();
    [[nodiscard]] static QString version();
};

} // namespace zephlow
