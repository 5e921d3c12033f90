// A figure whose digits roll from one value to the next: the old text
// leaves upwards and fades as the new one comes in from below; characters
// in the same place that did not change stay put. The headlines of the
// overview and the movement screen use it.
#pragma once

#include <QList>
#include <QRectF>
#include <QString>

class QFont;
class QPainter;

namespace zephlow {

struct FigureRoll {
    QString from;
    QList<qreal> fromAdvances;
    qreal progress = 1;
};

// For each character of `to`, whether it rolls in: all of them when the
// length changed, else those that differ from the character they replace.
[[nodiscard]] QList<bool> rollingPlaces(const QString &from, const QString &to);

// Where each character of a tabular text starts, and its end.
[[nodiscard]] QList<qreal> tabularAdvances(const QFont &font, const QString &text);

// Draws `to` on its baseline inside `figure` at the roll's progress, in the
// painter's pen.
void paintFigureRoll(QPainter &p, const QRectF &figure, qreal baseline, const QFont &font, const QString &to,
                     const QList<qreal> &toAdvances, const FigureRoll &roll);

} // namespace zephlow
