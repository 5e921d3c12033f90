#include "ledger_file.h"

#include "ledger_entry_fields.h"

#include <string_view>

namespace zephlow {

namespace {

simdjson::ondemand::parser &threadParser()
{
    // Holds scratch buffers only: every text read is copied out into values.
    thread_local simdjson::ondemand::parser parser;
    return parser;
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

bool readInteger(simdjson::ondemand::value &value, qint64 &out)
{
    // Whole numbers only, within the signed range.
    int64_t integer = 0;
    if (value.get_int64().get(integer) != simdjson::SUCCESS)
        return false;
    out = integer;
    return true;
}

bool readComplete(simdjson::ondemand::value &value, bool &out)
{
    bool null = false;
    if (value.is_null().get(null) == simdjson::SUCCESS && null)
        return true;
    return value.get_bool().get(out) == simdjson::SUCCESS;
}

bool readMembers(simdjson::ondemand::object root, const char *textEnd, LedgerFile &file)
{
    quint8 seen = 0;
    for (auto member : root) {
        simdjson::ondemand::field field;
        std::string_view name;
        if (std::move(member).get(field) != simdjson::SUCCESS || field.unescaped_key().get(name) != simdjson::SUCCESS)
            return false;
        const Key key = keyOf(name);
        if (!key || (seen & key)) {
            if (!skipWellFormed(field.value()))
                return false;
            continue;
        }
        seen |= key;
        simdjson::ondemand::value &value = field.value();
        switch (key) {
        case Entries: {
            std::optional<QList<LedgerEntry>> entries = stored::readStoredList(value, textEnd);
            if (!entries)
                return false;
            file.entries = std::move(*entries);
            break;
        }
        case From:
            if (!readInteger(value, file.from))
                return false;
            break;
        case To:
            if (!readInteger(value, file.to))
                return false;
            break;
        case Complete:
            if (!readComplete(value, file.complete))
                return false;
            break;
        }
    }
    return (seen & kRequired) == kRequired;
}

} // namespace

std::optional<LedgerFile> LedgerFile::read(QByteArray text)
{
    // Free room after the bytes (not capacity(), which also counts room
    // before them); asking for it does not detach.
    const bool padded = text.data_ptr().freeSpaceAtEnd() >= kReadPadding;
    simdjson::padded_string copy;
    if (!padded)
        copy = simdjson::padded_string(text.constData(), size_t(text.size()));
    const simdjson::padded_string_view input = padded
        ? simdjson::padded_string_view(text.constData(), size_t(text.size()), size_t(text.size() + kReadPadding))
        : simdjson::padded_string_view(copy);

    simdjson::ondemand::document document;
    simdjson::ondemand::object root;
    if (threadParser().iterate(input).get(document) != simdjson::SUCCESS
        || document.get_object().get(root) != simdjson::SUCCESS)
        return std::nullopt;
    LedgerFile file;
    if (!readMembers(root, input.data() + input.length(), file))
        return std::nullopt;
    // Nothing may follow the object.
    const char *rest = nullptr;
    if (document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return std::nullopt;
    return file;
}

} // namespace zephlow
