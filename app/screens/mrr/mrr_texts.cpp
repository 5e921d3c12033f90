/*
 * Words the figures of DashboardData for the MRR tab: the breakdown and count lines, the notes on
 * conversion, and the hero's full and short texts. The functions depend on their arguments alone
 * and keep no state, so equal input gives equal texts and the screen can compare the results.
 * Amounts pass through the local amount() or Money directly, and a figure that is absent becomes a
 * dash or leaves its optional text unset. MrrHero::make builds on the MrrTexts helpers and takes
 * the subtitle and rate note ready-made from its caller.
 */
#include "screens/mrr/mrr_texts.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/saturated.h"

namespace zephlow {

namespace {

// The same character that MrrLine::struck() looks for at the start of a value. Changing it in one
// place only would make the strike-through disappear.
const QChar kMinus(0x2212);
const QString kDash = QStringLiteral("\u2014");

QString amount(qint64 value, const QString &currency)
{
    return Money::format(value, currency, false, true);
}

// Adds a plain s for any count but 1, so 0 gives "0 accounts". It suits only nouns with a regular
// plural.
QString plural(qint64 count, const QString &noun)
{
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

QString MrrTexts::subtitle(const std::optional<QString> &selection, const QList<AccountConfig> &accounts)
{
    const QString what = QStringLiteral("active and past-due subscriptions");
    std::optional<QString> scope;
    // A selection that matches no account leaves the scope unset and falls through to the rules
    // for no selection.
    if (selection)
        for (const AccountConfig &account : accounts)
            if (account.id == *selection) {
                scope = account.name;
                break;
            }
    if (!scope && accounts.size() >= 2)
        scope = QStringLiteral("All accounts");
    return scope ? *scope + PieceSeparator::spaced() + what : what;
}

qint64 MrrTexts::paying(const DashboardData &data)
{
    // With 10 active, 2 past due and 3 free this gives 9. With 1 active and 2 free the sum is -1
    // and the result 0, which MrrHero::make takes as no paying customers.
    return std::max<qint64>(0, data.activeSubscriptions + data.pastDueSubscriptions - data.freeSubscriptions);
}

std::optional<QString> MrrTexts::rateNote(
    const DashboardData &data, const QString &display, const QStringList &currencies)
{
    // Either condition is enough for a note; with neither, no conversion needs explaining.
    if (!data.mrrConverted && !data.mrrInStripeCurrency)
        return std::nullopt;
    if (!data.mrrRate)
        return QStringLiteral("Other currencies are converted at the rate Stripe applied to recent payments "
                              "(market rates couldn't be loaded).");
    // Picks the currency for the sample rate: the one of the Stripe amount if there is one, else
    // the first listed code that is not the display currency.
    QString other = display;
    if (data.mrrInStripeCurrency) {
        other = data.mrrInStripeCurrency->currency;
    } else {
        for (const QString &code : currencies)
            if (code != display) {
                other = code;
                break;
            }
    }
    // Stays empty when no rate is known for the pair, and the sentence then gives the date alone.
    // With usd, eur and a rate of 0.92 it reads "1 USD = 0.9200 EUR, ".
    QString entry;
    if (const std::optional<double> rate = data.mrrRate->rate(display, other))
        // Always a point and four decimals, whatever the user's locale.
        entry = QStringLiteral("1 %1 = %2 %3, ")
                    .arg(display.toUpper(), QString::number(*rate, 'f', 4), other.toUpper());
    return QStringLiteral("Currencies are converted like Stripe does, at the day's market rate (") + entry
        + data.mrrRate->date + QStringLiteral(").");
}

QString MrrTexts::missing(qint64 accounts)
{
    return QStringLiteral("Leaves out ") + plural(accounts, QStringLiteral("account"))
        + QStringLiteral(" that didn't load.");
}

QString MrrTexts::stripeCurrency(const DashboardData::Amount &a)
{
    return BidiText::amount(amount(a.amount, a.currency)) + QStringLiteral(" in ") + a.currency.toUpper()
        + QStringLiteral(", the currency Stripe's MRR chart uses");
}

// The minus goes in front of the amount BidiText has prepared, so it is the first character of the
// value, where struck() tests for it.
QString MrrTexts::deduction(qint64 value, const QString &currency)
{
    // A negative part is never shown: it reads as the zero amount.
    return value > 0 ? kMinus + BidiText::amount(amount(value, currency)) : amount(0, currency);
}

QList<MrrLine> MrrTexts::breakdown(
    const DashboardData &data, const QString &display, bool subtractLimited, bool churnOnSchedule)
{
    QList<MrrLine> lines;
    lines.append({ QStringLiteral("Subscriptions before discounts"), amount(data.mrrGross, display) });
    MrrLine forever { QStringLiteral("Forever coupons"), deduction(data.mrrForeverOff, display) };
    if (data.freeSubscriptions > 0)
        forever.note = QString::number(data.freeSubscriptions) + QStringLiteral(" free with 100% off");
    lines.append(forever);
    MrrLine limited { QStringLiteral("Time-limited coupons"), deduction(data.mrrLimitedOff, display) };
    // The amount keeps its minus although it is not subtracted. Faded together with that minus is
    // what makes struck() true, so a coupon total above 0 appears crossed out.
    if (!subtractLimited) {
        limited.note = QStringLiteral("not subtracted");
        limited.faded = true;
    }
    lines.append(limited);
    if (data.cancelingSubscriptions > 0) {
        // Unlike the coupons above, an uncounted cancellation shows the zero amount, so it is
        // faded but not struck. The note is set in this initializer, which is why it can be
        // dereferenced below.
        MrrLine canceling { QStringLiteral("Scheduled to cancel"),
            churnOnSchedule ? deduction(data.mrrCanceling, display) : amount(0, display),
            plural(data.cancelingSubscriptions, QStringLiteral("subscription")) };
        if (!churnOnSchedule) {
            *canceling.note += QStringLiteral(", counted until they end");
            canceling.faded = true;
        }
        lines.append(canceling);
    }
    if (data.pausedSubscriptions > 0)
        lines.append({ QStringLiteral("Paused"), deduction(data.mrrPaused, display),
            QString::number(data.pausedSubscriptions) + QStringLiteral(" with payments paused") });
    // The total stands last and is the one strong line, which the layout gives the heavier fonts.
    lines.append(
        { QStringLiteral("MRR"), data.mrr ? amount(*data.mrr, display) : kDash, std::nullopt, true });
    return lines;
}

QString MrrTexts::footnote(const std::optional<QString> &rateNote)
{
    const QString sentence
        = QStringLiteral("Both settings are in Stripe under Billing \u2192 Overview \u2192 "
                         "Configure. Match them here to get the same number.");
    return rateNote ? sentence + QLatin1Char(' ') + *rateNote : sentence;
}

QList<MrrLine> MrrTexts::counts(const DashboardData &data)
{
    QList<MrrLine> lines;
    lines.append({ QStringLiteral("Active"), QString::number(data.activeSubscriptions) });
    MrrLine pastDue { QStringLiteral("Past due"), QString::number(data.pastDueSubscriptions) };
    if (data.pastDueSubscriptions > 0)
        pastDue.note = QStringLiteral("still counted, like Stripe does");
    lines.append(pastDue);
    lines.append({ QStringLiteral("With a coupon"), QString::number(data.discountedSubscriptions) });
    // Faded as not counted, but its value is a bare number without a minus, so no strike-through
    // is drawn.
    if (data.unconverted > 0)
        lines.append({ QStringLiteral("Not converted"), QString::number(data.unconverted),
            QStringLiteral("no Stripe rate for this currency yet"), false, true });
    return lines;
}

MrrHero MrrHero::make(const DashboardData &data, const QString &display, const QString &subtitle,
    const std::optional<QString> &rateNote)
{
    MrrHero h;
    h.tooltip = subtitle;
    h.figure = data.mrr ? amount(*data.mrr, display) : kDash;
    if (data.mrr)
        h.figureShort = Money::shortText(*data.mrr, display, true);
    // A missing change and a change of 0 both leave the hero without a chip.
    if (data.mrrChange && *data.mrrChange != 0) {
        h.chip = MRRChip { Money::signedText(*data.mrrChange, display, true), *data.mrrChange > 0,
            QStringLiteral(" in 30d") };
        h.chipShort = Money::signedShortText(*data.mrrChange, display);
    }
    // An absurd MRR saturates at the largest amount rather than wrapping.
    const std::optional<qint64> arr
        = data.mrr ? std::optional<qint64>(Saturated::product(12, *data.mrr)) : std::nullopt;
    // The yearly figure is twelve times the monthly one: an MRR of 100000 minor units gives
    // 1200000. Without an MRR the text is "ARR" and a dash, and the short form stays empty.
    h.arr = QStringLiteral("ARR ")
        + (arr ? BidiText::amount(Money::format(*arr, display, true, true)) : kDash);
    if (arr)
        h.arrShort = QStringLiteral("ARR ") + BidiText::amount(Money::shortText(*arr, display, true));
    const qint64 paying = MrrTexts::paying(data);
    // The test for paying above 0 also guards the division below.
    if (paying > 0 && data.mrr) {
        // Whole minor units, truncated toward zero, shared out from the whole
        // MRR: one past 64 bits divides its true figure, not the one shown.
        const qint64 each = Saturated::clamp(data.mrr->whole() / paying);
        // An MRR of 100000 minor units over 7 paying subscriptions gives 14285, the remainder
        // being dropped.
        h.perPaying
            = BidiText::amount(Money::format(each, display, true, true)) + QStringLiteral(" per paying customer");
        h.perPayingShort = BidiText::amount(Money::shortText(each, display, true))
            + QStringLiteral(" per paying customer");
    }
    // The tooltip is set only along with the text it explains; a rate note without a Stripe amount
    // appears in the footnote alone.
    if (data.mrrInStripeCurrency) {
        h.stripeCurrency = MrrTexts::stripeCurrency(*data.mrrInStripeCurrency);
        h.stripeTooltip = rateNote;
    }
    if (data.mrrMissing > 0)
        h.missing = MrrTexts::missing(data.mrrMissing);
    return h;
}

} // namespace zephlow
