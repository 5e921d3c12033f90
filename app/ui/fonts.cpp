/*
 * Turns pixel sizes into Qt fonts and lays out text so that changing figures keep their width.
 * Each font passes through one conversion to points, based on a dpi read once and then kept for
 * the life of the process. For text, pieces() cuts a string into digits and runs, draw() walks
 * them with a moving pen, and width() adds up the same advances, so measured and drawn widths
 * agree. Both layout paths share a cache of digit measurements, one per thread.
 */
#include "ui/fonts.h"

#include "core/bidi_text.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include <unicode/localpointer.h>
#include <unicode/ubidi.h>

namespace zephlow {

namespace {

// Used when there is no GUI application or no primary screen to ask.
constexpr qreal kFallbackDpi = 96.0;

QFont make(const QString &family, QFont::StyleHint hint, qreal px, QFont::Weight weight)
{
    QFont f(family);
    f.setStyleHint(hint);
    // px must be above zero, since Qt refuses a point size of zero or less.
    f.setPointSizeF(Fonts::pointSize(px));
    f.setWeight(weight);
    f.setKerning(true);
    return f;
}

// ASCII digits only, because callers index the ten advances by code minus '0'. QChar::isDigit()
// also accepts other scripts' digits, which would index past the array.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

struct Digits {
    qreal advance[10] = {};
    qreal cell = 0;
};

// The ten digits' advances of a font, measured once: each measure shapes
// and, at two pixels per point, loads the glyph from the font file again,
// and a figure asks for them on every paint.
const Digits &digits(const QFont &font)
{
    // One cache per thread, so no lock is needed. The returned reference holds only until this
    // thread asks for another font, as an insert or a clear can move or drop the entry.
    thread_local QHash<QFont, Digits> cache;
    auto it = cache.constFind(font);
    if (it == cache.cend()) {
        if (cache.size() >= 64)
            cache.clear();
        const QFontMetricsF fm(font);
        Digits d;
        for (int i = 0; i < 10; ++i) {
            d.advance[i] = fm.horizontalAdvance(QLatin1Char(char('0' + i)));
            // The cell is the widest advance, so the space left around a digit is never negative.
            d.cell = std::max(d.cell, d.advance[i]);
        }
        it = cache.insert(font, d);
    }
    return *it;
}

} // namespace

qreal Fonts::logicalDpi()
{
    // Settled by the first call: a later change of screen or dpi has no effect, and a first call
    // made before the application exists keeps the fallback.
    static const qreal dpi = [] {
        const QScreen *screen = qobject_cast<QGuiApplication *>(QCoreApplication::instance())
                                    ? QGuiApplication::primaryScreen()
                                    : nullptr;
        return screen ? screen->logicalDotsPerInchY() : kFallbackDpi;
    }();
    return dpi;
}

QFont Fonts::scaled(QFont font, qreal scale)
{
    // Needs a font sized in points, as the ones made here are; pointSizeF() is -1 for one sized in
    // pixels.
    if (scale != 1)
        font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

qreal Fonts::fitScale(qreal natural, qreal width, qreal least)
{
    // With natural 200 and least 0.8, a width of 180 gives 0.9, while a width of 150 gives 0.8
    // rather than 0.75, so the line is still 160 wide and overruns.
    return natural > width && natural > 0 ? std::max(least, width / natural) : 1.0;
}

qreal Fonts::pointSize(qreal px)
{
    // At 96 dpi, 12.5 pixels become 9.375 points.
    return px * 72.0 / logicalDpi();
}

QFont Fonts::system(qreal px, QFont::Weight weight)
{
    return make(QStringLiteral("Inter"), QFont::SansSerif, px, weight);
}

QFont Fonts::rounded(qreal px, QFont::Weight weight)
{
    return make(QStringLiteral("Quicksand"), QFont::SansSerif, px, weight);
}

QFont Fonts::monospaced(qreal px, QFont::Weight weight)
{
    QFont f = make(QStringLiteral("DejaVu Sans Mono"), QFont::Monospace, px, weight);
    f.setFixedPitch(true);
    return f;
}

QFont Fonts::symbols(qreal px)
{
    QFont f = make(QStringLiteral("Material Icons"), QFont::AnyStyle, px, QFont::Normal);
    f.setKerning(false);
    return f;
}

const QFont &Fonts::uDisplay()
{
    // Built on the first call, not at load time, since its size depends on the dpi of a screen
    // that needs a running application.
    static const QFont f = rounded(34, QFont::DemiBold);
    return f;
}

const QFont &Fonts::uTitle()
{
    static const QFont f = system(13, QFont::DemiBold);
    return f;
}

const QFont &Fonts::uBody()
{
    static const QFont f = system(12.5);
    return f;
}

const QFont &Fonts::uCaption()
{
    static const QFont f = system(11);
    return f;
}

namespace {

// Appends the pieces of text laid out left to right: runs of other
// characters, and each digit in its cell.
void appendCells(QList<TabularText::Piece> &out, const QFontMetricsF &fm, const Digits &d, QStringView text,
    Qt::LayoutDirection direction)
{
    qsizetype runStart = 0;
    // Runs one step past the end so the last run is flushed too: "a12b" gives "a", "1", "2" and,
    // at i = 4, "b".
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isDigit(text[i]))
            continue;
        const QString run = text.mid(runStart, i - runStart).toString();
        if (!run.isEmpty())
            out.append({ run, 0, fm.horizontalAdvance(run), direction });
        // Half the spare width goes before the digit: a digit 5 wide in a cell of 8 starts 1.5 in,
        // and the pen still moves 8.
        if (i < text.size())
            out.append({ QString(text[i]), (d.cell - d.advance[text[i].unicode() - '0']) / 2, d.cell, direction });
        runStart = i + 1;
    }
}

// The list is in visual order, but start and length count UTF-16 units of the original text.
struct VisualRun {
    qsizetype start = 0;
    qsizetype length = 0;
    bool rightToLeft = false;
};

// The text's directional runs in the order they are seen, its direction
// taken from its first strong character as Qt takes it.
QList<VisualRun> visualRuns(QStringView text)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUBiDiPointer bidi(ubidi_open());
    ubidi_setPara(bidi.getAlias(), reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()),
        UBIDI_DEFAULT_LTR, nullptr, &status);
    const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(bidi.getAlias(), &status) : 0;
    // If ICU fails, the whole text becomes one left-to-right run, so it is still drawn.
    if (U_FAILURE(status))
        return { { 0, text.size(), false } };
    QList<VisualRun> runs;
    for (int32_t i = 0; i < count; ++i) {
        int32_t start = 0;
        int32_t length = 0;
        const UBiDiDirection direction = ubidi_getVisualRun(bidi.getAlias(), i, &start, &length);
        runs.append({ start, length, direction == UBIDI_RTL });
    }
    return runs;
}

} // namespace

qreal TabularText::width(const QFont &font, QStringView text)
{
    if (!BidiText::leftToRightOnly(text)) {
        qreal w = 0;
        for (const Piece &piece : pieces(font, text))
            w += piece.advance;
        return w;
    }
    const QFontMetricsF fm(font);
    const qreal cell = digits(font).cell;
    qreal w = 0;
    qsizetype runStart = 0;
    // The same cut as in appendCells(), without building the pieces. Change both together, or the
    // width stops matching what draw() paints.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isDigit(text[i]))
            continue;
        w += fm.horizontalAdvance(text.mid(runStart, i - runStart).toString());
        if (i < text.size())
            w += cell;
        runStart = i + 1;
    }
    return w;
}

QList<TabularText::Piece> TabularText::pieces(const QFont &font, QStringView text)
{
    const QFontMetricsF fm(font);
    const Digits &d = digits(font);
    QList<Piece> out;
    if (BidiText::leftToRightOnly(text)) {
        appendCells(out, fm, d, text, Qt::LayoutDirectionAuto);
        return out;
    }
    // Digits only ever stand in left-to-right runs: the rules raise them
    // out of right-to-left ones.
    for (const VisualRun &run : visualRuns(text)) {
        const QStringView part = text.mid(run.start, run.length);
        if (!run.rightToLeft) {
            appendCells(out, fm, d, part, Qt::LeftToRight);
            continue;
        }
        QTextOption option;
        // Measured in the direction draw() later sets on the painter.
        option.setTextDirection(Qt::RightToLeft);
        const QString piece = part.toString();
        out.append({ piece, 0, fm.horizontalAdvance(piece, option), Qt::RightToLeft });
    }
    return out;
}

void TabularText::draw(QPainter &p, const QPointF &origin, const QFont &font, QStringView text)
{
    // The font and the layout direction set below are undone by restore(), so the caller's painter
    // keeps its own.
    p.save();
    p.setFont(font);
    qreal x = origin.x();
    for (const Piece &piece : pieces(font, text)) {
        if (piece.direction != Qt::LayoutDirectionAuto)
            p.setLayoutDirection(piece.direction);
        p.drawText(QPointF(x + piece.before, origin.y()), piece.text);
        x += piece.advance;
    }
    p.restore();
}

} // namespace zephlow
