// The live screenshot mode on an X11 display: each screen is shown as a
// window and grabbed from the display.
#include "program.h"
#include "support/qt_print.h"

#include <QDir>
#include <QImage>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(SnapshotLive, GrabsEveryScreenFromTheDisplay)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs the X display of with-desktop";
    QTemporaryDir scratch;
    const QString dir = scratch.filePath("live");
    QProcessEnvironment display;
    display.insert("DISPLAY", qEnvironmentVariable("DISPLAY"));
    const ProgramRun run = runProgram(
        { "--snapshot", dir, "--demo", "--live" }, std::nullopt, std::chrono::seconds(240), display);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Only the screens are listed; the cards are drawn offscreen as always.
    const QStringList paths = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(paths.size(), 22) << run.err.toStdString();
    EXPECT_EQ(paths.first(), QDir(dir).filePath("onboarding-light.png"));
    EXPECT_EQ(paths.last(), QDir(dir).filePath("settings-dark.png"));
    EXPECT_EQ(QDir(dir).entryList({ "card-*.png" }, QDir::Files).size(), 12);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const QImage image(path);
        ASSERT_FALSE(image.isNull());
        // The display's own pixels: one per point.
        EXPECT_EQ(image.width(), 400);
        if (!path.contains("onboarding") && !path.contains("settings")) {
            EXPECT_EQ(image.height(), 640);
        }
        // Not one flat colour.
        const QColor edge = image.pixelColor(1, image.height() / 2);
        bool ink = false;
        for (int y = 0; y < image.height() && !ink; y += 7)
            for (int x = 0; x < image.width() && !ink; x += 7)
                ink = image.pixelColor(x, y) != edge;
        EXPECT_TRUE(ink);
        // Windows taller than the display come out whole: the panel's colour
        // reaches the bottom.
        EXPECT_EQ(image.pixelColor(1, image.height() - 2), edge);
        EXPECT_EQ(edge.lightnessF() > 0.5, path.endsWith("-light.png"));
    }
}

} // namespace
} // namespace zephlow::test
