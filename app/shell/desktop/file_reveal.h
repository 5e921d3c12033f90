// Shows an exported file in the desktop's file manager: the file selected
// through the freedesktop FileManager1 service, else its folder opened with
// the default handler. Never waits for the file manager; done hears, once,
// whether one showed the file.
#pragma once

#include "panel/links.h"

#include <QDBusConnection>
#include <QString>

namespace zephlow {

struct FileReveal {
    static void show(
        const QString &path, Links::Done done, const QDBusConnection &bus = QDBusConnection::sessionBus());
};

} // namespace zephlow
