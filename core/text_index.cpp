#include "core/text_index.h"

#include <QString>

#include <algorithm>
#include <type_traits>
#include <cstring>

namespace zephlow {

namespace {

// Odd constants with well spread bits (from the golden ratio and pi).
constexpr quint64 kStep = 0x9e3779b97f4a7c15;
constexpr quint64 kFinal = 0x243f6a8885a308d3;
constexpr qsizetype kFirstCapacity = 16;

// Both halves of the 128-bit product folded together: every bit of either
// factor reaches the low bits that pick a slot.
quint64 fold(quint64 a, quint64 b)
{
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return quint64(product) ^ quint64(product >> 64);
}

} // namespace

quint64 TextIndex::hashText(QStringView text)
{
    const char *bytes = reinterpret_cast<const char *>(text.utf16());
    qsizetype left = text.size() * qsizetype(sizeof(char16_t));
    // The length keeps texts apart that differ only in trailing zero units.
    quint64 hash = kFinal ^ quint64(left);
    for (; left >= 8; left -= 8, bytes += 8) {
        quint64 word;
        std::memcpy(&word, bytes, 8);
        hash = fold(hash ^ word, kStep);
    }
    if (left > 0) {
        quint64 word = 0;
        std::memcpy(&word, bytes, size_t(left));
        hash = fold(hash ^ word, kStep);
    }
    return fold(hash, kFinal);
}

namespace {

// Latin-1 hashed four characters at a time, each four widened into the word
// their UTF-16 units make.
quint64 hashLatin1(QLatin1StringView text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const qsizetype size = text.size();
    const auto widen = [](quint32 four) {
        const quint64 x = four;
        return (x & 0xff) | ((x & 0xff00) << 8) | ((x & 0xff0000) << 16) | ((x & 0xff000000) << 24);
    };
    quint64 hash = kFinal ^ quint64(size * qsizetype(sizeof(char16_t)));
    qsizetype at = 0;
    for (; at + 4 <= size; at += 4) {
        quint32 four;
        std::memcpy(&four, bytes + at, 4);
        hash = fold(hash ^ widen(four), kStep);
    }
    if (at < size) {
        quint32 four = 0;
        std::memcpy(&four, bytes + at, size_t(size - at));
        hash = fold(hash ^ widen(four), kStep);
    }
    return fold(hash, kFinal);
}

} // namespace

quint64 TextIndex::hashAny(QAnyStringView text)
{
    return text.visit([](auto view) {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QStringView>)
            return hashText(view);
        else if constexpr (std::is_same_v<View, QLatin1StringView>)
            return hashLatin1(view);
        else
            return hashText(view.toString());
    });
}

quint64 TextIndex::hashOf(QAnyStringView text) const
{
    if (m_hash == &hashText)
        return hashAny(text);
    return text.visit([this](auto view) {
        if constexpr (std::is_same_v<decltype(view), QStringView>)
            return m_hash(view);
        else
            return m_hash(view.toString());
    });
}

void TextIndex::clear()
{
    m_slots = {};
    m_size = 0;
}

void TextIndex::reserve(qsizetype count)
{
    qsizetype capacity = std::max(kFirstCapacity, qsizetype(m_slots.size()));
    while (count > capacity / 4 * 3)
        capacity *= 2;
    if (capacity != qsizetype(m_slots.size()))
        rehash(capacity);
}

void TextIndex::rehash(qsizetype capacity)
{
    // The slots keep enough of each hash to place them again without the texts.
    std::vector<Slot> old(static_cast<size_t>(capacity));
    old.swap(m_slots);
    const qsizetype mask = capacity - 1;
    for (const Slot &slot : old) {
        if (slot.place == 0)
            continue;
        qsizetype at = slot.hash & mask;
        while (m_slots[size_t(at)].place != 0)
            at = (at + 1) & mask;
        m_slots[size_t(at)] = slot;
    }
}

} // namespace zephlow
