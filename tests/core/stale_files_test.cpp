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

    // A file under the variable's folder, an hour old unless fresh.
    QString plant(const char *variable, const QString &name, bool fresh = false)
    {
        const QString path = m_home.filePath(QString::fromLatin1(variable)) + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.flush();
        if (!fresh) {
            const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
            EXPECT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
        }
        return path;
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
        plant("XDG_DATA_HOME", own + "/acct1/.ledger.json.3k9x2~"),
        plant("XDG_DATA_HOME", own + "/acct1/.meta.json.q~"),
        plant("XDG_DATA_HOME", own + "/.market-rates.json.1a~"),
        plant("XDG_CONFIG_HOME", own + "/.settings.json.zz91~"),
        plant("XDG_CACHE_HOME", own + "/avatars/.4f2a.png.b1~"),
        plant("XDG_CACHE_HOME", own + "/icons/hicolor/scalable/apps/.zephlow.svg.c2~"),
        plant("XDG_CONFIG_HOME", "autostart/.zephlow.desktop.d3~"),
    };
    const QStringList kept = {
        plant("XDG_DATA_HOME", own + "/acct1/.events.json.a1~", true), // a write under way
        plant("XDG_DATA_HOME", own + "/acct1/.notes.txt~"), // the user's own
        plant("XDG_DATA_HOME", own + "/acct1/ledger.json"),
        plant("XDG_CONFIG_HOME", "autostart/.other.desktop.d3~"), // another program's
        plant("XDG_CONFIG_HOME", ".settings.json.zz91~"), // outside the program's folder
        plant("XDG_DATA_HOME", "elsewhere/.ledger.json.3k9x2~"),
    };
    StaleFiles::sweepOwnFolders();
    for (const QString &path : gone)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << qPrintable(path);
}

} // namespace
} // namespace zephlow
