// The stored form of ledger entries, as kept in an account's ledger file.
#include "core/ledger_entry.h"

#include "core/ledger_entry_fields.h"
#include "core/side_by_side.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace zephlow {

namespace stored {

namespace {

CompactText toText(std::string_view text)
{
    // Ids and codes are ASCII, which converts without UTF-8 decoding.
    unsigned char bits = 0;
    for (const char c : text)
        bits |= static_cast<unsigned char>(c);
    if (bits < 0x80)
        return CompactText(QLatin1StringView(text.data(), qsizetype(text.size())));
    return CompactText::fromUtf8(text);
}

} // namespace

Field fieldOf(std::string_view key)
{
    using namespace std::string_view_literals;
    switch (key.size()) {
    case 2:
        return key == "id"sv ? Id : None;
    case 3:
        return key == "fee"sv ? Fee : key == "net"sv ? Net : None;
    case 6:
        return key == "amount"sv ? Amount : None;
    case 7:
        return key == "created"sv ? Created : None;
    case 8:
        if (key == "category"sv)
            return Category;
        if (key == "currency"sv)
            return Currency;
        if (key == "customer"sv)
            return Customer;
        return key == "chargeId"sv ? ChargeId : None;
    case 11:
        return key == "description"sv ? Description : None;
    case 12:
        return key == "exchangeRate"sv ? ExchangeRate : key == "sourceAmount"sv ? SourceAmount : None;
    case 14:
        return key == "sourceCurrency"sv ? SourceCurrency : None;
    default:
        return None;
    }
}

std::optional<InternedText> Interner::get(std::string_view text)
{
    // Most entries repeat the text of the one before.
    const auto matches = [&text](const Item &item) {
        return item.key.size() == text.size() && sameText(item.key.data(), text);
    };
    if (m_last < m_items.size() && matches(m_items[m_last]))
        return m_items[m_last].value;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (matches(m_items[i])) {
            m_last = i;
            return m_items[i].value;
        }
    }
    const std::optional<InternedText> value = InternedText::tryFromUtf8(text);
    if (value && m_items.size() < kMaxTexts) {
        m_last = m_items.size();
        m_items.push_back({std::string(text), *value});
    }
    return value;
}

quint64 HashInterner::hashOf(std::string_view text)
{
    quint64 hash = text.size() * 0x9e3779b97f4a7c15;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        quint64 word = 0;
        std::memcpy(&word, text.data() + at, 8);
        hash = (hash ^ word) * 0xff51afd7ed558ccd;
        hash ^= hash >> 32;
    }
    quint64 rest = 0;
    for (size_t i = 0; at + i < text.size(); ++i)
        rest |= quint64(quint8(text[at + i])) << (8 * i);
    hash = (hash ^ rest) * 0xc4ceb9fe1a85ec53;
    return hash ^ (hash >> 29);
}

bool HashInterner::matches(const Slot &slot, std::string_view text, quint32 tag) const
{
    if (slot.tag != tag || slot.size != text.size() + 1)
        return false;
    const size_t head = std::min(text.size(), kPrefix);
    return sameText(slot.prefix.data(), text.substr(0, head))
        && (text.size() <= kPrefix || sameText(m_keys.data() + slot.rest, text.substr(kPrefix)));
}

HashInterner::Slot *HashInterner::find(std::string_view text, quint64 hash)
{
    const auto tag = quint32(hash >> 32);
    for (size_t at = hash & m_mask; m_slots[at].size; at = (at + 1) & m_mask) {
        if (matches(m_slots[at], text, tag))
            return &m_slots[at];
    }
    return nullptr;
}

template<typename Make>
HashInterner::Slot *HashInterner::slotOf(std::string_view text, quint64 hash, Make &&make)
{
    const auto tag = quint32(hash >> 32);
    size_t at = hash & m_mask;
    for (; m_slots[at].size; at = (at + 1) & m_mask) {
        if (matches(m_slots[at], text, tag))
            return &m_slots[at];
    }
    // Offsets and sizes are kept in 32 bits; a text past that is not kept.
    const bool fits = m_keys.size() + text.size() < std::numeric_limits<quint32>::max();
    if (m_count >= kMaxTexts || !fits)
        return nullptr;
    // At most half full, so that probes stay short.
    if ((m_count + 1) * 2 > m_slots.size()) {
        grow();
        for (at = hash & m_mask; m_slots[at].size; at = (at + 1) & m_mask) { }
    }
    Slot &slot = m_slots[at];
    slot.value = make();
    slot.tag = tag;
    slot.size = quint32(text.size() + 1);
    const size_t head = std::min(text.size(), kPrefix);
    std::copy_n(text.data(), head, slot.prefix.data());
    if (text.size() > kPrefix) {
        slot.rest = quint32(m_keys.size());
        m_keys.append(text.substr(kPrefix));
    }
    ++m_count;
    return &slot;
}

CompactText HashInterner::get(std::string_view text, quint64 hash, TextBlocks &blocks)
{
    const auto make = [&] { return m_shared ? m_shared->get(text, hash) : blocks.makeCompact(text); };
    Slot *slot = slotOf(text, hash, make);
    if (!slot)
        return blocks.makeCompact(text);
    ++slot->owed;
    return CompactText::adopt(slot->value.data());
}

void HashInterner::prepare(const std::string_view *texts, const quint64 *hashes, size_t count)
{
    // A full table makes what it lacks with its thread's blocks.
    if (!m_shared || m_count >= kMaxTexts)
        return;
    // Those missing in chunks of a mask's bits.
    for (size_t from = 0; from < count; from += 64) {
        const size_t chunk = std::min<size_t>(count - from, 64);
        quint64 missing = 0;
        for (size_t i = 0; i < chunk; ++i) {
            if (!find(texts[from + i], hashes[from + i]))
                missing |= quint64(1) << i;
        }
        if (!missing)
            continue;
        // As SharedInterner::get does, under one lock for all of them; a
        // text twice in the batch is found the second time.
        const std::lock_guard lock(m_shared->m_mutex);
        for (; missing; missing &= missing - 1) {
            const size_t at = from + size_t(std::countr_zero(missing));
            slotOf(texts[at], hashes[at],
                [&] { return m_shared->m_table.get(texts[at], hashes[at], m_shared->m_blocks); });
        }
    }
}

HashInterner::~HashInterner()
{
    // Shared texts' blocks are counted by every thread's table, one at a
    // time.
    std::unique_lock<std::mutex> lock;
    if (m_shared)
        lock = std::unique_lock(m_shared->m_mutex);
    for (Slot &slot : m_slots) {
        if (slot.owed)
            TextBlocks::addHolders(slot.value, slot.owed);
    }
    m_slots.clear();
}

void HashInterner::grow()
{
    std::vector<Slot> slots(m_slots.size() * 2);
    const size_t mask = slots.size() - 1;
    for (Slot &slot : m_slots) {
        if (!slot.size)
            continue;
        // The low half of the hash, that places a slot, is not kept: the key
        // is hashed again.
        std::string key(slot.prefix.data(), std::min<size_t>(slot.size - 1, kPrefix));
        if (slot.size - 1 > kPrefix)
            key.append(m_keys, slot.rest, slot.size - 1 - kPrefix);
        size_t at = hashOf(key) & mask;
        while (slots[at].size)
            at = (at + 1) & mask;
        slots[at] = std::move(slot);
    }
    m_slots = std::move(slots);
    m_mask = mask;
}

namespace {

// Where an entry's texts of many values are looked up.
struct TextHashes {
    quint64 customer = 0;
    quint64 description = 0;
};

// The texts of small sets of an entry.
struct Codes {
    InternedText category;
    InternedText currency;
    OptionalInternedText sourceCurrency;
};

// False when the process cannot keep one of them.
bool codesOf(const StoredValues &values, Interners *interners, Codes &codes)
{
    using Text = StoredValues::Text;
    const auto code = [interners, &values](Interner Interners::*interner, Text which) {
        return interners ? (interners->*interner).get(values.texts[which])
                         : InternedText::tryFromUtf8(values.texts[which]);
    };
    const std::optional<InternedText> category = code(&Interners::category, StoredValues::CategoryText);
    const std::optional<InternedText> currency = code(&Interners::currency, StoredValues::CurrencyText);
    if (!category || !currency)
        return false;
    codes.category = *category;
    codes.currency = *currency;
    codes.sourceCurrency = std::nullopt;
    if (values.present & SourceCurrency) {
        const std::optional<InternedText> source = code(&Interners::sourceCurrency, StoredValues::SourceCurrencyText);
        if (!source)
            return false;
        codes.sourceCurrency = *source;
    }
    return true;
}

// Hands the fields of an entry, in the order LedgerEntry declares them, to
// make: an entry is then built where it is to stay, instead of being
// value-initialised first and assigned afterwards.
template<typename Make>
decltype(auto) build(const StoredValues &values, const Codes &codes, Interners *interners,
    const TextHashes &hashes, Make &&make)
{
    using Text = StoredValues::Text;
    const auto text = [&values](Text which) { return values.texts[which]; };
    const auto many = [interners, &text](HashInterner Interners::*interner, Text which, quint64 hash) {
        return interners ? (interners->*interner).get(text(which), hash, interners->shared)
                         : toText(text(which));
    };
    const auto unique = [interners, &text](Text which) {
        return interners ? interners->blocks.makeId(text(which)) : IdText::fromUtf8(text(which));
    };
    const auto present = [&values](Field field) { return (values.present & field) != 0; };
    return make(unique(StoredValues::IdText), values.created, values.amount, values.fee, values.net,
        present(Customer)
            ? OptionalText(many(&Interners::customer, StoredValues::CustomerText, hashes.customer))
            : std::nullopt,
        present(ChargeId) ? OptionalIdText(unique(StoredValues::ChargeIdText)) : std::nullopt,
        present(Description)
            ? OptionalText(many(&Interners::description, StoredValues::DescriptionText, hashes.description))
            : std::nullopt,
        present(ExchangeRate) ? PackedOptional<double>(values.exchangeRate) : std::nullopt,
        present(SourceAmount) ? PackedOptional<qint64>(values.sourceAmount) : std::nullopt, codes.category,
        codes.currency, codes.sourceCurrency);
}

// Makes an empty entry the one of complete values, in place: assigning a
// new one would copy every field once more. False, with the entry left
// empty, when the process cannot keep one of its texts of small sets.
bool place(LedgerEntry &entry, const StoredValues &values, Interners &interners, const TextHashes &hashes)
{
    Codes codes;
    if (!codesOf(values, &interners, codes))
        return false;
    build(values, codes, &interners, hashes, [&entry](auto &&...fields) {
        std::destroy_at(&entry);
        std::construct_at(&entry, std::forward<decltype(fields)>(fields)...);
    });
    return true;
}

} // namespace

bool fill(LedgerEntry &entry, const StoredValues &values, Interners *interners)
{
    Codes codes;
    if (!codesOf(values, interners, codes))
        return false;
    TextHashes hashes;
    if (interners && (values.present & Customer))
        hashes.customer = HashInterner::hashOf(values.texts[StoredValues::CustomerText]);
    if (interners && (values.present & Description))
        hashes.description = HashInterner::hashOf(values.texts[StoredValues::DescriptionText]);
    entry = build(values, codes, interners, hashes,
        [](auto &&...fields) { return LedgerEntry(std::forward<decltype(fields)>(fields)...); });
    return true;
}

namespace {

// The order in which writeStored writes the keys, and the place of each
// field in it.
constexpr std::array<Field, 13> kWriteOrder = { Id, Created, Category, Currency, Amount, Fee, Net, ExchangeRate,
    SourceCurrency, SourceAmount, Customer, ChargeId, Description };

constexpr size_t placeOf(Field field)
{
    return size_t(std::countr_zero(unsigned(field)));
}

static_assert([] {
    for (size_t i = 0; i < kWriteOrder.size(); ++i) {
        if (placeOf(kWriteOrder[i]) != i)
            return false;
    }
    return true;
}());

// Whether two texts of size bytes are the same, in a few loads that stay
// within the texts.
inline bool sameKey(const char *a, const char *b, size_t size)
{
    const auto load = [](const char *at, auto word) {
        std::memcpy(&word, at, sizeof word);
        return word;
    };
    if (size >= 8) {
        return size <= 16 && load(a, quint64()) == load(b, quint64())
            && load(a + size - 8, quint64()) == load(b + size - 8, quint64());
    }
    if (size >= 4)
        return load(a, quint32()) == load(b, quint32()) && load(a + size - 4, quint32()) == load(b + size - 4, quint32());
    if (size >= 2)
        return load(a, quint16()) == load(b, quint16()) && a[size - 1] == b[size - 1];
    return size == 0 || a[0] == b[0];
}

} // namespace

bool gather(const simdjson::dom::object &object, StoredValues &values)
{
    values.seen = values.present = 0;
    // Files this program writes have their keys in writeStored's order, so
    // the key after the last one read is tried first: a comparison that is
    // nearly always right, where looking a key up costs a jump that varies
    // from key to key.
    size_t next = 0;
    for (const auto member : object) {
        Field field = None;
        if (next < kWriteOrder.size()) {
            const std::string_view expected = keyOf(kWriteOrder[next]);
            if (member.key.size() == expected.size() && sameKey(member.key.data(), expected.data(), expected.size()))
                field = kWriteOrder[next];
        }
        if (field == None)
            field = fieldOf(member.key);
        if (field == None || (values.seen & field))
            continue;
        next = placeOf(field) + 1;
        if (!readField(field, member.value, values))
            return false;
    }
    return values.complete();
}

namespace {

using Elements = simdjson::dom::array::iterator;

// From this many elements on, a list is read in two parts side by side: a
// big account's cache is read while the user waits for the app, and making
// entries is most of that work.
constexpr size_t kSplitFrom = 16384;

// Reads the elements from from on, up to to or limit of them, into the
// entries from out on; false when one of them cannot be read.
bool readRange(Elements from, Elements to, size_t limit, LedgerEntry *out, Interners &interners)
{
    // Objects gathered before their entries are made: with thousands of
    // customers every customer look-up misses the caches, so a batch's
    // look-ups are fetched together first.
    constexpr size_t kBatch = 64;
    std::array<StoredValues, kBatch> batch;
    std::array<TextHashes, kBatch> hashes {};
    // A batch's texts of many values, for their tables to have them ready.
    struct Wanted {
        std::array<std::string_view, kBatch> texts;
        std::array<quint64, kBatch> hashes;
        size_t count = 0;

        quint64 add(std::string_view text)
        {
            texts[count] = text;
            return hashes[count++] = HashInterner::hashOf(text);
        }
        void prepare(HashInterner &interner) { interner.prepare(texts.data(), hashes.data(), count); }
    };
    size_t gathered = 0;
    const auto flush = [&] {
        Wanted customers;
        Wanted descriptions;
        for (size_t i = 0; i < gathered; ++i) {
            if (batch[i].present & Customer) {
                hashes[i].customer = customers.add(batch[i].texts[StoredValues::CustomerText]);
                interners.customer.prefetch(hashes[i].customer);
            }
            if (batch[i].present & Description)
                hashes[i].description = descriptions.add(batch[i].texts[StoredValues::DescriptionText]);
        }
        customers.prepare(interners.customer);
        descriptions.prepare(interners.description);
        bool placed = true;
        for (size_t i = 0; i < gathered; ++i)
            placed = place(*out++, batch[i], interners, hashes[i]) && placed;
        gathered = 0;
        return placed;
    };
    for (; from != to && limit > 0; ++from, --limit) {
        simdjson::dom::object object;
        if ((*from).get_object().get(object) != simdjson::SUCCESS || !gather(object, batch[gathered]))
            return false;
        if (++gathered == kBatch && !flush())
            return false;
    }
    return flush();
}

// Reads the list in two parts side by side; false when an element of either
// cannot be read.
bool readInTwo(const simdjson::dom::array &elements, LedgerEntry *out, size_t count)
{
    // The second part's thread also steps over the first part to find its
    // own, which costs about a third of reading it: so it gets less to read.
    const size_t first = count / 5 * 3;
    bool firstRead = false;
    bool restRead = false;
    // Gone before any entry is.
    SharedInterners texts;
    sideBySide(
        [&] {
            Interners interners(texts);
            firstRead = readRange(elements.begin(), elements.end(), first, out, interners);
        },
        [&] {
            Elements middle = elements.begin();
            for (size_t i = 0; i < first; ++i)
                ++middle;
            Interners interners(texts);
            restRead = readRange(middle, elements.end(), count - first, out + first, interners);
        });
    return firstRead && restRead;
}

} // namespace

size_t countOf(const simdjson::dom::array &elements)
{
    // The parser counts them only up to 2^24 - 2.
    constexpr size_t kCounted = 0xFFFFFF;
    const size_t size = elements.size();
    if (size < kCounted)
        return size;
    size_t count = 0;
    for (auto at = elements.begin(); at != elements.end(); ++at)
        ++count;
    return count;
}

QList<LedgerEntry> entriesToFill(size_t count)
{
    QList<LedgerEntry> entries;
    reserveEntries(entries, qsizetype(count));
    entries.resize(qsizetype(count));
    return entries;
}

bool readStoredInto(const simdjson::dom::array &elements, size_t count, LedgerEntry *out)
{
    Interners interners;
    return readRange(elements.begin(), elements.end(), count, out, interners);
}

bool readStoredInto(const simdjson::dom::array &elements, size_t count, LedgerEntry *out, Interners &interners)
{
    return readRange(elements.begin(), elements.end(), count, out, interners);
}

std::optional<QList<LedgerEntry>> readStoredList(const simdjson::dom::array &elements)
{
    const size_t count = countOf(elements);
    QList<LedgerEntry> entries = entriesToFill(count);
    // Not shared, so this does not copy; each part writes its own entries.
    LedgerEntry *const out = entries.data();
    if (count >= kSplitFrom && partsHere(2) > 1)
        return readInTwo(elements, out, count) ? std::optional(std::move(entries)) : std::nullopt;
    if (!readStoredInto(elements, count, out))
        return std::nullopt;
    return entries;
}

} // namespace stored

using namespace stored;

namespace {

void appendInteger(QByteArray &out, qint64 value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, qsizetype(result.ptr - buffer));
}

void appendKey(QByteArray &out, const char *key)
{
    out.append(',');
    out.append('"');
    out.append(key);
    out.append("\":");
}

} // namespace

void LedgerEntry::writeStored(QByteArray &out) const
{
    out.append("{\"id\":");
    appendJsonString(out, id);
    appendKey(out, "created");
    appendInteger(out, created);
    appendKey(out, "category");
    appendJsonString(out, category.text());
    appendKey(out, "currency");
    appendJsonString(out, currency.text());
    appendKey(out, "amount");
    appendInteger(out, amount);
    appendKey(out, "fee");
    appendInteger(out, fee);
    appendKey(out, "net");
    appendInteger(out, net);
    // JSON has no form for NaN or infinity; writing one would make the whole
    // file unreadable, so such a rate is dropped instead.
    if (exchangeRate && std::isfinite(*exchangeRate)) {
        appendKey(out, "exchangeRate");
        char buffer[32];
        // Shortest text that reads back as the same double.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *exchangeRate);
        out.append(buffer, qsizetype(result.ptr - buffer));
    }
    if (sourceCurrency) {
        appendKey(out, "sourceCurrency");
        appendJsonString(out, sourceCurrency->text());
    }
    if (sourceAmount) {
        appendKey(out, "sourceAmount");
        appendInteger(out, *sourceAmount);
    }
    if (customer) {
        appendKey(out, "customer");
        appendJsonString(out, *customer);
    }
    if (chargeId) {
        appendKey(out, "chargeId");
        appendJsonString(out, *chargeId);
    }
    if (description) {
        appendKey(out, "description");
        appendJsonString(out, *description);
    }
    out.append('}');
}

std::optional<LedgerEntry> LedgerEntry::fromStored(const JsonObject &object)
{
    // The empty object (also the default JsonObject) lacks every key.
    StoredValues values;
    if (object.isEmpty() || !gather(object.dom(), values))
        return std::nullopt;
    LedgerEntry entry;
    if (!fill(entry, values, nullptr))
        return std::nullopt;
    return entry;
}

std::optional<QList<LedgerEntry>> LedgerEntry::fromStoredList(const JsonValue &array)
{
    if (!array.isArray())
        return std::nullopt;
    return readStoredList(array.element().get_array().value_unsafe());
}

} // namespace zephlow
