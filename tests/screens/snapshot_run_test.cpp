// The screenshot mode in this process, over a screen table whose factories
// note what they are given: which store each screen shows, in which period,
// and what happens to a screen the table has no factory for.
#include "devmodes/snapshot.h"
#include "panel/avatar_source.h"
#include "panel/screen_table.h"
#include "store/settings.h"
#include "support/failing_disk.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// What a factory was given.
struct Seen {
    Route::Kind kind;
    const Store *store;
    Period period;
    qsizetype accounts;
    bool away;
    AvatarStyle avatarStyle;
    bool gravatar;
    // The screen would get its customers' pictures from this process's
    // source.
    bool pictures;
};

// A source that would fetch a picture for every customer.
class Fetching final : public AvatarSource
{
public:
    QCoro::Task<std::optional<QImage>> image(std::optional<QString>, QString, AvatarStyle, bool) override
    {
        co_return QImage(8, 8, QImage::Format_RGB32);
    }
};

class SnapshotRun : public ::testing::Test {
protected:
    SnapshotRun()
    {
        table = ScreenTable::standard();
        for (size_t i = 0; i < Route::kindCount; ++i)
            provide(Route::Kind(i));
    }

    void provide(Route::Kind kind)
    {
        table.provide(kind, [this](const ScreenContext &c) {
            seen.append({ c.route.kind, &c.store, c.store.period(), c.store.accounts().size(),
                bool(c.store.away()), c.store.settings().avatarStyle(), c.store.settings().gravatar(),
                &AvatarSource::shared() == &fetching });
            auto *w = new QWidget;
            w->setMinimumSize(400, 300);
            return w;
        });
    }

    // Runs the mode quickly; gives what it printed on standard output and
    // error.
    std::pair<QStringList, QString> run(bool demo, bool video = false)
    {
        Snapshot::Parts parts;
        parts.settings = std::make_shared<Settings>(scratch.filePath("settings.json"));
        parts.clock = [] { return QDateTime::fromSecsSinceEpoch(1749988800, Qt::UTC); };
        parts.style.settleTurns = 1;
        parts.style.turn = std::chrono::milliseconds(1);
        char *outText = nullptr;
        char *errText = nullptr;
        size_t outSize = 0;
        size_t errSize = 0;
        parts.out = open_memstream(&outText, &outSize);
        parts.err = open_memstream(&errText, &errSize);
        status = Snapshot::run({ scratch.filePath("out"), demo, false, video }, table, parts);
        std::fclose(parts.out);
        std::fclose(parts.err);
        const QString out = QString::fromUtf8(outText, qsizetype(outSize));
        const QString err = QString::fromUtf8(errText, qsizetype(errSize));
        std::free(outText);
        std::free(errText);
        return { out.split('\n', Qt::SkipEmptyParts), err };
    }

    // The cards written into the folder.
    QStringList cards() const
    {
        return QDir(scratch.filePath("out")).entryList({ "card-*" }, QDir::Files, QDir::Name);
    }

    // The factory calls of one kind, light and dark each.
    QList<Seen> of(Route::Kind kind) const
    {
        QList<Seen> list;
        for (const Seen &s : seen)
            if (s.kind == kind)
                list.append(s);
        return list;
    }

    Fetching fetching;
    QTemporaryDir scratch;
    ScreenTable table;
    QList<Seen> seen;
    int status = -1;
};

TEST_F(SnapshotRun, PreviewStores)
{
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out")));
    const auto [out, err] = run(false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(err, "");
    // Only the screens are listed; the twelve cards are written as well, and
    // no video unless asked for.
    ASSERT_EQ(out.size(), 22);
    EXPECT_EQ(out.first(), QDir(scratch.filePath("out")).filePath("onboarding-light.png"));
    EXPECT_EQ(out.last(), QDir(scratch.filePath("out")).filePath("settings-dark.png"));
    EXPECT_EQ(cards().size(), 12);
    EXPECT_TRUE(cards().contains("card-dark-portrait.png"));

    // onboarding, then the four dashboards, light and dark each.
    const QList<Seen> onboarding = of(Route::Kind::onboarding);
    ASSERT_EQ(onboarding.size(), 2);
    EXPECT_EQ(onboarding[0].accounts, 0);
    const QList<Seen> dashboards = of(Route::Kind::overview);
    ASSERT_EQ(dashboards.size(), 8);
    const Seen &main = dashboards[0], &single = dashboards[2], &away = dashboards[4], &all = dashboards[6];
    EXPECT_EQ(main.accounts, 2);
    EXPECT_EQ(main.period, Period::today);
    EXPECT_FALSE(main.away);
    EXPECT_EQ(single.accounts, 1);
    EXPECT_EQ(single.period, Period::thisYear);
    EXPECT_NE(single.store, main.store);
    EXPECT_EQ(away.accounts, 1);
    EXPECT_TRUE(away.away);
    EXPECT_EQ(all.accounts, 2);
    EXPECT_EQ(all.period, Period::allTime);
    EXPECT_NE(all.store, main.store);
    for (const Route::Kind kind :
        { Route::Kind::activity, Route::Kind::mrr, Route::Kind::movement, Route::Kind::share }) {
        ASSERT_EQ(of(kind).size(), 2);
        EXPECT_EQ(of(kind)[0].store, main.store);
        EXPECT_EQ(of(kind)[0].period, Period::today);
    }
    // The sample stores saved their period and currency in their own file.
    EXPECT_EQ(Settings(scratch.filePath("settings.json")).period(), Period::today);
    EXPECT_EQ(Settings(scratch.filePath("settings.json")).currency(), "usd");
}

// The settings picture shows the avatar style and Gravatar choice the user
// saved, or their defaults, while no screen can fetch a customer's picture:
// every one draws initials, the same on every run.
TEST_F(SnapshotRun, TheUsersAvatarChoiceIsShownButNoPictureIsFetched)
{
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out")));
    struct Case {
        const char *name;
        std::optional<std::pair<AvatarStyle, bool>> saved;
        AvatarStyle style;
        bool gravatar;
    };
    for (const Case &c : { Case { "defaults", std::nullopt, AvatarStyle::lorelei, true },
             Case { "saved", std::pair(AvatarStyle::glass, false), AvatarStyle::glass, false } }) {
        SCOPED_TRACE(c.name);
        seen.clear();
        QFile::remove(scratch.filePath("settings.json"));
        if (c.saved) {
            Settings user(scratch.filePath("settings.json"));
            user.setAvatarStyle(c.saved->first);
            user.setGravatar(c.saved->second);
        }
        // As the program provides it for a normal run.
        AvatarSource::provide([this]() -> AvatarSource & { return fetching; });
        run(false);
        EXPECT_EQ(status, 0);
        const QList<Seen> settings = of(Route::Kind::settings);
        ASSERT_EQ(settings.size(), 2);
        for (const Seen &s : settings) {
            EXPECT_EQ(s.avatarStyle, c.style);
            EXPECT_EQ(s.gravatar, c.gravatar);
        }
        ASSERT_EQ(seen.size(), 22);
        for (const Seen &s : seen)
            EXPECT_FALSE(s.pictures) << int(s.kind);
    }
    AvatarSource::provide({});
}

TEST_F(SnapshotRun, DemoAccountInTheMainStoreOnly)
{
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out")));
    const auto [out, err] = run(true);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.size(), 22);
    const QList<Seen> dashboards = of(Route::Kind::overview);
    ASSERT_EQ(dashboards.size(), 8);
    const Seen &main = dashboards[0], &single = dashboards[2], &away = dashboards[4], &all = dashboards[6];
    EXPECT_EQ(main.accounts, 1);
    // The same store, now in its own period.
    EXPECT_EQ(single.store, main.store);
    EXPECT_EQ(single.period, Period::thisYear);
    EXPECT_EQ(away.accounts, 1);
    EXPECT_TRUE(away.away);
    EXPECT_EQ(all.accounts, 2);
    EXPECT_EQ(of(Route::Kind::onboarding)[0].accounts, 0);
}

TEST_F(SnapshotRun, ScreenWithoutFactoryIsSkippedAndSaid)
{
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out")));
    table = ScreenTable::standard();
    for (size_t i = 0; i < Route::kindCount; ++i)
        if (Route::Kind(i) != Route::Kind::mrr)
            provide(Route::Kind(i));
    const auto [out, err] = run(false);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.size(), 20);
    EXPECT_FALSE(out.join('\n').contains("mrr-"));
    EXPECT_EQ(err, "zephlow: mrr skipped: this build has no such screen\n");
}

TEST_F(SnapshotRun, FileThatCannotBeWrittenIsSaidAndFailsTheRun)
{
    // A folder where one screen's picture and one card should go.
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out/dashboard-dark.png")));
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out/card-chart-square.png")));
    const auto [out, err] = run(false);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.size(), 21);
    EXPECT_FALSE(out.join('\n').contains("dashboard-dark.png"));
    const QStringList said = err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(said.size(), 2) << err.toStdString();
    const auto notWritten
        = [this](const char *name) { return "zephlow: " + scratch.filePath(name) + " not written: "; };
    EXPECT_TRUE(said[0].startsWith(notWritten("out/dashboard-dark.png"))) << err.toStdString();
    EXPECT_TRUE(said[1].startsWith(notWritten("out/card-chart-square.png"))) << err.toStdString();
}

TEST_F(SnapshotRun, VideoThatCannotBeWrittenIsListedWithWhyAndFailsTheRun)
{
    // A folder where the video should go.
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out/card-breakdown-square.mp4")));
    const auto [out, err] = run(false, true);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(out.size(), 23);
    EXPECT_TRUE(out.last().startsWith("video: ")) << out.last().toStdString();
    EXPECT_EQ(err, "");
}

// The disk fills while one picture is written: it is said and fails the run,
// never listed as written.
TEST_F(SnapshotRun, APictureCutShortByAFullDiskIsNotListed)
{
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("out")));
    const AtomicFile::ScopedCalls full(
        std::make_shared<FailingDisk>(FailingDisk::Step::write, QStringLiteral("settings-light.png")));
    const auto [out, err] = run(false);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out.size(), 21);
    EXPECT_FALSE(out.join('\n').contains("settings-light.png"));
    EXPECT_EQ(err, "zephlow: " + scratch.filePath("out/settings-light.png") + " not written: No space left on device\n");
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("out/settings-light.png")));
}

} // namespace
} // namespace zephlow::test
