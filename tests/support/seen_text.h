// How a line is seen: its characters left to right as the bidi rules order
// them, and whether a cut form of a line reads as a cut of the whole.
#pragma once

#include <QString>

#include <gtest/gtest.h>

#include <unicode/localpointer.h>
#include <unicode/ubidi.h>
#include <unicode/utypes.h>

namespace zephlow::test {

// The text as it is seen, left to right, under the bidi rules with the
// direction of its first strong character (as Qt lays a line out), marks
// and controls left out.
inline QString seen(const QString &text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUBiDiPointer bidi(ubidi_open());
    ubidi_setPara(bidi.getAlias(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
        UBIDI_DEFAULT_LTR, nullptr, &status);
    QString out(text.size(), QChar());
    const int32_t length = ubidi_writeReordered(bidi.getAlias(), reinterpret_cast<UChar *>(out.data()),
        int32_t(out.size()), UBIDI_DO_MIRRORING | UBIDI_REMOVE_BIDI_CONTROLS, &status);
    EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
    out.truncate(length);
    // ICU keeps the isolates' controls; they show nothing.
    for (const char16_t control : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        out.remove(QChar(control));
    return out;
}

// The letters, currency signs and signs of a text, in order.
inline QString symbolsOf(const QString &text)
{
    QString out;
    for (const QChar c : text)
        if (c.isLetter() || c.category() == QChar::Symbol_Currency || c.category() == QChar::Symbol_Math
            || c.category() == QChar::Punctuation_Dash)
            out += c;
    return out;
}

// Whether shown, as seen, is whole as seen cut in one place: whole's start
// up to the cut, one "…", and either nothing more or, when the cut left out
// only digits of a number (with their separators), what follows them.
inline ::testing::AssertionResult seenAsCutOf(const QString &shown, const QString &whole)
{
    const QString v = seen(whole);
    const QString s = seen(shown);
    const auto fail = [&](const char *why) {
        return ::testing::AssertionFailure() << why << ": \"" << s.toStdString() << "\" of \"" << v.toStdString()
                                             << "\"";
    };
    const qsizetype at = s.indexOf(QChar(0x2026));
    if (at < 0 || s.indexOf(QChar(0x2026), at + 1) >= 0)
        return fail("not one \u2026");
    const QString before = s.left(at);
    const QString after = s.mid(at + 1);
    if (!v.startsWith(before))
        return fail("the start is not the whole's");
    if (after.isEmpty())
        return ::testing::AssertionSuccess();
    if (!v.endsWith(after) || before.size() + after.size() >= v.size())
        return fail("the end is not the whole's");
    if (before.isEmpty() || !before.back().isDigit())
        return fail("\u2026 does not follow a digit");
    for (const QChar c : v.mid(before.size(), v.size() - before.size() - after.size()))
        if (!c.isDigit() && c.category() != QChar::Punctuation_Other && c.category() != QChar::Separator_Space)
            return fail("more than digits left out");
    for (const QChar c : after)
        if (c.isDigit())
            return fail("digits after \u2026");
    return ::testing::AssertionSuccess();
}

} // namespace zephlow::test
