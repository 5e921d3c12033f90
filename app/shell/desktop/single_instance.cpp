#include "shell/desktop/single_instance.h"

#include "core/build_info.h"
#include "core/private_files.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zephlow {

namespace {

constexpr int kCallTimeoutMs = 5000;
const QString kInterface = QStringLiteral("org.zephlow.Zephlow");
constexpr int kLockTries = 8;

// Makes room for the lock file at name: a link is removed, an empty folder
// too; a folder with something in it, a socket, a FIFO or a device is moved
// to a free name beside it. False when something is left in the way.
bool clearLockPlace(const QByteArray &name)
{
    struct stat info { };
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISREG(info.st_mode))
        return true;
    if (S_ISLNK(info.st_mode))
        return ::unlink(name.constData()) == 0 || errno == ENOENT;
    if (S_ISDIR(info.st_mode) && (::rmdir(name.constData()) == 0 || errno == ENOENT))
        return true;
    for (int n = 1; n < 100; ++n) {
        const QByteArray aside = name + ".aside-" + QByteArray::number(n);
        struct stat taken { };
        if (::lstat(aside.constData(), &taken) == 0)
            continue;
        return ::rename(name.constData(), aside.constData()) == 0;
    }
    return false;
}

bool sameFile(int fd, const QByteArray &name)
{
    struct stat held { };
    struct stat named { };
    return ::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev
        && held.st_ino == named.st_ino;
}

} // namespace

QString SingleInstance::service()
{
    // The demo build runs beside the real program, on its own files.
    return BuildInfo::demo() ? QStringLiteral("org.zephlow.ZephlowDemo") : kInterface;
}

QString SingleInstance::path()
{
    return QStringLiteral("/org/zephlow/Zephlow");
}

SingleInstance::SingleInstance(QDBusConnection bus, std::function<void()> openPanel, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_openPanel(std::move(openPanel))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    if (m_owned)
        m_bus.unregisterService(service());
    if (m_exported)
        m_bus.unregisterObject(path());
    m_owned = m_exported = false;
    if (m_lock >= 0)
        ::close(std::exchange(m_lock, -1));
}

SingleInstance::Lock SingleInstance::lockDataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty() || m_lock >= 0)
        return Lock::taken;
    const QString folder = data + u'/' + BuildInfo::folderName();
    PrivateFiles::makeFolder(folder);
    // Held as long as the process lives, and let go by the kernel however it
    // ends: no lock is ever stale.
    const QString path = folder + QStringLiteral("/instance.lock");
    const QByteArray name = QFile::encodeName(path);
    const auto trouble = [this, &path](int error) {
        m_lockTrouble = QStringLiteral("cannot open %1 (%2)").arg(path, qt_error_string(error));
        return Lock::unavailable;
    };
    for (int attempt = 0; attempt < kLockTries; ++attempt) {
        // Never a lock of ours: a link (perhaps to nowhere), a folder, a
        // socket or a FIFO in its place would leave every start without one.
        if (!clearLockPlace(name))
            return trouble(errno);
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0) {
            // Put back meanwhile by someone else: looked at again.
            if (errno == ELOOP || errno == EISDIR || errno == ENXIO)
                continue;
            // Another user's (a run with sudo leaves root's), or on a disk
            // that is read-only: no lock this process can hold.
            return trouble(errno);
        }
        // Only a file holds the lock.
        struct stat opened { };
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Lock::heldElsewhere : trouble(error);
        }
        // Another start may have replaced the file between the open and the
        // lock: only a lock on the file the name still stands for counts.
        if (!sameFile(fd, name)) {
            ::close(fd);
            continue;
        }
        m_lock = fd;
        m_lockTrouble.clear();
        return Lock::taken;
    }
    return trouble(EAGAIN);
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        const Lock lock = lockDataFolder();
        if (lock == Lock::heldElsewhere)
            return Claim::elsewhere;
        return lock == Lock::taken ? Claim::noBus : Claim::unlocked;
    }
    // Exported first, so that a start that finds the name finds the method.
    m_exported = m_bus.registerObject(path(), this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        service(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    m_owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    // Without a lock the name alone stands for it: starts on this bus are
    // still kept apart.
    if (m_owned && lockDataFolder() != Lock::heldElsewhere)
        return Claim::first;
    const bool owned = m_owned;
    release();
    return owned ? Claim::elsewhere : Claim::taken;
}

bool SingleInstance::openRunning(const QDBusConnection &bus)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(service(), path(), kInterface, QStringLiteral("OpenPanel"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::OpenPanel()
{
    if (m_openPanel)
        m_openPanel();
}

} // namespace zephlow
