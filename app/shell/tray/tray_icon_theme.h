// A private icon theme folder with the tray icon's symbolic icons, which the
// StatusNotifierItem names for hosts that load icons by name and tint them
// to their panel, as a template image is tinted.
#pragma once

#include "ui/palette.h"

#include <QByteArray>
#include <QString>

namespace zephlow {

class TrayIconTheme {
public:
    static constexpr const char *kPlainName = "zephlow-tray-symbolic";
    static constexpr const char *kWarningName = "zephlow-tray-warning-symbolic";

    explicit TrayIconTheme(QString folder = defaultFolder());

    // $XDG_CACHE_HOME/<BuildInfo::folderName()>/icons
    [[nodiscard]] static QString defaultFolder();
    [[nodiscard]] const QString &folder() const { return m_folder; }

    // Both icons' SVG, filled as scheme's glyph is for hosts that show them
    // untinted. Drawn from the icon font: made on the UI thread.
    struct Icons {
        QByteArray plain;
        QByteArray warning;
    };
    [[nodiscard]] static Icons icons(Scheme scheme);

    // Writes both icons at the top of the folder and in its hicolor theme,
    // the two places hosts look. False when a file could not be written:
    // hosts are then given no name. Waits for the disk and touches no font:
    // call it off the UI thread.
    [[nodiscard]] bool write(const Icons &icons) const;

private:
    QString m_folder;
};

} // namespace zephlow
