// The built program with a FIFO in place of each kind of file it reads as it
// starts (settings, an account's cache, market rates, the tray's icon theme,
// the notification sound, the autostart entry): it starts all the same, the
// account syncs, and SIGTERM ends it. A FIFO opened to be read waits for a
// writer for good, and the quit would wait for the thread opening it: the
// bound only has to tell that from a slow exit (a checked build under load
// takes over a second to check its heap on the way out). The same holds for
// a start that reads a huge cache (damaged, or in another form than the
// program's own), a sync that writes one again, a start that asks a Secret
// Service that never answers for the account's key, and one that waits for a
// session bus that stalls, which says so on standard error after a while.
#include "core/atomic_file.h"
#include "core/build_info.h"
#include "shell/desktop/login_item.h"
#include "shell/desktop/notifier.h"
#include "shell/tray_app.h"
#include "shell/tray/tray_icon_theme.h"
#include "store/settings.h"
#include "store/store.h"
#include "store/store_parts.h"
#include "support/coro_wait.h"
#include "support/fake_stripe_server.h"
#include "support/program_process.h"
#include "support/stripe_events.h"
#include "support/stripe_subscriptions.h"
#include "sync/account_engine.h"
#include "watcher_support.h"

#include <QDBusConnectionInterface>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <vector>
#include <cstdio>

namespace zephlow::test {
namespace {

using namespace std::chrono_literals;

const QString kKey = QStringLiteral("rk_test_fifostart00aaaa");

class StartFilesTest : public ::testing::Test {
protected:
    StartFilesTest()
    {
        config.id = QStringLiteral("f1f0acc1");
        config.name = QStringLiteral("Acme");
        config.keyHint = QStringLiteral("rk_test_\u2026aaaa");
        for (const char *path : {"products", "balance_transactions", "subscriptions", "customers"})
            server.setRows(QString::fromLatin1(path), QList<QByteArray>{});
        QJsonObject subscription = SubscriptionBuilder().json();
        subscription["customer"] = "cus_1";
        server.setRows("events", QList<QJsonObject>{EventBuilder("customer.subscription.created", subscription)
                                                         .id("evt_1")
                                                         .created(QDateTime::currentSecsSinceEpoch() - 3600)
                                                         .json()});
        watcher.setProgram(QStringLiteral("status-notifier-watcher"));
        watcher.start();
        EXPECT_TRUE(watcher.waitForStarted());
        EXPECT_TRUE(waitFor([] { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kWatcher).value(); }));
        host = std::make_unique<RegisteredHost>();
    }
    ~StartFilesTest() override
    {
        host.reset();
        watcher.terminate();
        watcher.waitForFinished();
        // The tests after these in this program share its home: a program
        // they start must not find this account and its huge cache.
        removeProgramFiles();
        KeyStore().remove("account." + config.id);
    }

    static void removeProgramFiles()
    {
        for (const auto location : {QStandardPaths::GenericDataLocation, QStandardPaths::GenericCacheLocation,
                 QStandardPaths::GenericConfigLocation})
            QDir(under(location, BuildInfo::folderName())).removeRecursively();
    }

    static QString under(QStandardPaths::StandardLocation location, const QString &name)
    {
        return QStandardPaths::writableLocation(location) + u'/' + name;
    }

    // The account, its key and its cache, as an earlier run left them.
    void prepare()
    {
        removeProgramFiles();
        KeyStore().save(kKey, "account." + config.id);
        {
            Settings settings;
            settings.setAccounts("[" + config.toJson() + "]");
        }
        AccountEngine engine(config, std::make_unique<StripeClient>(kKey, server.base()), &AccountEngine::systemTime);
        blockOn(engine.sync(true));
        ASSERT_FALSE(engine.error());
        ASSERT_TRUE(QFileInfo(*AccountEngine::directory(config.id) + "/watermark.json").isFile());
    }

    // Starts the program as a user would, with Stripe at the fake server and
    // the extra variables.
    void start(ProgramProcess &program, const QProcessEnvironment &extra = {})
    {
        QProcessEnvironment environment = programEnvironment();
        environment.insert(QStringLiteral("ZEPHLOW_STRIPE_API"), server.origin().toString());
        environment.insert(extra);
        ASSERT_TRUE(program.start({}, environment));
    }

    // Sends SIGTERM and gives the milliseconds until the program left with
    // status 0. Fails the test, giving none, when it had ended before (an
    // early exit is no quick quit), ended otherwise (a crash, or a checked
    // build's report) or still ran after the bound (it is killed then).
    static std::optional<qint64> quit(ProgramProcess &program)
    {
        QElapsedTimer clock;
        clock.start();
        if (const ::testing::AssertionResult ended = program.terminate(std::chrono::milliseconds(kQuitBoundMs));
            !ended) {
            ADD_FAILURE() << ended.message();
            return std::nullopt;
        }
        return clock.elapsed();
    }

    // Far above the two seconds a quit takes: it bounds a hang, not the
    // speed. A checked build on a machine kept busy by other work gets
    // through the cache reader's last steps, at low priority, in 1 to 15 s,
    // and checks its heap on the way out.
    static constexpr int kQuitBoundMs = 30000;

    FakeStripeServer server;
    AccountConfig config;
    QProcess watcher;
    std::unique_ptr<RegisteredHost> host;
};

TEST_F(StartFilesTest, FifosInPlaceOfItsFilesHoldNeitherTheStartNorTheQuit)
{
    const QString cache = *AccountEngine::directory(config.id);
    const QString icons = TrayIconTheme::defaultFolder();
    const QString plain = QString::fromLatin1(TrayIconTheme::kPlainName) + QStringLiteral(".svg");
    struct Case {
        const char *name;
        QStringList fifos;
        // The account's key and cache are read, and it syncs.
        bool syncs = true;
    };
    const Case cases[] = {
        {"the account's cache", {cache + "/ledger.json", cache + "/meta.json", cache + "/watermark.json"}},
        {"the account's events", {cache + "/events.json"}},
        {"the program's other files",
            {Store::defaultMarketRatesFile(), DesktopNotifier::soundFile(), LoginItem::defaultPath(),
                icons + "/hicolor/index.theme", icons + '/' + plain, icons + "/hicolor/scalable/apps/" + plain}},
        {"the settings", {Settings().filePath()}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        for (const QString &path : c.fifos) {
            QFile::remove(path);
            QDir().mkpath(QFileInfo(path).path());
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << qPrintable(path);
        }
        server.clearRequests();

        ProgramProcess program;
        start(program);
        const QString item = QStringLiteral("org.kde.StatusNotifierItem-%1-").arg(program.pid());
        EXPECT_TRUE(program.waitFor(
            [&] {
                const QStringList items = registeredItems(QDBusConnection::sessionBus());
                return std::any_of(items.begin(), items.end(), [&](const QString &i) { return i.startsWith(item); });
            },
            10s, "its item in the watcher"));
        if (c.syncs) {
            EXPECT_TRUE(program.waitFor([&] { return !server.requests("events").isEmpty(); }, 15s, "the account's sync"));
        }
        // Time for the files read aside.
        EXPECT_TRUE(program.keepsRunning(1s));

        EXPECT_TRUE(program.terminate(20s));
        for (const QString &path : c.fifos)
            QFile::remove(path);
    }
}

} // namespace
} // namespace zephlow::test

namespace zephlow::test {
namespace {

struct FileState {
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    bool operator==(const FileState &other) const
    {
        return inode == other.inode && size == other.size && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec;
    }
};

std::optional<FileState> stateOf(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return FileState {info.st_ino, info.st_size, info.st_mtim};
}

// How a huge ledger stands on disk: as the program saves it, or as a hand
// edit or another program may leave it.
enum class LedgerForm {
    saved,
    // One amount in the middle damaged: the file does not read.
    damaged,
    // A space after each comma between entries.
    spaced,
    // Its entries newest first: sorted once read.
    newestFirst,
};

// A ledger of count entries in the form given, written fast: each entry's
// text is made by hand rather than through the program's own writer.
bool writeLedger(const QString &path, int count, LedgerForm form = LedgerForm::saved)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const qint64 to = QDateTime::currentSecsSinceEpoch() - 86400;
    const qint64 from = to - 4 * 365 * 86400;
    QByteArray chunk = "{\"from\":" + QByteArray::number(from) + ",\"to\":" + QByteArray::number(to)
        + ",\"complete\":true,\"entries\":[";
    const char *const between = form == LedgerForm::spaced ? ", " : ",";
    char entry[256];
    char amountText[32];
    for (int i = 0; i < count; ++i) {
        const int order = form == LedgerForm::newestFirst ? count - 1 - i : i;
        const qint64 created = from + (to - from) * order / count;
        const int amount = 900 + 100 * (i % 97);
        std::snprintf(amountText, sizeof amountText, "%d", amount);
        const int length = std::snprintf(entry, sizeof entry,
            "%s{\"id\":\"txn_%09d\",\"created\":%lld,\"category\":\"charge\",\"currency\":\"usd\","
            "\"amount\":%s,\"fee\":%d,\"net\":%d,\"customer\":\"cus_%d\",\"chargeId\":\"ch_%09d\"}",
            i ? between : "", i, static_cast<long long>(created),
            form == LedgerForm::damaged && i == count / 2 ? "1.5." : amountText, 30 + amount * 29 / 1000,
            amount - 30 - amount * 29 / 1000, i % 5000, i);
        chunk.append(entry, length);
        if (chunk.size() > (4 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    chunk.append("]}");
    return file.write(chunk) == chunk.size() && file.flush();
}

// The most memory the process has held resident so far, in megabytes.
qint64 peakResidentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return 0;
}

// The bytes the process has read so far, from any file.
qint64 bytesReadBy(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return 0;
}

// Whether the process has the file at path open.
bool holdsOpen(qint64 pid, const QString &path)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    const QFileInfoList links = fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(links.begin(), links.end(), [&](const QFileInfo &fd) { return fd.symLinkTarget() == path; });
}

// The writer's new files in folder, left over or under way.
QStringList temporariesIn(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (AtomicFile::targetOfTemporary(name))
            found << name;
    }
    return found;
}

TEST_F(StartFilesTest, AQuitWhileAHugeCacheIsReadEndsItAndKeepsTheCache)
{
    // Two million entries, about 350 MB: several seconds to read on a
    // fast machine.
    constexpr int kEntries = 2'000'000;
    // When the quit comes: while the program reads the file; once it has
    // read past the middle, where the damage is (a reader that read such a
    // file twice was then reading it again); or once it has read it all
    // and let it go (while it sorts the entries).
    enum class Quit { reading, pastTheMiddle, afterTheRead };
    const struct {
        const char *name;
        LedgerForm form;
        Quit quit;
    } cases[] = {
        {"as saved", LedgerForm::saved, Quit::reading},
        {"an amount damaged", LedgerForm::damaged, Quit::pastTheMiddle},
        {"spaces between entries", LedgerForm::spaced, Quit::reading},
        {"newest first", LedgerForm::newestFirst, Quit::afterTheRead},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        const QString cache = *AccountEngine::directory(config.id);
        ASSERT_TRUE(writeLedger(cache + "/ledger.json", kEntries, c.form));
        QStringList files;
        for (const QString &name : QDir(cache).entryList(QDir::Files))
            files << cache + '/' + name;
        QList<std::optional<FileState>> before;
        for (const QString &path : files)
            before << stateOf(path);

        ProgramProcess program;
        start(program);
        // The quit comes while the program holds the cache open: the read is
        // under way, however fast this machine reads it.
        const QString ledger = QFileInfo(cache + "/ledger.json").canonicalFilePath();
        const auto reading = [&] { return holdsOpen(program.pid(), ledger); };
        ASSERT_TRUE(program.waitFor(reading, 60s, "its cache opened"));
        if (c.quit == Quit::afterTheRead) {
            ASSERT_TRUE(program.waitFor([&] { return !reading(); }, 120s, "its cache let go"));
        } else if (c.quit == Quit::pastTheMiddle) {
            const qint64 size = QFileInfo(ledger).size();
            ASSERT_TRUE(program.waitFor([&] { return !reading() || bytesReadBy(program.pid()) > size * 3 / 4; }, 120s,
                "its cache read past the middle"));
        }
        const qint64 peak = peakResidentMb(program.pid());
        if (const std::optional<qint64> took = quit(program))
            std::printf("%s: quit %lld ms after SIGTERM, %lld MB resident at most before it\n", c.name,
                static_cast<long long>(*took), static_cast<long long>(peak));
        for (qsizetype i = 0; i < files.size(); ++i)
            EXPECT_TRUE(stateOf(files[i]) == before[i]) << qPrintable(files[i]) << " changed";
    }
}

// A meta file of count customers, written fast.
bool writeMeta(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray chunk = R"({"products":{"prod_1":"Team Plan"},"customers":{)";
    char customer[160];
    for (int i = 0; i < count; ++i) {
        const int length = std::snprintf(customer, sizeof customer,
            R"(%s"cus_%09d":{"name":"Customer %d","email":"customer%d@example.com","created":%d})", i ? "," : "", i, i,
            i, 1600000000 + i);
        chunk.append(customer, length);
        if (chunk.size() > (4 << 20)) {
            if (file.write(chunk) != chunk.size())
                return false;
            chunk.clear();
        }
    }
    chunk.append(R"(},"missing":[]})");
    return file.write(chunk) == chunk.size() && file.flush();
}

// A balance transaction of the last hour, as Stripe lists it.
QJsonObject newEntry()
{
    return QJsonObject{{"id", "txn_new"}, {"object", "balance_transaction"}, {"amount", 2000},
        {"created", QDateTime::currentSecsSinceEpoch() - 600}, {"currency", "usd"}, {"fee", 88}, {"net", 1912},
        {"reporting_category", "charge"}, {"type", "charge"},
        {"source", QJsonObject{{"id", "ch_new"}, {"object", "charge"}, {"customer", "cus_1"}}}};
}

// A quit never waits for what is loaded to be freed: once a huge cache is
// read, sorted and taken (the program has let the file go and its account
// syncs), or while a huge meta file is read into customers. Each quit's time
// is printed: the bound only tells a hang.
TEST_F(StartFilesTest, AQuitDoesNotWaitForWhatIsLoadedToBeFreed)
{
    // About 200 MB of ledger; a million customers, about 90 MB.
    constexpr int kEntries = 1'000'000;
    constexpr int kCustomers = 1'000'000;
    enum class Quit { loaded, merging, readingMeta };
    const struct {
        const char *name;
        LedgerForm form;
        Quit quit;
        // After the sync asked for new entries, for a quit while the cache
        // read is checked and taken in, the entries are merged in or the
        // ledger they replace is let go.
        int afterMs = 0;
    } cases[] = {
        {"a huge cache loaded", LedgerForm::saved, Quit::loaded},
        {"a huge cache read newest first, loaded", LedgerForm::newestFirst, Quit::loaded},
        {"a huge cache read, its ledger syncing", LedgerForm::saved, Quit::merging, 0},
        {"a huge cache read, its ledger syncing, 0.3 s on", LedgerForm::saved, Quit::merging, 300},
        {"a huge cache read, its ledger syncing, 0.6 s on", LedgerForm::saved, Quit::merging, 600},
        {"while a huge meta file is read", LedgerForm::saved, Quit::readingMeta},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prepare();
        const QString cache = *AccountEngine::directory(config.id);
        const QString meta = cache + "/meta.json";
        if (c.quit == Quit::readingMeta)
            ASSERT_TRUE(writeMeta(meta, kCustomers));
        else
            ASSERT_TRUE(writeLedger(cache + "/ledger.json", kEntries, c.form));
        server.clearRequests();
        server.setRows("balance_transactions",
            c.quit == Quit::merging ? QList<QJsonObject>{newEntry()} : QList<QJsonObject>{});

        ProgramProcess program;
        start(program);
        if (c.quit != Quit::readingMeta) {
            const QString ledger = QFileInfo(cache + "/ledger.json").canonicalFilePath();
            ASSERT_TRUE(program.waitFor([&] { return holdsOpen(program.pid(), ledger); }, 60s, "its cache opened"));
            // The account syncs once its cache is in.
            ASSERT_TRUE(program.waitFor([&] { return !holdsOpen(program.pid(), ledger); }, 120s, "its cache let go"));
            const char *const asked = c.quit == Quit::merging ? "balance_transactions" : "events";
            ASSERT_TRUE(program.waitFor([&] { return !server.requests(asked).isEmpty(); }, 120s, "the account's sync"));
            ASSERT_TRUE(program.keepsRunning(std::chrono::milliseconds(c.afterMs)));
        } else {
            // Read whole, the file is then parsed and its customers made.
            const qint64 size = QFileInfo(meta).size();
            ASSERT_TRUE(program.waitFor([&] { return bytesReadBy(program.pid()) > size; }, 60s, "its meta file read"));
        }
        const qint64 peak = peakResidentMb(program.pid());
        // What the quit left to the exit is still held: the checked build
        // finds no leak, which would end it with another status than 0.
        if (const std::optional<qint64> took = quit(program))
            std::printf("%s: quit %lld ms after SIGTERM, %lld MB resident at most before it\n", c.name,
                static_cast<long long>(*took), static_cast<long long>(peak));
    }
}

// After a sync the program writes its whole ledger again, to a new file it
// renames over the old one at the end: a quit meanwhile throws the new file
// away and keeps the old one.
TEST_F(StartFilesTest, AQuitWhileAHugeLedgerIsWrittenKeepsTheOldOne)
{
    constexpr int kEntries = 2'000'000;
    prepare();
    const QString cache = *AccountEngine::directory(config.id);
    const QString ledger = cache + "/ledger.json";
    ASSERT_TRUE(writeLedger(ledger, kEntries));
    const std::optional<FileState> before = stateOf(ledger);

    ProgramProcess program;
    start(program);
    // The ledger's new file, which takes the longest by far to write.
    ASSERT_TRUE(program.waitFor(
        [&] {
            const QStringList names = temporariesIn(cache);
            return std::any_of(names.begin(), names.end(), [](const QString &name) {
                return AtomicFile::targetOfTemporary(name) == QStringLiteral("ledger.json");
            });
        },
        120s, "its ledger written again"));
    const qint64 peak = peakResidentMb(program.pid());
    if (const std::optional<qint64> took = quit(program))
        std::printf("quit %lld ms after SIGTERM, %lld MB resident at most before it\n", static_cast<long long>(*took),
            static_cast<long long>(peak));
    EXPECT_TRUE(stateOf(ledger) == before) << "the ledger changed";
    EXPECT_EQ(temporariesIn(cache), QStringList()) << "a new file was left behind";
}

// A session bus whose daemon stalls: its socket takes connections and never
// says a word, or never even takes them. The start waits for it for
// minutes; SIGTERM ends it all the same.
TEST_F(StartFilesTest, AStalledSessionBusHoldsNeitherTheStartNorTheQuit)
{
    struct Case {
        const char *name;
        bool accepts;
    };
    const Case cases[] = {
        { "takes the connection and never answers", true },
        { "never takes the connection", false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bus")));
        const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(listening, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listening, 4), 0);
        std::vector<int> taken;

        QProcessEnvironment stalled;
        stalled.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + QFile::decodeName(path));
        ProgramProcess program;
        start(program, stalled);
        // The program waits on the bus: its connection was taken, or stands
        // in the queue.
        const auto waiting = [&] {
            if (!c.accepts) {
                pollfd pending { listening, POLLIN, 0 };
                return ::poll(&pending, 1, 0) == 1;
            }
            const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                taken.push_back(fd);
            return !taken.empty();
        };
        ASSERT_TRUE(program.waitFor(waiting, 60s, "its connection to the bus"));
        // Not a silent wait: after a while standard error says what it
        // waits for, once.
        EXPECT_TRUE(program.waitFor(
            [&] { return program.err().contains(TrayApp::kBusWaitMessage); }, 60s, "what it waits for"));
        if (const std::optional<qint64> took = quit(program))
            std::printf("quit %lld ms after SIGTERM\n", static_cast<long long>(*took));
        EXPECT_EQ(program.err().count(TrayApp::kBusWaitMessage), 1) << program.err().toStdString();
        for (const int fd : taken)
            ::close(fd);
        ::close(listening);
    }
}

// Owns the Secret Service's name on a bus and never answers a call.
class SilentSecrets : public QDBusVirtualObject {
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true;
    }
    std::atomic<int> calls = 0;
};

TEST_F(StartFilesTest, ASecretServiceThatNeverAnswersHoldsNeitherTheStartNorTheQuit)
{
    {
        Settings settings;
        settings.setAccounts("[" + config.toJson() + "]");
    }
    // A bus of its own, where the silent service has the name.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(bus.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return bus.canReadLine(); }));
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    SilentSecrets silent;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(address, QStringLiteral("silent-secrets"));
        ASSERT_TRUE(connection.isConnected());
        ASSERT_TRUE(connection.registerService(QStringLiteral("org.freedesktop.secrets")));
        ASSERT_TRUE(connection.registerVirtualObject(
            QStringLiteral("/org/freedesktop/secrets"), &silent, QDBusConnection::SubPath));
    }
    QProcessEnvironment onBus;
    onBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);

    ProgramProcess program;
    start(program, onBus);
    EXPECT_TRUE(program.waitFor([&] { return silent.calls > 0; }, 20s, "its key asked for"));
    // A second start hands over to the first, which answers while its key
    // is still awaited.
    ProgramProcess second;
    start(second, onBus);
    EXPECT_TRUE(second.waitForEnd(20s));
    EXPECT_TRUE(second.exited(0));

    if (const std::optional<qint64> took = quit(program))
        std::printf("quit %lld ms after SIGTERM\n", static_cast<long long>(*took));

    QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    bus.terminate();
    bus.waitForFinished();
}

} // namespace
} // namespace zephlow::test
