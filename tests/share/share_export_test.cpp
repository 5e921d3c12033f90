// The card video: its geometry and timing, the MP4 as ffprobe reads it, and
// what a failed or stopped export leaves behind. Videos are made small (a
// long side of a few hundred pixels) through the same road as the real ones.
#include "share/share_canvas.h"
#include "share/share_export.h"
#include "share_fixtures.h"
#include "support/coro_wait.h"
#include "support/counting_disk.h"
#include "support/failing_disk.h"
#include "support/qt_print.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zephlow {
namespace {

using test::march;
namespace Export = ShareExport;

constexpr int kSmall = 320;

// What ffprobe says of a video's only stream and its container.
struct Probe {
    QJsonObject stream;
    QJsonObject format;
    QList<double> frameTimes;
};

Probe probe(const QString &path)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
        { "-v", "error", "-count_frames", "-show_streams", "-show_format", "-show_entries", "frame=pts_time",
            "-of", "json", path });
    EXPECT_TRUE(ffprobe.waitForFinished(60000)) << "ffprobe is needed (Debian package ffmpeg)";
    EXPECT_EQ(ffprobe.exitCode(), 0) << ffprobe.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probe p;
    const QJsonArray streams = root[QStringLiteral("streams")].toArray();
    EXPECT_EQ(streams.size(), 1);
    p.stream = streams.first().toObject();
    p.format = root[QStringLiteral("format")].toObject();
    for (const QJsonValue frame : root[QStringLiteral("frames")].toArray())
        p.frameTimes << frame[QStringLiteral("pts_time")].toString().toDouble();
    return p;
}

std::optional<QString> exportVideo(
    ShareDesign design, ShareSize size, const QString &path, int longSide = kSmall)
{
    return blockOn(Export::detail::video(design, size, march(), path, longSide));
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST(ShareExport, FrameSizeIsEvenWithTheLongSideAt3000Pixels)
{
    const struct {
        ShareSize size;
        QSize frame;
    } cases[] = {
        { ShareSize::landscape, { 3000, 1688 } }, // 1687.5 rounds up to an even 1688
        { ShareSize::fiveFour, { 3000, 2400 } },
        { ShareSize::square, { 3000, 3000 } },
        { ShareSize::portrait, { 2400, 3000 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(ShareSizes::rawValue(c.size).toStdString());
        EXPECT_EQ(Export::videoFrameSize(c.size), c.frame);
    }
    // At a small long side the halves fall elsewhere: 225 px becomes 226.
    EXPECT_EQ(Export::detail::videoFrameSize(ShareSize::landscape, 400), QSize(400, 226));
}

TEST(ShareExport, ProgressHoldsThenClimbsThenHolds)
{
    const struct {
        int frame;
        qreal progress;
    } cases[] = {
        { 0, 0 },
        { 15, 0 },
        { 16, 1.0 / 75 },
        { 50, 35.0 / 75 },
        { 89, 74.0 / 75 },
        { 90, 1 },
        { 91, 1 },
        { 149, 1 },
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(Export::videoProgress(c.frame), c.progress) << "frame " << c.frame;
}

TEST(ShareExport, WritesFiveSecondsOfHighProfileH264)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.mp4"));
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::landscape, path, 400), std::nullopt);

    const Probe p = probe(path);
    EXPECT_EQ(p.stream[QStringLiteral("codec_name")].toString(), QStringLiteral("h264"));
    EXPECT_EQ(p.stream[QStringLiteral("profile")].toString(), QStringLiteral("High"));
    EXPECT_EQ(p.stream[QStringLiteral("pix_fmt")].toString(), QStringLiteral("yuv420p"));
    EXPECT_EQ(p.stream[QStringLiteral("color_space")].toString(), QStringLiteral("bt709"));
    EXPECT_EQ(p.stream[QStringLiteral("color_range")].toString(), QStringLiteral("tv"));
    EXPECT_EQ(p.stream[QStringLiteral("width")].toInt(), 400);
    EXPECT_EQ(p.stream[QStringLiteral("height")].toInt(), 226);
    EXPECT_EQ(p.stream[QStringLiteral("r_frame_rate")].toString(), QStringLiteral("30/1"));
    EXPECT_EQ(p.stream[QStringLiteral("nb_read_frames")].toString(), QStringLiteral("150"));
    EXPECT_DOUBLE_EQ(p.stream[QStringLiteral("duration")].toString().toDouble(), 5.0);
    EXPECT_DOUBLE_EQ(p.format[QStringLiteral("duration")].toString().toDouble(), 5.0);
    EXPECT_TRUE(p.format[QStringLiteral("format_name")].toString().contains(QStringLiteral("mp4")));
    ASSERT_EQ(p.frameTimes.size(), Export::kVideoFrames);
    for (int f = 0; f < Export::kVideoFrames; ++f)
        EXPECT_NEAR(p.frameTimes[f], f / 30.0, 1e-4) << "frame " << f;
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("card.mp4") });
}

// Frames of a video as ffmpeg decodes them, in 8-bit RGB.
QList<QImage> decodedFrames(const QString &path, QSize size, const QList<int> &frames)
{
    QStringList picks;
    for (int f : frames)
        picks << QStringLiteral("eq(n\\,%1)").arg(f);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        { "-v", "error", "-i", path, "-vf", "select='" + picks.join('+') + "'", "-vsync", "0", "-f",
            "rawvideo", "-pix_fmt", "rgb24", "-" });
    EXPECT_TRUE(ffmpeg.waitForFinished(60000));
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 3;
    QList<QImage> images;
    for (qsizetype at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        images << QImage(reinterpret_cast<const uchar *>(bytes.constData() + at), size.width(), size.height(),
            size.width() * 3, QImage::Format_RGB888)
                      .copy();
    }
    return images;
}

// The mean difference of each channel, 0 to 255.
QList<double> channelDifference(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB888);
    const QImage y = b.convertToFormat(QImage::Format_RGB888);
    QList<double> sums(3, 0);
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row);
        const uchar *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i)
            sums[i % 3] += std::abs(int(p[i]) - int(q[i]));
    }
    for (double &s : sums)
        s /= double(x.width()) * x.height();
    return sums;
}

// Of the pixels where a and b differ clearly, the share where frame is
// nearer a.
double nearerTheFirst(const QImage &frame, const QImage &a, const QImage &b)
{
    const auto distance = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    };
    int differing = 0, nearer = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb f = frame.pixel(x, y), p = a.pixel(x, y), q = b.pixel(x, y);
            if (distance(p, q) < 60)
                continue;
            ++differing;
            nearer += distance(f, p) < distance(f, q);
        }
    }
    EXPECT_GT(differing, 100);
    return differing ? double(nearer) / differing : 0;
}

// The video shows the card: its start state first, the finished card last,
// in the card's own colours (a swapped red and blue would stand out).
TEST(ShareExport, FramesShowTheCardFromStartToFinish)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.mp4"));
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), std::nullopt);
    const QSize size = Export::detail::videoFrameSize(ShareSize::square, kSmall);
    const QList<QImage> frames = decodedFrames(path, size, { 0, 149 });
    ASSERT_EQ(frames.size(), 2);

    const ShareCanvas::Layout layout = ShareCanvas::layout(ShareDesign::chart, ShareSize::square, march());
    const qreal scale = ShareCanvas::scaleFor(ShareSize::square, kSmall);
    const QImage start = ShareCanvas::render(layout, scale, 0);
    const QImage finished = ShareCanvas::render(layout, scale, 1);
    ASSERT_EQ(start.size(), size);
    for (double d : channelDifference(frames[1], finished))
        EXPECT_LT(d, 3);
    // Where the two states differ, each frame shows its own.
    EXPECT_GT(nearerTheFirst(frames[0], start, finished), 0.9);
    EXPECT_GT(nearerTheFirst(frames[1], finished, start), 0.9);
}

TEST(ShareExport, TheCallerKeepsItsEventLoopWhileTheVideoIsMade)
{
    QTemporaryDir dir;
    int ticks = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    ASSERT_EQ(exportVideo(ShareDesign::dark, ShareSize::square, dir.filePath(QStringLiteral("v.mp4"))),
        std::nullopt);
    // Making 150 frames takes far longer than a few ticks; a caller that
    // painted and encoded itself would see none.
    EXPECT_GT(ticks, 5);
}

TEST(ShareExport, ASecondExportReplacesTheFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.mp4"));
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), std::nullopt);
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::portrait, path), std::nullopt);

    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("card.mp4") });
    const Probe p = probe(path);
    EXPECT_EQ(QSize(p.stream[QStringLiteral("width")].toInt(), p.stream[QStringLiteral("height")].toInt()),
        Export::detail::videoFrameSize(ShareSize::portrait, kSmall));
}

// Exports killed on the way left hidden partial videos in the folder: the
// next export clears those of the cards' files, and nothing of the user's.
TEST(ShareExport, PartialFilesOfKilledExportsGoWithTheNextExport)
{
    QTemporaryDir dir;
    const auto plant = [&dir](const char *name, bool old) {
        QFile file(dir.filePath(QString::fromUtf8(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.flush();
        if (old) {
            const QDateTime hourAgo = QDateTime::currentDateTimeUtc().addSecs(-3600);
            EXPECT_TRUE(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
        }
    };
    plant(".Zephlow MRR May 2025 Chart 16x9.mp4.3f9a0c12d4e5b6a7~", true);
    plant(".Zephlow MRR April 2025 Dark 1x1.mp4.00000000000001b0~", true);
    plant(".Zephlow MRR April 2025 Dark 1x1.png.2c2c2c2c2c2c2c2c~", true);
    plant(".Zephlow MRR June 2025 Chart 1x1.mp4.9a9a9a9a9a9a9a9a~", false); // an export under way
    plant(".Zephlow MRR March 2025 Chart 1x1.png.old~", true); // the user's own copy
    plant(".holiday.mp4.3f9a0c12d4e5b6a7~", true);
    plant(".notes.txt~", true);

    const QString path = dir.filePath(QStringLiteral("Zephlow MRR June 2025 Chart 1x1.mp4"));
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), std::nullopt);
    QStringList left = entries(dir.path());
    left.sort();
    EXPECT_EQ(left,
        (QStringList { ".Zephlow MRR June 2025 Chart 1x1.mp4.9a9a9a9a9a9a9a9a~",
            ".Zephlow MRR March 2025 Chart 1x1.png.old~", ".holiday.mp4.3f9a0c12d4e5b6a7~", ".notes.txt~",
            "Zephlow MRR June 2025 Chart 1x1.mp4" }));
}

TEST(ShareExport, AFolderThatCannotBeWrittenGivesTheFilesErrorAndNoFile)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir(dir.path()).mkdir(QStringLiteral("locked"));
    QFile::setPermissions(dir.filePath(QStringLiteral("locked")), QFile::ReadOwner | QFile::ExeOwner);

    const struct {
        const char *name;
        QString folder;
        QString error;
    } cases[] = {
        { "missing folder", dir.filePath(QStringLiteral("missing")),
            QStringLiteral("No such file or directory") },
        { "a file in the folder's place", blocker.fileName(), QStringLiteral("Not a directory") },
        { "read-only folder", dir.filePath(QStringLiteral("locked")), QStringLiteral("Permission denied") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Permissions do not hold back the superuser.
        if (c.folder.endsWith(QStringLiteral("locked")) && geteuid() == 0)
            continue;
        EXPECT_EQ(
            exportVideo(ShareDesign::chart, ShareSize::square, c.folder + QStringLiteral("/v.mp4")), c.error);
    }
    EXPECT_TRUE(entries(dir.filePath(QStringLiteral("locked"))).isEmpty());
    EXPECT_EQ(entries(dir.path()).size(), 2);
}

// A folder where the video goes would refuse it only once the whole video
// is made: the export says so before it makes anything, with the error the
// end would give, and the folder stays as it was with all it holds. Once
// the folder is gone, the same path gets its video.
TEST(ShareExport, AFolderInTheVideosPlaceFailsBeforeTheEncode)
{
    QTemporaryDir dir;
    const QString name = QStringLiteral("Zephlow MRR March 2025 Chart 1x1.mp4");
    const QString path = dir.filePath(name);
    for (const char *inside : {"", "kept.txt"}) {
        SCOPED_TRACE(*inside ? "a folder with a file" : "an empty folder");
        ASSERT_TRUE(QDir().mkpath(path));
        if (*inside) {
            QFile kept(path + u'/' + QLatin1String(inside));
            ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
            kept.write("the user's");
        }
        auto disk = std::make_shared<test::CountingDisk>();
        {
            const AtomicFile::ScopedCalls counted(disk);
            EXPECT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), QStringLiteral("Is a directory"));
        }
        // Not a byte of video was written, nor anything finished.
        EXPECT_EQ(disk->of(name).bytes, 0);
        EXPECT_TRUE(disk->steps().isEmpty()) << disk->steps().join(u',').toStdString();
        EXPECT_TRUE(QFileInfo(path).isDir());
        EXPECT_EQ(entries(path), *inside ? QStringList{QLatin1String(inside)} : QStringList());
        EXPECT_EQ(entries(dir.path()), QStringList{name});
        ASSERT_TRUE(QDir(path).removeRecursively());
    }
    auto disk = std::make_shared<test::CountingDisk>();
    {
        const AtomicFile::ScopedCalls counted(disk);
        ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), std::nullopt);
    }
    EXPECT_GT(disk->of(name).bytes, 8000);
    EXPECT_EQ(disk->of(name).commits, 1);
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(entries(dir.path()), QStringList{name});
}

TEST(ShareExport, AnEncoderThatCannotStartSaysSo)
{
    QTemporaryDir dir;
    // One pixel on the long side leaves a landscape frame no height at all.
    const auto error = exportVideo(ShareDesign::chart, ShareSize::landscape, dir.filePath("v.mp4"), 1);
    EXPECT_EQ(error, QStringLiteral("the video encoder didn't start"));
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// The file stops growing halfway through (as on a full disk): the export
// fails with the file's error and nothing is left, neither the video nor its
// temporary file, and an earlier video under the name is kept.
TEST(ShareExport, AFailedWriteLeavesNoPartialFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.mp4"));
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::landscape, path), std::nullopt);
    const QByteArray earlier = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const auto error = exportVideo(ShareDesign::dark, ShareSize::square, path);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error, QStringLiteral("File too large"));
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("card.mp4") });
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), earlier);
}

// The disk fills in the video's last kilobytes, which wait in a buffer until
// the file is finished: the export fails, and the earlier video stays.
TEST(ShareExport, ADiskThatFillsAtTheEndFailsTheExport)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("card.mp4"));
    ASSERT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), std::nullopt);
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    const QByteArray before = earlier.readAll();
    ASSERT_GT(before.size(), 8000);

    auto disk = std::make_shared<test::FailingDisk>(test::FailingDisk::Step::full, QStringLiteral("card.mp4"));
    disk->setRoom(before.size() - 2000);
    {
        const AtomicFile::ScopedCalls full(disk);
        EXPECT_EQ(exportVideo(ShareDesign::chart, ShareSize::square, path), qt_error_string(ENOSPC));
    }
    EXPECT_EQ(entries(dir.path()), QStringList { QStringLiteral("card.mp4") });
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), before);
}

// What quitting the application does to an export under way: it ends at
// the next frame, and no file is left, temporary or not.
TEST(ShareExport, StoppingAnExportLeavesNoFile)
{
    QTemporaryDir dir;
    auto task = Export::video(ShareDesign::breakdown, ShareSize::square, march(), dir.filePath("v.mp4"));
    // Well into the video, which at 3000 pixels takes seconds.
    QElapsedTimer running;
    running.start();
    waitFor([&] { return running.elapsed() > 300; });
    Export::detail::stopAll();
    EXPECT_TRUE(entries(dir.path()).isEmpty());
    EXPECT_EQ(blockOn(std::move(task)), QStringLiteral("the video was stopped"));
}

// The same, as a whole application quitting, by leaving its event loop or by
// returning from main: it ends normally, soon, and leaves no file.
TEST(ShareExport, QuittingTheApplicationDuringAnExportLeavesNoFile)
{
    for (const char *how : { "quit", "return" }) {
        SCOPED_TRACE(how);
        QTemporaryDir dir;
        QProcess app;
        app.start(QStringLiteral(ZEPHLOW_VIDEO_QUIT_HELPER), { dir.filePath(QStringLiteral("v.mp4")), how });
        // Well short of the time a whole 3000-pixel video takes, even for a
        // checked build, which is slow to start and checks its leaks at exit.
        ASSERT_TRUE(app.waitForFinished(60000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
        EXPECT_EQ(app.exitCode(), 0);
        EXPECT_TRUE(entries(dir.path()).isEmpty());
    }
}

} // namespace
} // namespace zephlow
