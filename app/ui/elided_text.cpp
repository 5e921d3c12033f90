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

} // namespace

QString ElidedText::fit(const QString &text, qreal width, const Measure &measure, bool figure)
{
    if (measure(text) <= width)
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
