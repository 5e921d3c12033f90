// The whole card video at 3000 pixels, as the "Video" button makes it, next
// to the ffmpeg command line encoding the same frames with the same settings
// from raw files written beforehand. The two alternate within each
// iteration, so a busy machine slows both alike; the reported time is the
// export's, with the reference's time, the ratio and both peaks of resident
// memory as counters.
#include "resident_memory.h"
#include "share/mp4_writer.h"
#include "share/share_canvas.h"
#include "share/share_export.h"
#include "support/coro_wait.h"
#include "support/test_environment.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace zephlow {
namespace {

ShareData month()
{
    ShareData d;
    d.monthStart = QDateTime(QDate(2026, 3, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    d.monthEnd = QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC).toSecsSinceEpoch();
    d.daysInMonth = 31;
    d.name = QStringLiteral("Acme Analytics");
    d.currency = QStringLiteral("eur");
    for (int day = 1; day <= 31; ++day)
        d.points.append({ day, 1200000 + (day - 1) * 10000 + (day % 3) * 2500 });
    for (int day = 1; day <= 28; ++day)
        d.previous.append({ day, 1000000 + (day - 1) * 7400 });
    d.start = 1200000;
    d.end = d.points.last().value;
    d.movement.new_ = 250000;
    d.movement.expansion = 120000;
    d.movement.contraction = -20000;
    d.movement.churn = -50000;
    return d;
}

// Raw frames live in memory when the machine has a memory file system, so
// the reference is not held up by a disk.
QString scratchRoot()
{
    return QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

// The video's frames as ffmpeg reads them: one raw file per frame, the hold
// at the end linked to the last drawn frame.
void writeFrames(const QString &dir, ShareDesign design, ShareSize size, const ShareData &data)
{
    const ShareCanvas::Layout layout = ShareCanvas::layout(design, size, data);
    const qreal scale = ShareCanvas::scaleFor(size, 3000);
    const QSize frame = ShareExport::videoFrameSize(size);
    QString last;
    for (int f = 0; f < ShareExport::kVideoFrames; ++f) {
        const QString name = QDir(dir).filePath(QStringLiteral("f%1.bgra").arg(f, 3, 10, QLatin1Char('0')));
        if (ShareExport::videoProgress(f) == 1 && !last.isEmpty()) {
            QFile::link(last, name);
            continue;
        }
        QImage image = ShareCanvas::render(layout, scale, ShareExport::videoProgress(f));
        image = image.convertToFormat(QImage::Format_RGB32).scaled(frame);
        QFile out(name);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(name));
        for (int y = 0; y < image.height(); ++y)
            out.write(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
        if (ShareExport::videoProgress(f) == 1)
            last = name;
    }
}

// The longest an export or the command line may take.
constexpr qint64 kLimitMs = 600000;

struct Run {
    double seconds = 0;
    double peakMB = 0;
};

// The command line, timed, with the peak resident memory of its process.
Run ffmpeg(const QString &frames, QSize frame, const QString &out)
{
    const Mp4Settings settings;
    const QStringList args { QStringLiteral("ffmpeg"), "-nostdin", "-v", "error", "-y", "-f", "image2",
        "-framerate", QString::number(ShareExport::kVideoFps), "-c:v", "rawvideo", "-pixel_format", "bgra",
        "-video_size", QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()), "-i",
        frames + "/f%03d.bgra", "-c:v", "libx264", "-profile:v", settings.profile, "-preset", settings.preset,
        "-b:v", QString::number(settings.bitRate), "-vf",
        "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic", "-pix_fmt", "yuv420p", "-colorspace",
        "bt709", "-color_primaries", "bt709", "-color_trc", "bt709", "-color_range", "tv", "-flags",
        "+global_header", out };
    QList<QByteArray> bytes;
    std::vector<char *> argv;
    for (const QString &a : args)
        bytes << a.toLocal8Bit();
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0)
        qFatal("ffmpeg is needed (Debian package ffmpeg)");
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, WNOHANG, &usage) == 0) {
        if (timer.elapsed() > kLimitMs) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            qFatal("ffmpeg did not end within %lld s", kLimitMs / 1000);
        }
        QThread::msleep(5);
    }
    Run r { timer.nsecsElapsed() / 1e9, usage.ru_maxrss / 1024.0 };
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("ffmpeg failed");
    return r;
}

Run exportVideo(ShareDesign design, ShareSize size, const ShareData &data, const QString &out)
{
    bench::resetPeak();
    const double before = bench::residentBytes() / 1e6;
    QElapsedTimer timer;
    timer.start();
    // An export that never ends stops the run with a message.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(
        &limit, &QTimer::timeout, [] { qFatal("the export did not end within %lld s", kLimitMs / 1000); });
    limit.start(std::chrono::milliseconds(kLimitMs));
    if (const auto error = blockOn(ShareExport::video(design, size, data, out)))
        qFatal("export failed: %s", qPrintable(*error));
    return { timer.nsecsElapsed() / 1e9, bench::peakBytes() / 1e6 - before };
}

void BM_VideoExport(benchmark::State &state)
{
    const ShareDesign design = ShareDesigns::allCases()[state.range(0)];
    const ShareSize size = ShareSizes::allCases()[state.range(1)];
    const ShareData data = month();
    QTemporaryDir frames(scratchRoot() + QStringLiteral("/zephlow-frames-XXXXXX"));
    QTemporaryDir out;
    writeFrames(frames.path(), design, size, data);
    const QSize frame = ShareExport::videoFrameSize(size);

    Run exports, reference;
    for (auto _ : state) {
        const Run r = ffmpeg(frames.path(), frame, out.filePath(QStringLiteral("reference.mp4")));
        const Run e = exportVideo(design, size, data, out.filePath(QStringLiteral("card.mp4")));
        state.SetIterationTime(e.seconds);
        reference.seconds += r.seconds;
        reference.peakMB = std::max(reference.peakMB, r.peakMB);
        exports.seconds += e.seconds;
        exports.peakMB = std::max(exports.peakMB, e.peakMB);
    }
    const double n = double(state.iterations());
    state.counters["ffmpeg_s"] = reference.seconds / n;
    state.counters["export_s"] = exports.seconds / n;
    state.counters["ratio"] = exports.seconds / reference.seconds;
    state.counters["ffmpeg_peak_MB"] = reference.peakMB;
    state.counters["export_peak_MB"] = exports.peakMB;
    state.SetLabel((ShareDesigns::rawValue(design) + QLatin1Char('/') + ShareSizes::rawValue(size)
        + QStringLiteral(" %1x%2").arg(frame.width()).arg(frame.height()))
                       .toStdString());
}

// The share tab's first choice, and the largest frame.
BENCHMARK(BM_VideoExport)
    ->Args({ 0, 0 })
    ->Args({ 1, 2 })
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kSecond);

} // namespace
} // namespace zephlow

int main(int argc, char **argv)
{
    QTemporaryDir home;
    zephlow::test::pinEnvironment(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
