// The tray item on a session bus with a real StatusNotifierWatcher: what a
// host reads over D-Bus, how the label follows the store, clicks, whether a
// host shows it, and the fall back to a tray icon while no watcher runs.
#include "bar_contrast.h"
#include "core/atomic_file.h"
#include "manual_frame_timer.h"
#include "shell/tray/status_notifier_item.h"
#include "shell/tray/tray_icon_theme.h"
#include "shell/tray/tray_item.h"
#include "support/private_bus.h"
#include "watcher_support.h"

#include "../store/store_fixture.h"
#include "../ui/render_support.h"

#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QDir>
#include <QFile>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace zephlow::test {
namespace {

// Checks a TrayItem from outside its own object: a test makes a store and the item, then reads the
// item back through `reader`, a second bus connection, as a panel would. Watcher and host are
// child processes the fixture starts and ends. The animation runs on a clock the test moves and a
// frame timer it fires. Item and reader share one thread, so a read has to keep the event loop
// turning. Signals are counted by SignalLog from the moment it is connected, so tests that count
// exactly connect it once the item has settled. panelShot() runs this same program again as a
// child to photograph the panel.
constexpr int kShotWidth = 300;
constexpr int kShotHeight = 30;

// Records a D-Bus signal's arguments as a host's connection receives them.
class SignalLog : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] qsizetype size() const { return calls.size(); }
    // Needs at least one recorded signal, since QList::last() may not be called on an empty list;
    // callers wait for size() to grow first.
    [[nodiscard]] const QVariantList &last() const { return calls.last(); }

    // One entry for each signal received, in order of arrival. A label change to dollars, for
    // example, adds {"$1.2k", "$0.0k"}.
    QList<QVariantList> calls;

public Q_SLOTS:
    // Taking the whole message lets one slot serve signals of any signature, as Qt passes a
    // QDBusMessage parameter the message itself. listen() connects it by its text signature, so a
    // change of name or parameter here has to be made there too, and the compiler will not point
    // it out.
    void record(const QDBusMessage &message) { calls << message.arguments(); }
};

class TrayDesktopTest : public StoreTest {
protected:
    // Dark is the scheme the tests start in: those that compare pixmaps with Scheme::dark rely on
    // it, and the others set their own override. Qt finds connections by name, so the running
    // number gives this fixture a new one instead of one opened before.
    TrayDesktopTest()
        : scheme(Scheme::dark)
    {
        // A host's connection of its own, as a panel has.
        reader = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("host-%1").arg(++connections)));
    }

    // The order matters. The item goes first, so that it does not see the watcher leave and switch
    // to a tray icon in the middle of the teardown. stopWatcher() still asks the bus through
    // `reader`, so that connection is closed last.
    ~TrayDesktopTest() override
    {
        item.reset();
        stopHost();
        stopWatcher();
        QDBusConnection::disconnectFromBus(reader->name());
    }

    // A failed ASSERT here leaves only this function, not the test that called it; the test then
    // runs on and fails at its own first wait.
    void startWatcher()
    {
        watcher = std::make_unique<QProcess>();
        watcher->setProgram(QStringLiteral("status-notifier-watcher"));
        watcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        watcher->start();
        ASSERT_TRUE(watcher->waitForStarted());
        // A started process has not yet claimed its name on the bus. An item made in that gap
        // would find no watcher and take the tray icon instead, so tests go on only once the name
        // is registered.
        ASSERT_TRUE(waitFor([this] { return reader->interface()->isServiceRegistered(kWatcher).value(); }));
    }

    void startHost()
    {
        host = std::make_unique<QProcess>();
        ASSERT_TRUE(startTrayHost(*host));
    }

    // Does nothing when no host was started or it was stopped before, so the destructor can call
    // it after a test already has. The process is waited for before its QProcess goes, as
    // destroying a QProcess that still runs kills the program.
    void stopHost()
    {
        if (!host)
            return;
        host->terminate();
        host->waitForFinished();
        host.reset();
    }

    // Like stopHost() it may be called twice. It also waits until the name has left the bus: a
    // startWatcher() right after would otherwise find the old registration and return before the
    // new watcher is ready.
    void stopWatcher()
    {
        if (!watcher)
            return;
        watcher->terminate();
        watcher->waitForFinished();
        watcher.reset();
        EXPECT_TRUE(waitFor([this] { return !reader->interface()->isServiceRegistered(kWatcher).value(); }));
    }

    // The watcher's list of items.
    QStringList registered() { return registeredItems(*reader); }

    // An item that is off the bus has an empty service, and since every string starts with the
    // empty one, it would match any entry; hence the first test. Entries are compared by their
    // beginning because they may go on after the service name, for example with the object path.
    bool watcherShows(const QString &service)
    {
        return !service.isEmpty() && waitFor([&] {
            const QStringList items = registered();
            return std::any_of(items.begin(), items.end(), [&](const QString &i) { return i.startsWith(service); });
        });
    }

    // Once its theme's files are written the item names its icon, which
    // hosts hear as one more NewIcon: tests that count them wait for it first.
    bool themeNamed()
    {
        return waitFor([&] { return !property("IconName").toString().isEmpty(); });
    }

    // Reads the property with a fresh call, so what comes back is the item's state now and not a
    // cached one. The value arrives wrapped in a QDBusVariant and is unwrapped here. A failed read
    // records a test failure and yields an invalid QVariant, which callers see as an empty string.
    // The item must exist and be on the bus.
    QVariant property(const char *name)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(item->service(), kItemPath,
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kItemInterface << QString::fromLatin1(name);
        const QDBusReply<QDBusVariant> reply = call(get);
        EXPECT_TRUE(reply.isValid()) << name << " " << reply.error().message().toStdString();
        return reply.value().variant();
    }

    // Structured properties such as the tool tip and the pixmap list come out of property() still
    // marshalled, as a QDBusArgument. T's own >> operator takes them apart; plain strings and
    // booleans need only property().
    template <typename T>
    T demarshalled(const char *name)
    {
        T value;
        qvariant_cast<QDBusArgument>(property(name)) >> value;
        return value;
    }

    // The item's D-Bus signal as a host's connection receives it.
    std::unique_ptr<SignalLog> listen(const char *signal)
    {
        auto log = std::make_unique<SignalLog>();
        // The match names the item's service, so the item must already be on the bus. Signals sent
        // before this are missed. The caller has to keep the returned log, because the connection
        // ends when the receiving object is destroyed.
        EXPECT_TRUE(reader->connect(item->service(), kItemPath, kItemInterface, QString::fromLatin1(signal), log.get(),
            SLOT(record(QDBusMessage))));
        return log;
    }

    // A call the item answers on this same thread, so the wait runs the
    // event loop.
    QDBusMessage call(const QDBusMessage &message) { return reader->call(message, QDBus::BlockWithGui); }

    // A store with one account and one entry. The amount is in hundredths: 123456 is 1,234.56,
    // which the menu title shortens to "1.2k", the figure the tests look for.
    std::unique_ptr<Store> storeWithFigure()
    {
        AccountEngine::Preview sample = preview(QStringLiteral("acct0001"));
        sample.ledger = {entry("t1", kStoreNow - 3600, 123456)};
        return sampleStore({sample});
    }

    // Meant to be called once in a test. Whether startWatcher() came before decides how the item
    // begins: with a watcher on the bus it is a status notifier item at once, without one it
    // starts as a tray icon.
    void makeItem(Store &store)
    {
        auto owned = std::make_unique<ManualFrameTimer>();
        // The animator takes over the timer in the next statement, so the plain pointer is kept
        // here for the test to fire frames with. It is good for as long as the animator lives.
        timer = owned.get();
        animator = std::make_unique<TrayIconAnimator>(
            [this] { return clock; }, [] { return false; }, std::move(owned));
        item = std::make_unique<TrayItem>(store, *animator);
    }

    // Static, because googletest builds a new fixture object for each test and the connection
    // names have to differ across them.
    static inline int connections = 0;
    SchemeOverride scheme;
    std::unique_ptr<QDBusConnection> reader;
    std::unique_ptr<QProcess> watcher;
    std::unique_ptr<QProcess> host;
    // The time the animator reads through its callback. It stands still until a test adds to it,
    // and a frame is drawn for the new time only when the timer is fired afterwards.
    double clock = 50;
    ManualFrameTimer *timer = nullptr;
    // Declared before `item`, which holds a reference to it: members are destroyed in reverse
    // order, so the item goes first.
    std::unique_ptr<TrayIconAnimator> animator;
    std::unique_ptr<TrayItem> item;
};

TEST_F(TrayDesktopTest, RegistersWithTheWatcherAndPublishesIconLabelAndToolTip)
{
    startWatcher();
    auto store = storeWithFigure();
    // Fixes the starting title that the label, its guide and the tool tip are checked against
    // below and in later tests.
    ASSERT_EQ(store->menuTitle(), "1.2k");
    makeItem(*store);
    EXPECT_EQ(item->host(), TrayItem::Host::statusNotifier);
    EXPECT_EQ(item->systemTrayIcon(), nullptr);
    ASSERT_TRUE(watcherShows(item->service())) << registered().join(' ').toStdString();

    EXPECT_EQ(property("Id").toString(), "zephlow");
    EXPECT_EQ(property("Title").toString(), "Zephlow");
    EXPECT_EQ(property("Category").toString(), "ApplicationStatus");
    EXPECT_EQ(property("Status").toString(), "Active");
    EXPECT_EQ(property("ItemIsMenu").toBool(), false);
    EXPECT_EQ(property("XAyatanaLabel").toString(), "1.2k");
    // The guide is the label with its digits turned to zeros: "1.2k" gives "0.0k", and "$1.2k"
    // gives "$0.0k".
    EXPECT_EQ(property("XAyatanaLabelGuide").toString(), "0.0k");

    const auto tip = demarshalled<SniToolTip>("ToolTip");
    EXPECT_EQ(tip.title, "Zephlow");
    EXPECT_EQ(tip.text, "1.2k");

    const auto pixmaps = demarshalled<SniPixmaps>("IconPixmap");
    // Has to be fatal, because the loop below uses the same index for the list drawn here.
    ASSERT_EQ(pixmaps.size(), 4);
    // The same images drawn directly, without the bus. They are converted to ARGB32 before
    // comparing because QImage's == is false for two images of different formats, even with equal
    // pixels.
    const QList<QImage> drawn = TrayItem::images(item->look(), Scheme::dark);
    for (int i = 0; i < pixmaps.size(); ++i)
        EXPECT_EQ(pixmaps[i].toImage(), drawn[i].convertToFormat(QImage::Format_ARGB32)) << i;
    EXPECT_EQ(QSize(pixmaps[0].width, pixmaps[0].height), QSize(16, 16));
}

TEST_F(TrayDesktopTest, LabelAndToolTipFollowTheMenuTitle)
{
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    const auto labels = listen("NewXAyatanaLabel");
    const auto tips = listen("NewToolTip");

    struct Step {
        MenuBarMode mode;
        const char *label;
        const char *guide;
    };
    // Every step must change the title, as an unchanged one sends no signal and the wait would run
    // out. The store starts at "1.2k", so the first step adds the currency, the second empties the
    // label and the third brings "1.2k" back.
    const Step steps[] = {
        {MenuBarMode::amountWithCurrency, "$1.2k", "$0.0k"},
        {MenuBarMode::icon, "", ""},
        {MenuBarMode::amount, "1.2k", "0.0k"},
    };
    for (const Step &step : steps) {
        // Counted before the mode changes, so that the wait below is met by this step's signal and
        // not by an earlier one.
        const qsizetype before = labels->size();
        store->setMenuBarMode(step.mode);
        ASSERT_TRUE(waitFor([&] { return labels->size() > before; })) << step.label;
        EXPECT_EQ(labels->last(), (QVariantList{QString::fromUtf8(step.label), QString::fromUtf8(step.guide)}));
        EXPECT_EQ(property("XAyatanaLabel").toString(), step.label);
        EXPECT_EQ(demarshalled<SniToolTip>("ToolTip").text, step.label);
    }
    EXPECT_EQ(labels->size(), 3) << "one announcement per change, none for the repeated recomputes";
    // The loop waited for label signals only, so the last tool tip signal may still be on its way
    // here.
    EXPECT_TRUE(waitFor([&] { return tips->size() == 3; }));

    // A recompute that leaves the title alone announces nothing.
    store->recompute();
    // Nothing can be waited for when no signal is expected. The event loop is run for a while
    // instead, so that a signal sent by mistake would have arrived before the count is checked.
    spin(10);
    EXPECT_EQ(labels->size(), 3);
}

TEST_F(TrayDesktopTest, IconFollowsUnreadMarksAndTheAnimation)
{
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    ASSERT_TRUE(themeNamed());
    const auto icons = listen("NewIcon");
    // The width of the first pixmap is enough to tell the icons apart: the plain one starts at 16
    // pixels, the dotted one at 22.
    const auto firstWidth = [&] { return demarshalled<SniPixmaps>("IconPixmap").value(0).width; };
    EXPECT_EQ(firstWidth(), 16);

    store->setUnreadEventIds({QStringLiteral("evt_1")});
    ASSERT_TRUE(waitFor([&] { return icons->size() == 1; }));
    EXPECT_EQ(firstWidth(), 22) << "the dotted icon";

    // The animation starts at clock 50. The clock moves to 50.375 and the timer is fired once, so
    // the item shows the pose for 0.375, which frameAt() works out independently below.
    animator->play(false);
    clock += 0.375;
    timer->fire();
    ASSERT_TRUE(waitFor([&] { return icons->size() == 2; }));
    EXPECT_EQ(item->look().icon, MenuBarLabel::Icon::animation);
    EXPECT_EQ(demarshalled<SniPixmaps>("IconPixmap").value(0).toImage(),
        TrayItem::image(item->look(), Scheme::dark, 1).convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(item->look().pose, TrayIconAnimator::frameAt(0.375, false));

    // Now 1.375 after the start, past the end of the spin, so this frame ends the animation. The
    // unread mark was not cleared, and the icon goes back to dotted and not to plain.
    clock += 1;
    timer->fire();
    ASSERT_TRUE(waitFor([&] { return icons->size() == 3; }));
    EXPECT_EQ(item->look().icon, MenuBarLabel::Icon::dotted) << "the dot stays once the spin is over";
    EXPECT_EQ(firstWidth(), 22);
}

TEST_F(TrayDesktopTest, IconRedrawsForTheOtherScheme)
{
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    const SniPixmaps dark = demarshalled<SniPixmaps>("IconPixmap");
    Appearance::instance().setOverride(Scheme::light);
    // Read straight after the override, with no signal awaited: the item must already answer with
    // the new drawing.
    const SniPixmaps light = demarshalled<SniPixmaps>("IconPixmap");
    EXPECT_NE(light, dark);
    EXPECT_EQ(light[1].toImage(), TrayItem::images(item->look(), Scheme::light)[1].convertToFormat(QImage::Format_ARGB32));
}

// What a host that draws the pixmaps as they are shows: drawn for a light
// scheme, whose glyph is black, the icon must still show on a dark bar.
TEST_F(TrayDesktopTest, ExportedPixmapsShowOnDarkAndLightBars)
{
    Appearance::instance().setOverride(Scheme::light);
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    ASSERT_TRUE(themeNamed());
    const auto icons = listen("NewIcon");
    // Collects five sets in this order: 0 is the plain icon, 1 the dotted one, 2 to 4 the
    // animation at the times below. The "icon" number in a failure message is this index.
    QList<SniPixmaps> exported{demarshalled<SniPixmaps>("IconPixmap")};
    store->setUnreadEventIds({QStringLiteral("evt_1")});
    ASSERT_TRUE(waitFor([&] { return icons->size() == 1; }));
    exported << demarshalled<SniPixmaps>("IconPixmap");
    for (const double t : {0.1875, 0.375, 0.95}) {
        // A moment later than kSpin is played in the other mode of play(), so that both modes are
        // covered.
        animator->play(t > TrayIconAnimator::kSpin);
        clock += t;
        timer->fire();
        ASSERT_TRUE(waitFor([&] { return item->look().icon == MenuBarLabel::Icon::animation; }));
        exported << demarshalled<SniPixmaps>("IconPixmap");
        // Runs the animation to its end before the next round. Otherwise the next wait for the
        // animation icon would be met at once by the one still showing.
        clock += 2;
        timer->fire();
    }
    const QColor bars[] = {QColor(0x20, 0x20, 0x20), QColor(0xf2, 0xf2, 0xf2)};
    // Five sets of four sizes against two bars make 40 checks.
    for (qsizetype i = 0; i < exported.size(); ++i) {
        ASSERT_EQ(exported[i].size(), 4);
        for (const SniPixmap &pixmap : exported[i]) {
            const QImage image = pixmap.toImage();
            for (const QColor &bar : bars)
                EXPECT_GE(standsOut(image, bar), 0.15)
                    << "icon " << i << " at " << pixmap.width << "x" << pixmap.height << " on " << bar.name().toStdString();
        }
    }
}

// Hosts that tint icons get the plain asterisk and the warning sign by name,
// from SVG files in the item's own theme folder; the dotted icon and the
// animation bring their own colours, so for them hosts get pixmaps alone.
TEST_F(TrayDesktopTest, NamesASymbolicIconWhereTheHostMayTintIt)
{
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    ASSERT_TRUE(themeNamed());
    const QString folder = property("IconThemePath").toString();
    EXPECT_EQ(folder, item->iconTheme().folder());
    EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
    EXPECT_EQ(property("IconName").toString(), "zephlow-tray-symbolic");
    // Two names in two places make four SVG files: each lies in the folder itself and again in the
    // hicolor tree below it. With index.theme that is five files.
    for (const char *name : {TrayIconTheme::kPlainName, TrayIconTheme::kWarningName})
        for (const QString &place : {QString(), QStringLiteral("/hicolor/scalable/apps")}) {
            QFile svg(folder + place + u'/' + QString::fromLatin1(name) + ".svg");
            ASSERT_TRUE(svg.open(QIODevice::ReadOnly)) << svg.fileName().toStdString();
            // This compares addresses, not text. It works because `name` was copied from the very
            // same constant; a name read from elsewhere would not match even with equal letters.
            EXPECT_EQ(svg.readAll(), MenuIcon::symbolicSvg(name == TrayIconTheme::kWarningName, Scheme::dark));
        }
    EXPECT_TRUE(QFile::exists(folder + "/hicolor/index.theme"));

    const auto icons = listen("NewIcon");
    store->setUnreadEventIds({QStringLiteral("evt_1")});
    ASSERT_TRUE(waitFor([&] { return icons->size() == 1; }));
    // An empty name makes hosts use the pixmaps. The theme path stays as it was, and the name
    // returns as soon as the unread mark is gone.
    EXPECT_EQ(property("IconName").toString(), "");
    EXPECT_EQ(property("IconThemePath").toString(), folder);
    store->setUnreadEventIds({});
    ASSERT_TRUE(waitFor([&] { return icons->size() == 2; }));
    EXPECT_EQ(property("IconName").toString(), "zephlow-tray-symbolic");
}

// A disk that holds every fsync until released, and says which threads
// waited on it.
class GatedDisk : public FileSystemCalls {
public:
    // The call is counted and its thread noted before it blocks, so a test can see that writing
    // has begun while it is still held up. The real sync runs after the block has given up the
    // lock, so a slow disk does not hold up syncs() or open().
    int sync(int fd) override
    {
        {
            std::unique_lock lock(m_mutex);
            m_threads.insert(std::this_thread::get_id());
            ++m_syncs;
            m_changed.notify_all();
            // Waiting gives up the mutex, which is what lets the test's thread call syncs() and
            // open() meanwhile. The condition is checked first, so once the gate is open later
            // calls pass straight through.
            m_changed.wait(lock, [this] { return m_open; });
        }
        return FileSystemCalls::sync(fd);
    }
    // There is no way to close the gate again, and opening it twice does no harm: the test opens
    // it by hand and once more on leaving.
    void open()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int syncs()
    {
        const std::lock_guard lock(m_mutex);
        return m_syncs;
    }
    bool syncedOn(std::thread::id thread)
    {
        const std::lock_guard lock(m_mutex);
        return m_threads.count(thread) > 0;
    }

private:
    // Guards the flag, the count and the thread set below, which the writing thread and the test's
    // thread both use.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_syncs = 0;
    std::set<std::thread::id> m_threads;
};

// The symbolic icons are written and synced off the UI thread, which runs
// on while the disk is slow; hosts learn of them only once they are there.
TEST_F(TrayDesktopTest, WritesTheIconThemeAsideAndNamesItOnceWritten)
{
    // Files left by an earlier run could make writing unnecessary, and then nothing would be
    // synced. An empty start forces the writing this test holds up.
    QDir(TrayIconTheme::defaultFolder()).removeRecursively();
    const auto disk = std::make_shared<GatedDisk>();
    // The guard declared next is a shared_ptr to null, which runs its deleter all the same, as a
    // unique_ptr would not. Being declared later, it is destroyed first, so the gate opens before
    // this scope ends.
    const AtomicFile::ScopedCalls scope(disk);
    // Whatever fails, the writing thread is let go.
    const std::shared_ptr<void> release(nullptr, [disk](void *) { disk->open(); });
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    // With the gate shut, one sync begun means one still held. The reads below therefore see the
    // item in the middle of the writing.
    ASSERT_TRUE(waitFor([&] { return disk->syncs() > 0; }));
    EXPECT_FALSE(disk->syncedOn(std::this_thread::get_id()));
    EXPECT_EQ(property("IconName").toString(), "") << "named while its file is still being written";
    EXPECT_EQ(property("IconThemePath").toString(), "");
    EXPECT_EQ(demarshalled<SniPixmaps>("IconPixmap").size(), 4) << "the pixmaps show meanwhile";

    // Connected before the gate opens, or the signal that announces the name could be missed.
    const auto icons = listen("NewIcon");
    disk->open();
    ASSERT_TRUE(waitFor([&] { return !property("IconName").toString().isEmpty(); }));
    EXPECT_GE(icons->size(), 1) << "hosts are told to read the icon again";
    EXPECT_EQ(property("IconName").toString(), TrayIconTheme::kPlainName);
    const QString folder = property("IconThemePath").toString();
    EXPECT_EQ(folder, TrayIconTheme::defaultFolder());
    EXPECT_TRUE(QFile::exists(folder + u'/' + QString::fromLatin1(TrayIconTheme::kPlainName) + ".svg"));
    EXPECT_TRUE(QFile::exists(folder + "/hicolor/index.theme"));
    // One sync at least for each of the five files: four SVGs and index.theme.
    EXPECT_GE(disk->syncs(), 5);
    EXPECT_FALSE(disk->syncedOn(std::this_thread::get_id()));
}

// A watcher with no host behind it shows nothing: the item counts as shown
// only while a host is registered, and follows hosts as they come and go,
// whether the watcher signals a host's end or only drops it.
TEST_F(TrayDesktopTest, ShownOnlyWhileAHostIsRegistered)
{
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    QSignalSpy changes(item.get(), &TrayItem::shownChanged);
    // shown() has no value until the item has learned whether the watcher has a host, so having a
    // value and being false are checked apart.
    ASSERT_TRUE(waitFor([&] { return item->shown().has_value(); }));
    EXPECT_EQ(item->shown(), false);
    EXPECT_EQ(item->host(), TrayItem::Host::statusNotifier);
    EXPECT_TRUE(watcherShows(item->service())) << "the item waits in the watcher for a host";

    {
        RegisteredHost registered;
        ASSERT_TRUE(registered.registered());
        ASSERT_TRUE(waitFor([&] { return item->shown() == true; }));
    }
    ASSERT_TRUE(waitFor([&] { return item->shown() == false; })) << "the host's name left the bus";

    startHost();
    ASSERT_TRUE(waitFor([&] { return item->shown() == true; }, 20000));
    stopHost();
    ASSERT_TRUE(waitFor([&] { return item->shown() == false; }));
    // The five are: unknown to false, true with the registered host, false when it left, true with
    // the real host, false when that one stopped.
    EXPECT_EQ(changes.size(), 5);

    // The watcher going takes the tray with it.
    RegisteredHost registered;
    ASSERT_TRUE(waitFor([&] { return item->shown() == true; }));
    stopWatcher();
    ASSERT_TRUE(waitFor([&] { return item->host() == TrayItem::Host::systemTray; }));
    // With the tray icon in use, being shown no longer depends on a registered host but on whether
    // the platform has a tray at all.
    EXPECT_EQ(item->shown(), QSystemTrayIcon::isSystemTrayAvailable());
}

TEST_F(TrayDesktopTest, ActivateEmitsThePoint)
{
    startWatcher();
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    EXPECT_EQ(item->lastActivation(), TrayItem::Activation{});
    QSignalSpy clicks(item.get(), &TrayItem::activated);

    QDBusMessage activate
        = QDBusMessage::createMethodCall(item->service(), kItemPath, kItemInterface, QStringLiteral("Activate"));
    activate << 1210 << 4;
    // Sent without waiting for the reply, which is not needed: the wait below runs the event loop
    // until the item has handled the call.
    reader->asyncCall(activate);
    ASSERT_TRUE(waitFor([&] { return clicks.size() == 1; }));
    EXPECT_EQ(clicks[0][0].value<std::optional<QPoint>>(), QPoint(1210, 4));
    // Activate carries a point only. The rectangle is filled by the tray icon path, which knows
    // the icon's geometry but no point.
    EXPECT_EQ(clicks[0][1].value<std::optional<QRect>>(), std::nullopt);
    EXPECT_EQ(item->lastActivation(), (TrayItem::Activation{QPoint(1210, 4), std::nullopt}));

    // The other buttons answer and open nothing.
    for (const char *method : {"ContextMenu", "SecondaryActivate"}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            item->service(), kItemPath, kItemInterface, QString::fromLatin1(method));
        call << 10 << 10;
        // The local message hides the fixture's call(), hence `this->`. A ReplyMessage means the
        // item knows the method; an unknown one would come back as an error.
        EXPECT_EQ(this->call(call).type(), QDBusMessage::ReplyMessage) << method;
    }
    spin(5);
    EXPECT_EQ(clicks.size(), 1);
}

TEST_F(TrayDesktopTest, WithoutAWatcherFallsBackToATrayIcon)
{
    auto store = storeWithFigure();
    makeItem(*store);
    EXPECT_EQ(item->host(), TrayItem::Host::systemTray);
    EXPECT_TRUE(item->service().isEmpty());
    QSystemTrayIcon *icon = item->systemTrayIcon();
    ASSERT_NE(icon, nullptr);
    EXPECT_TRUE(icon->isVisible());
    EXPECT_FALSE(icon->icon().isNull());
    EXPECT_EQ(icon->toolTip(), "Zephlow\n1.2k") << "the figure, since a tray icon shows no text";
    const QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    EXPECT_FALSE(names.contains(QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid()),
        Qt::CaseSensitive));
    // The full name ends in a further part after the process id, so only its beginning can be
    // checked, as in "org.kde.StatusNotifierItem-4321-" for process 4321.
    for (const QString &name : names)
        EXPECT_FALSE(name.startsWith(QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(QCoreApplication::applicationPid())))
            << name.toStdString();

    store->setMenuBarMode(MenuBarMode::amountWithCurrency);
    // No wait is needed here: the tray icon lives in this process and its tool tip is set before
    // setMenuBarMode() returns. With an empty figure the line break goes too, as the next check
    // shows.
    EXPECT_EQ(icon->toolTip(), "Zephlow\n$1.2k");
    store->setMenuBarMode(MenuBarMode::icon);
    EXPECT_EQ(icon->toolTip(), "Zephlow");

    QSignalSpy clicks(item.get(), &TrayItem::activated);
    // The signals are emitted by hand, so no real tray or mouse is needed, and the count can be
    // read at once. Context is ignored and Trigger counts as a click.
    Q_EMIT icon->activated(QSystemTrayIcon::Context);
    EXPECT_EQ(clicks.size(), 0);
    Q_EMIT icon->activated(QSystemTrayIcon::Trigger);
    ASSERT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].value<std::optional<QPoint>>(), std::nullopt);
    // The geometry is invalid where the platform cannot tell it; the item must then pass no
    // rectangle instead of an empty one.
    const QRect geometry = icon->geometry();
    EXPECT_EQ(clicks[0][1].value<std::optional<QRect>>(),
        geometry.isValid() ? std::optional(geometry) : std::nullopt);
}

TEST_F(TrayDesktopTest, FollowsTheWatcherAsItComesAndGoes)
{
    auto store = storeWithFigure();
    makeItem(*store);
    ASSERT_EQ(item->host(), TrayItem::Host::systemTray);

    startWatcher();
    ASSERT_TRUE(waitFor([&] { return item->host() == TrayItem::Host::statusNotifier; }));
    EXPECT_EQ(item->systemTrayIcon(), nullptr);
    ASSERT_TRUE(watcherShows(item->service()));
    EXPECT_EQ(property("XAyatanaLabel").toString(), "1.2k");

    stopWatcher();
    ASSERT_TRUE(waitFor([&] { return item->host() == TrayItem::Host::systemTray; }));
    // Asked for anew after the switch: the former tray icon was given up when the watcher came, so
    // a pointer kept from before it must not be used.
    ASSERT_NE(item->systemTrayIcon(), nullptr);
    EXPECT_EQ(item->systemTrayIcon()->toolTip(), "Zephlow\n1.2k");

    // A watcher that starts again knows nothing of the item until told.
    startWatcher();
    ASSERT_TRUE(waitFor([&] { return item->host() == TrayItem::Host::statusNotifier; }));
    EXPECT_TRUE(watcherShows(item->service()));
}

TEST_F(TrayDesktopTest, WatcherThatNeverTakesTheItemLeavesTheTrayIcon)
{
    // A name without a watcher behind it answers every call with an error.
    ASSERT_TRUE(reader->registerService(kWatcher));
    auto store = storeWithFigure();
    makeItem(*store);
    // The name alone makes the item try the watcher first. Only when registering gets it nowhere
    // does it go back to a tray icon, hence the wait that follows.
    EXPECT_EQ(item->host(), TrayItem::Host::statusNotifier);
    ASSERT_TRUE(waitFor([&] { return item->host() == TrayItem::Host::systemTray; }, 15000));
    ASSERT_NE(item->systemTrayIcon(), nullptr);
    EXPECT_TRUE(item->systemTrayIcon()->isVisible());
    EXPECT_TRUE(item->service().isEmpty()) << "the item left the bus";
    // Gives the name back, so that a real watcher started by a later test can claim it.
    reader->unregisterService(kWatcher);
}

// Run as a child on the X display: saves the panel's right end.
TEST(TrayScreen, Shot)
{
    const QString path = qEnvironmentVariable("ZEPHLOW_TRAY_SHOT");
    if (path.isEmpty())
        GTEST_SKIP() << "only as the child of a host test";
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The top right corner: on a display 1280 wide it starts at x = 980 and is 300 by 30.
    const QRect panel(screen->geometry().width() - kShotWidth, 0, kShotWidth, kShotHeight);
    ASSERT_TRUE(screen->grabWindow(0, panel.x(), panel.y(), panel.width(), panel.height()).save(path));
}

// The panel as the display shows it, through a child on the X platform.
QImage panelShot()
{
    const QString path = QStringLiteral(ZEPHLOW_RENDER_DIR "/tray-host.png");
    QDir().mkpath(QStringLiteral(ZEPHLOW_RENDER_DIR));
    // An old picture must not pass for a new one when the child fails to save its own.
    QFile::remove(path);
    QProcess shot;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child alone. It needs the X platform to photograph the display, whatever
    // platform this process runs on.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("ZEPHLOW_TRAY_SHOT"), path);
    shot.setProcessEnvironment(env);
    shot.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=TrayScreen.Shot")});
    // Waits by running the event loop, not by blocking: the item lives in this process and must go
    // on answering the host while the child takes its picture. On failure the image is null, in
    // which showsColour() finds no pixel, so callers simply try again.
    if (!waitFor([&] { return shot.state() == QProcess::NotRunning; }, 20000) || shot.exitCode() != 0)
        return {};
    return QImage(path);
}

bool showsColour(const QImage &image, const QColor &colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), colour, 6))
                return true;
    return false;
}

TEST_F(TrayDesktopTest, RealHostDrawsTheIcon)
{
    startWatcher();
    startHost();

    auto store = storeWithFigure();
    // The dot's blue tells the icon apart from anything else on the panel.
    store->setUnreadEventIds({QStringLiteral("evt_1")});
    makeItem(*store);
    ASSERT_TRUE(watcherShows(item->service()));
    const QColor blue = MenuIcon::colors(Scheme::dark).dotFill;
    QImage panel;
    // `panel` starts out null, so at least one picture is taken. The host draws in its own time,
    // and each round lets the loop run before looking again, up to 20 times.
    for (int attempt = 0; attempt < 20 && !showsColour(panel, blue); ++attempt) {
        spin(20);
        panel = panelShot();
    }
    EXPECT_TRUE(showsColour(panel, blue)) << "see " << ZEPHLOW_RENDER_DIR << "/tray-host.png";

    // Back to the plain icon: the host fetches the new pixmaps, and may show
    // an empty place for a moment between the two.
    store->setUnreadEventIds({});
    const QColor asterisk = QColor::fromRgbF(0.9, 0.9, 0.9);
    // Goes on while either half is unmet: blue still there, or the asterisk not there yet. Blue
    // gone by itself could be the moment when the place is empty.
    for (int attempt = 0; attempt < 20 && (showsColour(panel, blue) || !showsColour(panel, asterisk)); ++attempt) {
        spin(20);
        panel = panelShot();
    }
    EXPECT_FALSE(showsColour(panel, blue));
    EXPECT_TRUE(showsColour(panel, asterisk)) << "the asterisk is still there";
    EXPECT_EQ(item->shown(), true);
}

} // namespace
} // namespace zephlow::test

#include "tray_item_desktop_test.moc"
