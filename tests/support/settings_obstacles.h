// What can stand where the settings file belongs instead of a regular file,
// each made at path, whose folder exists.
#pragma once

#include "store/settings_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>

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

// The file's values as the settings file's format writes them.
inline QByteArray settingsFileOf(const QSettings::SettingsMap &values)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SettingsFile::write(buffer, values);
    return bytes;
}

// A settings file kept from the program at its start, mended in place
// while it runs.
struct MendCase {
    const char *name;
    // Places it at a path over the bytes of a backup; gives the mend.
    std::function<std::function<void()>(const QString &, const QByteArray &, const ActingAsUser &)> place;
    // Kept out by its mode or owner, which needs a user modes stop.
    bool closed = false;
    // Only root can make a file another user's and give it back.
    bool chowns = false;
};

// Runs each case (a MendCase, or one made from it) that this process can
// make, as a user modes stop: its file placed over backup at settings.json
// in a folder of its own under folder, then run(case, path, mend). Ends by
// skipping the test, naming the cases it could not make here, if any.
template <class Cases, class Run>
void forEachMend(const QString &folder, const Cases &cases, const QByteArray &backup, Run &&run)
{
    const ActingAsUser user(folder);
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if ((c.chowns && !user.canChown()) || (c.closed && user.failure())) {
            skipped << QString::fromLatin1(c.name);
            continue;
        }
        const QString own = folder + u'/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(QDir().mkpath(own));
        const QString path = own + QStringLiteral("/settings.json");
        const std::function<void()> mend = c.place(path, backup, user);
        run(c, path, mend);
    }
    if (!skipped.isEmpty())
        GTEST_SKIP() << "not made here: " << skipped.join(", ").toStdString() << " ("
                     << (user.failure() ? user.failure() : "not root") << ")";
}

} // namespace zephlow::test
