// The program's own folders lose what cut-off writes left in them, and
// nothing else.
#include "core/build_info.h"
#include "core/stale_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

class StaleFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *variable : kVariables) {
            m_saved.append(qgetenv(variable));
            qputenv(variable, QFile::encodeName(m_home.filePath(QString::fromLatin1(variable))));
        }
    }
    void TearDown() override
    {
        for (qsizetype i = 0; i < m_saved.size(); ++i)
            qputenv(kVariables[i], m_saved[i]);
    }

    // A place under the variable's folder.
    QString path(const char *variable, const QString &name) const
    {
        return m_home.filePath(QString::fromLatin1(variable)) + u'/' + name;
    }

    // A file under the variable's folder, an hour old unless fresh.
    QString plant(const char *variable, const QString &name, bool fresh = false)
    {
        const QString file = path(variable, name);
        QDir().mkpath(QFileInfo(file).path());
        QFile made(file);
        EXPECT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("x");
        made.flush();
        if (!fresh) {
            const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
            EXPECT_TRUE(made.setFileTime(hourAgo, QFileDevice::FileModificationTime));
        }
        return file;
    }

private:
    static constexpr const char *kVariables[] = { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" };
    QTemporaryDir m_home;
    QList<QByteArray> m_saved;
};

TEST_F(StaleFilesTest, OnlyTheWritersLeftOversGo)
{
    const QString own = BuildInfo::folderName();
    const QStringList gone = {
        plant("XDG_DATA_HOME", own + "/acct1/.ledger.json.0123456789abcdef~"),
        plant("XDG_DATA_HOME", own + "/acct1/.meta.json.00000000000000a7~"),
        plant("XDG_DATA_HOME", own + "/.market-rates.json.fedcba9876543210~"),
        plant("XDG_CONFIG_HOME", own + "/.settings.json.5e2a41c0ffee0001~"),
        plant("XDG_CACHE_HOME", own + "/avatars/.4f2a.png.b1b1b1b1b1b1b1b1~"),
        plant("XDG_CACHE_HOME", own + "/icons/hicolor/scalable/apps/.zephlow.svg.c2c2c2c2c2c2c2c2~"),
        plant("XDG_CONFIG_HOME", "autostart/.zephlow.desktop.d3d3d3d3d3d3d3d3~"),
    };
    const QStringList kept = {
        plant("XDG_DATA_HOME", own + "/acct1/.events.json.a1a1a1a1a1a1a1a1~", true), // a write under way
        plant("XDG_DATA_HOME", own + "/acct1/.notes.txt~"), // the user's own
        plant("XDG_CONFIG_HOME", own + "/.settings.json.old~"),
        plant("XDG_DATA_HOME", own + "/acct1/.ledger.json.bak~"),
        plant("XDG_DATA_HOME", own + "/acct1/ledger.json"),
        plant("XDG_CONFIG_HOME", "autostart/.other.desktop.d3d3d3d3d3d3d3d3~"), // another program's
        plant("XDG_CONFIG_HOME", ".settings.json.5e2a41c0ffee0001~"), // outside the program's folder
        plant("XDG_DATA_HOME", "elsewhere/.ledger.json.0123456789abcdef~"),
    };
    StaleFiles::sweepOwnFolders();
    for (const QString &path : gone)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
}

// The data and cache folders moved to another disk and linked back: their
// leftovers go all the same. A link below them, though, is never followed:
// not to the user's documents, nor to their home.
TEST_F(StaleFilesTest, LinkedRootsAreSweptButNoLinkBelowThem)
{
    const QString own = BuildInfo::folderName();
    const QStringList gone = {
        plant("XDG_DATA_HOME", "disk/data/acct1/.ledger.json.0123456789abcdef~"),
        plant("XDG_DATA_HOME", "disk/data/.market-rates.json.fedcba9876543210~"),
        plant("XDG_CACHE_HOME", "disk/cache/avatars/.4f2a.png.b1b1b1b1b1b1b1b1~"),
    };
    const QStringList kept = {
        plant("XDG_DATA_HOME", "disk/data/acct1/.ledger.json.bak~"),
        plant("XDG_DATA_HOME", "Documents/.report.json.0123456789abcdef~"),
        plant("XDG_DATA_HOME", "Documents/acct1/.ledger.json.0123456789abcdef~"),
        plant("XDG_CACHE_HOME", "home/.report.json.0123456789abcdef~"),
        plant("XDG_CACHE_HOME", "home/avatars/.4f2a.png.b1b1b1b1b1b1b1b1~"),
    };
    ASSERT_TRUE(QFile::link(path("XDG_DATA_HOME", "disk/data"), path("XDG_DATA_HOME", own)));
    ASSERT_TRUE(QFile::link(path("XDG_CACHE_HOME", "disk/cache"), path("XDG_CACHE_HOME", own)));
    // Folder links the user made beside the data, in the cache and in an
    // account's folder.
    ASSERT_TRUE(QFile::link(path("XDG_DATA_HOME", "Documents"), path("XDG_DATA_HOME", "disk/data/docs-link")));
    ASSERT_TRUE(QFile::link(path("XDG_CACHE_HOME", "home"), path("XDG_CACHE_HOME", "disk/cache/home-link")));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../../Documents"), path("XDG_DATA_HOME", "disk/data/acct1/docs")));
    StaleFiles::sweepOwnFolders();
    for (const QString &file : gone)
        EXPECT_FALSE(QFileInfo::exists(file)) << qPrintable(file);
    for (const QString &file : kept)
        EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
}

// The settings and the autostart entry linked to files the user keeps
// elsewhere: a write cut off there left its new file beside the link's
// target. Only that file's own leftovers go; whatever else lies in the
// user's folder stays.
TEST_F(StaleFilesTest, LeftOversBesideALinkedFilesTargetGo)
{
    struct Case {
        const char *name;
        // The program's file, and the (link, target) pairs that lead from it,
        // made in order under the variable's folder.
        const char *variable;
        QList<std::pair<QString, QString>> links;
        // The file written through the links, under the same folder.
        QString target;
    };
    const QString own = BuildInfo::folderName();
    const Case cases[] = {
        { "settings linked to dotfiles", "XDG_CONFIG_HOME",
            { { own + "/settings.json", "../dotfiles/zephlow/settings.json" } },
            "dotfiles/zephlow/settings.json" },
        { "the autostart entry through a chain of links", "XDG_CONFIG_HOME",
            { { "autostart/zephlow.desktop", "../entries/start.desktop" },
                { "entries/start.desktop", "../sync/zephlow.desktop" } },
            "sync/zephlow.desktop" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = path(c.variable, c.target);
        plant(c.variable, c.target);
        for (const auto &[link, to] : c.links) {
            QDir().mkpath(QFileInfo(path(c.variable, link)).path());
            ASSERT_TRUE(QFile::link(to, path(c.variable, link)));
        }
        const QString folder = QFileInfo(c.target).path() + u'/';
        const QString name = QFileInfo(c.target).fileName();
        const QString gone = plant(c.variable, folder + '.' + name + ".0123456789abcdef~");
        const QStringList kept = {
            plant(c.variable, folder + '.' + name + ".a1a1a1a1a1a1a1a1~", true), // a write under way
            plant(c.variable, folder + '.' + name + ".old~"),
            plant(c.variable, folder + ".other.json.0123456789abcdef~"), // another file's
            plant(c.variable, folder + ".zephlow.json.0123456789abcdef~"),
        };
        StaleFiles::sweepOwnFolders();
        EXPECT_FALSE(QFileInfo::exists(gone));
        for (const QString &file : kept)
            EXPECT_TRUE(QFileInfo::exists(file)) << qPrintable(file);
        EXPECT_TRUE(QFileInfo(target).isFile());
        for (const auto &[link, to] : c.links)
            EXPECT_TRUE(QFileInfo(path(c.variable, link)).isSymLink()) << qPrintable(link);
    }
}

} // namespace
} // namespace zephlow
