/*
 * Keeps event texts in one of two places, a counted byte array in memory or a stretch of a counted
 * open file, and finds where events stand in an events file. Either source is reached through its
 * QSharedData base, and the offset tells which kind it is, so reading and releasing both branch on
 * it. A text in a file is read anew at each request, and refused once the file's size or time of
 * last write differ from those at opening. eventSpans() walks the bytes with Scan and gives the
 * offsets and sizes such texts are made from.
 */
#include "sync/event_text.h"

#include "core/regular_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace zephlow {

// HeldFile

HeldFile::HeldFile(int fd, const struct stat &info)
    : m_fd(fd)
    , m_stat(info)
{
}

HeldFile::~HeldFile()
{
    ::close(m_fd);
}

HeldFile::Ref HeldFile::open(const QString &path)
{
    const int fd = RegularFile::open(path, RegularFile::Links::refuse);
    if (fd < 0)
        return {};
    struct stat info { };
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return {};
    }
    return Ref(new HeldFile(fd, info));
}

bool HeldFile::readAt(qint64 offset, char *out, qsizetype count) const
{
    // Subtracting keeps offset + count from overflowing. Of 100 bytes, a count of 30 may start at
    // 70 but not at 71; a count above the size leaves a negative limit, which no offset passes.
    if (offset < 0 || count < 0 || offset > size() - count)
        return false;
    qsizetype done = 0;
    while (done < count) {
        // pread leaves the descriptor's position alone, so threads sharing it do not disturb each
        // other. It may give fewer bytes than asked, hence the loop.
        const ssize_t read = ::pread(m_fd, out + done, size_t(count - done), off_t(offset + done));
        if (read < 0 && errno == EINTR)
            continue;
        if (read <= 0)
            return false;
        done += qsizetype(read);
    }
    // Written over in place, the file may hold other bytes where a text was.
    // (Its time of status change is no sign: replacing the file changes it.)
    struct stat now { };
    // Checked after the read, so that a change made while reading is seen as well.
    return ::fstat(m_fd, &now) == 0 && now.st_size == m_stat.st_size
        && now.st_mtim.tv_sec == m_stat.st_mtim.tv_sec && now.st_mtim.tv_nsec == m_stat.st_mtim.tv_nsec;
}

// MappedText

MappedText::MappedText(const char *data, size_t size)
    : m_data(data)
    , m_size(size)
{
}

MappedText::~MappedText()
{
    ::munmap(const_cast<char *>(m_data), m_size);
}

std::unique_ptr<MappedText> MappedText::of(const HeldFile &file)
{
    const auto size = size_t(file.size());
    if (size == 0)
        return nullptr;
    // The mapping outlasts the descriptor, so it needs no hold on the file.
    void *const data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.m_fd, 0);
    if (data == MAP_FAILED)
        return nullptr;
    ::madvise(data, size, MADV_SEQUENTIAL);
    return std::unique_ptr<MappedText>(new MappedText(static_cast<const char *>(data), size));
}

void MappedText::letGo(size_t from, size_t to) const
{
    static const auto page = uintptr_t(::sysconf(_SC_PAGESIZE));
    to = std::min(to, m_size);
    if (from >= to)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(m_data);
    // The start is rounded up and the end down, as a page partly outside the range may still be in
    // use. With 4096-byte pages, 100 to 9000 lets go of 4096 to 8192 only; 100 to 4000 gives an
    // end below the start, and nothing is done.
    const uintptr_t begin = (start + from + page - 1) & ~(page - 1);
    const uintptr_t end = (start + to) & ~(page - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_DONTNEED);
}

// EventText

EventText::EventText(QByteArray text)
    : m_offset(kInMemory)
{
    auto *held = new InMemory;
    held->text = std::move(text);
    // The count starts at zero; this one is dropped by release().
    held->ref.ref();
    m_source = reinterpret_cast<quintptr>(static_cast<const QSharedData *>(held));
}

EventText::EventText(HeldFile::Ref file, qint64 offset, qsizetype size)
    : m_offset(quint32(offset))
    , m_size(quint32(size))
{
    Q_ASSERT(fits(offset, size));
    // take() hands over the reference's count as it is, so none is added here.
    m_source = reinterpret_cast<quintptr>(static_cast<const QSharedData *>(file.take()));
}

bool EventText::fits(qint64 offset, qsizetype size)
{
    // The offset is checked first, so the subtraction cannot wrap. At offset 4294967290 a size of
    // 5 still fits, 6 does not.
    return offset >= 0 && size >= 0 && offset < qint64(kInMemory)
        && quint64(size) <= kInMemory - quint64(offset);
}

void EventText::release()
{
    const QSharedData *held = source();
    if (!held || held->ref.deref())
        return;
    // QSharedData has no virtual destructor, so the source must be deleted as the type it was made
    // as; for a file that also closes it.
    if (m_offset == kInMemory)
        delete static_cast<const InMemory *>(held);
    else
        delete static_cast<const HeldFile *>(held);
}

qsizetype EventText::size() const
{
    if (!source())
        return 0;
    return inFile() ? qsizetype(m_size) : text().size();
}

std::optional<QByteArray> EventText::bytes() const
{
    if (!source())
        return QByteArray();
    if (!inFile())
        return text();
    QByteArray text(qsizetype(m_size), Qt::Uninitialized);
    if (!file()->readAt(m_offset, text.data(), qsizetype(m_size)))
        return std::nullopt;
    return text;
}

bool EventText::appendTo(QByteArray &out) const
{
    if (!source())
        return true;
    if (!inFile()) {
        out.append(text());
        return true;
    }
    const qsizetype at = out.size();
    out.resize(at + qsizetype(m_size));
    if (file()->readAt(m_offset, out.data() + at, qsizetype(m_size)))
        return true;
    out.resize(at);
    return false;
}

bool EventText::moveTo(const HeldFile::Ref &file, qint64 offset)
{
    const qsizetype count = size();
    if (!file || !fits(offset, count))
        return false;
    EventText moved(file, offset, count);
    // The new text starts with the bit clear. After the swap, moved holds the old source and
    // releases it on return.
    moved.setReadable(readable());
    swap(moved);
    return true;
}

namespace {

// Reads a text laid out as JSON, without checking more of it than needed to
// find where values end. Every step stops at the end of the text.
class Scan {
public:
    explicit Scan(std::string_view text)
        : m_begin(text.data())
        , m_at(text.data())
        , m_end(text.data() + text.size())
    {
    }

    [[nodiscard]] size_t offset() const { return size_t(m_at - m_begin); }
    // The end of the text reads as a zero byte, which value() refuses.
    [[nodiscard]] char peek() const { return m_at < m_end ? *m_at : '\0'; }
    bool take(char c)
    {
        skipSpace();
        if (peek() != c)
            return false;
        ++m_at;
        return true;
    }
    void skipSpace()
    {
        while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    // A string from its opening quote; its content (escapes as written).
    std::optional<std::string_view> string()
    {
        if (peek() != '"')
            return std::nullopt;
        const char *const start = ++m_at;
        for (const char *from = start;;) {
            const auto *quote = static_cast<const char *>(std::memchr(from, '"', size_t(m_end - from)));
            if (!quote)
                return std::nullopt;
            // An even run of backslashes before it escapes each other, not it.
            size_t backslashes = 0;
            // Counting stops at the content's start. One backslash before the quote keeps the
            // string open, two let it end.
            for (const char *b = quote; b > start && b[-1] == '\\'; --b)
                ++backslashes;
            if (backslashes % 2 == 0) {
                m_at = quote + 1;
                return std::string_view(start, size_t(quote - start));
            }
            from = quote + 1;
        }
    }

    // Any value from its first character.
    bool value()
    {
        switch (peek()) {
        case '"':
            return string().has_value();
        case '{':
        case '[':
            return container();
        case '\0':
            return false;
        // strchr also matches its own terminator, so a zero byte ends the value too.
        default:
            // A number, true, false or null.
            while (m_at < m_end && !std::strchr(",}] \t\n\r", *m_at))
                ++m_at;
            return true;
        }
    }

private:
    // Braces and brackets share one depth, without recursion: {"a":[1]} goes 1, 2, 1, 0. It must
    // start at an opening one, or the depth would wrap below zero.
    bool container()
    {
        size_t depth = 0;
        while (m_at < m_end) {
            switch (*m_at) {
            case '"':
                if (!string())
                    return false;
                // string() already stands past the closing quote, so the step below is skipped.
                continue;
            case '{':
            case '[':
                ++depth;
                break;
            case '}':
            case ']':
                if (--depth == 0) {
                    ++m_at;
                    return true;
                }
                break;
            default:
                break;
            }
            ++m_at;
        }
        return false;
    }

    const char *m_begin;
    const char *m_at;
    const char *m_end;
};

} // namespace

std::optional<std::vector<EventText::Span>> EventText::eventSpans(
    std::string_view text, const std::function<void(size_t)> &passed)
{
    Scan scan(text);
    if (!scan.take('{'))
        return std::nullopt;
    do {
        scan.skipSpace();
        const std::optional<std::string_view> key = scan.string();
        if (!key || key->find('\\') != std::string_view::npos || !scan.take(':'))
            return std::nullopt;
        scan.skipSpace();
        if (*key != "events") {
            if (!scan.value())
                return std::nullopt;
            // Goes on to the loop's condition, which takes the comma before the next key.
            continue;
        }
        // The first "events" is the one the parser reads.
        std::vector<Span> spans;
        if (!scan.take('['))
            return std::nullopt;
        // An empty list gives no spans, which is not the same as an absent result.
        if (scan.take(']'))
            return spans;
        do {
            scan.skipSpace();
            if (scan.peek() != '{')
                return std::nullopt;
            // Taken after the space, so a span starts at its brace: {"events":[{},{"a":1}]} gives
            // (11, 2) and (14, 7).
            const size_t from = scan.offset();
            if (!scan.value())
                return std::nullopt;
            spans.emplace_back(from, scan.offset() - from);
            if (passed)
                passed(scan.offset());
        } while (scan.take(','));
        if (!scan.take(']'))
            return std::nullopt;
        // What follows the list is not looked at.
        return spans;
    } while (scan.take(','));
    return std::nullopt;
}

} // namespace zephlow
