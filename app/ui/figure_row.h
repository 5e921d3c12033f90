// A row of several figures on one line ("+$120 in 30d", "ARR $1,440",
// "$12 per paying customer"), fitted as one rather than piece after piece:
// every piece whole; else every amount in its short form; else words cut
// from the row's end, never inside an amount. No piece is left as a lone
// "…", and none keeps its whole figure while another is shortened or left
// out. Worked out when a layout is made.
#pragma once

#include "ui/elided_text.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace zephlow {

struct FigureRow {
    using Measure = ElidedText::Measure;

    struct Piece {
        QString text;
        QString shortForm; // with its amounts in their short form; empty when it has none
        Measure measure; // its width as drawn
        qreal before = 0; // the room in front of it (a gap, a dot), left out with it
    };

    // What happens when the short forms, with their words cut, still do not fit.
    enum class Overflow {
        leave, // the pieces at the row's end are left out; only one left alone loses digits
        cut, // the amount at the row's end loses its last digits, keeping sign, currency and suffix
    };

    // What each piece shows, in order: its text, its short form, either cut,
    // or empty for a piece left out (always from the row's end).
    [[nodiscard]] static QStringList fit(
        const QList<Piece> &pieces, qreal width, Overflow overflow = Overflow::leave);

    // The row at the largest scale down to least where it fits: whole, else
    // in short forms (shrunk again from the full size, as a single figure
    // does), else in short forms shrunk on down to shortLeast when that is
    // smaller; only at the smallest scale is it cut. piecesAt: the row's
    // pieces at a scale.
    struct Scaled {
        qreal scale = 1;
        QStringList shown;
    };
    [[nodiscard]] static Scaled fit(const std::function<QList<Piece>(qreal scale)> &piecesAt, qreal width,
        qreal least, Overflow overflow = Overflow::leave, qreal shortLeast = 0);

    // The width of the row as shown.
    [[nodiscard]] static qreal width(const QList<Piece> &pieces, const QStringList &shown);
};

} // namespace zephlow
