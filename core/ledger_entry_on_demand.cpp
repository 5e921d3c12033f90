// Reading the stored form On-Demand: straight from the text into entries,
// with no parsed document in between. A big account's ledger file is read
// this way at every start.
#include "ledger_entry.h"

#include "ledger_entry_fields.h"

#include <array>
#include <cstring>

namespace zephlow {

using namespace stored;

namespace {

// The keys in the order LedgerEntry::writeStored puts them.
constexpr std::array<Field, 13> kWrittenOrder = {
    Id, Created, Category, Currency, Amount, Fee, Net,
    ExchangeRate, SourceCurrency, SourceAmount, Customer, ChargeId, Description,
};

// A key with its closing quote, as two little-endian words, and the bytes of
// them it fills.
struct QuotedKey {
    std::array<quint64, 2> text;
    std::array<quint64, 2> mask;
};

constexpr std::array<QuotedKey, kWrittenOrder.size()> kQuotedKeys = [] {
    std::array<QuotedKey, kWrittenOrder.size()> keys = {};
    for (size_t k = 0; k < kWrittenOrder.size(); ++k) {
        const std::string_view name = keyOf(kWrittenOrder[k]);
        for (size_t i = 0; i <= name.size(); ++i) {
            const quint64 byte = i < name.size() ? quint8(name[i]) : quint8('"');
            keys[k].text[i / 8] |= byte << (8 * (i % 8));
            keys[k].mask[i / 8] |= quint64(0xff) << (8 * (i % 8));
        }
    }
    return keys;
}();

// The sixteen bytes of a key's text from after its opening quote: the key,
// its closing quote and whatever follows, up to the padding after the input
// at the end.
struct KeyText {
    explicit KeyText(const char *raw)
    {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
        std::memcpy(words.data(), raw, sizeof words);
    }

    bool is(const QuotedKey &key) const
    {
        return (((words[0] ^ key.text[0]) & key.mask[0]) | ((words[1] ^ key.text[1]) & key.mask[1])) == 0;
    }

    std::array<quint64, 2> words;
};

// fieldOf for an On-Demand key, compared where it stands in the text: going
// through simdjson's unescaping would copy every key. Only a key written with
// an escape is unescaped first.
[[gnu::noinline]] bool fieldOfMember(simdjson::ondemand::field &member, Field &out)
{
    const char *raw = member.key().raw();
    const char *end = raw;
    while (*end != '"' && *end != '\\')
        ++end;
    if (*end == '"') {
        out = fieldOf(std::string_view(raw, size_t(end - raw)));
        return true;
    }
    std::string_view key;
    if (member.unescaped_key().get(key) != simdjson::SUCCESS)
        return false;
    out = fieldOf(key);
    return true;
}

// Fills entry from one stored object. Each key is looked for first among
// those that follow the last one found in the order the app writes them: in
// a file it wrote, that finds every key at once and keeps the branches
// predictable from one entry to the next. Any other key (out of that order,
// unknown, or written with an escape) is matched on its own. The first of
// repeated keys counts, and the values passed over are still checked, as the
// DOM parser checks the whole text.
// A member whose key is not one of those expected next.
[[gnu::noinline]] bool readOther(simdjson::ondemand::field &member, StoredValues &values)
{
    Field field = None;
    if (!fieldOfMember(member, field))
        return false;
    simdjson::ondemand::value &value = member.value();
    if (field == None || (values.seen & field))
        return skipWellFormed(value);
    return readField(field, value, values);
}

// Gathers the values of one stored object. Each key is looked for first
// among those that follow the last one found in the order the app writes
// them: in a file it wrote, that finds every key at once and keeps the
// branches predictable from one entry to the next. Any other key (out of
// that order, unknown, or written with an escape) is matched on its own. The
// first of repeated keys counts, and the values passed over are still
// checked, as the DOM parser checks the whole text.
bool readStored(simdjson::ondemand::object &object, StoredValues &values)
{
    size_t next = 0;
    for (auto result : object) {
        // Not get(): taking the field out this way keeps the loop several
        // times faster with GCC 12.
        if (result.error() != simdjson::SUCCESS)
            return false;
        simdjson::ondemand::field member = std::move(result).value_unsafe();
        const KeyText key(member.key().raw());
        size_t at = next;
        while (at < kWrittenOrder.size() && !key.is(kQuotedKeys[at]))
            ++at;
        const Field field = at < kWrittenOrder.size() ? kWrittenOrder[at] : None;
        if (field == None || (values.seen & field)) {
            if (!readOther(member, values))
                return false;
            continue;
        }
        next = at + 1;
        if (!readField(field, member.value(), values))
            return false;
    }
    return values.complete();
}

} // namespace

namespace stored {

std::optional<QList<LedgerEntry>> readStoredList(simdjson::ondemand::value array, const char *textEnd)
{
    // Objects gathered before their entries are made: doing one step for
    // many at a time keeps each in the caches and the branch predictors.
    constexpr size_t kBatch = 128;
    // Entries read before the list is sized from their average.
    constexpr qsizetype kSample = 256;
    simdjson::ondemand::array elements;
    if (array.get_array().get(elements) != simdjson::SUCCESS)
        return std::nullopt;
    // Growing a list of this size step by step costs far more than making
    // room once: that takes counting the elements first, a pass over their
    // tokens, or an estimate from the bytes left after the first ones.
    QList<LedgerEntry> entries;
    if (!textEnd) {
        size_t count = 0;
        if (elements.count_elements().get(count) != simdjson::SUCCESS)
            return std::nullopt;
        reserveEntries(entries, qsizetype(count));
    }
    Interners interners;
    std::array<StoredValues, kBatch> batch;
    size_t gathered = 0;
    const auto flush = [&] {
        for (size_t i = 0; i < gathered; ++i)
            fill(entries.emplace_back(), batch[i], &interners);
        gathered = 0;
    };
    const char *first = nullptr;
    for (auto element : elements) {
        simdjson::ondemand::value value;
        if (std::move(element).get(value) != simdjson::SUCCESS)
            return std::nullopt;
        const qsizetype read = entries.size() + qsizetype(gathered);
        if (textEnd && read == entries.capacity()) {
            const char *at = nullptr;
            if (value.current_location().get(at) != simdjson::SUCCESS)
                return std::nullopt;
            if (read == 0) {
                first = at;
                entries.reserve(kSample);
            } else {
                const double perEntry = double(at - first) / double(read);
                reserveEntries(entries, read + qsizetype(double(textEnd - at) / perEntry * 1.02) + kSample);
            }
        }
        simdjson::ondemand::object object;
        if (value.get_object().get(object) != simdjson::SUCCESS)
            return std::nullopt;
        StoredValues &values = batch[gathered];
        values.seen = values.present = 0;
        if (!readStored(object, values))
            return std::nullopt;
        if (++gathered == kBatch)
            flush();
    }
    flush();
    return entries;
}

} // namespace stored

std::optional<QList<LedgerEntry>> LedgerEntry::fromStoredList(simdjson::ondemand::value array)
{
    return readStoredList(array, nullptr);
}

} // namespace zephlow
