// The fonts of the kit. Sizes are device-independent pixels: one design
// point is one pixel, never one of Qt's 96-dpi points.
#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringView>

class QPainter;
class QPointF;

namespace zephlow {

struct Fonts {
    // Inter stands in for the system font.
    [[nodiscard]] static QFont system(qreal px, QFont::Weight weight = QFont::Normal);
    // Quicksand for the rounded design.
    [[nodiscard]] static QFont rounded(qreal px, QFont::Weight weight = QFont::Normal);
    // DejaVu Sans Mono for the monospaced design.
    [[nodiscard]] static QFont monospaced(qreal px, QFont::Weight weight = QFont::Normal);
    // The Material Icons font the symbols are drawn with.
    [[nodiscard]] static QFont symbols(qreal px);

    // A font's size in Qt points for a size in device-independent pixels.
    [[nodiscard]] static qreal pointSize(qreal px);
    // The font at scale times its size.
    [[nodiscard]] static QFont scaled(QFont font, qreal scale);
    // The part of its size a line is drawn at to fit width, never below least.
    [[nodiscard]] static qreal fitScale(qreal natural, qreal width, qreal least);
    // The logical dpi fonts are sized for; rendered images take it too.
    [[nodiscard]] static qreal logicalDpi();

    static const QFont &uDisplay(); // hero figures of the MRR screens
    static const QFont &uTitle(); // main header title, notice titles
    static const QFont &uBody(); // controls of the share view
    static const QFont &uCaption(); // header status, activity list
};

// Text with tabular (monospaced) digits: each digit sits centred in a cell as
// wide as the widest digit, so changing figures keep their width. A text
// with right-to-left parts or bidi controls is cut into its runs in the
// order they are seen, each laid out in its own direction.
struct TabularText {
    // What draw() draws on its own, left to right: a run of other
    // characters, or one digit centred in its cell.
    struct Piece {
        QString text;
        qreal before = 0; // from the pen's place to where the text starts
        qreal advance = 0; // how far the pen then moves
        // Auto in a text that reads left to right throughout.
        Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    };

    [[nodiscard]] static qreal width(const QFont &font, QStringView text);
    [[nodiscard]] static QList<Piece> pieces(const QFont &font, QStringView text);
    // Draws with the baseline starting at origin, in the painter's pen.
    static void draw(QPainter &p, const QPointF &origin, const QFont &font, QStringView text);
};

} // namespace zephlow
