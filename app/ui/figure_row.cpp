#include "ui/figure_row.h"

#include "core/amounts_in_text.h"
#include "core/bidi_text.h"
#include "ui/figure_lines.h"

#include <algorithm>
#include <optional>

namespace zephlow {

namespace {

// Each further try takes at least this part of the full size off: the font
// engine rounds sizes, so a try can land where the last one did.
constexpr qreal kRowShrinkStep = 0.01;

bool hasDigit(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

bool hasWord(QStringView text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetterOrNumber(); });
}

// A cut form of text that still tells something: its digits when text has
// any, else a word; never "…" alone.
bool tells(const QString &shown, const QString &text)
{
    return hasDigit(text) ? hasDigit(shown) : hasWord(shown);
}

// Where the words after a piece's figures may start being cut: after the
// last amount found in it with what is written onto it, and after the word
// its last digit stands in, so that a figure however written ("−$219M",
// "30d") keeps its sign, digits and suffix.
qsizetype firstCut(const QString &text)
{
    const FigureText ft = FigureText::of(text);
    qsizetype least = ft.amounts.isEmpty() ? 1 : ft.amounts.last().pieceEnd;
    for (qsizetype i = text.size(); i-- > 0;) {
        if (!text[i].isDigit())
            continue;
        const qsizetype space = text.indexOf(u' ', i);
        return std::max(least, space < 0 ? text.size() : space);
    }
    return least;
}

// A piece's forms, longest first: itself, then cut at its end, each keeping
// its figures whole and at least a word before the "…".
QStringList wordForms(const QString &text)
{
    QStringList forms { text };
    const qsizetype least = firstCut(text);
    const FigureText ft = FigureText::of(text);
    for (const BidiText::Cut &cut : BidiText::cuts(text)) {
        if (cut.keep < least || ft.insidePiece(cut.keep) || !hasWord(QStringView(text).left(cut.keep)))
            continue;
        forms << cut.of(text);
    }
    return forms;
}

qreal widthOf(const FigureRow::Piece &piece, const QString &shown)
{
    return shown.isEmpty() ? 0 : piece.before + piece.measure(shown);
}

} // namespace

qreal FigureRow::width(const QList<Piece> &pieces, const QStringList &shown)
{
    qreal w = 0;
    for (qsizetype i = 0; i < pieces.size() && i < shown.size(); ++i)
        w += widthOf(pieces[i], shown[i]);
    return w;
}

QStringList FigureRow::fit(const QList<Piece> &pieces, qreal width, Overflow overflow)
{
    const qsizetype n = pieces.size();
    QStringList whole;
    QStringList shortRow;
    for (const Piece &p : pieces) {
        whole << p.text;
        shortRow << (p.shortForm.isEmpty() ? p.text : p.shortForm);
    }
    if (FigureRow::width(pieces, whole) <= width)
        return whole;
    if (FigureRow::width(pieces, shortRow) <= width)
        return shortRow;
    QList<QStringList> forms;
    for (const QString &text : shortRow)
        forms << wordForms(text);
    // The first k pieces, the rest left out.
    for (qsizetype k = n; k > 0; --k) {
        QStringList shown = shortRow.first(k);
        shown.resize(n);
        // Words cut from the row's end back.
        for (qsizetype i = k - 1; i >= 0; --i) {
            const qreal room
                = width - (FigureRow::width(pieces, shown) - widthOf(pieces[i], shown[i])) - pieces[i].before;
            const auto fits = std::find_if(forms[i].cbegin(), forms[i].cend(),
                [&](const QString &form) { return pieces[i].measure(form) <= room; });
            if (fits != forms[i].cend()) {
                shown[i] = *fits;
                return shown;
            }
            shown[i] = forms[i].last();
        }
        // Every piece at its shortest: the last one's amount loses digits,
        // as a figure on its own line does.
        if (overflow == Overflow::cut || k == 1) {
            const Piece &p = pieces[k - 1];
            const qreal room
                = width - (FigureRow::width(pieces, shown) - widthOf(p, shown[k - 1])) - p.before;
            const QString cut = FigureLines::cut(shortRow[k - 1], room, p.measure, true);
            if (tells(cut, shortRow[k - 1])) {
                shown[k - 1] = cut;
                return shown;
            }
        }
    }
    return QStringList(n, QString());
}

FigureRow::Scaled FigureRow::fit(const std::function<QList<Piece>(qreal scale)> &piecesAt, qreal width,
    qreal least, Overflow overflow, qreal shortLeast)
{
    // The row in one form, shrunk from start down to floor until it fits.
    const auto shrunk = [&](bool shortForms, qreal start, qreal floor) -> std::optional<Scaled> {
        for (qreal scale = start;;) {
            const QList<Piece> pieces = piecesAt(scale);
            QStringList shown;
            for (const Piece &p : pieces)
                shown << (shortForms && !p.shortForm.isEmpty() ? p.shortForm : p.text);
            const qreal w = FigureRow::width(pieces, shown);
            if (w <= width)
                return Scaled { scale, shown };
            if (scale <= floor)
                return std::nullopt;
            scale = std::max(floor, std::min(scale * width / w, scale - kRowShrinkStep));
        }
    };
    if (std::optional<Scaled> whole = shrunk(false, 1, least))
        return *whole;
    const QList<Piece> full = piecesAt(1);
    const bool shortens
        = std::any_of(full.cbegin(), full.cend(), [](const Piece &p) { return !p.shortForm.isEmpty(); });
    if (!shortens)
        return { least, fit(piecesAt(least), width, overflow) };
    if (std::optional<Scaled> shortRow = shrunk(true, 1, least))
        return *shortRow;
    // Smaller figures still read as what they are; cut words do not.
    if (shortLeast <= 0 || shortLeast >= least)
        return { least, fit(piecesAt(least), width, overflow) };
    if (std::optional<Scaled> smaller = shrunk(true, least, shortLeast))
        return *smaller;
    return { shortLeast, fit(piecesAt(shortLeast), width, overflow) };
}

} // namespace zephlow
