// The notifier without a notification server: where a click leads, and the
// installation of the sound.
#include "notifier_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTest>

namespace zephlow {
namespace {

using test::ClickCase;
using test::NotifierRig;

// A connection that was never made: nothing here may reach a bus.
QDBusConnection offline()
{
    // Constructing by name only looks a connection up; it dials nothing. With none registered
    // under this name the object is disconnected, so the notifier holds a bus it cannot use.
    return QDBusConnection(QStringLiteral("zephlow-offline"));
}

// Both TEST_P bodies run once per row of clickCases(), so a new row is tried with a working
// browser and with none.
class NotifierClick : public ::testing::TestWithParam<ClickCase> {};

TEST_P(NotifierClick, RoutesTheClick)
{
    NotifierRig rig(offline());
    rig.notifier->click(test::clickNotification(GetParam(), QStringLiteral("n")));
    test::expectClick(rig, GetParam());
}

// The case name becomes the test's suffix, as in Cases/NotifierClick.RoutesTheClick/share_tab, so
// names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NotifierClick, ::testing::ValuesIn(test::clickCases()),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NotifierClickTest, FollowsTheDashboardOverride)
{
    // Set before the rig exists and unset before the check: left in place, it would have later
    // tests in this process refuse the usual dashboard links. While it holds, only the link of "a"
    // opens.
    qputenv("ZEPHLOW_STRIPE_DASHBOARD", "https://dash.example.test/");
    NotifierRig rig(offline());
    rig.notifier->click(test::note("a", QUrl("https://dash.example.test/customers/cus_1")));
    rig.notifier->click(test::note("b", QUrl("https://dashboard.stripe.com/customers/cus_1")));
    qunsetenv("ZEPHLOW_STRIPE_DASHBOARD");
    EXPECT_EQ(rig.opened, QStringList{"https://dash.example.test/customers/cus_1"});
}

// Each opened link with no browser to take it: the notification and its
// address go to where the panel shows them, and nothing else happens.
TEST_P(NotifierClick, ALinkNoBrowserTookIsShownWithItsAddress)
{
    const ClickCase &c = GetParam();
    NotifierRig rig(offline());
    rig.browserOpens = false;
    rig.notifier->click(test::clickNotification(c, QStringLiteral("story_1")));
    EXPECT_EQ(rig.failures, c.opened ? QStringList{"story_1 " + *c.opened} : QStringList{});
    EXPECT_EQ(rig.panelOpens, c.showsShareTab ? 1 : 0);
}

TEST(NotifierClickTest, ShowingTheShareTabTwiceKeepsThePanelAsked)
{
    // Opening is never a toggle: every click asks to show the panel.
    NotifierRig rig(offline());
    const Notification reminder = test::note("reminder.2025-06-01.first", std::nullopt, QStringLiteral("share"));
    rig.notifier->click(reminder);
    // Cleared so that the second click must ask for the tab again; otherwise the last check would
    // pass on what the first click left.
    rig.store.setRequestedTab(std::nullopt);
    rig.notifier->click(reminder);
    EXPECT_EQ(rig.panelOpens, 2);
    EXPECT_EQ(rig.store.requestedTab(), Tab::share);
}

TEST(NotifierTest, DoesNothingWithoutABus)
{
    // A copy left by another test would fail the last check.
    QFile::remove(DesktopNotifier::soundFile());
    NotifierRig rig(offline());
    rig.notifier->setUp();
    rig.notifier->post(test::note("a"));
    EXPECT_TRUE(rig.sounds.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(DesktopNotifier::soundFile()));
}

class SoundInstall : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFile resource{QString::fromLatin1(DesktopNotifier::kSoundResource)};
        ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
        chime = resource.readAll();
        // Guards the comparisons below: installed() gives an empty array for a missing file, which
        // would equal an empty chime.
        ASSERT_GT(chime.size(), 1000);
        ASSERT_TRUE(chime.startsWith("RIFF"));
        QFile::remove(DesktopNotifier::soundFile());
        // The whole folder goes, not just the file, so XDG_DATA_HOME must point to a place the
        // tests own.
        QDir(QFileInfo(DesktopNotifier::soundFile()).absolutePath()).removeRecursively();
    }

    // A failed ASSERT leaves only this helper, and the calling test carries on. The file is
    // flushed and closed on return.
    static void write(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(DesktopNotifier::soundFile()).absolutePath());
        QFile file(DesktopNotifier::soundFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray installed()
    {
        QFile file(DesktopNotifier::soundFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void backdate()
    {
        // ReadWrite keeps the content, where WriteOnly would truncate it. With the time set back
        // to 2001, any rewrite shows without waiting for the clock to move.
        QFile file(DesktopNotifier::soundFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
    }
    static QDateTime modified() { return QFileInfo(DesktopNotifier::soundFile()).lastModified().toUTC(); }

    static inline const QDateTime kLongAgo = QDateTime::fromSecsSinceEpoch(1000000000, Qt::UTC);
    QByteArray chime;
};

TEST_F(SoundInstall, LivesInTheUsersSoundFolder)
{
    EXPECT_EQ(DesktopNotifier::soundFile(), qEnvironmentVariable("XDG_DATA_HOME") + "/sounds/Zephlow.wav");
}

TEST_F(SoundInstall, CreatesTheFolderAndCopiesWhenMissing)
{
    DesktopNotifier::installSound();
    EXPECT_EQ(installed(), chime);
}

TEST_F(SoundInstall, LeavesAnIdenticalCopyUntouched)
{
    write(chime);
    backdate();
    DesktopNotifier::installSound();
    EXPECT_EQ(modified(), kLongAgo);
    EXPECT_EQ(installed(), chime);
}

TEST_F(SoundInstall, ReplacesADifferentCopy)
{
    // Same length, one byte off, and a longer file that starts the same.
    for (const QByteArray &other : {QByteArray(chime).replace(chime.size() - 1, 1, "\x01"), chime + "x"}) {
        // The first variant defeats a comparison by length alone, the second one that stops at the
        // chime's end.
        write(other);
        backdate();
        DesktopNotifier::installSound();
        EXPECT_EQ(installed(), chime);
        EXPECT_NE(modified(), kLongAgo);
    }
}

TEST_F(SoundInstall, GivesUpQuietlyWhenTheFolderIsTaken)
{
    // A plain file where the folder belongs.
    const QString folder = QFileInfo(DesktopNotifier::soundFile()).absolutePath();
    // Makes only the parent, since SetUp removed the folder and its name must be free for the
    // blocker.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    DesktopNotifier::installSound();
    EXPECT_TRUE(QFileInfo(folder).isFile());
    // SetUp would not clear this: removeRecursively does nothing to a plain file, and later tests
    // could not create the folder.
    QFile::remove(folder);
}

TEST_F(SoundInstall, PreviewPlaysTheInstalledCopy)
{
    write("an older chime");
    NotifierRig rig(offline());
    rig.notifier->previewSound();
    EXPECT_TRUE(rig.sounds.isEmpty()) << "the copy is made aside first";
    // Runs the event loop, which the preview needs to finish, for at most five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rig.sounds.isEmpty(); }, 5000));
    EXPECT_EQ(rig.sounds, QStringList{DesktopNotifier::soundFile()});
    EXPECT_EQ(installed(), chime);
}

} // namespace
} // namespace zephlow
