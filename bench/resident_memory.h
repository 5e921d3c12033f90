// The process's resident memory, as the kernel counts it: what a user sees in
// a task manager, unlike what the allocator has handed out.
#pragma once

#include <QByteArray>
#include <QFile>

#include <malloc.h>

namespace zephlow::bench {

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); 0 where the
// kernel has none.
inline qint64 statusBytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

inline qint64 residentBytes()
{
    return statusBytes("VmRSS");
}

// The highest resident memory since the last resetPeak().
inline qint64 peakBytes()
{
    return statusBytes("VmHWM");
}

// Bytes the allocator has handed out and not had back: what the program's
// data take, whatever the allocator keeps of what was freed.
inline qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Starts the peak afresh from the current resident memory.
inline void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

} // namespace zephlow::bench
