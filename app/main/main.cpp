// The program: picks the mode its command line asks for, and gives a normal
// run and the screenshot mode the panel's screens, and a normal run the demo
// build's parts.
#include "core/background_work.h"
#include "core/huge_pages.h"
#include "core/stale_files.h"
#include "devmodes/check.h"
#include "devmodes/demo.h"
#include "devmodes/discount_diagnostics.h"
#include "devmodes/entry.h"
#include "devmodes/snapshot.h"
#include "panel/screen_table.h"
#include "screens/screens.h"
#include "share/share_bookkeeping.h"
#include "shell/desktop/desktop_services.h"
#include "shell/tray_app.h"

#include <QCoreApplication>

#include <cstdio>

namespace zephlow {
namespace {

QStringList arguments(int argc, char **argv)
{
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

TrayApp::Additions demoAdditions()
{
    TrayApp::Additions additions;
    additions.prepare = [](StoreParts &parts) {
        parts.demo = std::make_shared<DemoAccountSource>();
        // The daily MRR history and the monthly card reminder.
        parts.share = std::make_shared<ShareBookkeeping>();
        if (Demo::enabled()) {
            // Written before the store first reads the settings.
            parts.settings = std::make_shared<Settings>();
            Demo::prepareDefaults(*parts.settings);
        }
    };
    if (Demo::enabled())
        additions.stage = &Demo::postNotifications;
    return additions;
}

// The modes that print and exit: no display is needed.
int report(Entry::Mode mode, int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));

    // The diagnostic modes change no user data: their store is quiet from
    // its creation, so not even its first recompute records or reminds.
    // What writes cut off earlier left behind goes first; nothing waits on
    // this thread for a frame.
    StaleFiles::sweepOwnFolders();
    Store::Parts parts;
    parts.quiet = true;
    parts.demo = std::make_shared<DemoAccountSource>();
    Store::setSharedParts(std::move(parts));

    if (mode == Entry::Mode::checkDiscounts) {
        DiscountDiagnostics::run(Store::shared());
    } else {
        if (Demo::enabled()) {
            // Written and saved before the store first reads the settings,
            // never over a file that cannot be read.
            Settings settings;
            settings.leaveUnread(true);
            Demo::prepareDefaults(settings);
        }
        Check::run(Store::shared());
    }
    // What the store still reads or frees aside ends while the application
    // it reports to is whole.
    waitForBackgroundWork();
    return 0;
}

int runMode(Entry::Mode mode, int &argc, char **argv, const QStringList &given)
{
    if (mode == Entry::Mode::snapshot) {
        DesktopServices::provide();
        provideScreens(ScreenTable::shared());
        const auto options = Snapshot::options(given, qEnvironmentVariableIsSet("ZEPHLOW_SNAPSHOT_VIDEO"));
        return Snapshot::main(argc, argv, *options);
    }
    if (mode == Entry::Mode::app) {
        // Off the UI thread: start-up never waits for the disk.
        startAside(&StaleFiles::sweepOwnFolders);
        DesktopServices::provide();
        provideScreens(ScreenTable::shared());
        return TrayApp::run(argc, argv, given, demoAdditions());
    }
    return report(mode, argc, argv);
}

// Desktop launchers may pass arguments of their own: each one the program
// does not know is named, and start-up goes on. Said before any application
// object exists, as is the help, so no display is needed.
void warnUnknown(const QStringList &given)
{
    const QStringList unknown = Entry::unknownOptions(given);
    for (const QString &option : unknown)
        std::fprintf(stderr, "zephlow: ignoring unknown option '%s'\n", option.toLocal8Bit().constData());
    if (!unknown.isEmpty())
        std::fputs("Try 'zephlow --help' for the options.\n", stderr);
}

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    using namespace zephlow;
    returnLargeBlocks();
    const QStringList given = arguments(argc, argv);
    const Entry::Mode mode = Entry::mode(given);
    if (mode == Entry::Mode::help) {
        std::fputs(Entry::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    warnUnknown(given);
    const int status = runMode(mode, argc, argv, given);
    // No thread of the program's own runs on into the exit, which frees
    // what such a thread would still use.
    finishBackgroundWork();
    return status;
}
