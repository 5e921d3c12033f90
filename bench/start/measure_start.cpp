// Starts the real program as a user with large accounts meets it and measures
// what the user feels: when the tray item is registered, when it first shows a
// figure, and the program's resident memory once settled and at its peak.
//
//   measure_start <program> <accounts> [settle-ms]
//   measure_start <program> <accounts> --check
//
// With --check, it times instead the whole run of `program --check` over the
// accounts (Stripe unreachable, so only the caches count), next to the
// reference of a fresh process that reads and parses the same files with
// simdjson and nothing else (measure_start --parse <files>).
//
// Runs inside tests/support/with-desktop (a private bus with a keyring, a
// display of its own). Writes the accounts' caches in the cache's own formats
// under $XDG_DATA_HOME, their keys into the keyring and the accounts into the
// settings; then plays the tray's StatusNotifierWatcher, so it sees the item
// register. Stripe is a closed local port: no request leaves the machine.
// Prints one line of JSON.
#include "core/keychain.h"
#include "sample_cache.h"
#include "store/settings.h"
#include "sync/account_engine.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <simdjson.h>
#include <string_view>

using namespace zephlow;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The watcher's side of the tray protocol, as little as an item needs, and
// the moment the item registered.
class Watcher : public QDBusVirtualObject {
public:
    std::optional<qint64> registeredAt;
    QString itemService;
    const QElapsedTimer *clock = nullptr;

    QString introspect(const QString &) const override
    {
        return QStringLiteral(
            R"(<interface name="org.kde.StatusNotifierWatcher">)"
            R"(<method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>)"
            R"(<method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>)"
            R"(<property name="RegisteredStatusNotifierItems" type="as" access="read"/>)"
            R"(<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>)"
            R"(<property name="ProtocolVersion" type="i" access="read"/></interface>)");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == u"RegisterStatusNotifierItem") {
            if (!registeredAt)
                registeredAt = clock->elapsed();
            itemService = message.service();
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == u"RegisterStatusNotifierHost") {
            connection.send(message.createReply());
            return true;
        }
        if (message.member() == u"Get" && message.arguments().size() == 2) {
            const QString name = message.arguments().at(1).toString();
            QVariant value;
            if (name == u"IsStatusNotifierHostRegistered")
                value = true;
            else if (name == u"ProtocolVersion")
                value = 0;
            else if (name == u"RegisteredStatusNotifierItems")
                value = itemService.isEmpty() ? QStringList() : QStringList { itemService };
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(value))));
            return true;
        }
        return false;
    }
};

// Bytes of a field of /proc/<pid>/status; 0 when it cannot be read.
qint64 statusBytes(qint64 pid, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// The label the item shows next to its icon; empty while it shows none.
QString itemLabel(const QDBusConnection &bus, const QString &service)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << QStringLiteral("XAyatanaLabel");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant().toString();
}

} // namespace

// The reference: reads each file whole and parses it with simdjson's DOM, as
// a fresh process does it; 1 when one cannot be read or parsed.
int parseFiles(const QStringList &files)
{
    simdjson::dom::parser parser;
    for (const QString &file : files) {
        simdjson::padded_string text;
        simdjson::dom::element root;
        if (simdjson::padded_string::load(file.toStdString()).get(text) || parser.parse(text).get(root))
            return 1;
    }
    return 0;
}

// Milliseconds a run of program with arguments takes, from its start to its
// end; absent when it fails.
std::optional<qint64> timeRun(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return clock.elapsed();
}

int main(int argc, char **argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "--parse") {
        QStringList files;
        for (int i = 2; i < argc; ++i)
            files << QString::fromLocal8Bit(argv[i]);
        return parseFiles(files);
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zephlow"));
    QCoreApplication::setApplicationName(QStringLiteral("Zephlow"));
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: measure_start <program> <accounts> [settle-ms | --check]\n");
        return 2;
    }
    const QString program = args.at(1);
    const int accounts = args.at(2).toInt();
    const bool check = args.size() > 3 && args.at(3) == u"--check";
    const int settleMs = args.size() > 3 && !check ? args.at(3).toInt() : 3000;
    if (qEnvironmentVariableIsEmpty("ZEPHLOW_PRIVATE_BUS")) {
        std::fprintf(stderr, "measure_start: run it inside tests/support/with-desktop\n");
        return 2;
    }

    qint64 cacheBytes = 0;
    QStringList files;
    QByteArray records = "[";
    for (int i = 0; i < accounts; ++i) {
        AccountConfig config;
        config.id = QStringLiteral("large%1").arg(i);
        config.name = QStringLiteral("Large %1").arg(i);
        config.keyHint = QStringLiteral("rk_live_\u2026abcd");
        config.color = i;
        cacheBytes += sample::writeSampleCache(*AccountEngine::directory(config.id), sample::accountShape(i))
                          .total();
        for (const char *name : { "/ledger.json", "/meta.json", "/events.json" })
            files << *AccountEngine::directory(config.id) + QLatin1String(name);
        Keychain::save(QStringLiteral("rk_live_measure%1").arg(i), QStringLiteral("account.") + config.id);
        records += (i > 0 ? "," : "") + config.toJson();
    }
    records += ']';
    {
        Settings settings;
        settings.setAccounts(records);
    }

    // Every remote address is a closed local port.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString closed = QStringLiteral("http://127.0.0.1:9");
    environment.insert(QStringLiteral("ZEPHLOW_STRIPE_API"), closed + QStringLiteral("/v1/"));
    for (const char *name : { "ZEPHLOW_STRIPE_DASHBOARD", "ZEPHLOW_RATES_PRIMARY", "ZEPHLOW_RATES_MIRROR",
             "ZEPHLOW_GRAVATAR", "ZEPHLOW_AVATARS" })
        environment.insert(QString::fromLatin1(name), closed);
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));

    if (check) {
        // The reference first, so that both find the files in the system's
        // file cache.
        const std::optional<qint64> parse = timeRun(app.applicationFilePath(), QStringList { "--parse" } + files);
        const std::optional<qint64> run = timeRun(program, { QStringLiteral("--check") }, environment);
        const auto ms = [](const std::optional<qint64> &at) { return at ? QJsonValue(double(*at)) : QJsonValue(); };
        const QJsonObject line {
            { "accounts", accounts },
            { "files_MB", double(cacheBytes) / 1e6 },
            { "check_ms", ms(run) },
            { "simdjson_process_ms", ms(parse) },
        };
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        return run && parse ? 0 : 1;
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    QElapsedTimer clock;
    Watcher watcher;
    watcher.clock = &clock;
    if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher)
        || !bus.registerService(kWatcher)) {
        std::fprintf(stderr, "measure_start: cannot be the tray's watcher\n");
        return 1;
    }

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted()) {
        std::fprintf(stderr, "measure_start: cannot start %s\n", qPrintable(program));
        return 1;
    }
    const qint64 pid = process.processId();

    std::optional<qint64> figureAt;
    QString label;
    qint64 peakSeen = 0;
    std::optional<qint64> settleFrom;
    qint64 steadySum = 0;
    int steadySamples = 0;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const qint64 resident = statusBytes(pid, "VmRSS");
        peakSeen = std::max(peakSeen, resident);
        if (watcher.registeredAt && !figureAt && accounts > 0) {
            label = itemLabel(bus, watcher.itemService);
            if (!label.isEmpty())
                figureAt = clock.elapsed();
        }
        const bool shown = accounts > 0 ? figureAt.has_value() : watcher.registeredAt.has_value();
        if (shown && !settleFrom)
            settleFrom = now;
        // The last second of the settling time is the steady memory; a
        // program that has ended has none.
        if (settleFrom && now - *settleFrom >= settleMs - 1000 && resident > 0) {
            steadySum += resident;
            ++steadySamples;
        }
        if ((settleFrom && now - *settleFrom >= settleMs) || now > 120000
            || process.state() != QProcess::Running)
            app.quit();
    });
    poll.start();
    app.exec();
    const bool ended = process.state() != QProcess::Running;
    const qint64 peak = std::max(statusBytes(pid, "VmHWM"), peakSeen);
    process.terminate();
    if (!process.waitForFinished(10000))
        process.kill();

    const auto ms
        = [](const std::optional<qint64> &at) { return at ? QJsonValue(double(*at)) : QJsonValue(); };
    const QJsonObject line {
        { "accounts", accounts },
        { "files_MB", double(cacheBytes) / 1e6 },
        { "registered_ms", ms(watcher.registeredAt) },
        { "figure_ms", ms(figureAt) },
        { "label", label },
        { "steady_rss_MB", steadySamples ? double(steadySum) / steadySamples / 1e6 : 0.0 },
        { "peak_rss_MB", double(peak) / 1e6 },
        { "ended_early", ended },
    };
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    return watcher.registeredAt ? 0 : 1;
}
