// Lines with amounts in them, fitted to a width without misreading an
// amount: one is never broken across lines nor cut inside (with what is
// written onto it, as "/mo)" or " every 2 wk)"), and only an amount that
// does not fit takes its short form ("KWD 19,753.1M"): the words after it
// are cut first. Worked out when a layout is made.
#pragma once

#include "ui/elided_text.h"

#include <QString>
#include <QStringList>

namespace zephlow {

struct FigureLines {
    using Measure = ElidedText::Measure;

    // The line when it fits; else cut at its end in reading order, never
    // inside an amount's piece, each amount whole while the cut keeps it
    // and in its short form (with the words after it that still fit)
    // before the cut takes it; empty when not even "…" fits.
    [[nodiscard]] static QString fit(const QString &text, qreal width, const Measure &measure);
    // The line cut as fit's last step does, taken as it stands. With
    // amountCuts, an amount that does not fit whole at the start of what
    // is kept loses its last digits (keeping its sign, currency and a
    // short form's suffix) rather than go whole: a figure's own line.
    [[nodiscard]] static QString cut(
        const QString &text, qreal width, const Measure &measure, bool amountCuts);
    // The paragraph broken into lines of at most width, only between words
    // and never inside an amount's piece. An amount whose piece alone is
    // wider than a line takes its short form (and is cut only when even
    // that is). With maxLines above 0 the paragraph that needs more lines
    // is cut at the end of the last line as fit cuts it: the amounts that
    // fit stay whole.
    // With maxLines 0 a paragraph has as many lines as it needs, up to a
    // bound only a huge name reaches. The cost follows the lines shown.
    [[nodiscard]] static QStringList wrap(
        const QString &text, qreal width, const Measure &measure, int maxLines = 0);
};

} // namespace zephlow
