// Finds texts of a list kept elsewhere by their place in it: an open-addressing
// table of hashes and indices. Indexing a big list this way copies no QString
// (an atomic count each) and keeps one small block of plain slots, which is
// quick to fill, to walk and to free.
#pragma once

#include <QAnyStringView>
#include <QStringView>
#include <QtGlobal>
#include <vector>

namespace zephlow {

class TextIndex {
public:
    using Hash = quint64 (*)(QStringView);

    // The hash is a parameter so that tests can force collisions.
    explicit TextIndex(Hash hash = &TextIndex::hashText)
        : m_hash(hash)
    {
    }

    [[nodiscard]] qsizetype size() const { return m_size; }
    void clear();
    // Room for count texts without growing on the way.
    void reserve(qsizetype count);

    // The index that text is held at, or -1. textAt(i) gives the text at index
    // i of the caller's list, as anything a QAnyStringView can be made of
    // (Latin-1 or UTF-16 alike): every index held must still name its text
    // there.
    template <typename TextAt> [[nodiscard]] qsizetype find(QAnyStringView text, const TextAt &textAt) const;

    // Holds index for text unless the text is held already (the first index
    // stays); true when it was added.
    template <typename TextAt> bool insert(QAnyStringView text, qsizetype index, const TextAt &textAt)
    {
        return insertHashed(text, hashOf(text), index, textAt);
    }
    // Inserts the text at each index of indices (any range of qsizetype),
    // in that order, as insert() one by one would, only faster for many;
    // returns how many were added.
    template <typename Indices, typename TextAt> qsizetype insertAll(Indices &&indices, const TextAt &textAt);

    // A fast hash of the UTF-16 code units; not keyed, so not for texts an
    // attacker chooses.
    [[nodiscard]] static quint64 hashText(QStringView text);
    // The same of a text of either kind: a Latin-1 text hashes as its UTF-16
    // form would.
    [[nodiscard]] static quint64 hashAny(QAnyStringView text);

private:
    struct Slot {
        quint32 hash = 0; // the low bits pick the slot
        quint32 place = 0; // index + 1; 0 is a free slot
    };

    [[nodiscard]] quint64 hashOf(QAnyStringView text) const;

    template <typename TextAt>
    bool insertHashed(QAnyStringView text, quint64 hash, qsizetype index, const TextAt &textAt);

    // The slot that holds text, or the free slot where it would go.
    template <typename TextAt>
    [[nodiscard]] qsizetype probe(QAnyStringView text, quint32 hash, const TextAt &textAt) const;
    void rehash(qsizetype capacity);

    Hash m_hash;
    std::vector<Slot> m_slots;
    qsizetype m_size = 0;
};

template <typename TextAt>
qsizetype TextIndex::probe(QAnyStringView text, quint32 hash, const TextAt &textAt) const
{
    // Linear probing over a power-of-two table that is never more than
    // three quarters full, so a free slot always ends the walk.
    const qsizetype mask = qsizetype(m_slots.size()) - 1;
    for (qsizetype at = hash & mask;; at = (at + 1) & mask) {
        const Slot &slot = m_slots[size_t(at)];
        if (slot.place == 0
            || (slot.hash == hash && QAnyStringView::equal(QAnyStringView(textAt(qsizetype(slot.place) - 1)), text)))
            return at;
    }
}

template <typename TextAt> qsizetype TextIndex::find(QAnyStringView text, const TextAt &textAt) const
{
    if (m_size == 0)
        return -1;
    const Slot &slot = m_slots[size_t(probe(text, quint32(hashOf(text)), textAt))];
    return qsizetype(slot.place) - 1;
}

template <typename TextAt>
bool TextIndex::insertHashed(QAnyStringView text, quint64 hash, qsizetype index, const TextAt &textAt)
{
    Q_ASSERT(index >= 0 && index < qsizetype(0xffffffff));
    reserve(m_size + 1);
    Slot &slot = m_slots[size_t(probe(text, quint32(hash), textAt))];
    if (slot.place != 0)
        return false;
    slot = { quint32(hash), quint32(index + 1) };
    ++m_size;
    return true;
}

template <typename Indices, typename TextAt>
qsizetype TextIndex::insertAll(Indices &&indices, const TextAt &textAt)
{
    // A batch of hashes first, then their slots: a loop that does both in
    // turn waits for each text and then for each slot, as both are seldom in
    // the cache, while a loop of only one kind keeps many loads in flight.
    constexpr int kBatch = 64;
    qsizetype batch[kBatch];
    quint64 hashes[kBatch];
    int pending = 0;
    qsizetype added = 0;
    const auto flush = [&] {
        for (int k = 0; k < pending; ++k)
            added += insertHashed(textAt(batch[k]), hashes[k], batch[k], textAt) ? 1 : 0;
        pending = 0;
    };
    for (const qsizetype index : indices) {
        batch[pending] = index;
        hashes[pending] = hashOf(textAt(index));
        if (++pending == kBatch)
            flush();
    }
    flush();
    return added;
}

} // namespace zephlow
