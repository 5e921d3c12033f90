/*
 * Lays a text's record and characters into one block, keeps only the pointer to the characters,
 * and finds the block again from it to share it with a QString.
 */
#include "core/compact_text.h"

#include <QHashFunctions>

namespace zephlow {

static_assert(sizeof(CompactText) == sizeof(void *) && sizeof(OptionalText) == sizeof(void *));

CompactText::CompactText(QLatin1StringView text)
{
    assign(QString(text));
}

CompactText CompactText::fromUtf8(std::string_view utf8)
{
    return CompactText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

void CompactText::assign(QStringView text)
{
    release();
    m_data = nullptr;
    if (text.isEmpty())
        return;
    // A block of its own, with the terminating null a QString keeps.
    const auto [block, start] = Block::allocate(kRecordUnits + text.size() + 1);
    Q_CHECK_PTR(block);
    const Record record { quint32(reinterpret_cast<char *>(start) - reinterpret_cast<char *>(block)),
        quint32(text.size()) };
    std::memcpy(start, &record, sizeof record);
    // For a text of 3 units the block has 4 + 3 + 1 = 8, and the characters start at the fifth.
    char16_t *characters = start + kRecordUnits;
    std::memcpy(characters, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    characters[text.size()] = u'\0';
    m_data = characters;
}

QString CompactText::toString() const
{
    if (!holds())
        return QString();
    Block *block = blockOf(m_data);
    // The QString takes over this reference without adding one; lacking it, the block could be
    // freed while still in use.
    block->ref();
    return QString(QString::DataPointer(block, const_cast<char16_t *>(m_data), size()));
}

size_t qHash(const CompactText &text, size_t seed) noexcept
{
    // Hashes the characters, not the pointer, so equal texts in different blocks agree.
    return qHashBits(text.utf16(), size_t(text.size()) * sizeof(char16_t), seed);
}

} // namespace zephlow
