#include "core/stale_files.h"

#include "core/atomic_file.h"
#include "core/build_info.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <optional>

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

// A file written through the user's link is replaced in the folder the link
// leads to, which no other sweep visits: there only that one file's
// leftovers go.
void sweepBesideTarget(const QString &path)
{
    if (path.isEmpty())
        return;
    const std::optional<QString> target = AtomicFile::linkedTarget(path);
    if (!target || *target == path)
        return;
    const QFileInfo info(*target);
    const QString name = info.fileName();
    AtomicFile::sweepStale(info.path(), [&name](QStringView written) { return written == name; });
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
    // The files the user may keep elsewhere and link to.
    for (const QString &linked : { own + QStringLiteral("/settings.json"),
             QStringLiteral("autostart/zephlow.desktop"), QStringLiteral("autostart/zephlow-demo.desktop") })
        sweepBesideTarget(under(QStandardPaths::GenericConfigLocation, linked));
}

} // namespace zephlow::StaleFiles
