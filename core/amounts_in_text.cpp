#include "core/amounts_in_text.h"

#include "core/bidi_text.h"
#include "core/money.h"

#include <algorithm>
#include <optional>

namespace zephlow {

namespace {

// How far from its digits an amount's currency and suffix may reach.
constexpr qsizetype kReach = 12;

// A space a line may break at; the no-break spaces amounts are written
// with are not.
bool breaks(QChar c)
{
    switch (c.unicode()) {
    case 0x00a0:
    case 0x2007:
    case 0x202f:
        return false;
    case 0x200b:
    case u'\t':
    case u'\n':
        return true;
    default:
        return c.category() == QChar::Separator_Space;
    }
}

// What may stand between two digits of one number.
bool joinsAmountDigits(QChar c)
{
    return !breaks(c) && !BidiText::isIsolateControl(c) && BidiText::joinsDigits(c);
}

// What an amount's currency, sign, marks and suffix are made of.
bool partOfAmount(QChar c)
{
    if (breaks(c) || BidiText::isIsolateControl(c))
        return false;
    if (c == u'-' || c == QChar(0x2212) || c == u'.')
        return true;
    switch (c.category()) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Other:
    case QChar::Symbol_Currency:
    case QChar::Separator_Space:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// What stands in place of the amount written as written in short form;
// empty when that is no shorter.
QString shortOf(const Money::Read &read, QStringView written, bool isolate)
{
    if (read.isShort)
        return {};
    QString text = Money::shortText(read.amount, read.currency, true);
    if (isolate)
        text = BidiText::amount(text);
    return text.size() < written.size() ? text : QString();
}

// Where a price's interval written after it ends: the catalogue writes
// "$20.03 every 2 wk" (and the piece may go on, as ")"); at itself when
// none follows.
qsizetype intervalEnd(QStringView text, qsizetype at)
{
    const std::optional<qsizetype> count = intervalCountEnd(text, at);
    if (!count)
        return at;
    qsizetype end = *count + 1;
    while (end < text.size() && !breaks(text[end]))
        ++end;
    return end;
}

// Each amount's piece reaches to the spaces around it, and over the
// interval of a price that has one.
void reachPieces(QStringView text, QList<AmountInText> &amounts)
{
    for (AmountInText &a : amounts) {
        a.pieceStart = a.start;
        a.pieceEnd = a.end;
        while (a.pieceStart > 0 && !breaks(text[a.pieceStart - 1]))
            --a.pieceStart;
        while (a.pieceEnd < text.size() && !breaks(text[a.pieceEnd]))
            ++a.pieceEnd;
        a.pieceEnd = intervalEnd(text, a.pieceEnd);
    }
}

} // namespace

std::optional<qsizetype> intervalCountEnd(QStringView text, qsizetype at)
{
    const QStringView every = u" every ";
    if (!text.mid(at).startsWith(every))
        return std::nullopt;
    const qsizetype digits = at + every.size();
    qsizetype end = digits;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    if (end == digits || end + 1 >= text.size() || !breaks(text[end]) || !text[end + 1].isLetter())
        return std::nullopt;
    return end;
}

FigureText FigureText::of(const QString &text)
{
    FigureText out;
    out.text = text;
    const QStringView view(text);
    const qsizetype n = text.size();
    qsizetype done = 0; // where the last amount ended
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (BidiText::opensIsolate(c)) {
            const qsizetype close = BidiText::isolateClose(view, i);
            if (close < 0) {
                ++i;
                continue;
            }
            // An isolate opened left to right or right to left holds an
            // amount (BidiText::amount); one opened first-strong a name.
            const QStringView inner = view.mid(i + 1, close - i - 1);
            const bool digits = std::any_of(inner.begin(), inner.end(), [](QChar d) { return d.isDigit(); });
            if (c != QChar(BidiText::firstStrongIsolate) && digits) {
                const std::optional<Money::Read> read = Money::read(inner);
                out.amounts.append({ i, close + 1, i, close + 1,
                    read ? shortOf(*read, view.mid(i, close + 1 - i), true) : QString() });
                done = close + 1;
            }
            i = close + 1;
            continue;
        }
        if (!c.isDigit()) {
            ++i;
            continue;
        }
        // A number outside an isolate: its currency stands next to it.
        qsizetype runEnd = i + 1;
        for (qsizetype j = i + 1; j < n; ++j) {
            if (text[j].isDigit())
                runEnd = j + 1;
            else if (!joinsAmountDigits(text[j]))
                break;
        }
        qsizetype first = i;
        while (first > done && i - first < kReach && partOfAmount(text[first - 1]))
            --first;
        qsizetype last = runEnd;
        while (last < n && last - runEnd < kReach && partOfAmount(text[last]))
            ++last;
        // The likely bounds only, widest first: a currency written before
        // the digits with all that stands there, that without the sign in
        // front of it (a change's "−$1,234.56" is the amount "$1,234.56"
        // signed, not the minus the locale writes), or none; after them,
        // all of it, that less a closing full stop, a short form's suffix
        // alone, or nothing.
        qsizetype afterSign = first;
        while (afterSign < i
            && (text[afterSign] == u'-' || text[afterSign] == QChar(0x2212)
                || text[afterSign].category() == QChar::Other_Format))
            ++afterSign;
        QList<qsizetype> starts { first };
        if (afterSign != first && afterSign != i)
            starts << afterSign;
        if (first != i)
            starts << i;
        QList<qsizetype> ends { last };
        if (last > runEnd && text[last - 1] == u'.')
            ends << last - 1;
        if (last > runEnd + 1 && (text[runEnd] == u'k' || text[runEnd] == u'M'))
            ends << runEnd + 1;
        if (last != runEnd)
            ends << runEnd;
        std::optional<AmountInText> found;
        for (const qsizetype s : std::as_const(starts))
            for (const qsizetype e : std::as_const(ends))
                if (!found)
                    if (const std::optional<Money::Read> read = Money::read(view.mid(s, e - s)))
                        found = AmountInText { s, e, s, e, shortOf(*read, view.mid(s, e - s), false) };
        if (found) {
            out.amounts.append(*found);
            done = found->end;
            i = found->end;
        } else {
            i = runEnd;
        }
    }
    reachPieces(out.text, out.amounts);
    return out;
}

bool FigureText::shortens() const
{
    return std::any_of(
        amounts.cbegin(), amounts.cend(), [](const AmountInText &a) { return !a.shortForm.isEmpty(); });
}

FigureText FigureText::shortened() const
{
    return replaced(QList<bool>(amounts.size(), true));
}

bool FigureText::insidePiece(qsizetype at) const
{
    return std::any_of(amounts.cbegin(), amounts.cend(),
        [at](const AmountInText &a) { return at > a.pieceStart && at < a.pieceEnd; });
}

FigureText FigureText::replaced(const QList<bool> &which) const
{
    FigureText out;
    qsizetype from = 0;
    for (qsizetype k = 0; k < amounts.size(); ++k) {
        const AmountInText &a = amounts[k];
        out.text += QStringView(text).mid(from, a.start - from);
        AmountInText moved = a;
        moved.start = out.text.size();
        if (which.value(k) && !a.shortForm.isEmpty()) {
            out.text += a.shortForm;
            moved.shortForm.clear();
        } else {
            out.text += QStringView(text).mid(a.start, a.end - a.start);
        }
        moved.end = out.text.size();
        from = a.end;
        out.amounts << moved;
    }
    out.text += QStringView(text).mid(from);
    reachPieces(out.text, out.amounts);
    return out;
}

} // namespace zephlow
