/*
 * Gives each kind of fact its fixed texts, notice and tone from one constant table, and puts
 * dashboard addresses together from their stored parts. The table is indexed by the enum's value,
 * so a compile-time check holds its rows to declaration order; the list of cases, and with it the
 * priority, is built from the same rows. A link keeps only texts and makes its QUrl anew on each
 * read.
 */
#include "core/fact.h"

#include "core/sentence.h"

#include <array>

namespace zephlow {

namespace {

using Tone = FactKinds::Tone;

// The views point at string literals, which live as long as the program, so rows own nothing;
// callers get QString copies.
struct KindInfo {
    FactKind kind;
    QStringView raw;
    QStringView title;
    QStringView notificationTitle;
    NoticeKind notice;
    Tone tone;
};

// Shared by the rows whose notice is subscriptionChanged.
constexpr QStringView kUpdate = u"Subscription Update";

// One row per case, in declaration order.
constexpr std::array<KindInfo, 19> kKinds = {{
    {FactKind::canceled, u"canceled", u"Canceled", u"Subscription Canceled", NoticeKind::subscriptionCanceled,
     Tone::negative},
    {FactKind::paymentFailed, u"paymentFailed", u"Payment failed", u"Payment Failed", NoticeKind::paymentFailed,
     Tone::negative},
    {FactKind::cancelScheduled, u"cancelScheduled", u"Cancellation scheduled", kUpdate,
     NoticeKind::subscriptionChanged, Tone::warning},
    {FactKind::signup, u"signup", u"New subscription", u"New Subscription", NoticeKind::newSubscription,
     Tone::positive},
    {FactKind::trial, u"trial", u"New trial", u"New Trial", NoticeKind::newSubscription, Tone::info},
    {FactKind::upgrade, u"upgrade", u"Upgrade", kUpdate, NoticeKind::subscriptionChanged, Tone::positive},
    {FactKind::addOn, u"addOn", u"Add-on", kUpdate, NoticeKind::subscriptionChanged, Tone::positive},
    {FactKind::moreSeats, u"moreSeats", u"Quantity increased", kUpdate, NoticeKind::subscriptionChanged,
     Tone::positive},
    {FactKind::trialConverted, u"trialConverted", u"Trial converted", kUpdate, NoticeKind::subscriptionChanged,
     Tone::positive},
    {FactKind::recovered, u"recovered", u"Back to active", kUpdate, NoticeKind::subscriptionChanged,
     Tone::positive},
    {FactKind::planSwitch, u"planSwitch", u"Plan changed", kUpdate, NoticeKind::subscriptionChanged,
     Tone::neutral},
    {FactKind::downgrade, u"downgrade", u"Downgrade", kUpdate, NoticeKind::subscriptionChanged, Tone::warning},
    {FactKind::removedAddOn, u"removedAddOn", u"Add-on removed", kUpdate, NoticeKind::subscriptionChanged,
     Tone::warning},
    {FactKind::fewerSeats, u"fewerSeats", u"Quantity reduced", kUpdate, NoticeKind::subscriptionChanged,
     Tone::warning},
    {FactKind::cancelUndone, u"cancelUndone", u"Cancellation undone", kUpdate, NoticeKind::subscriptionChanged,
     Tone::positive},
    {FactKind::pastDue, u"pastDue", u"Past due", u"Payment Failed", NoticeKind::paymentFailed, Tone::warning},
    {FactKind::paused, u"paused", u"Paused", kUpdate, NoticeKind::subscriptionChanged, Tone::warning},
    {FactKind::refund, u"refund", u"Refund", u"Refund", NoticeKind::refund, Tone::refund},
    {FactKind::payment, u"payment", u"Payment", u"Payment Received", NoticeKind::paymentReceived, Tone::positive},
}};

// Swapping two rows stops the build: with addOn in row 5, FactKind(5) is upgrade and the
// comparison fails. The loop walks the rows, not the enum, so a case added at the enum's end needs
// its own row and a larger array size as well.
constexpr bool rowsFollowDeclarationOrder()
{
    for (size_t i = 0; i < kKinds.size(); ++i) {
        if (kKinds[i].kind != FactKind(i))
            return false;
    }
    return true;
}
static_assert(rowsFollowDeclarationOrder(), "one row per FactKind, in declaration order");

// Thousands of facts are kept per account: the id's position, the kind and
// the amount share one word.
static_assert(sizeof(Fact) == 104, "a fact's fields fill the room the id leaves");

const KindInfo &info(FactKind kind)
{
    // A value beyond the table, such as one cast from a stray number, makes at() throw
    // std::out_of_range instead of reading past the rows.
    return kKinds.at(size_t(kind));
}

} // namespace

QString FactKinds::rawValue(FactKind kind)
{
    return info(kind).raw.toString();
}

std::optional<FactKind> FactKinds::fromRaw(QStringView raw)
{
    for (const KindInfo &row : kKinds) {
        if (row.raw == raw)
            return row.kind;
    }
    return std::nullopt;
}

// Built on the first call and kept; initialisation of a local static is thread-safe, so concurrent
// first callers get the same finished list.
const QList<FactKind> &FactKinds::allCases()
{
    static const QList<FactKind> cases = [] {
        QList<FactKind> all;
        for (const KindInfo &row : kKinds)
            all.append(row.kind);
        return all;
    }();
    return cases;
}

QString FactKinds::title(FactKind kind)
{
    return info(kind).title.toString();
}

QString FactKinds::notificationTitle(FactKind kind)
{
    return info(kind).notificationTitle.toString();
}

NoticeKind FactKinds::notice(FactKind kind)
{
    return info(kind).notice;
}

qint64 FactKinds::priority(FactKind kind)
{
    // Found in allCases, so the order and the priority can never disagree.
    return allCases().indexOf(kind);
}

FactKinds::Tone FactKinds::tone(FactKind kind)
{
    return info(kind).tone;
}

// The whole address becomes the start and the id stays none, so reading it back appends nothing.
FactLink::FactLink(const QUrl &url)
    : m_start(url.toString(QUrl::FullyEncoded))
{
}

// Without a URL both texts stay none, which is what has_value() reports as no link.
FactLink::FactLink(const std::optional<QUrl> &url)
{
    if (url)
        *this = FactLink(*url);
}

FactLink::FactLink(CompactText start, OptionalText id)
    : m_start(std::move(start))
    , m_id(std::move(id))
{
}

// The id is escaped, the start is not: an id "a/b" is appended as "a%2Fb", so its slash cannot
// open a second segment. The start must therefore bring its own final slash where one is needed.
QUrl FactLink::operator*() const
{
    if (!m_id)
        return QUrl(m_start->toString());
    // A path segment that stays one segment whatever the id holds.
    return QUrl(m_start->toString() + QString::fromLatin1(QUrl::toPercentEncoding(m_id->toString())));
}

std::optional<QUrl> FactLink::toOptional() const
{
    return has_value() ? std::optional<QUrl>(**this) : std::nullopt;
}

// Only the first character changes: "paid $49.00" reads "Paid $49.00".
QString Fact::sentence() const
{
    return Sentence::upperFirst(phrase);
}

} // namespace zephlow
