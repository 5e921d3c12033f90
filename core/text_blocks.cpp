#include "core/text_blocks.h"

#include <QStringDecoder>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zephlow {

namespace {

// Units of one block: small enough for the allocator's own pools, so that a
// block comes from memory already mapped; large enough that its one
// allocation serves hundreds of ids.
constexpr qsizetype kBlockUnits = 8192;

// A text longer than this gets an allocation of its own: laid in a block, it
// could leave much of the block unused.
constexpr qsizetype kLongText = kBlockUnits / 8;

// Widens size bytes to UTF-16 units; false, with the units unfinished, when
// any of them is not ASCII.
bool widenAscii(const char *from, qsizetype size, char16_t *to)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time, the last sixteen overlapping the ones before:
    // ids are a few dozen bytes, where a loop byte by byte costs most.
    if (size >= 16) {
        const auto widen = [to, from](qsizetype at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + at));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + at + 8), _mm_unpackhi_epi8(bytes, zero));
            return bytes;
        };
        __m128i bits = _mm_setzero_si128();
        for (qsizetype at = 0; at + 16 <= size; at += 16)
            bits = _mm_or_si128(bits, widen(at));
        if (size % 16)
            bits = _mm_or_si128(bits, widen(size - 16));
        return _mm_movemask_epi8(bits) == 0;
    }
#endif
    unsigned char bits = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(from[i]);
        bits |= byte;
        to[i] = char16_t(byte);
    }
    return bits < 0x80;
}

// Decodes size bytes of UTF-8 to UTF-16 units at to, which has room for
// size units (UTF-8 never takes fewer bytes than UTF-16 units); how many
// units it made.
qsizetype decode(const char *from, qsizetype size, char16_t *to)
{
    // Ids, codes and most names are ASCII, which widens without decoding;
    // for anything else Qt's own decoding is the reference.
    if (widenAscii(from, size, to))
        return size;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QChar *const start = reinterpret_cast<QChar *>(to);
    return decoder.appendToBuffer(start, QByteArrayView(from, size)) - start;
}

// Whether every byte is ASCII, eight at a time.
bool isAscii(std::string_view text)
{
    quint64 bits = 0;
    size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        quint64 word;
        std::memcpy(&word, text.data() + at, 8);
        bits |= word;
    }
    for (; at < text.size(); ++at)
        bits |= static_cast<unsigned char>(text[at]);
    return (bits & 0x8080808080808080) == 0;
}

void addHolderHere(QArrayData *data, int count = 1)
{
    data->ref_.storeRelaxed(data->ref_.loadRelaxed() + count);
}

} // namespace

void TextBlocks::addHolder(QArrayData *data, int count) const
{
    if (m_atomic)
        data->ref_.fetchAndAddRelaxed(count);
    else
        addHolderHere(data, count);
}

TextBlocks::~TextBlocks()
{
    release();
}

void TextBlocks::release()
{
    // This object holds its current block too, so that a block no string
    // came to be made in is freed here.
    if (m_block && !m_block->deref())
        Block::deallocate(m_block);
    m_block = nullptr;
    m_free = m_end = nullptr;
}

void TextBlocks::startBlock()
{
    release();
    const auto [block, data] = Block::allocate(kBlockUnits);
    Q_CHECK_PTR(block);
    m_block = block;
    m_free = data;
    m_end = data + kBlockUnits;
}

QString TextBlocks::make(std::string_view utf8)
{
    const auto size = qsizetype(utf8.size());
    if (size == 0 || size > kLongText)
        return QString::fromUtf8(utf8.data(), size);
    // A UTF-8 text never takes more UTF-16 units than bytes; QString keeps a
    // terminating null after its text, which utf16() hands out.
    if (m_end - m_free < size + 1)
        startBlock();
    char16_t *start = m_free;
    const qsizetype units = decode(utf8.data(), size, start);
    start[units] = u'\0';
    m_free = start + units + 1;
    addHolder(m_block);
    return QString(QString::DataPointer(m_block, start, units));
}

QString TextBlocks::share(const QString &made)
{
    // Only read through: Qt has no const way to reach the block.
    QString::DataPointer &d = const_cast<QString &>(made).data_ptr();
    Block *block = d.d_ptr();
    // An empty text holds no block.
    if (!block)
        return made;
    addHolder(block);
    return QString(QString::DataPointer(block, d.data(), d.size));
}

char16_t *TextBlocks::compactRoom(qsizetype size)
{
    if (m_end - m_free < CompactText::kRecordUnits + size + 1)
        startBlock();
    return m_free + CompactText::kRecordUnits;
}

CompactText TextBlocks::placeCompact(char16_t *start, qsizetype size)
{
    char16_t *record = start - CompactText::kRecordUnits;
    start[size] = u'\0';
    const CompactText::Record fields { quint32(reinterpret_cast<char *>(record) - reinterpret_cast<char *>(m_block)),
        quint32(size) };
    std::memcpy(record, &fields, sizeof fields);
    m_free = start + size + 1;
    addHolder(m_block);
    return CompactText::adopt(start);
}

CompactText TextBlocks::makeCompact(std::string_view utf8)
{
    const auto size = qsizetype(utf8.size());
    if (size == 0)
        return CompactText();
    if (size > kLongText)
        return CompactText::fromUtf8(utf8);
    char16_t *start = compactRoom(size);
    return placeCompact(start, decode(utf8.data(), size, start));
}

CompactText TextBlocks::makeCompact(QStringView text)
{
    const qsizetype size = text.size();
    if (size == 0)
        return CompactText();
    if (size > kLongText)
        return CompactText(text);
    char16_t *start = compactRoom(size);
    std::memcpy(start, text.utf16(), size_t(size) * sizeof(char16_t));
    return placeCompact(start, size);
}

IdText TextBlocks::makeId(std::string_view utf8)
{
    const auto size = qsizetype(utf8.size());
    if (size == 0)
        return IdText();
    // Ids are ASCII and stand one byte each; anything else is made alone.
    if (size > kLongText || !isAscii(utf8))
        return IdText::fromUtf8(utf8);
    static_assert(kBlockUnits * qsizetype(sizeof(char16_t)) + 0x100 < 0x10000, "offsets fit a record");
    // The record and the characters, in whole units of the block.
    constexpr auto kRecord = qsizetype(sizeof(IdText::Record));
    const qsizetype units = (kRecord + size + 1) / 2;
    if (m_end - m_free < units)
        startBlock();
    char *record = reinterpret_cast<char *>(m_free);
    char *start = record + kRecord;
    std::memcpy(start, utf8.data(), size_t(size));
    const IdText::Record fields { quint16(record - reinterpret_cast<char *>(m_block)), quint16(size) };
    std::memcpy(record, &fields, sizeof fields);
    m_free += units;
    addHolder(m_block);
    return IdText::adopt(start);
}

void TextBlocks::addHolders(const CompactText &text, quint32 count)
{
    if (const char16_t *data = text.data())
        addHolderHere(CompactText::blockOf(data), int(count));
}

CompactText TextBlocks::share(const CompactText &made)
{
    const char16_t *data = made.data();
    if (!data)
        return made;
    addHolder(CompactText::blockOf(data));
    return CompactText::adopt(data);
}

} // namespace zephlow
