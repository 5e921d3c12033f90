/*
 * Asks the file manager over D-Bus to select the file, and opens the folder that holds it when the
 * bus is not connected or the call fails. Each path hands done on once.
 */
#include "shell/desktop/file_reveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

namespace zephlow {

namespace {

void openFolder(const QString &path, Links::Done done)
{
    Links::throughDesktop(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), std::move(done));
}

} // namespace

void FileReveal::show(const QString &path, Links::Done done, const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return openFolder(path, std::move(done));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // The watcher has no parent, so nothing else deletes it: it is the context of its own handler
    // and goes with deleteLater() once the answer or error is in.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path, done = std::move(done)] {
            if (watcher->isError())
                openFolder(path, done);
            else if (done)
                done(true);
            watcher->deleteLater();
        });
}

} // namespace zephlow
