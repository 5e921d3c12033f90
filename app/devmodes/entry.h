// The modes the command line can ask for. main() reads them before any
// application object exists, so the modes that print and exit need no
// display.
#pragma once

#include <QString>
#include <QStringList>

namespace zephlow {

struct Entry {
    enum class Mode { snapshot, checkDiscounts, check, app, help, unknownOption };

    // The mode the arguments ask for; each switch is compared whole and with
    // case, anywhere among the arguments. "--help" (or "-h") wins over
    // everything, then an option the program does not know; pictures come
    // next, when "--snapshot" has a folder after it; the discount report wins
    // over the sync check.
    [[nodiscard]] static Mode mode(const QStringList &arguments);

    // The first argument that is neither one of ours nor one Qt takes, or
    // an empty text.
    [[nodiscard]] static QString unknownOption(const QStringList &arguments);

    // What "--help" prints: the modes and options, for a terminal.
    [[nodiscard]] static QString usage();
};

} // namespace zephlow
