// Many short texts made at once, as when a big file is read whole.
//
// Made one by one, every QString costs an allocation (and later a free), and
// every copy of a shared one an atomic count. TextBlocks lays the texts side
// by side in larger blocks that their strings share, the way Qt's strings
// share a buffer: a string that is written to while others hold its block
// copies itself out first, and the last one to let go frees the block. A
// string that is the only one left in its block may write over the room of
// the strings that are gone, which nothing can see any longer.
//
// Until they leave the thread that made them, the strings made here and the
// copies made with share() are counted with plain loads and stores instead of
// atomic operations: no other thread can see them yet. So one TextBlocks
// serves one thread, and its strings are handed on only once it is done;
// unless it counts atomically, for a maker that threads take turns at while
// they copy what it made them before.
#pragma once

#include "core/compact_text.h"
#include "core/id_text.h"

#include <QString>

#include <string_view>

namespace zephlow {

class TextBlocks {
public:
    enum class Counting { ThisThread, Atomic };

    TextBlocks() = default;
    explicit TextBlocks(Counting counting)
        : m_atomic(counting == Counting::Atomic)
    {
    }
    ~TextBlocks();
    TextBlocks(const TextBlocks &) = delete;
    TextBlocks &operator=(const TextBlocks &) = delete;

    // The text of valid UTF-8, as QString::fromUtf8 makes it.
    [[nodiscard]] QString make(std::string_view utf8);

    // A copy of a string that this object made.
    [[nodiscard]] QString share(const QString &made);

    // The same as compact texts, each after its record in the block.
    [[nodiscard]] CompactText makeCompact(std::string_view utf8);
    // The same from UTF-16, of any characters.
    [[nodiscard]] CompactText makeCompact(QStringView text);
    [[nodiscard]] CompactText share(const CompactText &made);

    // The same in one byte per character, for ids: see IdText.
    [[nodiscard]] IdText makeId(std::string_view utf8);

    // Counts count more holders of a compact text, with plain stores as for
    // those made here: for a maker that hands out copies of a text it holds
    // and counts them all at once later, where no other thread counts the
    // holders of the text's block at the same time.
    static void addHolders(const CompactText &text, quint32 count);

private:
    using Block = QTypedArrayData<char16_t>;

    void startBlock();
    void release();
    void addHolder(QArrayData *data, int count = 1) const;
    // Where the characters of a compact text of size units go, after room
    // for its record; placeCompact() then makes it there.
    char16_t *compactRoom(qsizetype size);
    CompactText placeCompact(char16_t *start, qsizetype size);

    Block *m_block = nullptr;
    char16_t *m_free = nullptr;
    char16_t *m_end = nullptr;
    bool m_atomic = false;
};

} // namespace zephlow
