#include "core/id_text.h"

#include "core/json.h"

#include <QByteArray>
#include <QHashFunctions>

#include <algorithm>

namespace zephlow {

namespace {

bool isLatin1(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// A block of its own for size characters of width bytes each, the record
// (and a long size) before them; where the characters go.
char *allocateOwn(qsizetype size, qsizetype width, bool wide)
{
    using Block = IdText::Block;
    const bool isLong = size >= IdText::kLong;
    const qsizetype head = qsizetype(sizeof(IdText::Record)) + (isLong ? qsizetype(sizeof(quint64)) : 0);
    const qsizetype bytes = head + size * width;
    const auto [block, start] = Block::allocate((bytes + 1) / 2);
    Q_CHECK_PTR(block);
    char *at = reinterpret_cast<char *>(start);
    if (isLong) {
        const auto longSize = quint64(size);
        std::memcpy(at, &longSize, sizeof longSize);
        at += sizeof longSize;
    }
    const IdText::Record record { quint16(at - reinterpret_cast<char *>(block)),
        quint16((isLong ? IdText::kLong : quint16(size)) | (wide ? IdText::kWide : 0)) };
    std::memcpy(at, &record, sizeof record);
    return at + sizeof record;
}

} // namespace

static_assert(sizeof(IdText) == sizeof(void *) && sizeof(OptionalIdText) == sizeof(void *));
// Offsets from the header are kept in 16 bits.
static_assert(sizeof(IdText::Block) < 0x100);

void IdText::assign(QStringView text)
{
    release();
    m_data = nullptr;
    if (text.isEmpty())
        return;
    if (zephlow::isLatin1(text)) {
        char *characters = allocateOwn(text.size(), 1, false);
        for (qsizetype i = 0; i < text.size(); ++i)
            characters[i] = char(text[i].unicode());
        m_data = characters;
        return;
    }
    char *characters = allocateOwn(text.size(), 2, true);
    std::memcpy(characters, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    m_data = characters;
}

void IdText::assign(QLatin1StringView text)
{
    release();
    m_data = nullptr;
    if (text.isEmpty())
        return;
    char *characters = allocateOwn(text.size(), 1, false);
    std::memcpy(characters, text.data(), size_t(text.size()));
    m_data = characters;
}

IdText IdText::fromUtf8(std::string_view utf8)
{
    // Ids are ASCII, which is Latin-1 as it stands.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return IdText(QLatin1StringView(utf8.data(), qsizetype(utf8.size())));
    return IdText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

QString IdText::toString() const
{
    return isLatin1() ? QString(latin1()) : utf16().toString();
}

QByteArray IdText::toUtf8() const
{
    return isLatin1() ? latin1().toString().toUtf8() : utf16().toUtf8();
}

size_t qHash(const IdText &text, size_t seed) noexcept
{
    // Equal texts are kept alike, so their bytes hash alike.
    return qHashBits(text.isLatin1() ? static_cast<const void *>(text.latin1().data()) : text.utf16().utf16(),
        size_t(text.size()) * (text.isLatin1() ? 1 : 2), seed);
}

void appendJsonString(QByteArray &out, const IdText &text)
{
    // ASCII is its own UTF-8; any other Latin-1 character takes two bytes.
    if (text.isLatin1()) {
        const QLatin1StringView latin1 = text.latin1();
        if (std::all_of(latin1.begin(), latin1.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
            appendJsonString(out, std::string_view(latin1.data(), size_t(latin1.size())));
            return;
        }
    }
    appendJsonString(out, text.toString());
}

} // namespace zephlow
