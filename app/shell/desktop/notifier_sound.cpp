// The notification sound: our chime, copied where the desktop keeps the
// user's sounds so the notification server can play it by path.
#include "shell/desktop/notifier.h"

#include "core/atomic_file.h"
#include "core/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <canberra.h>

namespace zephlow {

QString DesktopNotifier::soundFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty())
        return {};
    return data + QStringLiteral("/sounds/Zephlow.wav");
}

void DesktopNotifier::installSound()
{
    QFile resource{QString::fromLatin1(kSoundResource)};
    const QString destination = soundFile();
    if (destination.isEmpty() || !resource.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = resource.readAll();

    if (RegularFile::read(destination, RegularFile::Links::refuse, bytes.size()) == bytes)
        return;

    QDir().mkpath(QFileInfo(destination).absolutePath());
    // A failure leaves the old file; the next start tries again.
    (void)AtomicFile::write(destination, bytes, AtomicFile::Access::user);
}

// Through the desktop's event-sound library, for servers that play no
// sounds themselves.
void DesktopNotifier::playEventSound(const QString &file)
{
    static ca_context *const context = [] {
        ca_context *made = nullptr;
        if (ca_context_create(&made) != CA_SUCCESS)
            return static_cast<ca_context *>(nullptr);
        ca_context_change_props(made, CA_PROP_APPLICATION_NAME, "Zephlow", nullptr);
        return made;
    }();
    if (!context || file.isEmpty())
        return;
    ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, QFile::encodeName(file).constData(), CA_PROP_MEDIA_ROLE,
        "event", nullptr);
}

} // namespace zephlow
