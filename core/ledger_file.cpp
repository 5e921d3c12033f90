#include "ledger_file.h"

#include "huge_pages.h"
#include "ledger_entry_fields.h"

#include <mutex>
#include <string_view>

namespace zephlow {

namespace {

// From this many bytes of text on, the parser's memory is worth huge pages.
constexpr size_t kLargeText = size_t(1) << 20;

// One parser for every read, whose document is used again by the next: a
// ledger file is read whole and copied out into entries, so nothing outlives
// the read. Its memory stays mapped for the next read, as simdjson means a
// parser to be used, whichever thread reads next; reads take turns.
struct SharedParser {
    std::mutex mutex;
    simdjson::dom::parser parser;
};

SharedParser &sharedParser()
{
    static SharedParser shared;
    return shared;
}

// Makes room in the parser for a text of size bytes.
bool prepare(simdjson::dom::parser &parser, size_t size)
{
    if (size <= parser.capacity())
        return true;
    if (parser.allocate(size) != simdjson::SUCCESS)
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

bool readMembers(const simdjson::dom::object &root, LedgerFile &file)
{
    quint8 seen = 0;
    for (const auto member : root) {
        const Key key = keyOf(member.key);
        if (!key || (seen & key))
            continue;
        seen |= key;
        switch (key) {
        case Entries: {
            simdjson::dom::array elements;
            if (member.value.get_array().get(elements) != simdjson::SUCCESS)
                return false;
            std::optional<QList<LedgerEntry>> entries = stored::readStoredList(elements);
            if (!entries)
                return false;
            file.entries = std::move(*entries);
            break;
        }
        case From:
            if (!stored::readInteger(member.value, file.from))
                return false;
            break;
        case To:
            if (!stored::readInteger(member.value, file.to))
                return false;
            break;
        case Complete:
            if (!readComplete(member.value, file.complete))
                return false;
            break;
        }
    }
    return (seen & kRequired) == kRequired;
}

} // namespace

std::optional<LedgerFile> LedgerFile::read(QByteArray text)
{
    SharedParser &shared = sharedParser();
    const std::lock_guard lock(shared.mutex);
    simdjson::dom::parser &parser = shared.parser;
    const auto size = size_t(text.size());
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
    if (!readMembers(object, file))
        return std::nullopt;
    return file;
}

} // namespace zephlow
