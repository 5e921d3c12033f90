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
    // The same with a short form of the text (its amounts in their short
    // form): taken, and cut in turn when it must be, once the text itself
    // would lose digits.
    [[nodiscard]] static QString fit(const QString &text, const QString &shortForm, qreal width,
        const Measure &measure, bool figure = false);
    // The start of a long text that is surely wider than room, ended at a
    // space where one is near and with its isolates closed; the text itself
    // when it is not that long. Fitting or wrapping that start to room or
    // less gives what the whole text would, at a cost that follows what is
    // shown and not the text's length (a name of 60,000 characters).
    [[nodiscard]] static QString within(const QString &text, qreal room, const Measure &measure);
    // A line at its font's advance, cut in reading order whichever way it
    // reads, taking its short form when one is given (as fit does).
    [[nodiscard]] static QString line(const QString &text, const QFontMetricsF &metrics, qreal width,
        const QString &shortForm = QString());
};

} // namespace zephlow
