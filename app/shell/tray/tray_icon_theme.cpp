/*
 * Keeps two symbolic tray icons on disk as a small icon theme. Making the SVG bytes and saving
 * them are separate steps, so the saving can run on another thread with a copy of the object,
 * whose only state is the folder's path. Each file goes through one helper that compares before it
 * replaces.
 */
#include "shell/tray/tray_icon_theme.h"

#include "core/atomic_file.h"
#include "core/build_info.h"
#include "core/regular_file.h"
#include "shell/tray/icon_images.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace zephlow {

namespace {

const QString kThemeFolder = QStringLiteral("/hicolor");
const QString kIconFolder = QStringLiteral("/hicolor/scalable/apps");
// The directory named here has to match what kIconFolder adds to kThemeFolder, or a host that
// reads the index looks in the wrong place.
constexpr const char *kThemeIndex = "[Icon Theme]\n"
                                    "Name=Hicolor\n"
                                    "Directories=scalable/apps\n"
                                    "\n"
                                    "[scalable/apps]\n"
                                    "Size=16\n"
                                    "MinSize=8\n"
                                    "MaxSize=512\n"
                                    "Type=Scalable\n";

// Leaves an unchanged file alone, so hosts watching the folder see no change.
bool save(const QString &path, const QByteArray &bytes)
{
    if (RegularFile::read(path, RegularFile::Links::refuse, bytes.size()) == bytes)
        return true;
    // Read by the tray host: the user's umask, not the program's private mode.
    return !AtomicFile::write(path, bytes, AtomicFile::Access::user);
}

} // namespace

TrayIconTheme::TrayIconTheme(QString folder)
    : m_folder(std::move(folder))
{
}

QString TrayIconTheme::defaultFolder()
{
    // Without a cache location the folder stays empty, which write() refuses; joining anyway would
    // give a path at the file system's root.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + u'/' + BuildInfo::folderName() + QStringLiteral("/icons");
}

TrayIconTheme::Icons TrayIconTheme::icons(Scheme scheme)
{
    return {MenuIcon::symbolicSvg(false, scheme), MenuIcon::symbolicSvg(true, scheme)};
}

bool TrayIconTheme::write(const Icons &icons) const
{
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder + kIconFolder))
        return false;
    bool ok = save(m_folder + kThemeFolder + QStringLiteral("/index.theme"), kThemeIndex);
    for (const bool warning : { false, true }) {
        const QByteArray &svg = warning ? icons.warning : icons.plain;
        const QString file
            = QString::fromLatin1(warning ? kWarningName : kPlainName) + QStringLiteral(".svg");
        // save() stands before ok, so an earlier failure does not keep the remaining files from
        // being written.
        ok = save(m_folder + u'/' + file, svg) && ok;
        ok = save(m_folder + kIconFolder + u'/' + file, svg) && ok;
    }
    return ok;
}

} // namespace zephlow
