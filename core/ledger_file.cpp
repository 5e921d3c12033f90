#include "ledger_file.h"

#include "huge_pages.h"
#include "ledger_entry_fields.h"
#include "side_by_side.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace zephlow {

namespace {

// From this many bytes of text on, the parser's memory is worth huge pages.
constexpr size_t kLargeText = size_t(1) << 20;

// From this many bytes on, a file as this program writes it is parsed in
// two parts side by side (see readInParts).
constexpr size_t kPartsFrom = size_t(1) << 20;

// A part of a text copied out to be parsed on its own, with a bracket added
// at one end and the room the parser reads past the end.
struct Part {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> text;
    size_t capacity = 0;

    bool parse(std::string_view before, std::string_view body, std::string_view after, simdjson::dom::array &out);
};

// The parsers for every read, whose documents are used again by the next: a
// ledger file is read whole and copied out into entries, so nothing outlives
// the read. Their memory stays mapped for the next read, as simdjson means a
// parser to be used, whichever thread reads next; reads take turns.
struct SharedParsers {
    std::mutex mutex;
    simdjson::dom::parser whole;
    std::array<Part, 2> parts;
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
    if (size + simdjson::SIMDJSON_PADDING > capacity) {
        capacity = size + simdjson::SIMDJSON_PADDING;
        text = std::make_unique_for_overwrite<char[]>(capacity);
        if (capacity >= kLargeText)
            adviseHugePages(text.get(), capacity);
    }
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
// as up to four texts, the list in two parts side by side:
//   the head, all before the list, then null}
//   the list up to the } of an entry near its middle, then ]
//   [, then the rest of the list from the next entry's { to its ]
//   { and the members after the list, if there are any
// Every byte of the file is in one of them, but for the commas between them
// and the closing } checked here, and in the same place in its nesting. So
// when all of them parse, the whole file is JSON of the same values: the
// list cannot close early, nor can a cut inside a string parse. Absent for
// any other file, or when a part does not read: the file is then read whole.
std::optional<LedgerFile> readInParts(SharedParsers &shared, std::string_view text)
{
    constexpr std::string_view kList = "\"entries\":[";
    constexpr std::string_view kBetween = "},{\"id\":";
    // The members before the list are few, if any.
    constexpr size_t kHeadRoom = 4096;
    if (text.size() < kPartsFrom || text.size() > simdjson::SIMDJSON_MAXSIZE_BYTES)
        return std::nullopt;
    const size_t key = text.substr(0, kHeadRoom).find(kList);
    const size_t close = text.rfind(']');
    if (key == std::string_view::npos || close == std::string_view::npos)
        return std::nullopt;
    const size_t open = key + kList.size() - 1;
    const size_t cut = text.find(kBetween, open + (close - open) / 2);
    if (cut == std::string_view::npos || cut + kBetween.size() > close)
        return std::nullopt;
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

    std::array<simdjson::dom::array, 2> lists;
    std::array<bool, 2> parsed {};
    sideBySide(
        [&] { parsed[0] = shared.parts[0].parse({}, text.substr(open, cut + 1 - open), "]", lists[0]); },
        [&] { parsed[1] = shared.parts[1].parse("[", text.substr(cut + 2, close + 1 - (cut + 2)), {}, lists[1]); });
    if (!parsed[0] || !parsed[1])
        return std::nullopt;

    const size_t firstCount = stored::countOf(lists[0]);
    const size_t secondCount = stored::countOf(lists[1]);
    file.entries = stored::entriesToFill(firstCount + secondCount);
    LedgerEntry *const out = file.entries.data();
    std::array<bool, 2> read {};
    sideBySide([&] { read[0] = stored::readStoredInto(lists[0], firstCount, out); },
        [&] { read[1] = stored::readStoredInto(lists[1], secondCount, out + firstCount); });
    if (!read[0] || !read[1])
        return std::nullopt;
    return file;
}

} // namespace

std::optional<LedgerFile> LedgerFile::read(QByteArray text)
{
    SharedParsers &shared = sharedParsers();
    const std::lock_guard lock(shared.mutex);
    const auto size = size_t(text.size());
    if (std::thread::hardware_concurrency() > 1) {
        if (std::optional<LedgerFile> file = readInParts(shared, std::string_view(text.constData(), size)))
            return file;
    }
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
