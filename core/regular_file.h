// Every file the program reads is opened here. A FIFO, a device or a socket
// in a file's place would hold the opening thread (and a quit that waits for
// it) for ever, or feed it without end: only a regular file is read, and
// anything else reads as a missing file.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

namespace zephlow::RegularFile {

enum class Links {
    // The program's own files, whose writer replaces a link in their place:
    // a link there is no file of theirs.
    refuse,
    // Files a user may keep elsewhere and link to (settings, an autostart
    // entry): read through the link.
    follow,
};

// A descriptor open for reading on the regular file at path (close-on-exec),
// or -1 with errno set (ENXIO for a file that is not a regular one). Never
// waits for a writer or a device.
[[nodiscard]] int open(const QString &path, Links links);
// The same as an open, unbuffered QFile, which then owns the descriptor.
[[nodiscard]] bool open(QFile &file, const QString &path, Links links);
// The whole content, when it is at most maxBytes; absent when the file is
// missing, no regular file, larger, or cannot be read.
[[nodiscard]] std::optional<QByteArray> read(const QString &path, Links links, qint64 maxBytes);

} // namespace zephlow::RegularFile
