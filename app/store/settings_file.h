// One settings file as this process holds it. Every Settings on the same path
// reads and changes the same values at once; the file follows on the
// background pool, so a change never waits for the disk. Before each write
// the file's own changes since it was last read or written are taken in:
// what another program changed stays, but for the keys changed here.
#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QIODevice;

namespace zephlow {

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
