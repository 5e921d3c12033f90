// Texts cut at their end to fit a width, in reading order: the longest of
// BidiText::cuts' forms that fits, so that a localized amount or name in an
// English line keeps its own order and an amount its currency and leading
// digits, whichever way its locale reads.
#pragma once

#include <QString>

#include <functional>

class QFontMetricsF;

namespace zephlow {

struct ElidedText {
    using Measure = std::function<qreal(const QString &)>;

    // The text when it fits, else its longest cut form that does; empty
    // when not even "…" fits. A figure is one amount or count (BidiText::cuts).
    [[nodiscard]] static QString fit(const QString &text, qreal width, const Measure &measure, bool figure = false);
    // A line at its font's advance: as QFontMetricsF::elidedText cuts a text
    // at its right end when it reads left to right throughout; in reading
    // order when it holds isolates or right-to-left parts.
    [[nodiscard]] static QString line(const QString &text, const QFontMetricsF &metrics, qreal width);
};

} // namespace zephlow
