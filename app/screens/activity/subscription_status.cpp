/*
 * Derives what is shown about one subscription from its snapshot: state, end date, colour,
 * wording, monthly price and item labels. isEnded and endDate are the base: tint, statusText and
 * dateNote ask them first, so an ended or ending subscription is presented as such before its raw
 * status counts. The functions are static and keep no state, and price takes the current time as a
 * parameter for its conversion. Dates and amounts go through BidiText so that they hold their
 * place within the surrounding text.
 */
#include "screens/activity/subscription_status.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/saturated.h"
#include "ui/fmt.h"

#include <algorithm>
#include <cmath>

namespace zephlow {

bool SubStatus::isEnded(const SubSnapshot &sub)
{
    return sub.endedAt || sub.status == QLatin1StringView("canceled") ||
           sub.status == QLatin1StringView("incomplete_expired");
}

std::optional<qint64> SubStatus::endDate(const SubSnapshot &sub)
{
    if (sub.endedAt)
        return sub.endedAt;
    if (sub.cancelAt)
        return sub.cancelAt;
    // The result is empty too when periodEnd is, so callers test it even for a subscription that
    // cancels at period end.
    if (sub.cancelAtPeriodEnd)
        return sub.periodEnd;
    return std::nullopt;
}

const ThemeColor &SubStatus::tint(const SubSnapshot &sub)
{
    // The order of the tests decides: a trial already set to cancel comes out orange rather than
    // blue, and an overdue subscription with an end date orange rather than red.
    if (isEnded(sub))
        return Palette::secondary();
    if (endDate(sub))
        return Palette::orange();
    if (sub.status == QLatin1StringView("trialing"))
        return Palette::blue();
    if (sub.status == QLatin1StringView("past_due") || sub.status == QLatin1StringView("unpaid"))
        return Palette::red();
    return Palette::green();
}

QString SubStatus::statusText(const SubSnapshot &sub)
{
    const std::optional<qint64> end = endDate(sub);
    // A subscription can be ended by its status alone, without a date, which leaves the bare word.
    if (isEnded(sub))
        return end ? QStringLiteral("Ended ") + BidiText::isolated(Fmt::day(*end)) : QStringLiteral("Ended");
    if (end)
        return QStringLiteral("Active until ") + BidiText::isolated(Fmt::day(*end));
    if (sub.status == QLatin1StringView("trialing") && sub.trialEnd)
        return QStringLiteral("Trial until ") + BidiText::isolated(Fmt::day(*sub.trialEnd));
    // Any other status is spelled out from its raw form: "past_due" becomes "Past Due". Empty
    // pieces between doubled underscores stay empty.
    QStringList words = sub.status.split(QLatin1Char('_'));
    for (QString &word : words)
        if (!word.isEmpty())
            word = word.left(1).toUpper() + word.mid(1).toLower();
    return words.join(QLatin1Char(' '));
}

QString SubStatus::dateNote(const SubSnapshot &sub)
{
    QStringList phrases;
    if (sub.created)
        phrases << QStringLiteral("Started ") + BidiText::isolated(Fmt::date(*sub.created));
    const std::optional<qint64> end = endDate(sub);
    if (isEnded(sub)) {
        if (end)
            phrases << QStringLiteral("ended ") + BidiText::isolated(Fmt::date(*end));
    } else if (end) {
        phrases << QStringLiteral("cancelled, last day ") + BidiText::isolated(Fmt::date(*end));
    } else if (sub.status == QLatin1StringView("trialing") && sub.trialEnd) {
        phrases << QStringLiteral("trial ends ") + BidiText::isolated(Fmt::date(*sub.trialEnd));
    } else if (sub.periodEnd) {
        phrases << QStringLiteral("renews ") + BidiText::isolated(Fmt::date(*sub.periodEnd));
    }
    QString note = PieceSeparator::join(phrases);
    // Without a creation time the note opens with a lower-case phrase, so "renews" has to become
    // "Renews". An empty note has no first character to change.
    if (!note.isEmpty())
        note[0] = note[0].toUpper();
    return note;
}

std::optional<qint64> SubStatus::monthlyAmount(const SubSnapshot &sub)
{
    // A price past 64 bits saturates at the largest amount; a value that is
    // no number at all (NaN, infinite) has none.
    if (!std::isfinite(sub.mrr))
        return std::nullopt;
    return Saturated::rounded(sub.mrr);
}

std::optional<QString> SubStatus::price(const SubSnapshot &sub, const RateBook &rates, const QString &display,
                                        qint64 now, bool alwaysCompact)
{
    // NaN fails this test too.
    if (!(sub.mrr > 0))
        return std::nullopt;
    // An infinite value passes the test above and is stopped here.
    const std::optional<qint64> amount = monthlyAmount(sub);
    if (!amount)
        return std::nullopt;
    // From a hundred major units up, or a whole amount, in the subscription's
    // own currency: a price in fils keeps its three decimals.
    const bool compact = alwaysCompact || sub.mrr >= 100 * Money::scale(sub.currency)
        || Money::isWhole(*amount, sub.currency);
    // The format chosen from the original amount also holds for the converted one: at a scale of
    // 100 and without alwaysCompact, 4950 keeps its fraction digits while 12050 drops them,
    // whatever the converted figure is. Without a rate the amount stays in its own currency.
    const std::optional<qint64> converted = rates.convert(*amount, sub.currency.toLower(), display, now);
    const QString text = converted ? Money::format(*converted, display, compact, true)
                                   : Money::format(*amount, sub.currency, compact, true);
    return BidiText::amount(text) + QStringLiteral("/mo");
}

QString SubStatus::itemName(const SubItem &item, const Catalog &catalog)
{
    return catalog.name(item).value_or(QStringLiteral("Plan"));
}

QString SubStatus::itemCount(const SubItem &item)
{
    return item.quantity < 2 ? QString() : QStringLiteral("\u00d7") + QString::number(item.quantity);
}

QString SubStatus::itemLine(const QString &name, const QString &count)
{
    if (count.isEmpty())
        return name;
    // A name that reads right to left would turn the count to its left.
    return BidiText::isolated(name) + u' ' + count;
}

QList<SubSnapshot> SubStatus::ordered(QList<SubSnapshot> subs)
{
    std::stable_sort(subs.begin(), subs.end(), [](const SubSnapshot &a, const SubSnapshot &b) {
        // A missing creation time counts as 0 and so sorts behind any positive one.
        return a.created.value_or(0) > b.created.value_or(0);
    });
    return subs;
}

} // namespace zephlow
