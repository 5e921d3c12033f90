#include "shell/entry.h"

#include "devmodes/check.h"
#include "devmodes/demo.h"
#include "devmodes/discount_diagnostics.h"
#include "shell/tray_app.h"

#include <QCoreApplication>

namespace zephlow {

namespace {

QStringList arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

} // namespace

Entry::Mode Entry::mode(const QStringList &arguments)
{
    if (arguments.contains(QStringLiteral("--check-discounts")))
        return Mode::checkDiscounts;
    if (arguments.contains(QStringLiteral("--check")))
        return Mode::check;
    return Mode::app;
}

int Entry::run(int argc, char **argv)
{
    const QStringList given = arguments(argc, argv);
    const Mode chosen = mode(given);
    if (chosen == Mode::app)
        return TrayApp::run(argc, argv, given);

    // Only the modes that print and exit get here: no display is needed.
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));

    // The diagnostic modes change no user data: their store is quiet from
    // its creation, so not even its first recompute records or reminds.
    Store::Parts parts;
    parts.quiet = true;
    parts.demo = std::make_shared<DemoAccountSource>();
    Store::setSharedParts(std::move(parts));

    if (chosen == Mode::checkDiscounts) {
        DiscountDiagnostics::run(Store::shared());
        return 0;
    }
    if (Demo::enabled()) {
        // Written and saved before the store first reads the settings.
        Settings settings;
        Demo::prepareDefaults(settings);
    }
    Check::run(Store::shared());
    return 0;
}

} // namespace zephlow
