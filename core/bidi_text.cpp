#include "core/bidi_text.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace zephlow {

namespace {

constexpr char16_t kLeftToRightIsolate = BidiText::leftToRightIsolate;
constexpr char16_t kRightToLeftIsolate = BidiText::rightToLeftIsolate;
constexpr char16_t kFirstStrongIsolate = BidiText::firstStrongIsolate;
constexpr char16_t kPopDirectionalIsolate = BidiText::popDirectionalIsolate;
constexpr char16_t kEllipsis = 0x2026;

// Characters that can order a line other than left to right.
bool turns(QChar::Direction d)
{
    switch (d) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
        return true;
    default:
        return false;
    }
}

// The directions of text's characters, one per code point.
template<typename F>
void eachDirection(QStringView text, F &&f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (!f(QChar::direction(c)))
            return;
    }
}

constexpr auto &isIsolateControl = BidiText::isIsolateControl;
constexpr auto &opensIsolate = BidiText::opensIsolate;

// A run of plain characters, or an isolate from its opening control to its
// PDI.
struct Segment {
    qsizetype start = 0;
    qsizetype end = 0;
    bool isolate = false;
};

QList<Segment> segments(QStringView text)
{
    QList<Segment> out;
    const auto plain = [&](qsizetype start, qsizetype end) {
        if (!out.isEmpty() && !out.last().isolate)
            out.last().end = end;
        else
            out.append({ start, end, false });
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype close = opensIsolate(text[i]) ? BidiText::isolateClose(text, i) : -1;
        // An isolate left open is cut like plain text.
        if (close < 0) {
            plain(i, i + 1);
            ++i;
            continue;
        }
        out.append({ i, close + 1, true });
        i = close + 1;
    }
    return out;
}

struct NumberRun {
    qsizetype start = 0;
    qsizetype end = 0; // after its last digit
};

// The number of an amount: its only run of digits, when it has one.
std::optional<NumberRun> onlyNumber(QStringView text)
{
    std::optional<NumberRun> run;
    for (qsizetype i = 0; i < text.size();) {
        if (isIsolateControl(text[i]))
            return std::nullopt;
        if (!text[i].isDigit()) {
            ++i;
            continue;
        }
        if (run)
            return std::nullopt;
        NumberRun r { i, i + 1 };
        for (qsizetype j = i + 1; j < text.size(); ++j) {
            if (text[j].isDigit())
                r.end = j + 1;
            else if (!BidiText::joinsDigits(text[j]))
                break;
        }
        run = r;
        i = r.end;
    }
    return run;
}

// A sign bound to the digits that follow it: a left-to-right mark ties it
// to them in an amount that reads right to left.
bool bindsToNumber(QChar c)
{
    return c == u'-' || c == u'+' || c == QChar(0x2212) || c == QChar(0x200e);
}

// The amount with fewer of its digits. Digits read left to right, also in
// an amount that reads right to left: there the kept ones (with a sign
// tied to them) and the "…" are isolated left to right, so that the "…"
// stands after them and not on the amount's far side.
QList<BidiText::Cut> amountCuts(QStringView text, const NumberRun &run)
{
    const bool isolate = !BidiText::leftToRightOnly(text);
    qsizetype start = run.start;
    while (isolate && start > 0 && bindsToNumber(text[start - 1]))
        --start;
    QList<BidiText::Cut> out;
    for (qsizetype end = run.end - 1; end > run.start; --end) {
        if (!text[end - 1].isDigit())
            continue;
        QString kept = text.mid(start, end - start).toString() + QChar(kEllipsis);
        if (isolate)
            kept = QChar(kLeftToRightIsolate) + kept + QChar(kPopDirectionalIsolate);
        out.append({ start, kept + text.mid(run.end).toString() });
    }
    out.append({ 0, QString(QChar(kEllipsis)) });
    return out;
}

QList<BidiText::Cut> textCuts(QStringView text)
{
    QList<BidiText::Cut> out;
    const auto add = [&](BidiText::Cut cut) {
        if (out.isEmpty() || out.last() != cut)
            out.append(std::move(cut));
    };
    // The text up to at, without the spaces it ends in, and "…".
    const auto upTo = [&](qsizetype at, qsizetype floor) {
        while (at > floor && text[at - 1].isSpace())
            --at;
        add({ at, QString(QChar(kEllipsis)) });
    };
    const QList<Segment> parts = segments(text);
    const QString whole = text.toString();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, whole);
    for (qsizetype k = parts.size() - 1; k >= 0; --k) {
        const Segment &s = parts[k];
        // What follows this part is gone.
        if (k + 1 < parts.size())
            upTo(s.end, s.start);
        if (s.isolate) {
            const QStringView inner = text.mid(s.start + 1, s.end - s.start - 2);
            const bool amount = text[s.start] != QChar(kFirstStrongIsolate);
            // Each cut keeps what it keeps of the text itself, so that a
            // long name costs no copy of itself per cut.
            for (const BidiText::Cut &cut : BidiText::cuts(inner, amount))
                add({ s.start + 1 + cut.keep, cut.tail + QChar(kPopDirectionalIsolate) });
            continue;
        }
        graphemes.setPosition(s.end);
        for (qsizetype at = graphemes.toPreviousBoundary(); at > s.start; at = graphemes.toPreviousBoundary())
            upTo(at, s.start);
        if (s.start == 0)
            add({ 0, QString(QChar(kEllipsis)) });
    }
    return out;
}

} // namespace

qsizetype BidiText::isolateClose(QStringView text, qsizetype open)
{
    int depth = 0;
    for (qsizetype j = open; j < text.size(); ++j) {
        if (opensIsolate(text[j]))
            ++depth;
        else if (text[j] == QChar(kPopDirectionalIsolate) && --depth == 0)
            return j;
    }
    return -1;
}

bool BidiText::joinsDigits(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Other: // "," "." "'" "٬"
    case QChar::Punctuation_FinalQuote: // the "’" of de_CH and it_CH
    case QChar::Separator_Space: // the no-break spaces of fr_FR, sv_SE
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

QString BidiText::isolated(const QString &text)
{
    int depth = 0;
    bool wrap = false;
    eachDirection(text, [&](QChar::Direction d) {
        if (d == QChar::DirLRI || d == QChar::DirRLI || d == QChar::DirFSI)
            ++depth;
        else if (d == QChar::DirPDI && depth > 0)
            --depth;
        else if (depth == 0 && turns(d))
            wrap = true;
        return !wrap;
    });
    // An isolate left open would take in the rest of the line.
    if (!wrap && depth == 0)
        return text;
    return QChar(kFirstStrongIsolate) + text + QChar(kPopDirectionalIsolate);
}

QString BidiText::amount(const QString &text)
{
    const QString fsi = isolated(text);
    if (fsi.size() == text.size()) {
        // Read left to right: only a currency after the digits needs the
        // mark, a cut at the end keeps one in front of them. A short form's
        // k or M alone is no currency.
        const std::optional<NumberRun> run = onlyNumber(text);
        const QStringView rest = run ? QStringView(text).mid(run->end) : QStringView();
        bool after = false;
        if (rest != u"k" && rest != u"M")
            for (const QChar c : rest)
                after = after || c.isLetter() || c.category() == QChar::Symbol_Currency;
        if (!after)
            return text;
    }
    // The direction FSI would take: that of the first strong letter outside
    // nested isolates, else left to right.
    const QString inner = fsi.size() == text.size() ? text : fsi.mid(1, fsi.size() - 2);
    const QChar open = inner.isRightToLeft() ? QChar(kRightToLeftIsolate) : QChar(kLeftToRightIsolate);
    return open + inner + QChar(kPopDirectionalIsolate);
}

bool BidiText::leftToRightOnly(QStringView text)
{
    bool only = true;
    eachDirection(text, [&](QChar::Direction d) {
        only = !turns(d) && d != QChar::DirLRI && d != QChar::DirRLI && d != QChar::DirFSI && d != QChar::DirPDI;
        return only;
    });
    return only;
}

QList<BidiText::Cut> BidiText::cuts(QStringView text, bool figure)
{
    if (figure)
        if (const std::optional<NumberRun> run = onlyNumber(text))
            return amountCuts(text, *run);
    return textCuts(text);
}

QString BidiText::line(QStringView text, qsizetype start, qsizetype length)
{
    start = std::clamp<qsizetype>(start, 0, text.size());
    length = std::clamp<qsizetype>(length, 0, text.size() - start);
    // Without the spaces at either end, as a wrapped line shows.
    while (length > 0 && text[start].isSpace()) {
        ++start;
        --length;
    }
    while (length > 0 && text[start + length - 1].isSpace())
        --length;
    QString opened;
    for (qsizetype i = 0; i < start; ++i) {
        if (opensIsolate(text[i]))
            opened += text[i];
        else if (text[i] == QChar(kPopDirectionalIsolate) && !opened.isEmpty())
            opened.chop(1);
    }
    QString out = opened + text.mid(start, length).toString();
    qsizetype open = opened.size();
    for (qsizetype i = start; i < start + length; ++i) {
        if (opensIsolate(text[i]))
            ++open;
        else if (text[i] == QChar(kPopDirectionalIsolate) && open > 0)
            --open;
    }
    out += QString(open, QChar(kPopDirectionalIsolate));
    return out;
}

} // namespace zephlow
