// Where an event's JSON text is kept: in memory for an event just received,
// or as a stretch of the events file it was read from. A cached window's
// texts are as big as its file, and are read only when the file is written
// again or the facts are rebuilt, so they stay on disk meanwhile.
#pragma once

#include <QByteArray>
#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace zephlow {

// A file held open for reading at any offset, from any thread. The open file
// is the one that was read, though another is put in its place (as a cache
// rewrite does). Once it has changed on disk (its size or time of last write), it
// can no longer be read: no text of it is taken.
class HeldFile : public QSharedData {
public:
    using Ref = QExplicitlySharedDataPointer<const HeldFile>;

    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Absent when the file cannot be opened or is no regular file (a link in
    // its place included).
    [[nodiscard]] static Ref open(const QString &path);

    [[nodiscard]] qint64 size() const { return qint64(m_stat.st_size); }
    // Reads count bytes from offset into out; false unless all were read and
    // the file is as it was opened.
    bool readAt(qint64 offset, char *out, qsizetype count) const;

private:
    friend class MappedText;
    HeldFile(int fd, const struct stat &info);

    int m_fd = -1;
    struct stat m_stat { };
};

// A held file's bytes mapped into memory, for reading a large file once
// without a copy of it in memory: the pages already read are let go as the
// reading moves on, so the file is never resident whole. Files are replaced,
// never written over, so the mapped bytes stay those that were opened.
class MappedText {
public:
    ~MappedText();
    MappedText(const MappedText &) = delete;
    MappedText &operator=(const MappedText &) = delete;

    // Absent for an empty file or when it cannot be mapped.
    [[nodiscard]] static std::unique_ptr<MappedText> of(const HeldFile &file);

    [[nodiscard]] std::string_view text() const { return { m_data, m_size }; }
    // Lets go of the pages wholly within [from, to); read again from the file
    // should they be touched again.
    void letGo(size_t from, size_t to) const;

private:
    MappedText(const char *data, size_t size);

    const char *m_data;
    size_t m_size;
};

// One event's text, in 16 bytes: a window holds ten thousand of them.
class EventText {
public:
    EventText() = default;
    explicit EventText(QByteArray text);
    // The size bytes at offset of file, which must fit().
    EventText(HeldFile::Ref file, qint64 offset, qsizetype size);
    EventText(const EventText &other)
        : m_source(other.m_source)
        , m_offset(other.m_offset)
        , m_size(other.m_size)
    {
        hold();
    }
    EventText(EventText &&other) noexcept
        : m_source(std::exchange(other.m_source, 0))
        , m_offset(other.m_offset)
        , m_size(other.m_size)
    {
    }
    EventText &operator=(const EventText &other)
    {
        EventText copy(other);
        swap(copy);
        return *this;
    }
    EventText &operator=(EventText &&other) noexcept
    {
        swap(other);
        return *this;
    }
    ~EventText() { release(); }

    // Whether a text can stand at offset of a file: not beyond the 4 GB the
    // parser reads, which is as far as a text's record reaches.
    [[nodiscard]] static bool fits(qint64 offset, qsizetype size);

    [[nodiscard]] qsizetype size() const;
    [[nodiscard]] bool inFile() const { return source() && m_offset != kInMemory; }
    // False for the text made by default, which stands nowhere.
    [[nodiscard]] bool isSet() const { return source() != nullptr; }
    // The text; absent when its file can no longer be read as it was.
    [[nodiscard]] std::optional<QByteArray> bytes() const;
    // Appends the text to out; false, with out as it was, when it cannot.
    bool appendTo(QByteArray &out) const;
    // From now on read from file at offset, where the same text stands;
    // false, and unchanged, when it does not fit() there.
    bool moveTo(const HeldFile::Ref &file, qint64 offset);

    // Whether the event reads as the fact rules read it, as its holder found:
    // kept here, in a bit that is free, so that a raw event needs no field
    // of its own for it.
    [[nodiscard]] bool readable() const { return m_source & kReadable; }
    void setReadable(bool readable) { m_source = (m_source & ~kReadable) | (readable ? kReadable : 0); }

    // Where each element of the top level's "events" list stands in a whole
    // events file, as [offset, offset + size). Absent when the text is not
    // laid out so (it need not be JSON: a text the parser refuses is never
    // asked about), or when a key of the top level is written with escapes,
    // which the parser reads otherwise than the bytes.
    // passed, when given, is told the offset each event ends at.
    using Span = std::pair<size_t, size_t>;
    [[nodiscard]] static std::optional<std::vector<Span>> eventSpans(
        std::string_view text, const std::function<void(size_t)> &passed = {});

private:
    // A text kept in memory, as a QByteArray of its own.
    struct InMemory : QSharedData {
        QByteArray text;
    };
    // The offset of a text in memory; no text of a file starts there.
    static constexpr quint32 kInMemory = 0xffffffff;
    // Sources are aligned, so their address leaves the lowest bit free.
    static constexpr quintptr kReadable = 1;

    [[nodiscard]] const QSharedData *source() const
    {
        return reinterpret_cast<const QSharedData *>(m_source & ~kReadable);
    }
    [[nodiscard]] const HeldFile *file() const { return static_cast<const HeldFile *>(source()); }
    [[nodiscard]] const QByteArray &text() const { return static_cast<const InMemory *>(source())->text; }
    void swap(EventText &other) noexcept
    {
        std::swap(m_source, other.m_source);
        std::swap(m_offset, other.m_offset);
        std::swap(m_size, other.m_size);
    }
    void hold() const
    {
        if (const QSharedData *held = source())
            held->ref.ref();
    }
    void release();

    // The source, counted as QSharedData counts, with the readable bit; a
    // file's text is where the offset and size say, a text in memory is the
    // whole of its source.
    quintptr m_source = 0;
    quint32 m_offset = 0;
    quint32 m_size = 0;
};

} // namespace zephlow
