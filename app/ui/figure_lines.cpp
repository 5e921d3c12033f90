#include "ui/figure_lines.h"

#include "core/amounts_in_text.h"
#include "core/bidi_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace zephlow {

namespace {

const QString kEllipsis(QChar(0x2026));

bool hasDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// The first of forms, longest first and mostly narrower as they go, that
// fits: found by halves, then made sure of where a shorter form happens to
// measure wider.
QString firstFitting(const QStringList &forms, qreal width, const FigureLines::Measure &measure)
{
    qsizetype low = 0;
    qsizetype high = forms.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (measure(forms[mid]) <= width)
            high = mid;
        else
            low = mid + 1;
    }
    for (qsizetype i = low; i < forms.size(); ++i)
        if (measure(forms[i]) <= width)
            return forms[i];
    return {};
}

QString cutFigure(const FigureText &ft, qreal width, const FigureLines::Measure &measure, bool amountCuts)
{
    const QString &text = ft.text;
    if (measure(text) <= width)
        return text;
    if (ft.amounts.isEmpty())
        return ElidedText::fit(text, width, measure, amountCuts);
    const AmountInText *first = amountCuts ? &ft.amounts.first() : nullptr;
    QStringList forms;
    bool amountCutsAdded = false;
    // The first amount with fewer digits, what follows it left out.
    const auto addAmountCuts = [&] {
        if (!first || amountCutsAdded)
            return;
        amountCutsAdded = true;
        const QString prefix = text.left(first->start);
        const QStringView amount = QStringView(text).mid(first->start, first->end - first->start);
        for (const BidiText::Cut &cut : BidiText::cuts(amount, true)) {
            const QString form = cut.of(amount);
            if (hasDigit(form))
                forms << prefix + form;
        }
    };
    for (const BidiText::Cut &cut : BidiText::cuts(text)) {
        if (ft.insidePiece(cut.keep))
            continue;
        if (first && cut.keep <= first->pieceStart)
            addAmountCuts();
        forms << cut.of(text);
    }
    addAmountCuts();
    return firstFitting(forms, width, measure);
}

using Range = std::pair<qsizetype, qsizetype>;

// Where the lines of ft.text start and end, broken between words and never
// inside an amount's piece; a word wider than a line alone is broken
// between its characters, a piece is not.
QList<Range> breakLines(const FigureText &ft, qreal width, const FigureLines::Measure &measure)
{
    const QString &text = ft.text;
    const qsizetype n = text.size();
    QList<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < n; at = finder.toNextBoundary())
        if (!ft.insidePiece(at))
            breaks << at;
    breaks << n;
    const auto lineWidth
        = [&](qsizetype start, qsizetype end) { return measure(BidiText::line(text, start, end - start)); };
    QList<Range> lines;
    qsizetype next = 0; // the first break after start
    for (qsizetype start = 0; start < n;) {
        if (BidiText::line(text, start, n - start).isEmpty())
            break;
        while (breaks[next] <= start)
            ++next;
        qsizetype end = -1;
        for (qsizetype k = next; k < breaks.size() && lineWidth(start, breaks[k]) <= width; ++k)
            end = breaks[k];
        if (end < 0) {
            end = breaks[next];
            const bool piece = std::any_of(ft.amounts.cbegin(), ft.amounts.cend(),
                [&](const AmountInText &a) { return a.pieceStart < end && a.pieceEnd > start; });
            if (!piece) {
                // A word longer than the line: as much of it as fits, at
                // least one character.
                QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
                graphemes.setPosition(start);
                qsizetype at = graphemes.toNextBoundary();
                qsizetype fits = at;
                while (at > 0 && at < end && lineWidth(start, at) <= width) {
                    fits = at;
                    at = graphemes.toNextBoundary();
                }
                if (at > 0 && at <= end && lineWidth(start, at) <= width)
                    fits = at;
                end = fits > start ? fits : end;
            }
        }
        lines << Range { start, end };
        start = end;
    }
    return lines;
}

QStringList linesOf(
    const FigureText &ft, const QList<Range> &ranges, qreal width, const FigureLines::Measure &measure)
{
    QStringList lines;
    for (const auto &[start, end] : ranges) {
        const QString line = BidiText::line(ft.text, start, end - start);
        // A piece too wide even in short form, alone on its line.
        lines << (measure(line) <= width ? line : cutFigure(FigureText::of(line), width, measure, true));
    }
    return lines;
}

} // namespace

QString FigureLines::fit(const QString &text, qreal width, const Measure &measure)
{
    if (measure(text) <= width)
        return text;
    FigureText ft = FigureText::of(text);
    if (ft.shortens()) {
        ft = ft.shortened();
        if (measure(ft.text) <= width)
            return ft.text;
    }
    return cutFigure(ft, width, measure, false);
}

QString FigureLines::cut(const QString &text, qreal width, const Measure &measure, bool amountCuts)
{
    if (measure(text) <= width)
        return text;
    return cutFigure(FigureText::of(text), width, measure, amountCuts);
}

QStringList FigureLines::wrap(const QString &text, qreal width, const Measure &measure, int maxLines)
{
    if (text.isEmpty())
        return {};
    if (measure(text) <= width)
        return { text };
    FigureText ft = FigureText::of(text);
    ft = ft.shortenedWhere([&](const AmountInText &a) {
        return measure(BidiText::line(ft.text, a.pieceStart, a.pieceEnd - a.pieceStart)) > width;
    });
    QList<Range> ranges = breakLines(ft, width, measure);
    if (maxLines > 0 && ranges.size() > maxLines && ft.shortens()) {
        ft = ft.shortened();
        ranges = breakLines(ft, width, measure);
    }
    if (maxLines <= 0 || ranges.size() <= maxLines)
        return linesOf(ft, ranges, width, measure);
    // The rest of the text on one last line, cut when too long.
    QStringList lines = linesOf(ft, ranges.first(maxLines - 1), width, measure);
    const qsizetype start = ranges[maxLines - 1].first;
    const QString rest = BidiText::line(ft.text, start, ft.text.size() - start);
    lines << cutFigure(FigureText::of(rest), width, measure, false);
    return lines;
}

} // namespace zephlow
