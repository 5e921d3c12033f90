#include "core/fact_texts.h"

#include <QHashFunctions>
#include <QStringDecoder>
#include <QVarLengthArray>

namespace zephlow {

size_t FactTexts::Hash::operator()(QStringView text) const noexcept
{
    return qHashBits(text.utf16(), size_t(text.size()) * sizeof(char16_t));
}

CompactText FactTexts::text(QStringView text)
{
    if (text.isEmpty())
        return CompactText();
    if (const auto it = m_seen.find(text); it != m_seen.end())
        return *it;
    // A text seen by other threads is made in blocks counted atomically:
    // texts of this pool's blocks are counted without atomic operations.
    return *m_seen.insert(m_shared ? m_shared->text(text) : CompactText(text)).first;
}

CompactText FactTexts::utf8(std::string_view text)
{
    // Ids are short: turned into UTF-16 on the stack for the look-up.
    QVarLengthArray<QChar, 128> buffer(qsizetype(text.size()));
    // As QString::fromUtf8 reads it, which drops a leading byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar *end
        = decoder.appendToBuffer(buffer.data(), QByteArrayView(text.data(), qsizetype(text.size())));
    return this->text(QStringView(buffer.data(), end - buffer.data()));
}

CompactText FactTexts::single(std::string_view utf8)
{
    return m_blocks.makeCompact(utf8);
}

std::optional<InternedText> FactTexts::currency(const QString &code)
{
    if (!m_lastCode || code != m_lastCurrency) {
        m_lastCode = InternedText::tryMake(code);
        m_lastCurrency = code;
    }
    return m_lastCode;
}

CompactText FactTexts::Shared::text(QStringView text)
{
    const std::lock_guard lock(m_lock);
    if (const auto it = m_texts.find(text); it != m_texts.end())
        return *it;
    return *m_texts.insert(m_blocks.makeCompact(text)).first;
}

} // namespace zephlow
