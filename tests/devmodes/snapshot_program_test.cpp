// The screenshot mode of the real program: `zephlow --snapshot <dir> --demo`
// with no display, run twice on a pinned clock. The pictures are read back
// as a person would look at them: their sizes, the panel's colour where
// nothing is drawn and ink where the screen is.
#include "program.h"
#include "store/settings.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// The screens in the order they are written; the ones standing alone are
// as tall as their content, the others fill the panel's frame.
struct Screen {
    const char *name;
    bool alone = false;
};
const QList<Screen> kScreens { { "onboarding", true }, { "dashboard" }, { "dashboard-single" },
    { "dashboard-away" }, { "dashboard-all" }, { "activity" }, { "story" }, { "mrr" }, { "movement" },
    { "share" }, { "settings", true } };

struct Card {
    const char *name;
    QSize pixels;
};
const QList<Card> kCards { { "card-chart-landscape", { 3000, 1688 } },
    { "card-chart-fiveFour", { 3000, 2400 } }, { "card-chart-square", { 3000, 3000 } },
    { "card-chart-portrait", { 2400, 3000 } }, { "card-breakdown-landscape", { 3000, 1688 } },
    { "card-breakdown-fiveFour", { 3000, 2400 } }, { "card-breakdown-square", { 3000, 3000 } },
    { "card-breakdown-portrait", { 2400, 3000 } }, { "card-dark-landscape", { 3000, 1688 } },
    { "card-dark-fiveFour", { 3000, 2400 } }, { "card-dark-square", { 3000, 3000 } },
    { "card-dark-portrait", { 2400, 3000 } } };

const QString kFakeTime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1");

// Two pixels per point.
constexpr QSize kPanel { 800, 1280 };
constexpr int kWidth = 800;

// Frozen wall clock for the child; its timers run on the monotonic clock,
// which stays real.
QProcessEnvironment pinnedClock()
{
    QProcessEnvironment env;
    if (!QFile::exists(kFakeTime))
        return env;
    env.insert("LD_PRELOAD", kFakeTime);
    env.insert("FAKETIME", "2025-06-15 12:00:00");
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    env.insert("FAKETIME_NO_CACHE", "1");
    // A checked build's runtime wants to be loaded first.
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    return env;
}

const QString kVideo = QStringLiteral("card-breakdown-square.mp4");

// The screens' pictures of a run, in the order they are listed.
QStringList screenNames()
{
    QStringList names;
    for (const Screen &screen : kScreens)
        for (const char *scheme : { "light", "dark" })
            names << QStringLiteral("%1-%2.png").arg(screen.name, scheme);
    return names;
}

// Every picture of a run: the screens', then the cards', which are not listed.
QStringList expectedNames()
{
    QStringList names = screenNames();
    for (const Card &card : kCards)
        names << QString::fromLatin1(card.name) + ".png";
    return names;
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The share of pixels that differ clearly from the colour.
double inked(const QImage &image, const QColor &background)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 count = 0;
    for (int y = 0; y < rgb.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 2) {
            const QColor c(line[x]);
            count += std::abs(c.red() - background.red()) + std::abs(c.green() - background.green())
                    + std::abs(c.blue() - background.blue())
                > 24;
        }
    }
    return double(count) / double((rgb.height() + 1) / 2 * ((rgb.width() + 1) / 2));
}

class SnapshotProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        scratch = new QTemporaryDir;
        // The user's own settings, which the mode must leave as they are.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QDir(config + "/Zephlow").removeRecursively();
        {
            Settings user;
            user.setPeriod(Period::last7);
            user.setCurrency("eur");
            user.setChartStyle(ChartStyle::wave);
            settingsPath = user.filePath();
        }
        settingsBefore = read(settingsPath);
        for (const char *name : { "one", "two" }) {
            const QString dir = scratch->filePath(name);
            runs.append(runProgram(
                { "--snapshot", dir, "--demo" }, std::nullopt, std::chrono::seconds(280), pinnedClock()));
            dirs.append(dir);
        }
    }

    static void TearDownTestSuite()
    {
        delete scratch;
        runs.clear();
        dirs.clear();
    }

    static inline QTemporaryDir *scratch = nullptr;
    static inline QList<ProgramRun> runs;
    static inline QStringList dirs;
    static inline QString settingsPath;
    static inline QByteArray settingsBefore;
};

TEST_F(SnapshotProgram, ListsEveryScreenItWrote)
{
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const ProgramRun &run = runs[i];
        ASSERT_TRUE(run.finished) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QStringList paths;
        for (const QString &name : screenNames())
            paths << QDir(dirs[i]).filePath(name);
        EXPECT_EQ(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), paths);
        QStringList names = expectedNames();
        names.sort();
        EXPECT_EQ(QDir(dirs[i]).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        EXPECT_FALSE(run.err.contains("skipped")) << run.err.toStdString();
    }
}

TEST_F(SnapshotProgram, ScreensAreRealPictures)
{
    ASSERT_FALSE(dirs.isEmpty());
    const QDir dir(dirs.first());
    for (const Screen &screen : kScreens) {
        QList<double> lightness;
        for (const char *scheme : { "light", "dark" }) {
            SCOPED_TRACE(QStringLiteral("%1-%2").arg(screen.name, scheme).toStdString());
            const QImage image(dir.filePath(QStringLiteral("%1-%2.png").arg(screen.name, scheme)));
            ASSERT_FALSE(image.isNull());
            if (screen.alone) {
                EXPECT_EQ(image.width(), kWidth);
                EXPECT_GT(image.height(), 400);
            } else {
                EXPECT_EQ(image.size(), kPanel);
            }
            // The left edge is the panel's own colour; a good part of the
            // rest carries ink.
            const QColor edge = image.pixelColor(1, image.height() / 2);
            EXPECT_GT(inked(image, edge), 0.03);
            lightness << edge.lightnessF();
        }
        EXPECT_GT(lightness[0], 0.8);
        EXPECT_LT(lightness[1], 0.3);
    }
}

TEST_F(SnapshotProgram, CardsAreFullSize)
{
    const QDir dir(dirs.first());
    for (const Card &card : kCards) {
        SCOPED_TRACE(card.name);
        const QImage image(dir.filePath(QString::fromLatin1(card.name) + ".png"));
        EXPECT_EQ(image.size(), card.pixels);
        EXPECT_GT(inked(image, image.pixelColor(0, 0)), 0.03);
    }
}

TEST_F(SnapshotProgram, TwoRunsGiveTheSameBytes)
{
    if (!QFile::exists(kFakeTime))
        GTEST_SKIP() << "needs faketime (scripts/deps) to pin the program's clock";
    ASSERT_EQ(dirs.size(), 2);
    for (const QString &name : expectedNames())
        EXPECT_TRUE(read(QDir(dirs[0]).filePath(name)) == read(QDir(dirs[1]).filePath(name)))
            << name.toStdString();
}

TEST_F(SnapshotProgram, UserFilesStayAsTheyWere)
{
    EXPECT_EQ(read(settingsPath), settingsBefore);
    EXPECT_FALSE(settingsBefore.isEmpty());
    // Neither caches nor data of any account.
    for (const auto location : { QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation })
        EXPECT_FALSE(QFileInfo::exists(QStandardPaths::writableLocation(location) + "/Zephlow"));
    EXPECT_EQ(QDir(QFileInfo(settingsPath).path()).entryList(QDir::Files | QDir::Hidden),
        QStringList { "settings.json" });
}

TEST(SnapshotVideo, WritesTheCardVideoWithoutListingIt)
{
    QTemporaryDir scratch;
    const QString dir = scratch.filePath("video");
    QProcessEnvironment env = pinnedClock();
    // An empty value asks for the video too.
    env.insert("ZEPHLOW_SNAPSHOT_VIDEO", "");
    const ProgramRun run
        = runProgram({ "--snapshot", dir, "--demo" }, std::nullopt, std::chrono::seconds(280), env);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList screens;
    for (const QString &name : screenNames())
        screens << QDir(dir).filePath(name);
    EXPECT_EQ(QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts), screens);
    const QByteArray video = read(QDir(dir).filePath(kVideo));
    ASSERT_GT(video.size(), 10000);
    EXPECT_EQ(video.mid(4, 4), "ftyp");
}

TEST(SnapshotFolder, UnwritableFolderEndsWithAMessage)
{
    QTemporaryDir scratch;
    const QString file = scratch.filePath("plain-file");
    QFile(file).open(QIODevice::WriteOnly);
    const QString dir = file + "/pictures";
    const ProgramRun run = runProgram({ "--snapshot", dir, "--demo" });
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_TRUE(run.err.contains("cannot write into the folder " + dir.toUtf8())) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir));
}

TEST(SnapshotFolder, LiveWithoutX11SaysSo)
{
    QTemporaryDir scratch;
    QProcessEnvironment wayland;
    wayland.insert("WAYLAND_DISPLAY", "wayland-0");
    const ProgramRun run = runProgram({ "--snapshot", scratch.filePath("live"), "--live" }, std::nullopt,
        std::chrono::seconds(60), wayland);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray());
    EXPECT_TRUE(run.err.contains("no XWayland")) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(scratch.filePath("live")));
}

} // namespace
} // namespace zephlow::test
