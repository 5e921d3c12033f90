#include "core/stale_files.h"

#include "core/atomic_file.h"
#include "core/build_info.h"

#include <QStandardPaths>

namespace zephlow::StaleFiles {

namespace {

// The kinds of file the program writes into its own folders: a user's own
// hidden file there is never taken for one of ours.
bool ownKind(QStringView target)
{
    for (const char *end : {".json", ".png", ".svg", ".theme"})
        if (target.endsWith(QLatin1StringView(end)))
            return true;
    return false;
}

QString under(QStandardPaths::StandardLocation location, const QString &name)
{
    const QString base = QStandardPaths::writableLocation(location);
    return base.isEmpty() ? QString() : base + u'/' + name;
}

} // namespace

void sweepOwnFolders()
{
    const QString own = BuildInfo::folderName();
    // The accounts' folders lie one level down; the tray's icon theme four.
    AtomicFile::sweepStale(under(QStandardPaths::GenericDataLocation, own), ownKind, 1);
    AtomicFile::sweepStale(under(QStandardPaths::GenericCacheLocation, own), ownKind, 4);
    AtomicFile::sweepStale(under(QStandardPaths::GenericConfigLocation, own), ownKind, 0);
    // Shared folders: only the one file the program keeps in each.
    AtomicFile::sweepStale(under(QStandardPaths::GenericConfigLocation, QStringLiteral("autostart")),
        [](QStringView target) { return target == u"zephlow.desktop" || target == u"zephlow-demo.desktop"; });
    AtomicFile::sweepStale(under(QStandardPaths::GenericDataLocation, QStringLiteral("sounds")),
        [](QStringView target) { return target == u"Zephlow.wav"; });
}

} // namespace zephlow::StaleFiles
