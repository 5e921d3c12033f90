/*
 * Joins phrases into an English list and capitalises a text's first character, which ICU's break
 * iterator finds so that one made of several code units is mapped whole.
 */
#include "core/sentence.h"

#include "core/icu_text.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace zephlow {

namespace {

// Making a break iterator loads rules; keep one per thread.
icu::BreakIterator *characterBreaks()
{
    // A failed creation is kept too: the pointer then stays null for the rest of the thread, so
    // callers must check it.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.reset();
        return made;
    }();
    return iterator.get();
}

} // namespace

QString Sentence::join(const QStringList &phrases)
{
    // value(0) gives an empty string for an empty list.
    if (phrases.size() < 2)
        return phrases.value(0);
    return phrases.first(phrases.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + phrases.last();
}

QString Sentence::upperFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    const icu::UnicodeString whole = toIcu(text);
    int32_t end = whole.moveIndex32(0, 1);
    if (icu::BreakIterator *breaks = characterBreaks()) {
        breaks->setText(whole);
        const int32_t next = breaks->following(0);
        if (next != icu::BreakIterator::DONE)
            end = next;
    }
    icu::UnicodeString first(whole, 0, end);
    first.toUpper(icu::Locale::getRoot());
    // end counts units of the original text: for "ßa" it is 1, so "SS" is followed by "a".
    return fromIcu(first) + text.mid(end);
}

} // namespace zephlow
