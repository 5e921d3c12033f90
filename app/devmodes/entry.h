// The modes the command line can ask for. main() reads them before any
// application object exists, so the modes that print and exit need no
// display.
#pragma once

#include <QStringList>

namespace zephlow {

struct Entry {
    enum class Mode { snapshot, checkDiscounts, check, app };

    // The mode the arguments ask for; each switch is compared whole and with
    // case, anywhere among the arguments. Pictures come first, when
    // "--snapshot" has a folder after it; the discount report wins over the
    // sync check.
    [[nodiscard]] static Mode mode(const QStringList &arguments);
};

} // namespace zephlow
