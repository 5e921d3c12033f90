// The modes the command line can ask for. main() reads them before any
// application object exists, so the modes that print and exit need no
// display.
#pragma once

#include <QString>
#include <QStringList>

namespace zephlow {

struct Entry {
    enum class Mode { snapshot, checkDiscounts, check, app, help };

    // The mode the arguments ask for; each switch is compared whole and with
    // case, anywhere among the arguments. "--help" (or "-h") wins over
    // everything; pictures come next, when "--snapshot" has a folder after
    // it (without one the switch is ignored). The argument after the first
    // "--snapshot" is its folder, whatever it reads, and no switch. The
    // discount report wins over the sync check. Options the program does not
    // know change nothing.
    [[nodiscard]] static Mode mode(const QStringList &arguments);

    // The options that are neither ours nor ones Qt takes, each once, in
    // the order given.
    [[nodiscard]] static QStringList unknownOptions(const QStringList &arguments);

    // What "--help" prints: the modes and options, for a terminal.
    [[nodiscard]] static QString usage();
};

} // namespace zephlow
