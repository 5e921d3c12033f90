// One instance per user data folder, whatever bus each start is on: a start
// with no session bus (or on another one) finds the folder's lock held.
#include "shell/desktop/single_instance.h"

#include "core/build_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string_view>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zephlow {
namespace {

class SingleInstanceLock : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_data = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()));
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_data); }

    // A connection to no bus at all.
    static QDBusConnection noBus() { return QDBusConnection(QStringLiteral("zephlow-test-no-bus")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_data;
};

TEST_F(SingleInstanceLock, ASecondStartOverTheSameDataFolderIsRefused)
{
    auto first = std::make_unique<SingleInstance>(noBus(), [] {});
    ASSERT_EQ(first->claim(), SingleInstance::Claim::noBus);
    SingleInstance second(noBus(), [] {});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::elsewhere);

    // Once the first is gone, the next start runs.
    first.reset();
    SingleInstance third(noBus(), [] {});
    EXPECT_EQ(third.claim(), SingleInstance::Claim::noBus);
}

TEST_F(SingleInstanceLock, AnotherDataFolderRunsBeside)
{
    SingleInstance first(noBus(), [] {});
    ASSERT_EQ(first.claim(), SingleInstance::Claim::noBus);
    QTemporaryDir other;
    qputenv("XDG_DATA_HOME", QFile::encodeName(other.path()));
    SingleInstance second(noBus(), [] {});
    EXPECT_EQ(second.claim(), SingleInstance::Claim::noBus);
}

// Something other than a file in the lock's place must not let a second
// start run beside the first.
TEST_F(SingleInstanceLock, AnythingButAFileInTheLocksPlaceIsReplaced)
{
    struct Case {
        const char *name;
        std::function<void(const QString &lock)> plant;
    };
    const Case cases[] = {
        {"link to a file", [](const QString &lock) {
             QFile target(lock + QStringLiteral(".target"));
             ASSERT_TRUE(target.open(QIODevice::WriteOnly));
             target.write("kept");
             target.close();
             ASSERT_TRUE(QFile::link(target.fileName(), lock));
         }},
        {"dangling link", [](const QString &lock) { ASSERT_TRUE(QFile::link(lock + QStringLiteral(".nowhere"), lock)); }},
        {"empty folder", [](const QString &lock) { ASSERT_TRUE(QDir().mkpath(lock)); }},
        {"folder with a file", [](const QString &lock) {
             ASSERT_TRUE(QDir().mkpath(lock));
             QFile inside(lock + QStringLiteral("/inside"));
             ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
         }},
        {"socket", [](const QString &lock) {
             // Bound, and left behind by a program that is gone.
             const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             ASSERT_GE(fd, 0);
             sockaddr_un address {};
             address.sun_family = AF_UNIX;
             const QByteArray name = QFile::encodeName(lock);
             ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
             std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
             EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
             ::close(fd);
         }},
        {"fifo", [](const QString &lock) { ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const QString folder = data.filePath(BuildInfo::folderName());
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString lock = folder + QStringLiteral("/instance.lock");
        c.plant(lock);

        SingleInstance first(noBus(), [] {});
        ASSERT_EQ(first.claim(), SingleInstance::Claim::noBus);
        SingleInstance second(noBus(), [] {});
        EXPECT_EQ(second.claim(), SingleInstance::Claim::elsewhere);
        const QFileInfo info(lock);
        EXPECT_TRUE(info.isFile() && !info.isSymLink());
        // What a link pointed to is left as it was.
        const QFileInfo target(lock + QStringLiteral(".target"));
        if (target.exists()) {
            QFile kept(target.filePath());
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), "kept");
        }
        // A folder's content is kept beside, and so is a special file.
        EXPECT_EQ(QFileInfo::exists(lock + QStringLiteral(".aside-1/inside")),
            std::string_view(c.name) == "folder with a file");
        struct stat aside { };
        const bool special = std::string_view(c.name) == "socket" || std::string_view(c.name) == "fifo";
        EXPECT_EQ(::lstat(QFile::encodeName(lock + QStringLiteral(".aside-1")).constData(), &aside) == 0
                && (S_ISSOCK(aside.st_mode) || S_ISFIFO(aside.st_mode)),
            special);
    }
}

// Leaves a lock in the data folder that this process cannot open: a file
// only its owner may open, or, for root, whom no permission stops, one on a
// read-only mount. Says why when neither can be made here.
class UnopenableLock {
public:
    explicit UnopenableLock(const QString &folder)
        : m_folder(QFile::encodeName(folder))
    {
        QDir().mkpath(folder);
        QFile lock(folder + QStringLiteral("/instance.lock"));
        if (!lock.open(QIODevice::WriteOnly)) {
            m_failure = "cannot make the lock";
            return;
        }
        lock.close();
        if (::geteuid() != 0) {
            if (::chmod(QFile::encodeName(lock.fileName()).constData(), 0) != 0)
                m_failure = "cannot take the lock's permissions";
            return;
        }
        if (::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_failure = "cannot mount here";
            return;
        }
        m_mounted = true;
        if (::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            m_failure = "cannot make a mount read-only here";
    }
    ~UnopenableLock()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    UnopenableLock(const UnopenableLock &) = delete;
    UnopenableLock &operator=(const UnopenableLock &) = delete;

    [[nodiscard]] const char *failure() const { return m_failure; }

private:
    QByteArray m_folder;
    const char *m_failure = nullptr;
    bool m_mounted = false;
};

// A lock left by a run as root, or on a disk gone read-only, cannot be
// taken: the start says why, and two never run over the same folder without
// a word. With a session bus its name keeps the starts on it apart; without
// one nothing does, and the start is refused.
TEST_F(SingleInstanceLock, ALockThatCannotBeOpenedIsToldAndTwoNeverRunSilently)
{
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"), { "--session", "--nofork", "--print-address=1" });
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(daemon.waitForReadyRead());
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    struct Case {
        const char *name;
        bool bus;
        SingleInstance::Claim first;
        SingleInstance::Claim second;
    };
    const Case cases[] = {
        { "no session bus", false, SingleInstance::Claim::unlocked, SingleInstance::Claim::unlocked },
        { "on a session bus", true, SingleInstance::Claim::first, SingleInstance::Claim::taken },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        const QString folder = data.filePath(BuildInfo::folderName());
        UnopenableLock unopenable(folder);
        if (unopenable.failure())
            GTEST_SKIP() << unopenable.failure() << " (" << qPrintable(qt_error_string(errno)) << ")";
        const auto connect = [&](const char *name) {
            return c.bus ? QDBusConnection::connectToBus(address, QString::fromLatin1(name)) : noBus();
        };
        {
            SingleInstance first(connect("zephlow-test-first"), [] {});
            EXPECT_EQ(first.claim(), c.first);
            EXPECT_TRUE(first.lockTrouble().contains(folder + QStringLiteral("/instance.lock")))
                << qPrintable(first.lockTrouble());
            SingleInstance second(connect("zephlow-test-second"), [] {});
            EXPECT_EQ(second.claim(), c.second);
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("zephlow-test-first"));
        QDBusConnection::disconnectFromBus(QStringLiteral("zephlow-test-second"));
    }
    daemon.terminate();
    daemon.waitForFinished();
}

} // namespace
} // namespace zephlow
