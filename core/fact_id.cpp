/*
 * Builds, spells out, compares and hashes fact ids that are stored either as whole text or as an
 * event's id with a position. The view method turns both forms into the same characters, and
 * conversion, ordering and hashing go through it, so the form stays invisible to callers. Equality
 * takes a shortcut when both sides have the same form.
 */
#include "core/fact_id.h"

#include "core/id_text.h"

#include <QHashFunctions>
#include <algorithm>

namespace zephlow {

namespace {

// A position in decimal; five digits hold any.
qsizetype digitsOf(quint16 position, char16_t (&digits)[5])
{
    // Fills the array from its end, so the digits are right-aligned: 42 puts '4' and '2' in the
    // last two places and returns 2. The loop runs at least once, so 0 yields one digit.
    qsizetype count = 0;
    do {
        digits[4 - count++] = char16_t(u'0' + position % 10);
        position /= 10;
    } while (position != 0);
    return count;
}

} // namespace

FactId::FactId(const IdText &text)
    : m_text(text.toString())
{
}

FactId FactId::of(CompactText eventId, qsizetype position)
{
    // kWhole marks an id kept whole, so that position, larger ones and negative ones are written
    // out as text instead.
    if (position < 0 || position >= kWhole)
        return FactId(eventId.toString() + u'#' + QString::number(position));
    FactId id;
    id.m_text = std::move(eventId);
    id.m_position = quint16(position);
    return id;
}

qsizetype FactId::size() const
{
    if (isWhole())
        return m_text.size();
    char16_t digits[5];
    return m_text.size() + 1 + digitsOf(m_position, digits);
}

QStringView FactId::view(Spelling &spelling) const
{
    // The view points into this id or into spelling, so both must outlive it.
    if (isWhole())
        return m_text.view();
    char16_t digits[5];
    const qsizetype count = digitsOf(m_position, digits);
    const QStringView event = m_text.view();
    spelling.resize(event.size() + 1 + count);
    char16_t *at = std::copy(event.utf16(), event.utf16() + event.size(), spelling.data());
    *at++ = u'#';
    std::copy(digits + 5 - count, digits + 5, at);
    return QStringView(spelling.data(), spelling.size());
}

QString FactId::toString() const
{
    if (isWhole())
        return m_text.toString();
    Spelling spelling;
    return view(spelling).toString();
}

QByteArray FactId::toUtf8() const
{
    QByteArray out;
    appendUtf8(out);
    return out;
}

void FactId::appendUtf8(QByteArray &out) const
{
    Spelling spelling;
    const QStringView text = view(spelling);
    // Ids are ASCII, which is its own UTF-8.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        const qsizetype from = out.size();
        out.resize(from + text.size());
        std::transform(
            text.begin(), text.end(), out.data() + from, [](QChar c) { return char(c.unicode()); });
        return;
    }
    out.append(text.toUtf8());
}

bool operator==(const FactId &a, const FactId &b)
{
    // An event's id and a position spell each id of theirs in one way only:
    // the digits after the last "#" are the position, without leading zeros.
    if (!a.isWhole() && !b.isWhole())
        return a.m_position == b.m_position && a.m_text == b.m_text;
    if (a.isWhole() && b.isWhole())
        return a.m_text == b.m_text;
    // The forms differ here, yet a whole "evt_1#3" must equal event "evt_1" at position 3.
    FactId::Spelling first;
    FactId::Spelling second;
    return a.view(first) == b.view(second);
}

bool operator==(const FactId &a, const IdText &b)
{
    FactId::Spelling spelling;
    return QAnyStringView::equal(a.view(spelling), b.view());
}

std::strong_ordering operator<=>(const FactId &a, const FactId &b)
{
    // The order is that of the characters, not of positions: "evt_1#10" comes before "evt_1#2".
    FactId::Spelling first;
    FactId::Spelling second;
    return a.view(first).compare(b.view(second)) <=> 0;
}

size_t qHash(const FactId &id, size_t seed) noexcept
{
    // Hashing the spelled text gives equal ids equal hashes, whichever form they are stored in.
    FactId::Spelling spelling;
    return qHash(id.view(spelling), seed);
}

} // namespace zephlow
