#include "text_blocks.h"

namespace zephlow {

namespace {

// Units of one block: small enough for the allocator's own pools, so that a
// block comes from memory already mapped; large enough that its one
// allocation serves hundreds of ids.
constexpr qsizetype kBlockUnits = 8192;

// A text longer than this gets an allocation of its own: laid in a block, it
// could leave much of the block unused.
constexpr qsizetype kLongText = kBlockUnits / 8;

void addHolder(QArrayData *data)
{
    data->ref_.storeRelaxed(data->ref_.loadRelaxed() + 1);
}

} // namespace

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
    // Ids, codes and most names are ASCII, which widens byte by byte; for
    // anything else Qt's own decoding is the reference.
    unsigned char bits = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[size_t(i)]);
        bits |= byte;
        start[i] = char16_t(byte);
    }
    if (bits & 0x80)
        return QString::fromUtf8(utf8.data(), size);
    start[size] = u'\0';
    m_free = start + size + 1;
    addHolder(m_block);
    return QString(QString::DataPointer(m_block, start, size));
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

} // namespace zephlow
