#include "ui/elided_text.h"

#include "core/bidi_text.h"

#include <QFontMetricsF>

namespace zephlow {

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

QString ElidedText::line(const QString &text, const QFontMetricsF &metrics, qreal width)
{
    if (BidiText::leftToRightOnly(text))
        return metrics.elidedText(text, Qt::ElideRight, width);
    return fit(text, width, [&](const QString &s) { return metrics.horizontalAdvance(s); });
}

} // namespace zephlow
