#include "core/ledger_file.h"

#include "core/huge_pages.h"
#include "core/ledger_entry_fields.h"
#include "core/regular_file.h"
#include "core/side_by_side.h"

#include <QFile>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephlow {

namespace {

// From this many bytes of text on, the parser's memory is worth huge pages.
constexpr size_t kLargeText = size_t(1) << 20;

// From this many bytes on, a file as this program writes it is read in
// pieces of about kPiece bytes, at most kMostWorkers of them at once (see
// readInPieces): the memory a read needs then stays the same however big
// the file grows.
constexpr size_t kPiecesFrom = size_t(1) << 20;
constexpr size_t kPiece = size_t(64) << 10;
constexpr size_t kMostWorkers = 4;

// The parser for reads too small to be read in pieces, whose memory is used
// again by the next. Reads take turns.
struct SharedParsers {
    std::mutex mutex;
    simdjson::dom::parser whole;

    void release() { whole = simdjson::dom::parser(); }
};

// Gives the parser's memory back once a large read is done with it (about
// eight bytes for every byte read), since a next read rarely comes.
struct ReleaseAfter {
    SharedParsers &shared;
    bool large;
    ~ReleaseAfter()
    {
        if (large)
            shared.release();
    }
};

SharedParsers &sharedParsers()
{
    static SharedParsers shared;
    return shared;
}

// Makes room in the parser for a text of size bytes.
bool prepare(simdjson::dom::parser &parser, size_t size, size_t maxDepth = simdjson::DEFAULT_MAX_DEPTH)
{
    if (size <= parser.capacity() && parser.max_depth() == maxDepth)
        return true;
    if (parser.allocate(std::max(size, parser.capacity()), maxDepth) != simdjson::SUCCESS)
        return false;
    if (size >= kLargeText) {
        // The least simdjson allocates for a text of this size.
        adviseHugePages(parser.doc.tape.get(), (size + 3) * sizeof(uint64_t));
        adviseHugePages(parser.doc.string_buf.get(), 5 * size / 3);
    }
    return true;
}

enum Key : quint8 {
    Entries = 1 << 0,
    From = 1 << 1,
    To = 1 << 2,
    Complete = 1 << 3,
};

constexpr quint8 kRequired = Entries | From | To;

Key keyOf(std::string_view key)
{
    if (key == "entries")
        return Entries;
    if (key == "from")
        return From;
    if (key == "to")
        return To;
    if (key == "complete")
        return Complete;
    return Key(0);
}

bool readComplete(const simdjson::dom::element &value, bool &out)
{
    return value.is_null() || value.get_bool().get(out) == simdjson::SUCCESS;
}

// Reads a file's top level member by member, with the rules of read(): of
// repeated keys the first counts, other keys are ignored.
class Members {
public:
    explicit Members(LedgerFile &file)
        : m_file(file)
    {
    }

    // Reads one member, the entries through readEntries(value); false when
    // it cannot be read.
    template<typename ReadEntries>
    bool read(std::string_view name, const simdjson::dom::element &value, ReadEntries &&readEntries)
    {
        const Key key = keyOf(name);
        if (!key || (m_seen & key))
            return true;
        m_seen |= key;
        switch (key) {
        case Entries:
            return readEntries(value);
        case From:
            return stored::readInteger(value, m_file.from);
        case To:
            return stored::readInteger(value, m_file.to);
        case Complete:
            return readComplete(value, m_file.complete);
        }
        return true;
    }

    bool complete() const { return (m_seen & kRequired) == kRequired; }

private:
    LedgerFile &m_file;
    quint8 m_seen = 0;
};

// Where a read's bytes come from: a text in memory or an open file.
class Source {
public:
    virtual ~Source() = default;
    [[nodiscard]] virtual size_t size() const = 0;
    // Copies size bytes from offset on to out; false when they cannot be read.
    [[nodiscard]] virtual bool copy(size_t offset, size_t size, char *out) = 0;
};

class TextSource final : public Source {
public:
    explicit TextSource(std::string_view text)
        : m_text(text)
    {
    }
    size_t size() const override { return m_text.size(); }
    bool copy(size_t offset, size_t size, char *out) override
    {
        std::memcpy(out, m_text.data() + offset, size);
        return true;
    }

private:
    std::string_view m_text;
};

class FileSource final : public Source {
public:
    FileSource(QFile &file, size_t size)
        : m_file(file)
        , m_size(size)
    {
    }
    size_t size() const override { return m_size; }
    bool copy(size_t offset, size_t size, char *out) override
    {
        return m_file.seek(qint64(offset)) && m_file.read(out, qint64(size)) == qint64(size);
    }

private:
    QFile &m_file;
    size_t m_size;
};

// A piece of the list in a buffer of its own, with the room the parser reads
// past the end: grown for a piece longer than any before, else used again.
class PieceBuffer {
public:
    char *reserve(size_t size)
    {
        if (size > m_capacity) {
            m_capacity = std::max(size, 2 * m_capacity);
            m_bytes = std::make_unique_for_overwrite<char[]>(m_capacity + simdjson::SIMDJSON_PADDING);
        }
        return m_bytes.get();
    }
    // Ends the text after size bytes; the parser's room is set to zeros, as
    // memory checkers would see it read otherwise.
    std::string_view text(size_t size)
    {
        std::memset(m_bytes.get() + size, 0, simdjson::SIMDJSON_PADDING);
        return {m_bytes.get(), size};
    }

private:
    std::unique_ptr<char[]> m_bytes;
    size_t m_capacity = 0;
};

// The least text an entry that reads takes: its seven always-written keys,
// each value as short as it can be, and the comma before the next.
constexpr size_t kLeastEntry
    = std::string_view(R"({"id":"","created":0,"category":"","currency":"","amount":0,"fee":0,"net":0},)").size();

// Entries made in place in one block, read in pieces that may end in any
// order: each piece's entries go where the pieces before it end. The block
// has room for as many entries as the text could hold; only what is written
// comes to be resident.
class EntryBlock {
public:
    using Data = QTypedArrayData<LedgerEntry>;
    // As many as a list holds.
    static constexpr size_t kMost = size_t(std::numeric_limits<qsizetype>::max() / qsizetype(sizeof(LedgerEntry)));

    explicit EntryBlock(size_t most)
        : m_data(Data::allocate(qsizetype(std::min<size_t>(most, kMost))))
        , m_most(m_data.data() ? std::min<size_t>(most, kMost) : 0)
    {
        adviseHugePages(m_data.data(), m_most * sizeof(LedgerEntry));
    }
    ~EntryBlock()
    {
        // Those made, when the list is not handed on whole.
        for (const auto &[from, count] : m_made)
            std::destroy_n(m_data.data() + from, count);
        m_data.size = 0;
    }
    EntryBlock(const EntryBlock &) = delete;
    EntryBlock &operator=(const EntryBlock &) = delete;

    [[nodiscard]] bool fits(size_t from, size_t count) const { return count <= m_most && from <= m_most - count; }

    // Where count entries from from on go, to be made there at once with
    // make(). Called for no two pieces that overlap, under the caller's lock.
    LedgerEntry *claim(size_t from, size_t count)
    {
        m_made.emplace_back(from, count);
        return m_data.data() + from;
    }
    // Empty entries where claim() said, to be read into.
    static void make(LedgerEntry *at, size_t count) { std::uninitialized_default_construct_n(at, count); }

    // The list of the first count entries, all made.
    QList<LedgerEntry> take(size_t count)
    {
        // The room past them was touched only where a huge page held the
        // last of them.
        releaseUnusedPages(m_data.data() + count, (m_most - count) * sizeof(LedgerEntry));
        m_made.clear();
        m_data.size = qsizetype(count);
        return QList<LedgerEntry>(std::exchange(m_data, QArrayDataPointer<LedgerEntry>()));
    }

private:
    QArrayDataPointer<LedgerEntry> m_data;
    size_t m_most;
    std::vector<std::pair<size_t, size_t>> m_made;
};

// The list of a file as saved, from its [ at open to its ] at close, read in
// pieces cut between entries: each piece is one list of its own, given the
// [ or ] it lacks where it was cut, and parsed apart. Pieces are taken in
// turn by a few workers, each with a parser and a buffer used again for
// every piece, so at most one piece per worker is in memory at a time.
class PieceReader {
public:
    PieceReader(Source &source, size_t open, size_t close, const std::atomic<bool> *stop)
        : m_source(source)
        , m_stop(stop)
        , m_at(open)
        , m_open(open)
        , m_close(close)
        , m_entries((close - open) / kLeastEntry + 1)
    {
    }

    // All the entries in the file's order; absent when a piece does not
    // read.
    std::optional<QList<LedgerEntry>> read()
    {
        inParts(partsHere(kMostWorkers), [this](size_t) { work(); });
        if (m_failed)
            return std::nullopt;
        return m_entries.take(m_counted);
    }

private:
    static constexpr size_t kUnknown = size_t(-1);

    struct Worker {
        explicit Worker(stored::SharedInterners &shared)
            : interners(shared)
        {
        }
        simdjson::dom::parser parser;
        PieceBuffer buffer;
        stored::Interners interners;
    };

    void work()
    {
        // The texts a worker makes are its own until it is done; customer
        // ids and descriptions are made once for all the workers.
        Worker worker(m_texts);
        for (;;) {
            size_t piece = 0;
            std::string_view text;
            {
                const std::lock_guard lock(m_mutex);
                if (m_failed || m_at > m_close)
                    return;
                // A piece takes milliseconds: a stop is seen at once.
                if (m_stop && m_stop->load(std::memory_order_relaxed))
                    return fail();
                piece = m_counts.size();
                m_counts.push_back(kUnknown);
                if (!cut(worker.buffer, text))
                    return fail();
            }
            // Each piece's list sits one level less deep than in the file,
            // so one level less is allowed: a file too deep to read whole is
            // too deep here.
            simdjson::dom::element root;
            simdjson::dom::array list;
            const bool parsed = prepare(worker.parser, text.size(), simdjson::DEFAULT_MAX_DEPTH - 1)
                && worker.parser.parse(text.data(), text.size(), false).get(root) == simdjson::SUCCESS
                && root.get_array().get(list) == simdjson::SUCCESS;
            const size_t count = parsed ? stored::countOf(list) : 0;
            LedgerEntry *out = nullptr;
            {
                std::unique_lock lock(m_mutex);
                if (!parsed)
                    return fail();
                m_counts[piece] = count;
                // Counts known from the first piece on tell where each
                // piece's entries go.
                while (m_known < m_counts.size() && m_counts[m_known] != kUnknown)
                    m_starts.push_back(m_counted += m_counts[m_known++]);
                m_countedOne.notify_all();
                m_countedOne.wait(lock, [&] { return m_failed || m_known > piece; });
                if (m_failed)
                    return;
                const size_t from = m_starts[piece] - count;
                if (!m_entries.fits(from, count))
                    return fail();
                out = m_entries.claim(from, count);
            }
            EntryBlock::make(out, count);
            if (!stored::readStoredInto(list, count, out, worker.interners)) {
                const std::lock_guard lock(m_mutex);
                return fail();
            }
        }
    }

    // Copies the next piece into buffer, with the brackets it lacks, and
    // moves on past it; false when the source cannot be read or has no cut
    // between entries where one is needed. Called under the lock.
    bool cut(PieceBuffer &buffer, std::string_view &text)
    {
        constexpr std::string_view kBetween = "},{\"id\":";
        const size_t prefix = m_at == m_open ? 0 : 1;
        for (size_t window = kPiece;; window *= 2) {
            const size_t end = m_close + 1;
            const bool last = window >= end - m_at;
            const size_t size = last ? end - m_at : window;
            char *const bytes = buffer.reserve(prefix + size + 1);
            if (!m_source.copy(m_at, size, bytes + prefix))
                return false;
            if (prefix)
                bytes[0] = '[';
            if (last) {
                m_at = end;
                text = buffer.text(prefix + size);
                return true;
            }
            // The last cut in the window, past the piece's first byte.
            const std::string_view read(bytes + prefix, size);
            const size_t at = read.rfind(kBetween);
            if (at != std::string_view::npos && at > 0) {
                bytes[prefix + at + 1] = ']';
                m_at += at + 2;
                text = buffer.text(prefix + at + 2);
                return true;
            }
        }
    }

    void fail()
    {
        m_failed = true;
        m_countedOne.notify_all();
    }

    Source &m_source;
    const std::atomic<bool> *m_stop;
    std::mutex m_mutex;
    std::condition_variable m_countedOne;
    size_t m_at; // where the next piece starts
    const size_t m_open;
    const size_t m_close;
    std::vector<size_t> m_counts; // entries of each piece taken, kUnknown until parsed
    std::vector<size_t> m_starts; // where the entries after each counted piece start
    size_t m_known = 0; // pieces counted from the first on
    size_t m_counted = 0; // their entries
    bool m_failed = false;
    EntryBlock m_entries;
    // Gone before the entries made, as its texts' counts need.
    stored::SharedInterners m_texts;
};

// A big file as saved, {"from":…,"entries":[{"id":…},…,{"id":…}]}, is read
// as several texts, its list in pieces (see PieceReader):
//   the head: all before the list, then null} in its place
//   the list cut between entries into pieces, each given its missing [ or ]
//   { and the members after the list, if there are any
// Every byte of the file is in one of them but the commas where it was cut
// and a closing } checked here, at the same place in its nesting (one level
// less deep in the list's pieces). Lists joined at commas are one list of
// their elements; so when all of them parse, the whole file is JSON of the
// same values. Absent for any other file, or when a piece does not read: the
// file is then read whole.
std::optional<LedgerFile> readInPieces(
    SharedParsers &shared, Source &source, const std::atomic<bool> *stop = nullptr)
{
    constexpr std::string_view kList = "\"entries\":[";
    // The members before the list and after it are few, if any.
    constexpr size_t kHeadRoom = 4096;
    constexpr size_t kTailRoom = 4096;
    const size_t size = source.size();
    if (size < kPiecesFrom || size > simdjson::SIMDJSON_MAXSIZE_BYTES)
        return std::nullopt;
    std::string head(std::min(size, kHeadRoom), '\0');
    std::string tail(std::min(size, kTailRoom), '\0');
    if (!source.copy(0, head.size(), head.data()) || !source.copy(size - tail.size(), tail.size(), tail.data()))
        return std::nullopt;
    const size_t key = head.find(kList);
    const size_t last = tail.rfind(']');
    if (key == std::string::npos || last == std::string::npos)
        return std::nullopt;
    const size_t open = key + kList.size() - 1;
    const size_t close = size - tail.size() + last;
    if (close <= open)
        return std::nullopt;
    tail.erase(0, last + 1);
    if (!tail.starts_with(',') && !tail.starts_with('}'))
        return std::nullopt;

    LedgerFile file;
    Members members(file);
    const auto notYet = [](const simdjson::dom::element &) { return false; };
    const auto theList = [](const simdjson::dom::element &) { return true; };
    simdjson::dom::element root;
    simdjson::dom::object object;
    head.resize(open);
    head += "null}";
    if (shared.whole.parse(head).get(root) != simdjson::SUCCESS || root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    // The null is the last member's; an "entries" before it would be the one
    // that counts.
    const size_t lastMember = object.size() - 1;
    size_t at = 0;
    for (const auto member : object) {
        const bool isList = at++ == lastMember;
        if (isList && member.key != "entries")
            return std::nullopt;
        if (!(isList ? members.read(member.key, member.value, theList) : members.read(member.key, member.value, notYet)))
            return std::nullopt;
    }
    if (tail.starts_with(',')) {
        tail.front() = '{';
        if (shared.whole.parse(tail).get(root) != simdjson::SUCCESS || root.get_object().get(object) != simdjson::SUCCESS)
            return std::nullopt;
        for (const auto member : object) {
            if (!members.read(member.key, member.value, notYet))
                return std::nullopt;
        }
    } else if (tail.find_first_not_of(" \t\n\r", 1) != std::string::npos) {
        return std::nullopt;
    }
    if (!members.complete())
        return std::nullopt;

    std::optional<QList<LedgerEntry>> entries = PieceReader(source, open, close, stop).read();
    if (!entries)
        return std::nullopt;
    file.entries = std::move(*entries);
    return file;
}

// The whole text at once, in one document.
std::optional<LedgerFile> readWhole(SharedParsers &shared, QByteArray &text)
{
    const auto size = size_t(text.size());
    simdjson::dom::parser &parser = shared.whole;
    // Free room after the bytes (not capacity(), which also counts room
    // before them); asking for it does not detach. Without it the parser
    // copies the text first.
    const bool padded = text.data_ptr().freeSpaceAtEnd() >= LedgerFile::kReadPadding;
    simdjson::dom::element root;
    simdjson::dom::object object;
    if (!prepare(parser, size) || parser.parse(text.constData(), size, !padded).get(root) != simdjson::SUCCESS
        || root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    LedgerFile file;
    Members members(file);
    const auto readList = [&file](const simdjson::dom::element &value) {
        simdjson::dom::array elements;
        if (value.get_array().get(elements) != simdjson::SUCCESS)
            return false;
        std::optional<QList<LedgerEntry>> entries = stored::readStoredList(elements);
        if (!entries)
            return false;
        file.entries = std::move(*entries);
        return true;
    };
    for (const auto member : object) {
        if (!members.read(member.key, member.value, readList))
            return std::nullopt;
    }
    if (!members.complete())
        return std::nullopt;
    return file;
}

// The whole content of a file with room for the parser after it, so that
// it is parsed where it was read; absent when the file cannot be read whole.
std::optional<QByteArray> readPadded(QFile &file, qint64 size)
{
    if (size <= 0 || size > std::numeric_limits<qsizetype>::max() - LedgerFile::kReadPadding)
        return std::nullopt;
    QByteArray text;
    text.reserve(qsizetype(size) + LedgerFile::kReadPadding);
    text.resize(qsizetype(size) + LedgerFile::kReadPadding);
    adviseHugePages(text.data(), size_t(size));
    // The parser's room is set to zeros, not left as it came: the parser
    // reads it (though nothing it reads there counts), and memory checkers
    // would see uninitialised reads.
    std::memset(text.data() + size, 0, size_t(LedgerFile::kReadPadding));
    if (!file.seek(0) || file.read(text.data(), size) != size)
        return std::nullopt;
    text.resize(qsizetype(size));
    return text;
}

} // namespace

std::optional<LedgerFile> LedgerFile::read(QByteArray text)
{
    SharedParsers &shared = sharedParsers();
    const std::lock_guard lock(shared.mutex);
    const ReleaseAfter release { shared, size_t(text.size()) >= kLargeText };
    TextSource source(std::string_view(text.constData(), size_t(text.size())));
    if (std::optional<LedgerFile> file = readInPieces(shared, source))
        return file;
    return readWhole(shared, text);
}

std::optional<LedgerFile> LedgerFile::readFile(const QString &path, const std::atomic<bool> *stop)
{
    QFile file;
    if (!RegularFile::open(file, path, RegularFile::Links::refuse))
        return std::nullopt;
    const qint64 size = file.size();
    if (size <= 0)
        return std::nullopt;
    SharedParsers &shared = sharedParsers();
    const std::lock_guard lock(shared.mutex);
    const ReleaseAfter release { shared, size_t(size) >= kLargeText };
    FileSource source(file, size_t(size));
    std::optional<LedgerFile> read = readInPieces(shared, source, stop);
    const auto stopped = [stop] { return stop && stop->load(); };
    // A stopped read is not made again whole, which would take as long.
    if (!read && !stopped()) {
        std::optional<QByteArray> text = readPadded(file, size);
        if (text)
            read = readWhole(shared, *text);
    }
    // A file that changed while being read is not taken, nor what a stop
    // may have cut short.
    if (file.size() != size || stopped())
        return std::nullopt;
    return read;
}

} // namespace zephlow
