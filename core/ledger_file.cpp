#include "core/ledger_file.h"

#include "core/huge_pages.h"
#include "core/ledger_entry_fields.h"
#include "core/side_by_side.h"

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zephlow {

namespace {

// From this many bytes of text on, the parser's memory is worth huge pages.
constexpr size_t kLargeText = size_t(1) << 20;

// From this many bytes on, a file as this program writes it is parsed in
// parts side by side (see readInParts), at most this many.
constexpr size_t kPartsFrom = size_t(1) << 20;
constexpr size_t kMostParts = 4;

// A part of a text, parsed on its own from a copy with brackets added where
// it was cut and the room the parser reads past the end.
struct Part {
    simdjson::dom::parser parser;

    bool parse(std::string_view before, std::string_view body, std::string_view after, simdjson::dom::array &out);
};

// The parsers for every read, whose documents are used again by the next: a
// ledger file is read whole and copied out into entries, so nothing outlives
// the read. Reads take turns. The memory of a small read stays for the next,
// as simdjson means a parser to be used; that of a large one is given back
// (about eight bytes for every byte read), since a next read rarely comes.
struct SharedParsers {
    std::mutex mutex;
    simdjson::dom::parser whole;
    std::array<Part, kMostParts> parts;

    void release()
    {
        whole = simdjson::dom::parser();
        for (Part &part : parts)
            part.parser = simdjson::dom::parser();
    }
};

// Gives the parsers' memory back once a large read is done with them.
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

bool Part::parse(std::string_view before, std::string_view body, std::string_view after, simdjson::dom::array &out)
{
    const size_t size = before.size() + body.size() + after.size();
    // Not kept once parsed: the document holds copies of its strings.
    const auto text = std::make_unique_for_overwrite<char[]>(size + simdjson::SIMDJSON_PADDING);
    if (size >= kLargeText)
        adviseHugePages(text.get(), size);
    char *at = std::copy(before.begin(), before.end(), text.get());
    at = std::copy(body.begin(), body.end(), at);
    std::copy(after.begin(), after.end(), at);
    // Each part's list sits one level less deep than in the file, so one
    // level less is allowed: a file too deep to read whole is too deep here.
    simdjson::dom::element root;
    return prepare(parser, size, simdjson::DEFAULT_MAX_DEPTH - 1)
        && parser.parse(text.get(), size, false).get(root) == simdjson::SUCCESS
        && root.get_array().get(out) == simdjson::SUCCESS;
}

// A big file as saved, {"from":…,"entries":[{"id":…},…,{"id":…}]}, is parsed
// as several texts, its list in parts side by side:
//   the head: all before the list, then null} in its place
//   the list cut between entries into parts, each given its missing [ or ]
//   { and the members after the list, if there are any
// Every byte of the file is in one of them but the commas where it was cut
// and a closing } checked here, at the same place in its nesting (one level
// less deep in the list's parts). Lists joined at commas are one list of
// their elements; so when all of them parse, the whole file is JSON of the
// same values. Absent for any other file, or when a part does not read: the
// file is then read whole.
std::optional<LedgerFile> readInParts(SharedParsers &shared, std::string_view text)
{
    constexpr std::string_view kList = "\"entries\":[";
    constexpr std::string_view kBetween = "},{\"id\":";
    // The members before the list are few, if any.
    constexpr size_t kHeadRoom = 4096;
    const size_t count = partsHere(kMostParts);
    if (count < 2 || text.size() < kPartsFrom || text.size() > simdjson::SIMDJSON_MAXSIZE_BYTES)
        return std::nullopt;
    const size_t key = text.substr(0, kHeadRoom).find(kList);
    const size_t close = text.rfind(']');
    if (key == std::string_view::npos || close == std::string_view::npos)
        return std::nullopt;
    const size_t open = key + kList.size() - 1;
    if (close <= open)
        return std::nullopt;
    // Part k is text[from[k], to[k]): the first from the list's [, each other
    // from an entry's {, up to an entry's } or, the last, the list's ].
    std::array<size_t, kMostParts> from {};
    std::array<size_t, kMostParts> to {};
    from[0] = open;
    for (size_t k = 1; k < count; ++k) {
        const size_t cut = text.find(kBetween, std::max(open + (close - open) / count * k, from[k - 1]));
        if (cut == std::string_view::npos || cut + kBetween.size() > close)
            return std::nullopt;
        to[k - 1] = cut + 1;
        from[k] = cut + 2;
    }
    to[count - 1] = close + 1;
    const std::string_view tail = text.substr(close + 1);
    if (!tail.starts_with(',') && !tail.starts_with('}'))
        return std::nullopt;

    LedgerFile file;
    Members members(file);
    const auto notYet = [](const simdjson::dom::element &) { return false; };
    const auto theList = [](const simdjson::dom::element &) { return true; };
    simdjson::dom::element root;
    simdjson::dom::object object;
    std::string head(text.substr(0, open));
    head += "null}";
    if (shared.whole.parse(head).get(root) != simdjson::SUCCESS || root.get_object().get(object) != simdjson::SUCCESS)
        return std::nullopt;
    // The null is the last member's; an "entries" before it would be the one
    // that counts.
    const size_t last = object.size() - 1;
    size_t at = 0;
    for (const auto member : object) {
        const bool isList = at++ == last;
        if (isList && member.key != "entries")
            return std::nullopt;
        if (!(isList ? members.read(member.key, member.value, theList) : members.read(member.key, member.value, notYet)))
            return std::nullopt;
    }
    if (tail.starts_with(',')) {
        std::string rest(tail);
        rest.front() = '{';
        if (shared.whole.parse(rest).get(root) != simdjson::SUCCESS || root.get_object().get(object) != simdjson::SUCCESS)
            return std::nullopt;
        for (const auto member : object) {
            if (!members.read(member.key, member.value, notYet))
                return std::nullopt;
        }
    } else if (tail.find_first_not_of(" \t\n\r", 1) != std::string_view::npos) {
        return std::nullopt;
    }
    if (!members.complete())
        return std::nullopt;

    std::array<simdjson::dom::array, kMostParts> lists;
    std::array<bool, kMostParts> done {};
    inParts(count, [&](size_t k) {
        done[k] = shared.parts[k].parse(k == 0 ? "" : "[", text.substr(from[k], to[k] - from[k]),
            k + 1 == count ? "" : "]", lists[k]);
    });
    if (!std::all_of(done.begin(), done.begin() + count, std::identity()))
        return std::nullopt;

    // Where each part's entries start in the list.
    std::array<size_t, kMostParts + 1> starts {};
    for (size_t k = 0; k < count; ++k)
        starts[k + 1] = starts[k] + stored::countOf(lists[k]);
    file.entries = stored::entriesToFill(starts[count]);
    LedgerEntry *const out = file.entries.data();
    inParts(count, [&](size_t k) { done[k] = stored::readStoredInto(lists[k], starts[k + 1] - starts[k], out + starts[k]); });
    if (!std::all_of(done.begin(), done.begin() + count, std::identity()))
        return std::nullopt;
    return file;
}

} // namespace

std::optional<LedgerFile> LedgerFile::read(QByteArray text)
{
    SharedParsers &shared = sharedParsers();
    const std::lock_guard lock(shared.mutex);
    const auto size = size_t(text.size());
    const ReleaseAfter release { shared, size >= kLargeText };
    if (std::optional<LedgerFile> file = readInParts(shared, std::string_view(text.constData(), size)))
        return file;
    simdjson::dom::parser &parser = shared.whole;
    // Free room after the bytes (not capacity(), which also counts room
    // before them); asking for it does not detach. Without it the parser
    // copies the text first.
    const bool padded = text.data_ptr().freeSpaceAtEnd() >= kReadPadding;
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

} // namespace zephlow
