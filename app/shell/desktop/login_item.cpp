#include "shell/desktop/login_item.h"

#include "core/atomic_file.h"
#include "core/build_info.h"
#include "core/regular_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThreadPool>

namespace zephlow {

namespace {

// The demo build's entry is apart, so trying it leaves the user's alone.
const QString kFileName = BuildInfo::demo() ? QStringLiteral("zephlow-demo.desktop") : QStringLiteral("zephlow.desktop");

// Far more than any desktop entry holds.
constexpr qint64 kMostEntryBytes = 1 << 20;

// The same fields as the installed entry, so the desktop shows the item
// with the application's own name and icon.
constexpr const char *kFields = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Zephlow\n"
                                "Comment=Your Stripe sales and MRR at a glance\n"
                                "Icon=zephlow\n"
                                "Terminal=false\n"
                                "Categories=Office;Finance;\n";

// The changes' lane: one thread, tasks in the order they came.
QThreadPool &changes()
{
    static QThreadPool *const pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(1);
        // A change asked for at quit is still written before the program ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { made->waitForDone(); });
        return made;
    }();
    return *pool;
}

} // namespace

LoginItem::LoginItem(QString path, QString program)
    : m_path(std::move(path))
    , m_program(std::move(program))
{
}

QString LoginItem::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/") + kFileName;
}

bool LoginItem::enabled() const
{
    // The desktop starts an entry linked in by the user.
    const std::optional<QByteArray> entry = RegularFile::read(m_path, RegularFile::Links::follow, kMostEntryBytes);
    if (!entry)
        return false;
    bool inEntry = false;
    for (const QByteArray &text : entry->split('\n')) {
        const QByteArray line = text.trimmed();
        if (line.startsWith('[')) {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inEntry || equals < 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QByteArray value = line.mid(equals + 1).trimmed();
        // Desktops switch an entry off with either key and leave the file.
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false;
    }
    return true;
}

QString LoginItem::quotedExec(const QString &program)
{
    // Inside double quotes the Exec syntax escapes " ` $ and \ with a
    // backslash; the desktop-entry string syntax then doubles every
    // backslash, and % starts a field code unless doubled.
    QString quoted;
    for (const QChar c : program) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

std::optional<QByteArray> LoginItem::entry(const QString &program)
{
    if (program.contains(u'\n') || program.contains(u'\r') || !QFileInfo(program).isAbsolute())
        return std::nullopt;
    return QByteArray(kFields) + "Exec=" + quotedExec(program).toUtf8() + "\n";
}

std::optional<QString> LoginItem::setEnabled(bool on) const
{
    if (!on) {
        if (!QFile::exists(m_path) || QFile::remove(m_path))
            return std::nullopt;
        return QStringLiteral("Couldn't remove %1.").arg(QDir::toNativeSeparators(m_path));
    }
    const QString program = m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program;
    const std::optional<QByteArray> contents = entry(program);
    if (!contents)
        return QStringLiteral("Zephlow's location can't be written into a startup entry.");
    const QString failed = QStringLiteral("Couldn't write %1.").arg(QDir::toNativeSeparators(m_path));
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return failed;
    // An entry the user linked in stays a link: the file it leads to is
    // written.
    if (AtomicFile::writeThrough(m_path, *contents, AtomicFile::Access::user))
        return failed;
    return std::nullopt;
}

void LoginItem::setEnabledAside(bool on, std::function<void(std::optional<QString> failure)> done) const
{
    // The program's path is asked for here, on the UI thread.
    const LoginItem item(m_path, m_program.isEmpty() ? QCoreApplication::applicationFilePath() : m_program);
    changes().start([item, on, done = std::move(done)]() mutable {
        std::optional<QString> failure = item.setEnabled(on);
        QMetaObject::invokeMethod(qApp, [done = std::move(done), failure = std::move(failure)] {
            if (done)
                done(failure);
        }, Qt::QueuedConnection);
    });
}

void LoginItem::waitForChanges()
{
    changes().waitForDone();
}

} // namespace zephlow
