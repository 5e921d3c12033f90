// The fields of the stored form of a ledger entry and how each is read, shared
// by the readers of one object, of a list and of a whole ledger file. Reading
// is split in two: the values of an object are gathered as they stand in the
// parsed document, then an entry is made from them.
#pragma once

#include "core/huge_pages.h"
#include "core/ledger_entry.h"
#include "core/text_blocks.h"

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zephlow::stored {

enum Field : quint16 {
    None = 0,
    Id = 1 << 0,
    Created = 1 << 1,
    Category = 1 << 2,
    Currency = 1 << 3,
    Amount = 1 << 4,
    Fee = 1 << 5,
    Net = 1 << 6,
    ExchangeRate = 1 << 7,
    SourceCurrency = 1 << 8,
    SourceAmount = 1 << 9,
    Customer = 1 << 10,
    ChargeId = 1 << 11,
    Description = 1 << 12,
};

constexpr quint16 kAlwaysWritten = Id | Created | Category | Currency | Amount | Fee | Net;

// The key of a field.
constexpr std::string_view keyOf(Field field)
{
    switch (field) {
    case Id: return "id";
    case Created: return "created";
    case Category: return "category";
    case Currency: return "currency";
    case Amount: return "amount";
    case Fee: return "fee";
    case Net: return "net";
    case ExchangeRate: return "exchangeRate";
    case SourceCurrency: return "sourceCurrency";
    case SourceAmount: return "sourceAmount";
    case Customer: return "customer";
    case ChargeId: return "chargeId";
    case Description: return "description";
    case None: break;
    }
    return {};
}

// The field a key names, None for any other key.
Field fieldOf(std::string_view key);

// The values of one stored object as read, texts still where the parser
// holds them.
struct StoredValues {
    enum Text { IdText, CategoryText, CurrencyText, SourceCurrencyText, CustomerText, ChargeIdText, DescriptionText };

    quint16 seen = 0; // keys met, null or not
    quint16 present = 0; // of those, the ones with a value
    std::array<std::string_view, 7> texts;
    qint64 created = 0;
    qint64 amount = 0;
    qint64 fee = 0;
    qint64 net = 0;
    qint64 sourceAmount = 0;
    double exchangeRate = 0;

    [[nodiscard]] bool complete() const { return (seen & kAlwaysWritten) == kAlwaysWritten; }
};

// Texts repeat across a ledger: a few currencies and categories on every
// entry, a customer on each of their charges, a handful of descriptions.
// Sharing one text per distinct one saves making it again. An interner of
// the texts of small sets keeps their codes by their bytes in front of the
// process's table, whose look-up takes a lock and a conversion.
class Interner {
public:
    // Distinct texts kept; past that, texts are looked up in the table.
    static constexpr size_t kMaxTexts = 64;

    // None when the process's table is full.
    std::optional<InternedText> get(std::string_view text);

private:
    struct Item {
        std::string key;
        InternedText value;
    };
    std::vector<Item> m_items;
    size_t m_last = 0;
};

class SharedInterner;

// The same for texts with many distinct values, such as customer ids: an
// open-addressing table whose slots hold all a look-up needs (the string, and
// the start of its key) in one cache line, since with thousands of distinct
// texts every look-up is a cache miss. Longer keys end in one block of bytes.
//
// Each slot holds its text once, counted; the holders it hands out after
// that are only tallied in the slot and added to the text's block when the
// table goes, so that a look-up touches nothing but its slot. Until then the
// texts handed out may be moved but not let go of: the block would not know
// of them yet.
class HashInterner {
public:
    static constexpr size_t kMaxTexts = 1 << 16;

    HashInterner() = default;
    // Texts this table has not met are asked of shared, so that the tables
    // of threads reading one list side by side hand out one text for each.
    explicit HashInterner(SharedInterner &shared)
        : m_shared(&shared)
    {
    }
    ~HashInterner();
    HashInterner(const HashInterner &) = delete;
    HashInterner &operator=(const HashInterner &) = delete;

    // Where text's look-up will go, so that a caller can fetch it early.
    [[nodiscard]] static quint64 hashOf(std::string_view text);
    void prefetch(quint64 hash) const { __builtin_prefetch(&m_slots[hash & m_mask]); }

    // The text; made with blocks when new to a table that asks no shared
    // one, or past what the table keeps.
    CompactText get(std::string_view text, quint64 hash, TextBlocks &blocks);
    CompactText get(std::string_view text, TextBlocks &blocks) { return get(text, hashOf(text), blocks); }
    // Ahead of a batch of look-ups: a table that asks a shared one asks it
    // for all the texts it lacks at once, under one lock, since threads that
    // start reading together miss together.
    void prepare(const std::string_view *texts, const quint64 *hashes, size_t count);

private:
    static constexpr size_t kPrefix = 28;

    struct alignas(64) Slot {
        CompactText value; // one holder of its own, counted
        quint32 owed = 0; // holders handed out, not yet counted in its block
        quint32 tag = 0; // the high half of the hash
        quint32 size = 0; // 1 + the key's size in bytes, 0 for a free slot
        quint32 rest = 0; // where the key's bytes past the prefix are in m_keys
        std::array<char, kPrefix> prefix = {};
    };

    [[nodiscard]] bool matches(const Slot &slot, std::string_view text, quint32 tag) const;
    // The slot of text, or null when this table lacks it.
    Slot *find(std::string_view text, quint64 hash);
    // The slot of text, given make()'s text when new; null past what the
    // table keeps.
    template<typename Make>
    Slot *slotOf(std::string_view text, quint64 hash, Make &&make);
    void grow();

    std::vector<Slot> m_slots = std::vector<Slot>(64);
    size_t m_mask = 63;
    size_t m_count = 0;
    std::string m_keys;
    SharedInterner *m_shared = nullptr;
};

// One table of texts for the threads that read one list side by side, each
// text made once for all of them in blocks of its own. A thread's table asks
// here only for the texts it has not met, a batch at a time, so the lock is
// seldom taken; everything that counts the holders of these blocks does so
// under it, so the counts stay plain stores (see TextBlocks). The holders
// this table hands out to theirs are tallied too, so that a miss touches
// only its slot: a thread's table that goes lets go of its holder and leaves
// the count one short until this table goes, which it must after every
// thread's table and before any text read is let go of or leaves the thread.
class SharedInterner {
public:
    CompactText get(std::string_view text, quint64 hash)
    {
        const std::lock_guard lock(m_mutex);
        return m_table.get(text, hash, m_blocks);
    }

private:
    friend class HashInterner;

    std::mutex m_mutex;
    TextBlocks m_blocks;
    HashInterner m_table;
};

// The shared tables of the threads reading one list side by side.
struct SharedInterners {
    SharedInterner customers;
    SharedInterner descriptions;
};

// What one read of a list makes its texts with. The strings made share
// blocks, so the entries may leave the thread only once this is gone.
struct Interners {
    Interners() = default;
    // For one of several threads reading one list: customer ids and
    // descriptions are made once for all of them.
    explicit Interners(SharedInterners &shared)
        : customer(shared.customers)
        , description(shared.descriptions)
    {
    }

    TextBlocks blocks; // for texts that differ on every entry
    TextBlocks shared; // for the interned texts, kept apart so their blocks stay in the caches
    Interner category;
    Interner currency;
    Interner sourceCurrency;
    HashInterner customer;
    HashInterner description;
};

// Makes room for count entries in all. A big list is written front to back
// once, so its fresh memory is best mapped in huge pages.
inline void reserveEntries(QList<LedgerEntry> &entries, qsizetype count)
{
    constexpr size_t kLarge = size_t(1) << 20;
    entries.reserve(count);
    const size_t room = size_t(entries.capacity() - entries.size()) * sizeof(LedgerEntry);
    if (room >= kLarge)
        adviseHugePages(entries.data() + entries.size(), room);
}

// The same texts, compared inline: the library's memcmp costs more than the
// few bytes of a currency or a customer id.
inline bool sameText(const char *a, std::string_view b)
{
    for (size_t i = 0; i < b.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// The entry of complete values, its texts made through interners when
// given; false when the process cannot keep one of its texts of small sets.
bool fill(LedgerEntry &entry, const StoredValues &values, Interners *interners);

// The values of one stored object; false when it cannot be read (a value of
// another kind, or a key always written missing).
bool gather(const simdjson::dom::object &object, StoredValues &values);

// LedgerEntry::fromStoredList for the elements of an array.
std::optional<QList<LedgerEntry>> readStoredList(const simdjson::dom::array &elements);

// The number of elements of an array, however many.
size_t countOf(const simdjson::dom::array &elements);

// A list of count empty entries, to be read into where they stand.
QList<LedgerEntry> entriesToFill(size_t count);

// Reads the first count elements into the entries from out on, all on this
// thread; false when one of them cannot be read.
bool readStoredInto(const simdjson::dom::array &elements, size_t count, LedgerEntry *out);
// The same with the interners of one thread, kept from one list to the next
// so that the texts of all of them are shared.
bool readStoredInto(const simdjson::dom::array &elements, size_t count, LedgerEntry *out, Interners &interners);

// The reading rules of json.h, straight on the DOM: going through JsonValue
// would copy the document handle for every field.
inline bool readText(const simdjson::dom::element &value, std::string_view &out)
{
    return value.get_string().get(out) == simdjson::SUCCESS;
}

inline bool readInteger(const simdjson::dom::element &value, qint64 &out)
{
    // Refuses doubles, and whole numbers above the signed range.
    int64_t integer = 0;
    if (value.get_int64().get(integer) != simdjson::SUCCESS)
        return false;
    out = integer;
    return true;
}

inline bool readNumber(const simdjson::dom::element &value, double &out)
{
    // Any number, whole or not.
    return value.get_double().get(out) == simdjson::SUCCESS;
}

inline bool readNull(const simdjson::dom::element &value)
{
    return value.is_null();
}

// Reads the value of field F; false when it is not of the field's kind.
template<Field F, typename Value>
bool readField(Value &value, StoredValues &values)
{
    values.seen |= F;
    // A null, allowed for the optional fields, is only looked for once the
    // value is not of the field's kind: it is rare.
    constexpr bool kOptional = !(F & kAlwaysWritten);
    bool read = false;
    if constexpr (F == Created)
        read = readInteger(value, values.created);
    else if constexpr (F == Amount)
        read = readInteger(value, values.amount);
    else if constexpr (F == Fee)
        read = readInteger(value, values.fee);
    else if constexpr (F == Net)
        read = readInteger(value, values.net);
    else if constexpr (F == SourceAmount)
        read = readInteger(value, values.sourceAmount);
    else if constexpr (F == ExchangeRate)
        read = readNumber(value, values.exchangeRate);
    else if constexpr (F == Id)
        read = readText(value, values.texts[StoredValues::IdText]);
    else if constexpr (F == Category)
        read = readText(value, values.texts[StoredValues::CategoryText]);
    else if constexpr (F == Currency)
        read = readText(value, values.texts[StoredValues::CurrencyText]);
    else if constexpr (F == SourceCurrency)
        read = readText(value, values.texts[StoredValues::SourceCurrencyText]);
    else if constexpr (F == Customer)
        read = readText(value, values.texts[StoredValues::CustomerText]);
    else if constexpr (F == ChargeId)
        read = readText(value, values.texts[StoredValues::ChargeIdText]);
    else
        read = readText(value, values.texts[StoredValues::DescriptionText]);
    if (read) {
        values.present |= F;
        return true;
    }
    return kOptional && readNull(value);
}

// The same with the field known only when running. Always inlined: a call
// here, once per field, costs a list read a good part of its time.
template<typename Value>
[[gnu::always_inline]] inline bool readField(Field field, Value &value, StoredValues &values)
{
    switch (field) {
    case Id: return readField<Id>(value, values);
    case Created: return readField<Created>(value, values);
    case Category: return readField<Category>(value, values);
    case Currency: return readField<Currency>(value, values);
    case Amount: return readField<Amount>(value, values);
    case Fee: return readField<Fee>(value, values);
    case Net: return readField<Net>(value, values);
    case ExchangeRate: return readField<ExchangeRate>(value, values);
    case SourceCurrency: return readField<SourceCurrency>(value, values);
    case SourceAmount: return readField<SourceAmount>(value, values);
    case Customer: return readField<Customer>(value, values);
    case ChargeId: return readField<ChargeId>(value, values);
    case Description: return readField<Description>(value, values);
    case None: break;
    }
    return false;
}

} // namespace zephlow::stored
