// A disk that counts what the atomic writes of each file take, and logs the
// steps that make a write durable; and counts the bytes big reads take: put
// in with AtomicFile::ScopedCalls.
#pragma once

#include "core/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStringList>

#include <atomic>

namespace zephlow::test {

class CountingDisk : public FileSystemCalls {
public:
    struct Count {
        // Bytes written to the new files of this target.
        qint64 bytes = 0;
        // New files renamed over it.
        int commits = 0;
    };

    // Of the file named fileName, in whatever folder.
    [[nodiscard]] Count of(const QString &fileName) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_counts.value(fileName);
    }
    // "sync", "rename NAME" and "sync folder PATH", in the order made.
    [[nodiscard]] QStringList steps() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_steps;
    }

    int create(const QByteArray &path, mode_t mode) override
    {
        const int fd = FileSystemCalls::create(path, mode);
        if (fd >= 0) {
            const QString name = QFileInfo(QFile::decodeName(path)).fileName();
            const QMutexLocker lock(&m_mutex);
            m_open.insert(fd, AtomicFile::targetOfTemporary(name).value_or(name));
        }
        return fd;
    }
    ssize_t write(int fd, const char *data, size_t size) override
    {
        const ssize_t written = FileSystemCalls::write(fd, data, size);
        if (written > 0) {
            const QMutexLocker lock(&m_mutex);
            m_counts[m_open.value(fd)].bytes += written;
        }
        return written;
    }
    // Bytes read by the reads that go through the disk (a big ledger's), and
    // the most one read took: what a reader holds at once.
    [[nodiscard]] qint64 bytesRead() const { return m_read; }
    [[nodiscard]] qint64 largestRead() const { return m_largestRead; }

    ssize_t read(int fd, char *data, size_t size, off_t offset) override
    {
        const ssize_t read = FileSystemCalls::read(fd, data, size, offset);
        if (read > 0) {
            m_read += read;
            qint64 largest = m_largestRead;
            while (read > largest && !m_largestRead.compare_exchange_weak(largest, read)) { }
        }
        return read;
    }
    int sync(int fd) override
    {
        log(QStringLiteral("sync"));
        return FileSystemCalls::sync(fd);
    }
    int close(int fd) override
    {
        {
            const QMutexLocker lock(&m_mutex);
            m_open.remove(fd);
        }
        return FileSystemCalls::close(fd);
    }
    int rename(const QByteArray &from, const QByteArray &to) override
    {
        const int renamed = FileSystemCalls::rename(from, to);
        if (renamed == 0) {
            const QString name = QFileInfo(QFile::decodeName(to)).fileName();
            const QMutexLocker lock(&m_mutex);
            ++m_counts[name].commits;
            m_steps << QStringLiteral("rename ") + name;
        }
        return renamed;
    }
    int syncFolder(const QByteArray &folder) override
    {
        log(QStringLiteral("sync folder ") + QFile::decodeName(folder));
        return FileSystemCalls::syncFolder(folder);
    }

private:
    void log(const QString &step)
    {
        const QMutexLocker lock(&m_mutex);
        m_steps << step;
    }

    mutable QMutex m_mutex;
    QHash<int, QString> m_open;
    QHash<QString, Count> m_counts;
    QStringList m_steps;
    std::atomic<qint64> m_read = 0;
    std::atomic<qint64> m_largestRead = 0;
};

} // namespace zephlow::test
