#include "core/interned_text.h"

#include <QHashFunctions>
#include <QMutex>

#include <vector>

namespace zephlow {

namespace {

constinit const QString kEmpty;

// From text to code: an open-addressing table of codes, read and grown under
// the mutex. Readers of big lists keep their own cache in front of it, so
// taking the lock is rare.
struct Codes {
    QMutex mutex;
    std::vector<quint16> slots = std::vector<quint16>(64); // 0 is a free slot
    qsizetype count = 1; // the empty text

    // The slot that holds text, or the free slot where it would go.
    template<typename TextAt>
    qsizetype probe(QStringView text, size_t hash, const TextAt &textAt) const
    {
        const size_t mask = slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            const quint16 code = slots[at];
            if (code == 0 || textAt(code) == text)
                return qsizetype(at);
        }
    }
};

Codes &codes()
{
    static Codes table;
    return table;
}

} // namespace

const QString *InternedText::s_texts[0x10000] = { &kEmpty };

// The code kept for none reads as the empty text rather than as nothing.
const bool InternedText::s_noneReadsEmpty = [] {
    s_texts[kNoneCode] = &kEmpty;
    return true;
}();

std::optional<InternedText> InternedText::tryMake(QStringView text)
{
    if (text.isEmpty())
        return InternedText();
    const size_t hash = qHash(text);
    const auto textAt = [](quint16 code) -> const QString & { return *s_texts[code]; };
    Codes &table = codes();
    const QMutexLocker lock(&table.mutex);
    const qsizetype at = table.probe(text, hash, textAt);
    if (table.slots[size_t(at)] == 0) {
        if (table.count >= kCapacity + 1)
            return std::nullopt;
        const auto code = quint16(table.count++);
        // Published before the code can reach anyone: the code leaves here
        // only by this return, after the store.
        s_texts[code] = new QString(text.toString());
        table.slots[size_t(at)] = code;
        // At most half full, so that probes stay short.
        if (table.count * 2 > qsizetype(table.slots.size())) {
            std::vector<quint16> old(table.slots.size() * 2);
            old.swap(table.slots);
            for (const quint16 held : old) {
                if (held != 0)
                    table.slots[size_t(table.probe(textAt(held), qHash(textAt(held)), textAt))] = held;
            }
        }
        InternedText made;
        made.m_code = code;
        return made;
    }
    InternedText found;
    found.m_code = table.slots[size_t(at)];
    return found;
}

std::optional<InternedText> InternedText::tryFromUtf8(std::string_view utf8)
{
    return tryMake(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
}

InternedText::InternedText(QStringView text)
{
    const std::optional<InternedText> made = tryMake(text);
    // Only outside data can fill the table, and its readers refuse what
    // does not fit with tryMake(); going on with another text would be wrong.
    if (!made)
        qFatal("InternedText: more than %d distinct texts", int(kCapacity));
    m_code = made->m_code;
}

qsizetype InternedText::count()
{
    Codes &table = codes();
    const QMutexLocker lock(&table.mutex);
    return table.count;
}

size_t qHash(InternedText text, size_t seed) noexcept
{
    return qHash(text.view(), seed);
}

} // namespace zephlow
