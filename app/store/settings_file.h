// One settings file as this process holds it. Every Settings on the same path
// reads and changes the same values at once; the file follows on the
// background pool, so a change never waits for the disk. Before each write
// the file's own changes since it was last read or written are taken in:
// what another program changed stays, but for the keys changed here. A file
// that could not be read (or something else in its place) is never written
// over: once it can be read, its values are taken in first, as another
// program's changes are.
#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QIODevice;

namespace zephlow {

// Tells, on the thread that opened a settings file, that its writes began to
// fail, failed for another reason, or succeeded again.
class SettingsFileReporter : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void failureChanged();
    // Values were taken in from the file before a write: another program's
    // changes, or a file that could not be read before.
    void valuesTaken();
};

class SettingsFile {
public:
    // The file at path, shared with every other holder in this process. It
    // is read when no one holds it yet, and read again when another program
    // changed it while nothing of ours was waiting to be written.
    [[nodiscard]] static std::shared_ptr<SettingsFile> open(const QString &path);
    // The last holder's going writes what is still to be written.
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    [[nodiscard]] const QString &path() const { return m_path; }
    // An invalid value when there is no entry.
    [[nodiscard]] QVariant value(const QString &key) const;
    // Seen by every holder at once; the whole file is written aside. Writes
    // finish in the order they were asked for, a newer one standing in for
    // those not yet begun.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // How the file's value of a key changed here is joined with ours rather
    // than written over: from the value both started from (invalid for
    // none), ours and the file's, the value to keep.
    using Joiner = QVariant (*)(const QVariant &base, const QVariant &ours, const QVariant &theirs);
    void joinWith(const QString &key, Joiner joiner);
    // setValue() of a value made from base: what was taken in from the file
    // since (see joinWith) is kept in it.
    void setJoined(const QString &key, const QVariant &base, const QVariant &value);
    // The value as the file held it when last read or written here; invalid
    // when it had none, or none was read.
    [[nodiscard]] QVariant savedValue(const QString &key) const;
    // For the diagnostic modes: a file that cannot be read is neither kept
    // aside nor written over, ever.
    void leaveUnread(bool leave);
    // The full path a file at path that cannot be read would be kept under
    // now: beside the file a link leads to, named after it.
    [[nodiscard]] static QString asideName(const QString &path);
    // Returns once every value set so far is on disk (true), or its write
    // failed (false; the file keeps what it held, and the next change or
    // flush tries again). What waits is written on the calling thread, not
    // behind the pool.
    bool flush();
    // flush() for every file the process holds: at quit, and at exit.
    static void flushAll();
    // Keeps a file that cannot be read aside now, as the first write would
    // (and one that holds no object while values are held), so that what
    // became of it can be told before anything is written.
    void keepAsideIfUnreadable();
    // The full path a file that could not be read was last kept under by
    // this process, or absent; told once.
    [[nodiscard]] std::optional<QString> takeKeptAside();
    // Whether the file, when last read, was one that cannot be read: none of
    // what it holds was taken.
    [[nodiscard]] bool unreadable() const;

    // What stands at a settings path in place of a file the program can
    // read and write: it is never moved nor written over, so nothing can be
    // saved while it is there.
    struct Obstacle {
        enum class Kind {
            folder,
            pipe,
            socket,
            device,
            // A file that cannot be opened.
            file,
            // Something that cannot even be looked at (a link in a loop, a
            // folder on the way that cannot be entered).
            unknown,
        };
        Kind kind = Kind::unknown;
        // The path is a link that leads to it.
        bool linked = false;
        // As the system says it: "Is a directory", "Permission denied".
        QString reason;

        bool operator==(const Obstacle &) const = default;
    };
    // Absent for a file that opens, a link to one, a link to a file not
    // made yet, and nothing at all (nor a folder to hold it): those are
    // written as usual, and a failure of that write says why.
    [[nodiscard]] static std::optional<Obstacle> obstacleAt(const QString &path);
    // What stands in this file's place, looked at now: while something
    // does, failure() says why nothing is saved, also before any write.
    [[nodiscard]] std::optional<Obstacle> obstacle() const;

    // Why the last write failed, or why none can be made (an obstacle found
    // when the file was first read); absent once a write succeeds. A change
    // is told through reporter(). While it is there, every kRetryMs the
    // values are written again.
    [[nodiscard]] std::optional<QString> failure() const;
    [[nodiscard]] SettingsFileReporter *reporter() const;
    static constexpr int kRetryMs = 10000;

    // The file's typed JSON form (QSettings' read and write functions).
    static bool read(QIODevice &device, QSettings::SettingsMap &map);
    static bool write(QIODevice &device, const QSettings::SettingsMap &map);

    // How long a write waits for another program's lock on the file before
    // it goes ahead without it.
    static constexpr int kLockWaitMs = 2000;
    // The largest file read: anything larger is no settings file of ours,
    // and is kept aside as one that cannot be read.
    static constexpr qint64 kMostBytes = qint64(64) << 20;

private:
    struct Lane;
    explicit SettingsFile(QString path);
    void load();
    void reloadIfChangedElsewhere();

    const QString m_path;
    const std::shared_ptr<Lane> m_lane;
};

} // namespace zephlow
