#include "store/settings_file.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/private_files.h"
#include "core/regular_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zephlow {

namespace {

// Values JSON has no type for are written as {"@type": ..., "value": ...}.
constexpr QLatin1StringView kTag { "@type" };
constexpr QLatin1StringView kValue { "value" };

QJsonObject tagged(QLatin1StringView type, const QJsonValue &value)
{
    return QJsonObject { { kTag, type }, { kValue, value } };
}

std::optional<QJsonValue> toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::Double:
        return tagged(QLatin1StringView("real"), value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QByteArray:
        return tagged(QLatin1StringView("data"), QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QDateTime:
        return tagged(QLatin1StringView("date"), value.toDateTime().toMSecsSinceEpoch());
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &item : value.toList())
            if (std::optional<QJsonValue> json = toJson(item))
                array.append(*json);
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (std::optional<QJsonValue> json = toJson(it.value()))
                object.insert(it.key(), *json);
        return tagged(QLatin1StringView("map"), object);
    }
    default:
        return std::nullopt;
    }
}

QVariant fromJson(const QJsonValue &json)
{
    if (json.isArray()) {
        const QJsonArray array = json.toArray();
        const bool allText
            = std::all_of(array.begin(), array.end(), [](const QJsonValue &v) { return v.isString(); });
        if (allText && !array.isEmpty()) {
            QStringList list;
            for (const QJsonValue &item : array)
                list << item.toString();
            return list;
        }
        QVariantList list;
        for (const QJsonValue &item : array)
            list << fromJson(item);
        return allText ? QVariant(QStringList()) : QVariant(list);
    }
    if (!json.isObject())
        return json.toVariant(); // bool, text, whole number (qlonglong) or double
    const QJsonObject object = json.toObject();
    const QString type = object.value(kTag).toString();
    const QJsonValue value = object.value(kValue);
    if (type == u"real" && value.isDouble())
        return value.toDouble();
    if (type == u"data" && value.isString())
        return QByteArray::fromBase64(value.toString().toLatin1());
    if (type == u"date" && value.isDouble())
        return QDateTime::fromMSecsSinceEpoch(value.toInteger(), Qt::UTC);
    if (type == u"map" && value.isObject()) {
        QVariantMap map;
        const QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    return {};
}

// Which file a path named when it was last read or written: another
// program's write replaces or changes it.
struct Seen {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;

    bool operator==(const Seen &) const = default;

    static Seen at(const QString &path)
    {
        struct stat info { };
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return {};
        return { true, info.st_dev, info.st_ino, info.st_size,
            qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec };
    }
};

// What a settings file holds as read now.
struct Reading {
    enum class Kind {
        missing,
        // Empty or white space only: what an editor saving in place leaves
        // for a moment.
        blank,
        values,
        // Something the format cannot read.
        unreadable,
    };
    Kind kind = Kind::missing;
    QSettings::SettingsMap values;

    static Reading of(const QString &path)
    {
        // Read through a link (a user may keep it with their other
        // settings); anything but a regular file reads as none.
        QFile file;
        if (!RegularFile::open(file, path, RegularFile::Links::follow))
            return {};
        // Bounded: a link may lead to any file at all.
        const qint64 size = file.size();
        if (size > SettingsFile::kMostBytes)
            return { Kind::unreadable, {} };
        QByteArray bytes = file.read(std::max<qint64>(size, 0) + 1);
        if (bytes.size() > SettingsFile::kMostBytes || file.error() != QFileDevice::NoError)
            return { Kind::unreadable, {} };
        if (bytes.trimmed().isEmpty())
            return { Kind::blank, {} };
        Reading reading { Kind::values, {} };
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!SettingsFile::read(buffer, reading.values))
            return { Kind::unreadable, {} };
        return reading;
    }

    // Whether the values read may stand in for those held: a file that
    // holds no object says nothing of which keys were removed.
    [[nodiscard]] bool tells(bool holding) const
    {
        return kind == Kind::values || (!holding && kind != Kind::unreadable);
    }
    // Whether the file is one to keep aside rather than write over.
    [[nodiscard]] bool toKeepAside(bool holding) const { return !tells(holding) && kind != Kind::missing; }
};

// A free name beside path for a file kept aside.
QString freeAsideName(const QString &path)
{
    const QString base = path + QStringLiteral(".unreadable");
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + u'-' + QString::number(n);
    return name;
}

// Moves a file that cannot be read to a name beside it, saying so on
// standard error: writing over it would lose the saved accounts and every
// other setting in it. So is a blank one while values are held: an editor
// saving in place, or a cut-off copy, would else be taken for every key
// removed.
// Gives the name it was kept under.
std::optional<QString> keepUnreadableAside(const QString &path, const Reading &reading, bool holding)
{
    if (!reading.toKeepAside(holding))
        return std::nullopt;
    // The file a link leads to is kept aside in its own folder: the link
    // stays, and the write goes through it.
    const QString file = AtomicFile::linkedTarget(path).value_or(path);
    const QString aside = freeAsideName(file);
    if (!QFile::rename(file, aside))
        return std::nullopt;
    std::fprintf(stderr, "Zephlow: the settings file %s could not be read; it was kept as %s.\n", qPrintable(path),
        qPrintable(aside));
    return QFileInfo(aside).absoluteFilePath();
}

// The lock QSettings takes on the file, so that another program writing it
// waits: taken within a bounded wait, a stale one taken over. A lock that
// cannot be had (a folder in its place, a stale one in a folder that cannot
// be written) is gone around: the write itself then succeeds or says why.
class FileLock {
public:
    explicit FileLock(const QString &path)
        : m_lock(path + QStringLiteral(".lock"))
    {
        const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
        struct stat info { };
        if (::lstat(name.constData(), &info) == 0) {
            // Never a lock of ours: a link (perhaps to nowhere) is let go of,
            // anything else but a file cannot be taken.
            if (S_ISLNK(info.st_mode))
                ::unlink(name.constData());
            else if (!S_ISREG(info.st_mode))
                return;
        }
        m_lock.tryLock(SettingsFile::kLockWaitMs);
    }

private:
    QLockFile m_lock;
};

// Made on the thread that opens the file, and let go of there.
std::shared_ptr<SettingsFileReporter> makeReporter()
{
    auto *made = new SettingsFileReporter;
    if (QCoreApplication *app = QCoreApplication::instance(); app && made->thread() != app->thread())
        made->moveToThread(app->thread());
    return std::shared_ptr<SettingsFileReporter>(made, [](SettingsFileReporter *reporter) {
        if (reporter->thread() == QThread::currentThread())
            delete reporter;
        else
            reporter->deleteLater();
    });
}

// Writes values as the whole new file, which only the user may read. A
// failed write leaves the file as it was and gives the reason.
std::optional<QString> writeValues(const QString &path, const QSettings::SettingsMap &values)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    SettingsFile::write(buffer, values);
    // A link the user made (to a file among their other settings) stays.
    return AtomicFile::writeThrough(path, bytes);
}

struct Registry {
    std::mutex mutex;
    QHash<QString, std::weak_ptr<SettingsFile>> files;
    QPointer<QCoreApplication> quitWatched;
};

// Set as the program leaves: the background pool may be gone by the time
// something more is asked, which is then written on the spot.
std::atomic<bool> g_leaving = false;

void flushAtExit()
{
    g_leaving = true;
    SettingsFile::flushAll();
}

// Never destroyed: a Settings may go during the program's exit, after
// statics made later than this one are gone.
Registry &registry()
{
    static Registry *const made = [] {
        std::atexit(&flushAtExit);
        return new Registry;
    }();
    return *made;
}

} // namespace

// The values of one file and their writes, one at a time and in order: a
// task on the pool takes every change waiting, and flush() takes them itself.
struct SettingsFile::Lane {
    explicit Lane(QString path)
        : path(std::move(path))
        , reporter(makeReporter())
    {
    }

    // A change of key, already made in values, to be written.
    void changed(const QString &key, const std::shared_ptr<Lane> &self, std::unique_lock<std::mutex> &lock)
    {
        pending.insert(key);
        const bool start = !scheduled && !g_leaving;
        scheduled = scheduled || start;
        lock.unlock();
        if (start)
            startAside([self] { self->drain(); });
        else if (g_leaving)
            flush();
    }

    void drain()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            idle.wait(lock, [this] { return !writing; });
            // A failed write waits for the next change, flush or retry to
            // try again.
            if ((pending.isEmpty() && !retrying) || !writeTaken(lock)) {
                scheduled = false;
                return;
            }
        }
    }

    // While writes fail, what is held is written again now and then: the
    // disk gets room, the folder in the way goes, and the failure is gone
    // without another change.
    void retry(const std::shared_ptr<Lane> &self)
    {
        std::unique_lock lock(mutex);
        if (!failure || g_leaving)
            return;
        retrying = true;
        const bool start = !scheduled;
        scheduled = true;
        lock.unlock();
        if (start)
            startAside([self] { self->drain(); });
    }

    // Called with the lock held: the holders hear of it on their own thread.
    void setFailure(const std::optional<QString> &now)
    {
        if (now == failure)
            return;
        failure = now;
        if (!g_leaving)
            Q_EMIT reporter->failureChanged();
    }

    bool flush()
    {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return !writing; });
        return pending.isEmpty() || writeTaken(lock);
    }

    // Writes every change waiting, after taking in what the file gained
    // elsewhere since it was last read or written here. Called with the
    // lock held; the disk is touched without it.
    bool writeTaken(std::unique_lock<std::mutex> &lock)
    {
        writing = true;
        retrying = false;
        const Seen known = seen;
        const bool holding = !synced.isEmpty();
        const bool leaving = leavesUnread;
        lock.unlock();
        // A folder, a pipe or a file that cannot be opened in the file's
        // place stays as it is: nothing is moved, locked or written there.
        const std::optional<SettingsFile::Obstacle> obstacle = SettingsFile::obstacleAt(path);
        // So does a file a diagnostic mode cannot read: not even a lock is
        // made beside it.
        const bool leftUnread = !obstacle && leaving && Reading::of(path).toKeepAside(holding);
        std::optional<FileLock> held;
        Seen now;
        Reading reading;
        std::optional<QString> aside;
        if (!obstacle && !leftUnread) {
            // The folder is the user's alone before the file first appears
            // in it.
            PrivateFiles::makeFolder(QFileInfo(path).path());
            held.emplace(path);
            now = Seen::at(path);
            reading = Reading::of(path);
            if (!leaving)
                aside = keepUnreadableAside(path, reading, holding);
        }
        // Removals are taken in only from a file that holds an object.
        const bool takeFile = now.exists && now != known && reading.kind == Reading::Kind::values;
        lock.lock();
        if (aside)
            keptAside = aside;
        bool tookIn = false;
        if (takeFile) {
            tookIn = takeIn(reading.values);
            seen = now;
            unreadable = false;
        }
        const QSet<QString> taken = std::exchange(pending, {});
        const QSettings::SettingsMap written = values;
        lock.unlock();
        std::optional<QString> error;
        // A file just read that holds all there is needs no write.
        const bool writes = !obstacle && !leftUnread && !(takeFile && taken.isEmpty());
        if (obstacle)
            error = obstacle->reason;
        else if (leftUnread)
            error = QStringLiteral("It could not be read");
        else if (writes)
            error = writeValues(path, written);
        const Seen after = writes ? Seen::at(path) : now;
        lock.lock();
        if (error) {
            // Still to be written, and still to win over the file's values.
            pending.unite(taken);
            if (!failing && !leftUnread)
                std::fprintf(stderr, "Zephlow: the settings file %s could not be written: %s\n", qPrintable(path),
                    qPrintable(*error));
        } else if (writes) {
            synced = written;
            seen = after;
        }
        failing = error.has_value();
        setFailure(error);
        if (tookIn && !g_leaving)
            Q_EMIT reporter->valuesTaken();
        writing = false;
        idle.notify_all();
        return !error;
    }

    // The file's values, read now: a key changed there since the file was
    // last read or written here is taken in, unless it was changed here too;
    // then a key with a joiner gets the two joined. Whether any value held
    // changed.
    bool takeIn(const QSettings::SettingsMap &file)
    {
        QSet<QString> keys(file.keyBegin(), file.keyEnd());
        for (auto it = synced.keyBegin(); it != synced.keyEnd(); ++it)
            keys.insert(*it);
        bool changed = false;
        for (const QString &key : std::as_const(keys)) {
            const QVariant there = file.value(key);
            if (there == synced.value(key))
                continue;
            QVariant kept = there;
            if (pending.contains(key)) {
                const SettingsFile::Joiner join = joiners.value(key);
                if (!join)
                    continue;
                kept = join(synced.value(key), values.value(key), there);
            }
            if (kept == values.value(key))
                continue;
            changed = true;
            if (kept.isValid())
                values.insert(key, kept);
            else
                values.remove(key);
        }
        synced = file;
        return changed;
    }

    const QString path;
    std::mutex mutex;
    std::condition_variable idle;
    // What every holder reads, with the changes not yet written.
    QSettings::SettingsMap values;
    // Keys changed here since they were last written.
    QSet<QString> pending;
    // The file's values and identity as this process last read or wrote it.
    QSettings::SettingsMap synced;
    Seen seen;
    // A task on the pool will take what waits.
    bool scheduled = false;
    bool writing = false;
    // The last write failed: said once until one succeeds.
    bool failing = false;
    // Where the last file that could not be read was kept, until it is
    // taken.
    std::optional<QString> keptAside;
    // Why the last write failed, or why none can be made; absent once one
    // succeeds.
    std::optional<QString> failure;
    // A retry asks for a write even when nothing changed.
    bool retrying = false;
    // Lives as long as the lane, on the thread that opened the file.
    const std::shared_ptr<SettingsFileReporter> reporter;
    // The file could not be read when last loaded.
    bool unreadable = false;
    // A diagnostic mode's: a file that cannot be read stays as it is.
    bool leavesUnread = false;
    QHash<QString, SettingsFile::Joiner> joiners;
};

bool SettingsFile::read(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QVariant value = fromJson(it.value());
        if (value.isValid())
            map.insert(it.key(), value);
    }
    return true;
}

bool SettingsFile::write(QIODevice &device, const QSettings::SettingsMap &map)
{
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        if (std::optional<QJsonValue> json = toJson(it.value()))
            object.insert(it.key(), *json);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return device.write(bytes) == bytes.size();
}

SettingsFile::SettingsFile(QString path)
    : m_path(std::move(path))
    , m_lane(std::make_shared<Lane>(m_path))
{
    // Told on the reporter's thread, where the retries are timed.
    SettingsFileReporter *reporter = m_lane->reporter.get();
    auto *retries = new QTimer(reporter);
    retries->setInterval(kRetryMs);
    const std::weak_ptr<Lane> lane = m_lane;
    QObject::connect(retries, &QTimer::timeout, reporter, [lane] {
        if (const std::shared_ptr<Lane> held = lane.lock())
            held->retry(held);
    });
    QObject::connect(
        reporter, &SettingsFileReporter::failureChanged, reporter,
        [lane, retries] {
            const std::shared_ptr<Lane> held = lane.lock();
            bool failing = false;
            if (held) {
                const std::lock_guard lock(held->mutex);
                failing = held->failure.has_value();
            }
            if (!failing)
                retries->stop();
            else if (!retries->isActive())
                retries->start();
        },
        Qt::QueuedConnection);
}

SettingsFile::~SettingsFile()
{
    m_lane->flush();
}

std::shared_ptr<SettingsFile> SettingsFile::open(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    Registry &files = registry();
    const std::lock_guard lock(files.mutex);
    if (QCoreApplication *app = QCoreApplication::instance(); app && files.quitWatched != app) {
        // Quitting (also on SIGTERM or at logout) returns from the event loop
        // through here, while the program is still whole.
        files.quitWatched = app;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &SettingsFile::flushAll);
    }
    if (std::shared_ptr<SettingsFile> held = files.files.value(absolute).lock()) {
        held->reloadIfChangedElsewhere();
        return held;
    }
    files.files.removeIf([](const auto &entry) { return entry.value().expired(); });
    auto made = std::shared_ptr<SettingsFile>(new SettingsFile(absolute));
    made->load();
    // Nothing can be saved from the start: said before any write is tried.
    (void)made->obstacle();
    files.files.insert(absolute, made);
    return made;
}

void SettingsFile::flushAll()
{
    QList<std::shared_ptr<SettingsFile>> held;
    {
        Registry &files = registry();
        const std::lock_guard lock(files.mutex);
        for (const std::weak_ptr<SettingsFile> &file : std::as_const(files.files))
            if (std::shared_ptr<SettingsFile> strong = file.lock())
                held.append(std::move(strong));
    }
    for (const std::shared_ptr<SettingsFile> &file : std::as_const(held))
        file->flush();
}

void SettingsFile::load()
{
    const Seen seen = Seen::at(m_path);
    Reading reading = Reading::of(m_path);
    const std::lock_guard lock(m_lane->mutex);
    m_lane->unreadable = reading.kind == Reading::Kind::unreadable;
    // A file that cannot be read holds no values; the first write keeps it
    // aside. One that holds no object while values are held (blank, or gone
    // for a moment) leaves them as they are.
    if (!reading.tells(!m_lane->synced.isEmpty()))
        return;
    QSettings::SettingsMap values = std::move(reading.values);
    m_lane->synced = values;
    m_lane->values = std::move(values);
    // Something there that could not be opened (a file of another user's,
    // a folder) was not read: whatever file can be read there later is
    // taken in before anything is written over it.
    m_lane->seen = reading.kind == Reading::Kind::missing ? Seen {} : seen;
}

void SettingsFile::reloadIfChangedElsewhere()
{
    {
        const std::lock_guard lock(m_lane->mutex);
        // Ours, newer than the file, are on their way there: the file's
        // changes are taken in then.
        if (!m_lane->pending.isEmpty() || m_lane->writing || Seen::at(m_path) == m_lane->seen)
            return;
    }
    load();
}

QVariant SettingsFile::value(const QString &key) const
{
    const std::lock_guard lock(m_lane->mutex);
    return m_lane->values.value(key);
}

void SettingsFile::setValue(const QString &key, const QVariant &value)
{
    std::unique_lock lock(m_lane->mutex);
    m_lane->values.insert(key, value);
    m_lane->changed(key, m_lane, lock);
}

void SettingsFile::remove(const QString &key)
{
    std::unique_lock lock(m_lane->mutex);
    m_lane->values.remove(key);
    m_lane->changed(key, m_lane, lock);
}

bool SettingsFile::flush()
{
    return m_lane->flush();
}

void SettingsFile::joinWith(const QString &key, Joiner joiner)
{
    const std::lock_guard lock(m_lane->mutex);
    m_lane->joiners.insert(key, joiner);
}

void SettingsFile::setJoined(const QString &key, const QVariant &base, const QVariant &value)
{
    std::unique_lock lock(m_lane->mutex);
    const QVariant held = m_lane->values.value(key);
    const Joiner join = m_lane->joiners.value(key);
    m_lane->values.insert(key, join && held != base ? join(base, value, held) : value);
    m_lane->changed(key, m_lane, lock);
}

QVariant SettingsFile::savedValue(const QString &key) const
{
    const std::lock_guard lock(m_lane->mutex);
    return m_lane->synced.value(key);
}

void SettingsFile::leaveUnread(bool leave)
{
    const std::lock_guard lock(m_lane->mutex);
    m_lane->leavesUnread = leave;
}

QString SettingsFile::asideName(const QString &path)
{
    return QFileInfo(freeAsideName(AtomicFile::linkedTarget(path).value_or(path))).absoluteFilePath();
}

void SettingsFile::keepAsideIfUnreadable()
{
    Lane &lane = *m_lane;
    std::unique_lock lock(lane.mutex);
    lane.idle.wait(lock, [&] { return !lane.writing; });
    lane.writing = true;
    const bool holding = !lane.synced.isEmpty();
    const bool leaving = lane.leavesUnread;
    lock.unlock();
    std::optional<QString> aside;
    // A file that reads, or none at all, is left alone without a lock.
    if (!leaving && Reading::of(m_path).toKeepAside(holding)) {
        const FileLock held(m_path);
        aside = keepUnreadableAside(m_path, Reading::of(m_path), holding);
    }
    lock.lock();
    if (aside)
        lane.keptAside = aside;
    lane.writing = false;
    lane.idle.notify_all();
}

std::optional<QString> SettingsFile::takeKeptAside()
{
    const std::lock_guard lock(m_lane->mutex);
    return std::exchange(m_lane->keptAside, std::nullopt);
}

std::optional<QString> SettingsFile::failure() const
{
    const std::lock_guard lock(m_lane->mutex);
    return m_lane->failure;
}

std::optional<SettingsFile::Obstacle> SettingsFile::obstacle() const
{
    std::optional<Obstacle> found = obstacleAt(m_path);
    if (found) {
        const std::lock_guard lock(m_lane->mutex);
        if (!m_lane->failure)
            m_lane->setFailure(found->reason);
    }
    return found;
}

SettingsFileReporter *SettingsFile::reporter() const
{
    return m_lane->reporter.get();
}

std::optional<SettingsFile::Obstacle> SettingsFile::obstacleAt(const QString &path)
{
    using Kind = Obstacle::Kind;
    const QByteArray name = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(name.constData(), &info) != 0) {
        // Nothing there, or no folder to hold it: the write makes it or says
        // why it cannot.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return Obstacle { Kind::unknown, false, qt_error_string(errno) };
    }
    const bool linked = S_ISLNK(info.st_mode);
    if (linked && ::stat(name.constData(), &info) != 0) {
        // A link to a file not made yet: the write makes it there.
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return Obstacle { Kind::unknown, true, qt_error_string(errno) };
    }
    if (S_ISREG(info.st_mode)) {
        const int fd = RegularFile::open(path, RegularFile::Links::follow);
        if (fd >= 0) {
            ::close(fd);
            return std::nullopt;
        }
        // Gone meanwhile, or replaced by another kind: looked at again later.
        if (errno == ENOENT || errno == ENXIO)
            return std::nullopt;
        return Obstacle { Kind::file, linked, qt_error_string(errno) };
    }
    if (S_ISDIR(info.st_mode))
        return Obstacle { Kind::folder, linked, qt_error_string(EISDIR) };
    const Kind kind = S_ISFIFO(info.st_mode) ? Kind::pipe
        : S_ISSOCK(info.st_mode)             ? Kind::socket
        : S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode) ? Kind::device
                                                          : Kind::unknown;
    return Obstacle { kind, linked, QStringLiteral("Not a regular file") };
}

bool SettingsFile::unreadable() const
{
    const std::lock_guard lock(m_lane->mutex);
    return m_lane->unreadable;
}

} // namespace zephlow
