#include "ui/elided_text.h"

#include "core/bidi_text.h"

#include <QFontMetricsF>

#include <algorithm>

namespace zephlow {

namespace {

qsizetype digitsIn(const QString &text)
{
    return std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

// Texts up to this long are taken whole: no line holds more.
constexpr qsizetype kFirstLook = 256;
// How much of a long text is measured at a time.
constexpr qsizetype kPiece = 64;
// How far past the room a long text's start may reach for a space, so that
// no amount that stands there is cut inside.
constexpr qsizetype kSpaceReach = 48;

} // namespace

QString ElidedText::within(const QString &text, qreal room, const Measure &measure)
{
    const qsizetype n = text.size();
    if (n <= kFirstLook)
        return text;
    // Measured a piece at a time, each measured once: a start's width is
    // about the sum of its pieces'.
    qsizetype length = 0;
    qreal width = 0;
    while (length < n && width <= room) {
        const qsizetype piece = std::min(kPiece, n - length);
        width += measure(text.mid(length, piece));
        length += piece;
    }
    if (length >= n)
        return text;
    for (qsizetype at = length; at < std::min(n, length + kSpaceReach); ++at)
        if (text[at].isSpace()) {
            length = at;
            break;
        }
    // Never half a character, nor a letter without its marks.
    while (length < n && (text[length].isLowSurrogate() || text[length].isMark()))
        ++length;
    if (length >= n)
        return text;
    QString out = text.left(length);
    int open = 0;
    for (const QChar c : out) {
        if (BidiText::opensIsolate(c))
            ++open;
        else if (c == QChar(BidiText::popDirectionalIsolate) && open > 0)
            --open;
    }
    out += QString(open, QChar(BidiText::popDirectionalIsolate));
    return out;
}

QString ElidedText::fit(const QString &whole, qreal width, const Measure &measure, bool figure)
{
    // Twice the width: a cut keeps less than its text's start that fits.
    const QString text = within(whole, 2 * std::max<qreal>(width, 0), measure);
    if (text == whole && measure(text) <= width)
        return text;
    const QList<BidiText::Cut> cuts = BidiText::cuts(text, figure);
    // Longest first and narrower as they go: the first that fits, found by
    // halves, then made sure of where a shorter form happens to measure wider.
    qsizetype low = 0;
    qsizetype high = cuts.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (measure(cuts[mid].of(text)) <= width)
            high = mid;
        else
            low = mid + 1;
    }
    for (qsizetype i = low; i < cuts.size(); ++i) {
        QString shown = cuts[i].of(text);
        if (measure(shown) <= width)
            return shown;
    }
    return {};
}

QString ElidedText::fit(
    const QString &text, const QString &shortForm, qreal width, const Measure &measure, bool figure)
{
    QString shown = fit(text, width, measure, figure);
    // A figure cut short of its digits reads as a smaller one: "19,753,086…"
    // for billions. Its short form says how large it is.
    if (shortForm.isEmpty() || shortForm == text || digitsIn(shown) == digitsIn(text))
        return shown;
    return fit(shortForm, width, measure, figure);
}

QString ElidedText::line(const QString &text, const QFontMetricsF &metrics, qreal width, const QString &shortForm)
{
    return fit(text, shortForm, width, [&](const QString &s) { return metrics.horizontalAdvance(s); });
}

} // namespace zephlow
