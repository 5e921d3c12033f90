#include "share/share_export.h"

#include "core/atomic_file.h"
#include "share/mp4_writer.h"
#include "share/share_canvas.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <coroutine>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

namespace zephlow::ShareExport {

namespace {

constexpr int kLongSide = 3000;
// Frames before the animation starts, and frames it lasts.
constexpr int kStillFrames = 15;
constexpr int kAnimationFrames = 75;
// From here on every frame is the finished card.
constexpr int kLastAnimated = kStillFrames + kAnimationFrames;

// One export: what it draws, where to, and what came of it. The calling
// coroutine and the list of exports under way hold it; the worker thread
// only borrows it, since both outlive the thread.
struct VideoRun {
    ShareDesign design = ShareDesign::chart;
    ShareSize size = ShareSize::landscape;
    ShareData data;
    QString path;
    int longSide = kLongSide;

    std::atomic_bool stop = false;
    std::optional<QString> error;
    std::thread thread;
    // The caller, resumed once on the main thread: by the end of the work,
    // or by the quit that stopped it.
    std::coroutine_handle<> waiting;
    bool resumed = false;
};

void resume(VideoRun &run)
{
    if (!std::exchange(run.resumed, true))
        run.waiting.resume();
}

QString stoppedText()
{
    return QStringLiteral("the video was stopped");
}

// The image drawn to fill the whole frame.
QImage fitted(QImage image, QSize frame)
{
    if (image.size() == frame)
        return image;
    return image.scaled(frame, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// An export killed on the way leaves its new file, hidden, in the user's
// folder: those of earlier exports go before the next one. Only the names
// of the cards' own files are looked at.
void sweepEarlierExports(const QString &path)
{
    AtomicFile::sweepStale(QFileInfo(path).path(), [](QStringView target) {
        return target.startsWith(u"Zephlow MRR ") && (target.endsWith(u".mp4") || target.endsWith(u".png"));
    });
}

// A folder at the video's path would refuse the finished file only at the
// end, after the whole encode: it is told first, with the error that end
// would give. Only looked at, never followed: a link there is replaced.
std::optional<QString> blockedTarget(const QString &path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode))
        return qt_error_string(EISDIR);
    return std::nullopt;
}

std::optional<QString> writeVideo(const VideoRun &run)
{
    sweepEarlierExports(run.path);
    if (auto error = blockedTarget(run.path))
        return error;
    const QSize frame = detail::videoFrameSize(run.size, run.longSide);
    AtomicFile file(run.path, AtomicFile::Access::user);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // Declared after the file, so it is gone before an unfinished file is
    // thrown away.
    Mp4Writer writer(file);
    Mp4Settings settings; // the card video's, but for the size
    settings.frame = frame;
    settings.fps = kVideoFps;
    if (auto error = writer.start(settings))
        return error;

    // Measured here: fonts are not to be shared between threads.
    const ShareCanvas::Layout layout = ShareCanvas::layout(run.design, run.size, run.data);
    const qreal scale = ShareCanvas::scaleFor(run.size, run.longSide);
    bool previous = false; // the writer holds the last frame's image
    for (int f = 0; f < kVideoFrames; ++f) {
        if (run.stop)
            return stoppedText();
        if (f > kLastAnimated && previous) {
            if (auto error = writer.appendAgain(f))
                return error;
            continue;
        }
        const QImage image = ShareCanvas::render(layout, scale, videoProgress(f));
        // A frame that could not be drawn has no sample; the next one is
        // drawn anew.
        previous = !image.isNull();
        if (!previous)
            continue;
        if (auto error = writer.append(fitted(image, frame), f))
            return error;
    }
    if (auto error = writer.finish())
        return error;
    if (run.stop)
        return stoppedText();
    // The file's last bytes reach the disk here: a full disk is told now.
    return file.commit();
}

// The exports under way, so that quitting can stop them before the
// application they paint with is gone. Touched on the main thread only.
std::vector<std::shared_ptr<VideoRun>> &running()
{
    static std::vector<std::shared_ptr<VideoRun>> runs;
    return runs;
}

void forget(const VideoRun &run)
{
    auto &runs = running();
    runs.erase(
        std::remove_if(runs.begin(), runs.end(), [&](const auto &r) { return r.get() == &run; }), runs.end());
}

// Stops the exports when the application quits: at the end of its event
// loop, or at the latest while it is being destroyed, when it can still
// paint.
void watchQuit()
{
    static QPointer<QCoreApplication> watched;
    QCoreApplication *const app = QCoreApplication::instance();
    if (watched == app)
        return;
    watched = app;
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, &detail::stopAll);
    qAddPostRoutine(&detail::stopAll);
}

// Suspends the caller while the worker thread makes the video, and resumes
// it on the main thread afterwards.
struct VideoAwaiter {
    std::shared_ptr<VideoRun> run;

    bool await_ready() const noexcept { return false; }

    bool await_suspend(std::coroutine_handle<> waiting)
    {
        watchQuit();
        running().push_back(run);
        run->waiting = waiting;
        QCoreApplication *const app = QCoreApplication::instance();
        try {
            run->thread = std::thread([r = run.get(), app, kept = run]() mutable {
                try {
                    r->error = writeVideo(*r);
                } catch (const std::bad_alloc &) {
                    r->error = QStringLiteral("not enough memory for the video");
                }
                // Posted even when stopped; a quitting application never
                // turns its loop again, and its quit resumes the caller.
                QMetaObject::invokeMethod(
                    app, [kept = std::move(kept)] { resume(*kept); }, Qt::QueuedConnection);
            });
        } catch (const std::system_error &) {
            run->error = Mp4Writer::notStarted();
            return false; // no thread: the caller goes on at once
        }
        return true;
    }

    std::optional<QString> await_resume()
    {
        if (run->thread.joinable())
            run->thread.join();
        forget(*run);
        return run->error;
    }
};

} // namespace

QSize videoFrameSize(ShareSize size)
{
    return detail::videoFrameSize(size, kLongSide);
}

qreal videoProgress(int frame)
{
    if (frame < kStillFrames)
        return 0;
    return std::min<qreal>(1, qreal(frame - kStillFrames) / kAnimationFrames);
}

QCoro::Task<std::optional<QString>> video(ShareDesign design, ShareSize size, ShareData data, QString path)
{
    return detail::video(design, size, std::move(data), std::move(path), kLongSide);
}

namespace detail {

QSize videoFrameSize(ShareSize size, int longSide)
{
    const qreal scale = ShareCanvas::scaleFor(size, longSide);
    // std::round takes halves away from zero.
    const auto even = [](qreal side) { return 2 * int(std::round(side / 2)); };
    return { even(ShareSizes::width(size) * scale), even(ShareSizes::height(size) * scale) };
}

QCoro::Task<std::optional<QString>> video(
    ShareDesign design, ShareSize size, ShareData data, QString path, int longSide)
{
    Q_ASSERT(
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    auto run = std::make_shared<VideoRun>();
    run->design = design;
    run->size = size;
    run->data = std::move(data);
    run->path = std::move(path);
    run->longSide = longSide;
    // Named, not a temporary: GCC 12 destroys a temporary awaiter of a
    // co_return co_await twice.
    VideoAwaiter finished { std::move(run) };
    std::optional<QString> error = co_await finished;
    co_return error;
}

void stopAll()
{
    std::vector<std::shared_ptr<VideoRun>> runs;
    runs.swap(running());
    for (const auto &run : runs)
        run->stop = true;
    for (const auto &run : runs) {
        if (run->thread.joinable())
            run->thread.join();
    }
    // Each caller goes on with the stop's error now: no loop will deliver
    // the end of the work.
    for (const auto &run : runs)
        resume(*run);
}

} // namespace detail

} // namespace zephlow::ShareExport
