#include "ui/figure_lines.h"

#include "core/amounts_in_text.h"
#include "core/bidi_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <list>
#include <optional>

namespace zephlow {

namespace {

const QString kEllipsis(QChar(0x2026));

bool hasDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// A form of a cut line: text (the line, or one of its amounts in short
// form) cut as cut says.
struct Form {
    const QString *text = nullptr;
    BidiText::Cut cut;

    [[nodiscard]] QString of() const { return cut.of(*text); }
};

// The first of the cut forms, longest first and mostly narrower as they go,
// that fits: found by halves, then made sure of where a shorter form
// happens to measure wider. Each form is made only to be measured.
QString firstFitting(const QList<Form> &forms, qreal width, const FigureLines::Measure &measure)
{
    // The whole of a text may be narrower than its first cuts: "…" is
    // wider than the letters it stands for at the end.
    if (!forms.isEmpty())
        if (QString form = forms.first().of(); measure(form) <= width)
            return form;
    qsizetype low = 0;
    qsizetype high = forms.size();
    while (low < high) {
        const qsizetype mid = low + (high - low) / 2;
        if (measure(forms[mid].of()) <= width)
            high = mid;
        else
            low = mid + 1;
    }
    for (qsizetype i = low; i < forms.size(); ++i)
        if (QString form = forms[i].of(); measure(form) <= width)
            return form;
    return {};
}

// The text that follows an amount, from its piece's end, as a cut of the
// line with that amount in short form: the words after it kept as far as
// they fit, longest first.
QList<Form> shortFormCuts(const FigureText &shortened, const AmountInText &amount, const QString *text)
{
    QList<Form> out { Form { text, { shortened.text.size(), QString() } } };
    for (const BidiText::Cut &cut : BidiText::cuts(shortened.text))
        if (cut.keep >= amount.pieceEnd && !shortened.insidePiece(cut.keep))
            out << Form { text, cut };
    return out;
}

// The line cut to width at its end, never inside an amount's piece. With
// amountCuts, the first amount loses digits before it goes (a figure's own
// line). With shortens, an amount that the cut would take takes its short
// form first, and what follows it is kept as far as it fits: words are cut
// before an amount is shortened, and an amount is shortened before it is
// left out.
QString cutFigure(
    const FigureText &ft, qreal width, const FigureLines::Measure &measure, bool amountCuts, bool shortens = false)
{
    const QString &text = ft.text;
    if (measure(text) <= width)
        return text;
    if (ft.amounts.isEmpty())
        return ElidedText::fit(text, width, measure, amountCuts);
    const AmountInText *first = amountCuts ? &ft.amounts.first() : nullptr;
    // Each group in turn, longest first: a whole amount kept is worth more
    // than the words after it, so a group of forms that keeps more of the
    // line wins even where a later one is wider.
    QList<QList<Form>> groups(1);
    // Texts that the forms of an amount in short form cut; kept here, as
    // forms point into them.
    std::list<QString> shortTexts;
    bool amountCutsAdded = false;
    // The first amount with fewer digits, what follows it left out.
    const auto addAmountCuts = [&] {
        if (!first || amountCutsAdded)
            return;
        amountCutsAdded = true;
        const QStringView amount = QStringView(text).mid(first->start, first->end - first->start);
        for (const BidiText::Cut &cut : BidiText::cuts(amount, true))
            if (hasDigit(cut.of(amount)))
                groups.last() << Form { &text, { first->start + cut.keep, cut.tail } };
    };
    qsizetype next = ft.amounts.size() - 1; // the last amount whose short form is not yet a group
    const auto addShortForms = [&](qsizetype keep) {
        for (; shortens && next >= 0 && keep <= ft.amounts[next].pieceStart; --next) {
            if (ft.amounts[next].shortForm.isEmpty())
                continue;
            const FigureText shortened = ft.shortenedWhere(
                [&](const AmountInText &a) { return &a == &ft.amounts[next]; });
            shortTexts.push_back(shortened.text);
            groups << shortFormCuts(shortened, shortened.amounts[next], &shortTexts.back()) << QList<Form>();
        }
    };
    for (const BidiText::Cut &cut : BidiText::cuts(text)) {
        if (ft.insidePiece(cut.keep))
            continue;
        addShortForms(cut.keep);
        if (first && cut.keep <= first->pieceStart)
            addAmountCuts();
        groups.last() << Form { &text, cut };
    }
    addShortForms(-1);
    addAmountCuts();
    for (const QList<Form> &group : std::as_const(groups)) {
        if (group.isEmpty() || measure(group.last().of()) > width)
            continue;
        return firstFitting(group, width, measure);
    }
    return {};
}

// Whether a line measures at most width: a long one is measured only as
// far as it surely does not.
bool fitsIn(const QString &line, qreal width, const FigureLines::Measure &measure)
{
    return ElidedText::within(line, 2 * std::max<qreal>(width, 1), measure) == line && measure(line) <= width;
}

// A line of a wrapped paragraph: where it starts and ends in the text, and
// what it shows (BidiText::line).
struct Line {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};

// The lines BidiText::line makes of one text, made one after another at a
// cost that follows each line and not where it starts: the isolates open
// where a line starts are carried on from the line before.
class LineMaker {
public:
    explicit LineMaker(QStringView text)
        : m_text(text)
    {
    }

    // The line from start to end; starts only go forward.
    QString line(qsizetype start, qsizetype end)
    {
        while (start < end && m_text[start].isSpace())
            ++start;
        while (end > start && m_text[end - 1].isSpace())
            --end;
        if (start < m_at)
            return BidiText::line(m_text, start, end - start);
        openedAt(start);
        QString out = m_opened;
        out += m_text.mid(start, end - start);
        qsizetype open = m_opened.size();
        for (qsizetype i = start; i < end; ++i) {
            if (BidiText::opensIsolate(m_text[i]))
                ++open;
            else if (m_text[i] == QChar(BidiText::popDirectionalIsolate) && open > 0)
                --open;
        }
        out += QString(open, QChar(BidiText::popDirectionalIsolate));
        return out;
    }

    // The isolates open at at, their opening controls in order.
    const QString &openedAt(qsizetype at)
    {
        for (; m_at < at; ++m_at) {
            if (BidiText::opensIsolate(m_text[m_at]))
                m_opened += m_text[m_at];
            else if (m_text[m_at] == QChar(BidiText::popDirectionalIsolate) && !m_opened.isEmpty())
                m_opened.chop(1);
        }
        return m_opened;
    }

private:
    QStringView m_text;
    qsizetype m_at = 0;
    QString m_opened;
};

// The places a line of ft.text may end, found as far as they are asked
// for: between words, never inside an amount's piece, and the text's end.
class LineBreaks {
public:
    explicit LineBreaks(const FigureText &ft)
        : m_ft(ft)
        , m_finder(QTextBoundaryFinder::Line, ft.text)
    {
    }

    // The k-th place, or -1 past the last (the text's end).
    qsizetype at(qsizetype k)
    {
        const qsizetype n = m_ft.text.size();
        while (k >= m_found.size() && !m_done) {
            const qsizetype at = m_finder.toNextBoundary();
            if (at <= 0 || at >= n) {
                m_found << n;
                m_done = true;
            } else if (!insidePiece(at)) {
                m_found << at;
            }
        }
        return k < m_found.size() ? m_found[k] : -1;
    }

private:
    // As FigureText::insidePiece, for places asked for in order: the pieces
    // follow one another.
    bool insidePiece(qsizetype at)
    {
        const QList<AmountInText> &amounts = m_ft.amounts;
        while (m_piece < amounts.size() && amounts[m_piece].pieceEnd <= at)
            ++m_piece;
        return m_piece < amounts.size() && amounts[m_piece].pieceStart < at;
    }

    const FigureText &m_ft;
    QTextBoundaryFinder m_finder;
    QList<qsizetype> m_found;
    qsizetype m_piece = 0;
    bool m_done = false;
};

// The first lines of ft.text, at most limit of them, broken between words
// and never inside an amount's piece; a word wider than a line alone is
// broken between its characters, a piece is not. Only the text these lines
// hold is looked at, so a long text costs what its first lines do.
QList<Line> breakLines(const FigureText &ft, qreal width, const FigureLines::Measure &measure, int limit)
{
    const QString &text = ft.text;
    const qsizetype n = text.size();
    qsizetype contentEnd = n; // after the last character that is not a space
    while (contentEnd > 0 && text[contentEnd - 1].isSpace())
        --contentEnd;
    LineMaker maker(text);
    LineBreaks breaks(ft);
    std::optional<QTextBoundaryFinder> graphemes;
    QList<Line> lines;
    qsizetype next = 0; // the first break after start
    for (qsizetype start = 0; start < n && lines.size() < limit;) {
        // Only spaces left, and no isolate open to close: no more lines.
        if (start >= contentEnd && maker.openedAt(start).isEmpty())
            break;
        while (breaks.at(next) <= start)
            ++next;
        qsizetype end = -1;
        QString shown;
        for (qsizetype k = next; breaks.at(k) >= 0; ++k) {
            QString line = maker.line(start, breaks.at(k));
            if (!fitsIn(line, width, measure))
                break;
            end = breaks.at(k);
            shown = std::move(line);
        }
        if (end < 0) {
            end = breaks.at(next);
            const bool piece = std::any_of(ft.amounts.cbegin(), ft.amounts.cend(),
                [&](const AmountInText &a) { return a.pieceStart < end && a.pieceEnd > start; });
            if (!piece) {
                // A word longer than the line: as much of it as fits, at
                // least one character.
                if (!graphemes)
                    graphemes.emplace(QTextBoundaryFinder::Grapheme, text);
                graphemes->setPosition(start);
                qsizetype fits = -1;
                for (qsizetype at = graphemes->toNextBoundary(); at > 0 && at <= end;
                     at = graphemes->toNextBoundary()) {
                    QString line = maker.line(start, at);
                    if (fits >= 0 && measure(line) > width)
                        break;
                    fits = at;
                    shown = std::move(line);
                }
                if (fits > start)
                    end = fits;
                else
                    shown = maker.line(start, end);
            } else {
                shown = maker.line(start, end);
            }
        }
        lines << Line { start, end, shown };
        start = end;
    }
    return lines;
}

QStringList linesOf(const QList<Line> &lines, qreal width, const FigureLines::Measure &measure)
{
    QStringList out;
    for (const Line &line : lines)
        // A piece too wide even in short form, alone on its line.
        out << (measure(line.text) <= width ? line.text
                                            : cutFigure(FigureText::of(line.text), width, measure, true));
    return out;
}

// At most this many lines in a paragraph of any length: none of the
// screens' paragraphs is longer, only one that holds a huge name.
constexpr int kMostLines = 40;

// The start of text that any fit or wrap of at most lines lines to width
// takes in: the short form of amounts may halve a text's width, and a line
// may be left half empty before a wide piece.
QString shownPart(const QString &text, qreal width, int lines, const FigureLines::Measure &measure)
{
    return ElidedText::within(text, 4 * (lines + 1) * std::max<qreal>(width, 1), measure);
}

} // namespace

QString FigureLines::fit(const QString &whole, qreal width, const Measure &measure)
{
    const QString text = shownPart(whole, width, 1, measure);
    if (text == whole && measure(text) <= width)
        return text;
    return cutFigure(FigureText::of(text), width, measure, false, true);
}

QString FigureLines::cut(const QString &whole, qreal width, const Measure &measure, bool amountCuts)
{
    const QString text = shownPart(whole, width, 1, measure);
    if (text == whole && measure(text) <= width)
        return text;
    return cutFigure(FigureText::of(text), width, measure, amountCuts);
}

QStringList FigureLines::wrap(const QString &whole, qreal width, const Measure &measure, int maxLines)
{
    if (whole.isEmpty())
        return {};
    const int most = maxLines > 0 ? maxLines : kMostLines;
    const QString text = shownPart(whole, width, most, measure);
    if (text == whole && measure(text) <= width)
        return { text };
    FigureText ft = FigureText::of(text);
    ft = ft.shortenedWhere([&](const AmountInText &a) {
        return measure(BidiText::line(ft.text, a.pieceStart, a.pieceEnd - a.pieceStart)) > width;
    });
    // One line more than shown tells whether the text goes on.
    const QList<Line> lines = breakLines(ft, width, measure, most + 1);
    if (lines.size() <= most)
        return linesOf(lines, width, measure);
    // The rest of the text on one last line, cut when too long.
    QStringList out = linesOf(lines.first(most - 1), width, measure);
    const qsizetype start = lines[most - 1].start;
    const QString rest = ElidedText::within(
        BidiText::line(ft.text, start, ft.text.size() - start), 2 * std::max<qreal>(width, 1), measure);
    out << cutFigure(FigureText::of(rest), width, measure, false, true);
    return out;
}

} // namespace zephlow
