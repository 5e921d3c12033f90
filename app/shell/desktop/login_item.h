// Opening at login through the desktop's autostart folder: an entry
// $XDG_CONFIG_HOME/autostart/zephlow.desktop that starts this program. The
// item is on while that file exists and the desktop has not switched it off.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace zephlow {

class LoginItem {
public:
    // The entry at path, starting program; by default the user's autostart
    // entry and the running program.
    explicit LoginItem(QString path = defaultPath(), QString program = {});

    // $XDG_CONFIG_HOME/autostart/zephlow.desktop
    [[nodiscard]] static QString defaultPath();
    [[nodiscard]] const QString &path() const { return m_path; }

    // The file exists with neither "Hidden=true" nor
    // "X-GNOME-Autostart-enabled=false", which desktops write to switch an
    // entry off.
    [[nodiscard]] bool enabled() const;
    // Writes the entry (atomically) or removes it; gives the text of a
    // failure, none on success.
    [[nodiscard]] std::optional<QString> setEnabled(bool on) const;
    // setEnabled() off the UI thread: the writing waits for the disk. The
    // changes run one at a time in the order asked, so the last one asked
    // is what stays; done gets its failure on the UI thread.
    void setEnabledAside(bool on, std::function<void(std::optional<QString> failure)> done) const;
    // Returns once every change asked so far is done; at quit too.
    static void waitForChanges();

    // The entry's contents for a program at an absolute path; none when the
    // path cannot be written into an entry (a line break in it).
    [[nodiscard]] static std::optional<QByteArray> entry(const QString &program);
    // A path quoted as one argument of an Exec line.
    [[nodiscard]] static QString quotedExec(const QString &program);

private:
    QString m_path;
    QString m_program;
};

} // namespace zephlow
