// Where an event's JSON text is kept: in memory for an event just received,
// or as a stretch of the events file it was read from. A cached window's
// texts are as big as its file, and are read only when the file is written
// again or the facts are rebuilt, so they stay on disk meanwhile.
#pragma once

#include <QByteArray>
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
class HeldFile {
public:
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Absent when the file cannot be opened.
    [[nodiscard]] static std::shared_ptr<const HeldFile> open(const QString &path);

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

class EventText {
public:
    EventText() = default;
    explicit EventText(QByteArray text)
        : m_source(std::make_shared<const QByteArray>(std::move(text)))
        , m_offset(kInMemory)
        , m_size(static_cast<const QByteArray *>(m_source.get())->size())
    {
    }
    EventText(std::shared_ptr<const HeldFile> file, qint64 offset, qsizetype size)
        : m_source(std::move(file))
        , m_offset(offset)
        , m_size(size)
    {
    }

    [[nodiscard]] qsizetype size() const { return m_size; }
    [[nodiscard]] bool inFile() const { return m_source && m_offset != kInMemory; }
    // False for the text made by default, which stands nowhere.
    [[nodiscard]] bool isSet() const { return m_source != nullptr; }
    // The text; absent when its file can no longer be read as it was.
    [[nodiscard]] std::optional<QByteArray> bytes() const;
    // Appends the text to out; false, with out as it was, when it cannot.
    bool appendTo(QByteArray &out) const;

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
    // The offset of a text kept in memory, as a QByteArray of its own.
    static constexpr qint64 kInMemory = -1;

    [[nodiscard]] const HeldFile *file() const { return static_cast<const HeldFile *>(m_source.get()); }
    [[nodiscard]] const QByteArray &text() const { return *static_cast<const QByteArray *>(m_source.get()); }

    // A window's events are held by the ten thousand: one owner of either
    // kind of source, told apart by the offset, keeps each record small.
    std::shared_ptr<const void> m_source;
    qint64 m_offset = 0;
    qsizetype m_size = 0;
};

} // namespace zephlow
