#include "core/ledger_file.h"

#include "core/atomic_file.h"
#include "core/background_work.h"
#include "core/huge_pages.h"
#include "core/ledger_entry_fields.h"
#include "core/regular_file.h"
#include "core/side_by_side.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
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

// A file read whole is read in parts of this size, so that a stop is seen
// between two of them.
constexpr size_t kWholePart = size_t(1) << 20;

// The white space JSON allows between tokens.
constexpr std::string_view kSpace = " \t\n\r";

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

// Reads through the file system calls in use, at any offset, so that the
// workers need no turns for the file's position.
class FileSource final : public Source {
public:
    FileSource(int fd, size_t size)
        : m_calls(FileSystemCalls::current())
        , m_fd(fd)
        , m_size(size)
    {
    }
    size_t size() const override { return m_size; }
    bool copy(size_t offset, size_t size, char *out) override
    {
        while (size > 0) {
            const ssize_t read = m_calls->read(m_fd, out, size, off_t(offset));
            if (read < 0 && errno == EINTR)
                continue;
            if (read <= 0)
                return false;
            out += read;
            offset += size_t(read);
            size -= size_t(read);
        }
        return true;
    }

private:
    const std::shared_ptr<FileSystemCalls> m_calls;
    const int m_fd;
    const size_t m_size;
};

// How a read in pieces ended.
enum class Outcome : quint8 {
    read,
    // The file does not read, whole or in pieces.
    damaged,
    // A cut between entries fell inside one (a list in an entry that looks
    // like one between entries): read it again, cut where the nesting says.
    cutAstray,
    // Not in a form read in pieces, or a part could not be read: read it
    // whole.
    wholeOnly,
    stopped,
};

// JSON's grammar read byte by byte from a place whose state is known: the
// file's start, the list's [ or the place after a comma between the list's
// elements. It knows where each string, value and bracket stands, so it
// tells where the list's own elements end and where the list closes, and
// it stops at the first byte that no JSON text has there: a ] for a }, a
// comma where a value belongs, a letter outside a string, a control
// character inside one. A file with such a byte is not JSON, whatever
// follows. What the parser checks within a value (the form of a number,
// escapes, UTF-8) is not checked: it is read loosely, so that no JSON text
// is ever taken for damaged.
class Syntax {
public:
    static constexpr size_t kNone = size_t(-1);

    // From the file's first byte; from the list's [ (the value of the top
    // level's entries); or just after a comma between the list's elements.
    enum class From : quint8 { fileStart, listOpen, afterComma };

    explicit Syntax(From from)
    {
        switch (from) {
        case From::fileStart:
            m_expect = Expect::value;
            break;
        case From::listOpen:
            m_stack = "{";
            m_expect = Expect::value;
            break;
        case From::afterComma:
            m_stack = "{[";
            m_expect = Expect::value;
            break;
        }
    }

    // Reads text, which stands at offset in the run read, up to its end or
    // to a byte that is not JSON, which failed() then tells.
    void read(std::string_view text, size_t offset)
    {
        for (size_t i = 0; i < text.size() && !m_failed; ++i)
            step(text[i], offset + i);
    }

    [[nodiscard]] bool failed() const { return m_failed; }
    // The offset of the ] that closed the list, or kNone.
    [[nodiscard]] size_t listClosed() const { return m_listClosed; }
    // The offset of the last comma between the list's own elements so far.
    [[nodiscard]] size_t lastComma() const { return m_lastComma; }
    // Whether what was read ends just after one of the list's elements.
    [[nodiscard]] bool afterElement() const
    {
        return m_stack == "{[" && !m_failed
            && (m_token == Token::number || (m_token == Token::none && m_expect == Expect::commaOrClose));
    }
    // Whether the top level's value has ended, with nothing but white space
    // after it.
    [[nodiscard]] bool done() const { return !m_failed && m_token == Token::none && m_expect == Expect::end; }

private:
    enum class Expect : quint8 { value, valueOrClose, key, keyOrClose, colon, commaOrClose, end };
    enum class Token : quint8 { none, string, key, literal, number };

    // The list is the top level's member, one level in.
    static constexpr size_t kListDepth = 2;
    // Deeper than any text the parser reads.
    static constexpr size_t kMostDepth = 2 * simdjson::DEFAULT_MAX_DEPTH;

    static bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    static bool inNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

    void fail() { m_failed = true; }

    // A value has ended: what its container takes next.
    void valueEnded() { m_expect = m_stack.empty() ? Expect::end : Expect::commaOrClose; }

    void step(char c, size_t at)
    {
        switch (m_token) {
        case Token::string:
        case Token::key:
            if (m_escaped) {
                m_escaped = false;
            } else if (c == '\\') {
                m_escaped = true;
            } else if (c == '"') {
                if (m_token == Token::key)
                    m_expect = Expect::colon;
                else
                    valueEnded();
                m_token = Token::none;
            } else if (uchar(c) < 0x20) {
                fail();
            }
            return;
        case Token::literal:
            if (c != m_literal.front())
                return fail();
            m_literal.remove_prefix(1);
            if (m_literal.empty()) {
                m_token = Token::none;
                valueEnded();
            }
            return;
        case Token::number:
            if (inNumber(c))
                return;
            m_token = Token::none;
            valueEnded();
            break;
        case Token::none:
            break;
        }
        if (isSpace(c))
            return;
        switch (m_expect) {
        case Expect::value:
        case Expect::valueOrClose:
            if (c == ']' && m_expect == Expect::valueOrClose)
                return close(c, at);
            return value(c);
        case Expect::key:
        case Expect::keyOrClose:
            if (c == '}' && m_expect == Expect::keyOrClose)
                return close(c, at);
            if (c != '"')
                return fail();
            m_token = Token::key;
            return;
        case Expect::colon:
            if (c != ':')
                return fail();
            m_expect = Expect::value;
            return;
        case Expect::commaOrClose:
            if (c == ',') {
                if (m_stack.size() == kListDepth && m_stack.back() == '[')
                    m_lastComma = at;
                m_expect = m_stack.back() == '{' ? Expect::key : Expect::value;
                return;
            }
            return close(c, at);
        case Expect::end:
            return fail();
        }
    }

    void value(char c)
    {
        switch (c) {
        case '"':
            m_token = Token::string;
            return;
        case '{':
        case '[':
            if (m_stack.size() >= kMostDepth)
                return fail();
            m_stack.push_back(c);
            m_expect = c == '{' ? Expect::keyOrClose : Expect::valueOrClose;
            return;
        case 't':
            m_literal = "rue";
            break;
        case 'f':
            m_literal = "alse";
            break;
        case 'n':
            m_literal = "ull";
            break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                m_token = Token::number;
                return;
            }
            return fail();
        }
        m_token = Token::literal;
    }

    void close(char c, size_t at)
    {
        if (m_stack.empty() || c != (m_stack.back() == '{' ? '}' : ']'))
            return fail();
        if (m_stack.size() == kListDepth && m_listClosed == kNone)
            m_listClosed = at;
        m_stack.pop_back();
        valueEnded();
    }

    std::string m_stack; // the open brackets, outermost first
    Expect m_expect = Expect::value;
    Token m_token = Token::none;
    std::string_view m_literal; // the rest of a true, false or null begun
    bool m_escaped = false;
    bool m_failed = false;
    size_t m_listClosed = kNone;
    size_t m_lastComma = kNone;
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
        // Those made, when the list is not handed on whole: a few thousand
        // at a time, so that a quit coming meanwhile leaves the rest to the
        // process's end.
        constexpr size_t kStep = 4096;
        for (auto &[from, count] : m_made) {
            while (count > 0) {
                if (freesLeftToTheExit()) {
                    keepUntilExit(std::make_shared<QArrayDataPointer<LedgerEntry>>(std::move(m_data)));
                    return;
                }
                const size_t step = std::min(count, kStep);
                std::destroy_n(m_data.data() + from, step);
                from += step;
                count -= step;
            }
        }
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

// The list of a file, from its [ at open to its ] at close, read in pieces
// cut between entries: each piece is one list of its own, given the [ or ]
// it lacks where it was cut, and parsed apart. Pieces are taken in turn by a
// few workers, each with a parser and a buffer used again for every piece,
// so at most one piece per worker is in memory at a time.
//
// A cut is looked for first where this program's writer puts one, at
// "},{"id":" (quick to find, and never inside a text of a well-formed file).
// A list without them (spaces between entries, keys in another order) is cut
// exactly: where the nesting read from the piece's start says one of the
// list's own elements ends. Either way, a piece that parses and holds an
// element ends where one ends, when the piece before it did: the pieces
// joined at their cuts are the file's list.
//
// A piece that does not parse, once every piece before it did, is read by
// JSON's grammar from its start: one that holds a byte no JSON has there,
// or whose elements end just at its end, holds a fault that a read of the
// whole file would meet as well, and is not read again. One that goes on
// past its end is read on for such a byte, which a quote astray soon shows,
// before the list is read again cut exactly. A cut exactly that meets such
// a byte ends the read the same way, once the pieces before it read.
class PieceReader {
public:
    PieceReader(Source &source, size_t open, size_t close, bool exact, const std::atomic<bool> *stop)
        : m_source(source)
        , m_stop(stop)
        , m_at(open)
        , m_open(open)
        , m_close(close)
        , m_exact(exact)
        , m_entries((close - open) / kLeastEntry + 1)
    {
    }

    // All the entries in the file's order; absent when a piece does not
    // read, and outcome() tells why.
    std::optional<QList<LedgerEntry>> read()
    {
        inParts(partsHere(kMostWorkers), [this](size_t) { work(); });
        if (m_failed)
            return std::nullopt;
        return m_entries.take(m_counted);
    }

    [[nodiscard]] Outcome outcome() const { return m_failed ? m_outcome : Outcome::read; }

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

    // A piece's text, in its worker's buffer, and how it was cut.
    struct Piece {
        std::string_view text;
        bool first = false; // it begins at the list's [, not after a comma
        bool last = false;
        bool exact = false;
        bool endAdded = false; // its ] is not the file's: a cut's, or one past the file's end
        size_t next = 0; // where the file goes on after the comma cut at
    };

    void work()
    {
        // The texts a worker makes are its own until it is done; customer
        // ids and descriptions are made once for all the workers.
        Worker worker(m_texts);
        for (;;) {
            size_t piece = 0;
            Piece cut;
            Outcome cutOutcome = Outcome::read;
            {
                const std::lock_guard lock(m_mutex);
                if (m_failed || m_at > m_close)
                    return;
                // A piece takes milliseconds: a stop is seen at once.
                if (m_stop && m_stop->load(std::memory_order_relaxed))
                    return fail(Outcome::stopped);
                piece = m_counts.size();
                m_counts.push_back(kUnknown);
                cutOutcome = this->cut(worker.buffer, cut);
                // No piece comes after one that could not be cut.
                if (cutOutcome != Outcome::read)
                    m_at = m_close + 1;
            }
            if (cutOutcome != Outcome::read) {
                // What the cut saw holds only from a place where an element
                // starts: once every piece before it is known to end where
                // an entry ends.
                std::unique_lock lock(m_mutex);
                m_countedOne.wait(lock, [&] { return m_failed || m_known == piece; });
                if (m_known == piece)
                    fail(cutOutcome);
                return;
            }
            // Each piece's list sits one level less deep than in the file,
            // so one level less is allowed: a file too deep to read whole is
            // too deep here.
            simdjson::dom::element root;
            simdjson::dom::array list;
            const bool parsed = prepare(worker.parser, cut.text.size(), simdjson::DEFAULT_MAX_DEPTH - 1)
                && worker.parser.parse(cut.text.data(), cut.text.size(), false).get(root) == simdjson::SUCCESS
                && root.get_array().get(list) == simdjson::SUCCESS;
            const size_t count = parsed ? stored::countOf(list) : 0;
            // Lists joined at commas are one list only when none is empty;
            // an empty list is a piece of its own.
            const bool whole = parsed && (count > 0 || (piece == 0 && cut.last));
            LedgerEntry *out = nullptr;
            {
                std::unique_lock lock(m_mutex);
                if (!whole) {
                    // Whose fault it is shows once every piece before this
                    // one is known to end where an entry ends.
                    m_countedOne.wait(lock, [&] { return m_failed || m_known == piece; });
                    if (m_known == piece)
                        fail(whyNot(cut));
                    return;
                }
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
                // More elements than the text has room for entries: some are
                // too short to be entries.
                if (!m_entries.fits(from, count))
                    return fail(Outcome::damaged);
                out = m_entries.claim(from, count);
            }
            EntryBlock::make(out, count);
            // The piece holds elements of the file's list: one that is no
            // entry is one in the whole file.
            if (!stored::readStoredInto(list, count, out, worker.interners)) {
                const std::lock_guard lock(m_mutex);
                return fail(Outcome::damaged);
            }
        }
    }

    // Copies the next piece into buffer, with the brackets it lacks, and
    // moves on past it; wholeOnly when the source cannot be read, or when
    // the list, cut exactly, closes before the file's last ]; damaged when
    // a byte read for the cut is not JSON. Called under the lock.
    Outcome cut(PieceBuffer &buffer, Piece &piece)
    {
        constexpr std::string_view kBetween = "},{\"id\":";
        const bool first = m_at == m_open;
        const size_t prefix = first ? 0 : 1;
        const size_t end = m_close + 1;
        // Read from the piece's start, once cutting exactly: the list's [
        // opens it, or the piece starts after a comma between elements.
        Syntax syntax(first ? Syntax::From::listOpen : Syntax::From::afterComma);
        size_t scanned = 0;
        for (size_t window = kPiece;; window *= 2) {
            const bool last = window >= end - m_at;
            const size_t size = last ? end - m_at : window;
            // A list the file does not close is given its ] after the
            // file's last byte.
            const size_t inFile = std::min(size, m_source.size() - m_at);
            char *const bytes = buffer.reserve(prefix + size + 1);
            if (!m_source.copy(m_at, inFile, bytes + prefix))
                return Outcome::wholeOnly;
            if (inFile < size)
                bytes[prefix + inFile] = ']';
            if (prefix)
                bytes[0] = '[';
            if (last) {
                m_at = end;
                piece = { buffer.text(prefix + size), first, true, m_exact, inFile < size };
                return Outcome::read;
            }
            const std::string_view read(bytes + prefix, size);
            // Where the comma to cut at stands in read.
            size_t comma = Syntax::kNone;
            if (!m_exact) {
                // The last cut in the window, past the piece's first byte.
                const size_t at = read.rfind(kBetween);
                if (at != std::string_view::npos && at > 0)
                    comma = at + 1;
                else
                    // Entries not written as this program writes them:
                    // the rest of the list is cut exactly.
                    m_exact = true;
            }
            if (m_exact) {
                syntax.read(read.substr(scanned), scanned);
                if (syntax.failed())
                    return Outcome::damaged;
                if (syntax.listClosed() != Syntax::kNone)
                    return Outcome::wholeOnly;
                scanned = size;
                comma = syntax.lastComma();
            }
            if (comma != Syntax::kNone) {
                bytes[prefix + comma] = ']';
                m_at += comma + 1;
                piece = { buffer.text(prefix + comma + 1), first, false, m_exact, true, m_at };
                return Outcome::read;
            }
        }
    }

    // Why a piece did not read, when every piece before it did, so that it
    // starts where an element of the list starts: its bytes read by JSON's
    // grammar from there.
    Outcome whyNot(const Piece &piece)
    {
        Syntax syntax(piece.first ? Syntax::From::listOpen : Syntax::From::afterComma);
        // The file's own bytes: not the [ a piece cut after a comma is
        // given, nor a ] given at a cut or past the file's end.
        const size_t from = piece.first ? 0 : 1;
        const std::string_view own = piece.text.substr(from, piece.text.size() - from - (piece.endAdded ? 1 : 0));
        syntax.read(own, 0);
        // A byte no JSON has there: the whole file would not read either.
        if (syntax.failed())
            return Outcome::damaged;
        // The file's end: it is JSON only if its top level has closed, and
        // then of a form read whole.
        if (piece.last && piece.endAdded)
            return syntax.done() ? Outcome::wholeOnly : Outcome::damaged;
        if (const size_t closed = syntax.listClosed(); closed != Syntax::kNone) {
            // Its elements end at the file's last ], where it ends: so the
            // parser refused one that a read of the whole file meets too.
            if (piece.last && closed == own.size() - 1)
                return Outcome::damaged;
            // A list that ends before is of a form read whole, if the file
            // is JSON to its end: the few bytes after the last piece tell.
            if (piece.last && !readToTheEnd(syntax))
                return Outcome::damaged;
            return Outcome::wholeOnly;
        }
        // No ] comes after the last piece.
        if (piece.last)
            return Outcome::damaged;
        // It holds whole elements, one of which the parser refused.
        if (syntax.afterElement())
            return Outcome::damaged;
        // A cut inside an element.
        if (piece.exact)
            return Outcome::wholeOnly;
        return mayGoOn(syntax, piece) ? Outcome::cutAstray : Outcome::damaged;
    }

    // Whether the file after the last piece, read on by syntax, ends as JSON
    // does.
    bool readToTheEnd(Syntax &syntax)
    {
        std::string after(m_source.size() - std::min(m_source.size(), m_close + 1), '\0');
        if (!m_source.copy(m_close + 1, after.size(), after.data()))
            return true;
        syntax.read(after, 0);
        return syntax.done();
    }

    // Whether the file after a piece that stops inside an element may go on
    // as JSON: read on as far as a piece goes, for a byte that is not JSON.
    bool mayGoOn(Syntax syntax, const Piece &piece)
    {
        // The file has a comma where the piece has its ].
        syntax.read(",", 0);
        std::string after(std::min(kPiece, m_source.size() - piece.next), '\0');
        if (!m_source.copy(piece.next, after.size(), after.data()))
            return true;
        syntax.read(after, 0);
        return !syntax.failed();
    }

    void fail(Outcome outcome)
    {
        // Of all that went wrong, a damaged file is told: nothing reads it,
        // so it is not read again.
        if (!m_failed || outcome == Outcome::damaged)
            m_outcome = outcome;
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
    bool m_exact; // whether pieces are cut exactly
    std::vector<size_t> m_counts; // entries of each piece taken, kUnknown until parsed
    std::vector<size_t> m_starts; // where the entries after each counted piece start
    size_t m_known = 0; // pieces counted from the first on
    size_t m_counted = 0; // their entries
    bool m_failed = false;
    Outcome m_outcome = Outcome::read;
    EntryBlock m_entries;
    // Gone before the entries made, as its texts' counts need.
    stored::SharedInterners m_texts;
};

// What a read in pieces gives: the file, or why not.
struct PiecesRead {
    std::optional<LedgerFile> file;
    Outcome outcome = Outcome::wholeOnly;
};

// Where the first "entries": [ in head opens its list, white space allowed
// around the colon: its [, or npos.
size_t listOpen(std::string_view head)
{
    constexpr std::string_view kKey = "\"entries\"";
    for (size_t key = head.find(kKey); key != std::string_view::npos; key = head.find(kKey, key + 1)) {
        size_t at = head.find_first_not_of(kSpace, key + kKey.size());
        if (at == std::string_view::npos || head[at] != ':')
            continue;
        at = head.find_first_not_of(kSpace, at + 1);
        if (at != std::string_view::npos && head[at] == '[')
            return at;
    }
    return std::string_view::npos;
}

// A big file whose list of entries opens near its start and closes near its
// end, {"from":…,"entries":[{"id":…},…,{"id":…}]} as saved, is read as
// several texts, its list in pieces (see PieceReader):
//   the head: all before the list, then null} in its place
//   the list cut between entries into pieces, each given its missing [ or ]
//   { and the members after the list, if there are any
// Every byte of the file is in one of them but the commas where it was cut
// and a closing } checked here (and white space around them), at the same
// place in its nesting (one level less deep in the list's pieces). Lists
// joined at commas are one list of their elements; so when all of them
// parse, the whole file is JSON of the same values. For any other file, or
// when a part cannot be read, the outcome says to read it whole.
//
// A file cut short is told from its end, which is no object's; or, cut just
// after an entry, from its list, which goes on to the file's end: it is read
// in pieces up to there, and a piece that does not read or the missing ]
// shows the damage. A fault in the first few kilobytes, or in the members
// before the list, ends the read before the list; one in the members after
// it, once the list is read.
PiecesRead readInPieces(SharedParsers &shared, Source &source, bool exact, const std::atomic<bool> *stop)
{
    // The members before the list and after it are few, if any.
    constexpr size_t kHeadRoom = 4096;
    constexpr size_t kTailRoom = 4096;
    const size_t size = source.size();
    if (size < kPiecesFrom || size > simdjson::SIMDJSON_MAXSIZE_BYTES)
        return {};
    std::string head(std::min(size, kHeadRoom), '\0');
    std::string tail(std::min(size, kTailRoom), '\0');
    if (!source.copy(0, head.size(), head.data()) || !source.copy(size - tail.size(), tail.size(), tail.data()))
        return {};
    // A text whose top level is an object ends with its }.
    if (const size_t end = tail.find_last_not_of(kSpace); end != std::string::npos && tail[end] != '}')
        return { std::nullopt, Outcome::damaged };
    // A byte in the first few kilobytes that no JSON has there.
    Syntax start(Syntax::From::fileStart);
    start.read(head, 0);
    if (start.failed())
        return { std::nullopt, Outcome::damaged };
    const size_t open = listOpen(head);
    if (open == std::string::npos)
        return {};
    // The list's ], with only the members after it behind; else the list
    // is taken to go on to the file's end, one byte past which it closes.
    size_t close = size;
    if (const size_t last = tail.rfind(']'); last != std::string::npos) {
        std::string after = tail.substr(last + 1);
        after.erase(0, std::min(after.size(), after.find_first_not_of(kSpace)));
        if (after.starts_with(',') || after.starts_with('}')) {
            close = size - tail.size() + last;
            tail = std::move(after);
        }
    }
    const bool closes = close < size;
    if (close <= open)
        return {};

    LedgerFile file;
    Members members(file);
    const auto notYet = [](const simdjson::dom::element &) { return false; };
    const auto theList = [](const simdjson::dom::element &) { return true; };
    simdjson::dom::element root;
    simdjson::dom::object object;
    head.resize(open);
    head += "null}";
    if (shared.whole.parse(head).get(root) != simdjson::SUCCESS || root.get_object().get(object) != simdjson::SUCCESS)
        return {};
    // The null is the last member's; an "entries" before it would be the one
    // that counts.
    const size_t lastMember = object.size() - 1;
    size_t at = 0;
    for (const auto member : object) {
        const bool isList = at++ == lastMember;
        if (isList && member.key != "entries")
            return {};
        if (!(isList ? members.read(member.key, member.value, theList) : members.read(member.key, member.value, notYet))) {
            // A member that counts, not of its kind, before the list: the
            // file does not read. An entries before it is read whole.
            if (member.key == "entries")
                return {};
            return { std::nullopt, Outcome::damaged };
        }
    }
    // The members after a list that is not closed are not read: what it
    // gives is damaged, or a read whole. Members after it that do not read
    // tell only once the list is known to close at close, where every piece
    // reads.
    bool tailReads = true;
    if (closes) {
        if (tail.starts_with(',')) {
            tail.front() = '{';
            tailReads = shared.whole.parse(tail).get(root) == simdjson::SUCCESS
                && root.get_object().get(object) == simdjson::SUCCESS;
            if (tailReads) {
                for (const auto member : object)
                    tailReads = tailReads && members.read(member.key, member.value, notYet);
            }
        } else {
            tailReads = tail.find_first_not_of(kSpace, 1) == std::string::npos;
        }
        tailReads = tailReads && members.complete();
    }

    PieceReader reader(source, open, close, exact, stop);
    std::optional<QList<LedgerEntry>> entries = reader.read();
    if (!entries)
        return { std::nullopt, reader.outcome() };
    // Held by the file, the entries are let go of after the reader, as its
    // texts' counts need.
    file.entries = std::move(*entries);
    // Every entry read, and the file ends before its list does, or what
    // follows the list does not read.
    if (!closes || !tailReads)
        return { std::nullopt, Outcome::damaged };
    return { std::move(file), Outcome::read };
}

// Reads in pieces cut as this program writes them, and once more cut
// exactly when a cut fell inside an entry.
PiecesRead readInPiecesAnyCut(SharedParsers &shared, Source &source, const std::atomic<bool> *stop = nullptr)
{
    PiecesRead read = readInPieces(shared, source, false, stop);
    if (read.outcome == Outcome::cutAstray)
        read = readInPieces(shared, source, true, stop);
    if (read.outcome == Outcome::cutAstray)
        read.outcome = Outcome::wholeOnly;
    return read;
}

// The whole text at once, in one document. Once stop is set, absent before
// its entries are made.
std::optional<LedgerFile> readWhole(SharedParsers &shared, QByteArray &text, const std::atomic<bool> *stop = nullptr)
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
    if (stop && stop->load())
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

// The whole content of a source with room for the parser after it, so that
// it is parsed where it was read; absent when it cannot be read whole, or
// once stop is set, which is seen between two parts of the read.
std::optional<QByteArray> readPadded(Source &source, const std::atomic<bool> *stop)
{
    const size_t size = source.size();
    if (size == 0 || size > size_t(std::numeric_limits<qsizetype>::max() - LedgerFile::kReadPadding))
        return std::nullopt;
    QByteArray text;
    text.reserve(qsizetype(size) + LedgerFile::kReadPadding);
    text.resize(qsizetype(size) + LedgerFile::kReadPadding);
    adviseHugePages(text.data(), size);
    // The parser's room is set to zeros, not left as it came: the parser
    // reads it (though nothing it reads there counts), and memory checkers
    // would see uninitialised reads.
    std::memset(text.data() + size, 0, size_t(LedgerFile::kReadPadding));
    for (size_t at = 0; at < size; at += kWholePart) {
        if (stop && stop->load(std::memory_order_relaxed))
            return std::nullopt;
        if (!source.copy(at, std::min(kWholePart, size - at), text.data() + at))
            return std::nullopt;
    }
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
    PiecesRead read = readInPiecesAnyCut(shared, source);
    if (read.outcome != Outcome::wholeOnly)
        return std::move(read.file);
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
    FileSource source(file.handle(), size_t(size));
    const auto stopped = [stop] { return stop && stop->load(); };
    PiecesRead read = readInPiecesAnyCut(shared, source, stop);
    // Read whole only when it would read otherwise than in pieces, which a
    // damaged file does not; and not after a stop, which would take as long.
    if (read.outcome == Outcome::wholeOnly && !stopped()) {
        std::optional<QByteArray> text = readPadded(source, stop);
        if (text)
            read.file = readWhole(shared, *text, stop);
    }
    // A file that changed while being read is not taken, nor what a stop
    // may have cut short.
    if (file.size() != size || stopped())
        return std::nullopt;
    return std::move(read.file);
}

} // namespace zephlow
