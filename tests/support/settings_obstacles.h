// What can stand where the settings file belongs instead of a regular file,
// each made at path, whose folder exists.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zephlow::test {

// A folder holding a file of the user's, notes.txt, that reads "mine".
inline void placeFolder(const QString &path)
{
    ASSERT_TRUE(QDir().mkpath(path));
    QFile notes(path + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("mine");
}

// Never opened by a test: it would hold the opener for ever.
inline void placePipe(const QString &path)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

inline void placeSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    ASSERT_LT(size_t(name.size()), sizeof(address.sun_path));
    std::copy(name.begin(), name.end(), address.sun_path);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
}

// A link to a folder beside it, path + ".d", made as placeFolder makes one.
inline void placeLinkToFolder(const QString &path)
{
    placeFolder(path + QStringLiteral(".d"));
    ASSERT_TRUE(QFile::link(path + QStringLiteral(".d"), path));
}

inline void placeLinkLoop(const QString &path)
{
    ASSERT_TRUE(QFile::link(path, path));
}

// While it lives, the process is a user whom file modes stop: itself when
// it is not root; root, whom no mode stops, acts as "nobody" (its effective
// id only, which it takes back at the end), with folder made theirs.
// failure() says why that could not be.
class ActingAsUser {
public:
    explicit ActingAsUser(const QString &folder)
    {
        if (::geteuid() != 0)
            return;
        const passwd *user = ::getpwnam("nobody");
        if (!user) {
            m_failure = "no user named nobody";
            return;
        }
        m_uid = user->pw_uid;
        if (::chown(QFile::encodeName(folder).constData(), m_uid, gid_t(-1)) != 0) {
            m_failure = "cannot give the folder to nobody";
            return;
        }
        if (::seteuid(m_uid) != 0) {
            m_failure = "cannot act as nobody";
            return;
        }
        // A folder above it closed to others (a temporary folder of mode
        // 700) keeps nobody out.
        if (::euidaccess(QFile::encodeName(folder).constData(), R_OK | W_OK | X_OK) != 0) {
            (void)::seteuid(0);
            m_failure = "nobody cannot reach the test's folder";
            return;
        }
        m_switched = true;
    }
    ~ActingAsUser()
    {
        if (m_switched)
            (void)::seteuid(0);
    }
    ActingAsUser(const ActingAsUser &) = delete;
    ActingAsUser &operator=(const ActingAsUser &) = delete;

    [[nodiscard]] const char *failure() const { return m_failure; }
    // Whether another user's file can be made and given back: only root can.
    [[nodiscard]] bool canChown() const { return m_switched; }
    // Runs what only root may do (make a file of root's, give it away).
    void asRoot(const std::function<void()> &what) const
    {
        if (m_switched) {
            EXPECT_EQ(::seteuid(0), 0);
        }
        what();
        if (m_switched) {
            EXPECT_EQ(::seteuid(m_uid), 0);
        }
    }
    [[nodiscard]] uid_t uid() const { return m_switched ? m_uid : ::geteuid(); }

private:
    uid_t m_uid = 0;
    bool m_switched = false;
    const char *m_failure = nullptr;
};

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A settings file holding bytes that the user cannot open: mode 000. The
// returned mends it (mode 600).
inline std::function<void()> placeClosedFile(const QString &path, const QByteArray &bytes, const ActingAsUser &)
{
    writeFile(path, bytes);
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0), 0);
    return [path] { EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0); };
}

// One of root's (as a run with sudo leaves it), mode 600. The returned gives
// it to the user, as chown does. Root only: see ActingAsUser::canChown().
inline std::function<void()> placeRootsFile(const QString &path, const QByteArray &bytes, const ActingAsUser &user)
{
    user.asRoot([&] {
        writeFile(path, bytes);
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    });
    return [path, &user] {
        user.asRoot([&] { EXPECT_EQ(::chown(QFile::encodeName(path).constData(), user.uid(), gid_t(-1)), 0); });
    };
}

// A folder in the file's place (see placeFolder); the returned moves it
// away and puts the backup (bytes) back.
inline std::function<void()> placeFolderOverBackup(const QString &path, const QByteArray &bytes, const ActingAsUser &)
{
    placeFolder(path);
    return [path, bytes] {
        EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
        writeFile(path, bytes);
    };
}

} // namespace zephlow::test
