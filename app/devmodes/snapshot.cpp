#include "devmodes/snapshot.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/regular_file.h"
#include "devmodes/check.h"
#include "devmodes/demo.h"
#include "devmodes/preview.h"
#include "panel/avatar_source.h"
#include "panel/screen_table.h"
#include "share/card_export.h"
#include "share/share_export.h"
#include "share/share_store.h"
#include "ui/appearance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>

namespace zephlow {

namespace {

constexpr qint64 kHistory = 30;
constexpr qint64 kDemoHistory = 64;

// Writes the picture in place of a file there; the error's text on failure.
std::optional<QString> writePNG(const QString &path, const QImage &image)
{
    AtomicFile file(path, AtomicFile::Access::user);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (!image.save(&file, "PNG")) {
        // A failed write of the device, or the encoder's own failure.
        const QString why = file.errorString();
        file.cancel();
        return why.isEmpty() || why == QStringLiteral("Unknown error") ? QStringLiteral("the picture could not be encoded") : why;
    }
    return file.commit();
}

void say(std::FILE *to, const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), to);
    std::fflush(to);
}

// The stores the screens show, each over freshly made sample data.
struct SampleStores {
    std::unique_ptr<Store> main;
    std::unique_ptr<Store> single; // null when the main store serves
    std::unique_ptr<Store> away;
    std::unique_ptr<Store> all;
    std::unique_ptr<Store> empty;

    [[nodiscard]] Store &of(SnapshotShot::Source source) const
    {
        using S = SnapshotShot::Source;
        switch (source) {
        case S::single:
            return single ? *single : *main;
        case S::away:
            return *away;
        case S::all:
            return *all;
        case S::empty:
            return *empty;
        case S::main:
            break;
        }
        return *main;
    }
};

SampleStores makeStores(bool demo, const Snapshot::Parts &parts)
{
    Store::Parts storeParts;
    storeParts.settings = parts.settings;
    storeParts.clock = parts.clock;
    // No market rates: the sample data are in dollars, shown in dollars.
    storeParts.marketRatesFile
        = QFileInfo(parts.settings->filePath()).dir().filePath(QStringLiteral("no-rates"));
    const auto make = [&](const QList<Preview::Account> &accounts, qint64 history) {
        return Preview::store(accounts, history, storeParts);
    };
    const auto preview = [&] { return Preview::accounts(parts.clock()); };

    SampleStores stores;
    if (demo) {
        stores.main = make({ Demo::account(parts.clock()) }, kDemoHistory);
    } else {
        stores.main = make(preview().mid(0, 2), kHistory);
        stores.single = make(preview().mid(0, 1), kHistory);
    }
    stores.empty = make({}, kHistory);
    stores.away = make(preview().mid(0, 1), kHistory);
    stores.away->setAway(SnapshotPlan::awaySummary(parts.clock()));
    stores.all = make(preview().mid(0, 2), kHistory);
    return stores;
}

// The card of the month the share tab opens on when none is stored.
std::optional<ShareData> cardData(const Store &store, const QDateTime &now)
{
    const qint64 at = now.toSecsSinceEpoch();
    return ShareStore::shareData(store, ShareStore::defaultShareMonth(at), at);
}

QCoro::Task<void> writeVideo(ShareData data, QString path, std::optional<QString> *error)
{
    const SnapshotCard card = SnapshotPlan::videoCard;
    *error = co_await ShareExport::video(card.design, card.size, std::move(data), std::move(path));
}

} // namespace

std::optional<Snapshot::Options> Snapshot::options(const QStringList &arguments, bool videoVariable)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--snapshot"));
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return Options { arguments.at(at + 1), arguments.contains(QStringLiteral("--demo")),
        arguments.contains(QStringLiteral("--live")), videoVariable };
}

std::optional<QString> Snapshot::liveUnavailable(bool hasX11Display, bool hasWayland)
{
    if (hasX11Display)
        return std::nullopt;
    if (hasWayland)
        return QStringLiteral(
            "live snapshots grab windows from an X11 display, and this Wayland session has no "
            "XWayland (DISPLAY is not set); leave out --live to draw them offscreen");
    return QStringLiteral(
        "live snapshots need an X11 display (DISPLAY is not set); leave out --live to draw them "
        "offscreen");
}

int Snapshot::run(const Options &options, const ScreenTable &table, Parts parts)
{
    if (!parts.clock)
        parts.clock = &AccountEngine::systemTime;
    const QDir dir(options.dir);
    bool failed = false;
    // Says why a file is missing; a screen's picture that was written is
    // listed, the cards are not.
    const auto write = [&](const QString &name, const QImage &image, bool listed) {
        const QString path = dir.filePath(name);
        std::optional<QString> error;
        if (image.isNull())
            error = QStringLiteral("no picture could be taken");
        else
            error = writePNG(path, image);
        if (error) {
            failed = true;
            say(parts.err, QStringLiteral("zephlow: %1 not written: %2").arg(path, *error));
            return;
        }
        if (listed)
            say(parts.out, path);
    };

    // No customer's picture is fetched: every screen draws initials, with no
    // network and the same every time, whatever avatar style the settings
    // picture shows.
    AvatarSource::provide({});
    const SampleStores stores = makeStores(options.demo, parts);
    SnapshotRender::Extras extras { SnapshotPlan::story(stores.main->data().stories),
        SnapshotPlan::sampleDetail(parts.clock()) };

    for (const SnapshotShot &shot : SnapshotPlan::shots()) {
        Store &store = stores.of(shot.source);
        store.setPeriod(shot.period);
        for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
            // Kit widgets that follow the desktop's scheme follow this one.
            Appearance::instance().setOverride(scheme);
            std::unique_ptr<QWidget> root = SnapshotRender::build(table, shot, store, extras, scheme);
            if (!root) {
                if (scheme == Scheme::light)
                    say(parts.err,
                        QStringLiteral("zephlow: %1 skipped: this build has no such screen").arg(shot.name));
                continue;
            }
            const QImage image = options.live ? SnapshotRender::live(*root, parts.style)
                                              : SnapshotRender::offscreen(*root, scheme, parts.style);
            root.reset();
            write(SnapshotPlan::fileName(shot, scheme), image, true);
        }
    }
    Appearance::instance().setOverride(std::nullopt);

    const std::optional<ShareData> data = cardData(*stores.main, parts.clock());
    if (!data)
        return failed ? 1 : 0;
    for (const SnapshotCard &card : SnapshotPlan::cards())
        write(SnapshotPlan::fileName(card), CardExport::stillImage(card.design, card.size, *data), false);

    if (options.video) {
        const QString path = dir.filePath(SnapshotPlan::videoFileName());
        std::optional<QString> error;
        // The writer works on a thread of its own; the event loop turns here
        // until it is done.
        runToEnd(writeVideo(*data, path, &error));
        if (error) {
            failed = true;
            say(parts.out, QStringLiteral("video: ") + *error);
        }
    }
    return failed ? 1 : 0;
}

namespace {

QtMessageHandler g_nextHandler = nullptr;

// The offscreen platform warns about every window that has size limits; the
// warning says nothing about the pictures and would bury the list of files.
void quietOffscreenPlatform()
{
    g_nextHandler = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
        if (type == QtWarningMsg && text == QLatin1String("This plugin does not support propagateSizeHints()"))
            return;
        if (g_nextHandler)
            g_nextHandler(type, context, text);
    });
}

} // namespace

int Snapshot::main(int argc, char **argv, const Options &options)
{
    if (options.live) {
        const std::optional<QString> why = liveUnavailable(
            !qEnvironmentVariableIsEmpty("DISPLAY"), !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
        if (why) {
            say(stderr, QStringLiteral("zephlow: ") + *why);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        // The same pictures whatever the desktop, and no display needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        quietOffscreenPlatform();
    }

    // Made when missing; a folder that takes no file ends the mode before
    // any work.
    QTemporaryFile probe(QDir(options.dir).filePath(QStringLiteral(".zephlow-XXXXXX")));
    if (!QDir().mkpath(options.dir) || !probe.open()) {
        say(stderr, QStringLiteral("zephlow: cannot write into the folder %1").arg(options.dir));
        return 1;
    }
    probe.remove();

    // The user's saved choices (chart style, the share card's design) apply;
    // what the sample stores save goes to the copy.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        say(stderr,
            QStringLiteral("zephlow: no scratch folder for the sample settings: ") + scratch.errorString());
        return 1;
    }
    const QString own = scratch.filePath(QStringLiteral("settings.json"));
    // Only a regular file is copied: a FIFO in its place would hold the run.
    constexpr qint64 kMostSettingsBytes = qint64(64) << 20;
    if (const std::optional<QByteArray> saved
        = RegularFile::read(Settings().filePath(), RegularFile::Links::follow, kMostSettingsBytes))
        (void)AtomicFile::write(own, *saved);
    // Caches (customers' pictures) go to the scratch folder too.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("cache"))));

    // Qt is given the program's name only: every argument here is the
    // mode's, and a folder named like one of Qt's own options ("-platform",
    // "-reverse") is a folder and nothing else.
    char name[] = "zephlow";
    int qtArgc = 1;
    char *qtArgv[] = {argc > 0 ? argv[0] : name, nullptr};
    QApplication app(qtArgc, qtArgv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));

    Parts parts;
    parts.settings = std::make_shared<Settings>(own);
    parts.clock = &AccountEngine::systemTime;
    const int status = run(options, ScreenTable::shared(), std::move(parts));
    // The sample stores' work aside ends while the application is whole.
    waitForBackgroundWork();
    return status;
}

} // namespace zephlow
