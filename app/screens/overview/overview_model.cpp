/*
 * Turns store values into the texts, numbers and flags the overview screen paints, keeping no
 * state and touching no widget. hero() takes its figure, label and payments from the hovered
 * bucket or the period's totals, then lets isPartial(), allTimeCaption() and noComparisonText()
 * settle the comparison row. The tile functions pair a value with detail texts, while days() sorts
 * stories into groups that rowsShown(), dayHeader() and moreText() describe. A missing summary is
 * an ordinary input and leads to dashes, zeros or placeholder bars.
 */
#include "screens/overview/overview_model.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/saturated.h"
#include "screens/common/chart_axis.h"
#include "ui/fmt.h"
#include "ui/palette.h"

#include <algorithm>

namespace zephlow {

QStringList Overview::errorLines(const QMap<QString, QString> &errors, const std::optional<QString> &selection,
                                 const QList<AccountConfig> &accounts)
{
    QStringList lines;
    for (auto it = errors.begin(); it != errors.end(); ++it) {
        // Without a selection the errors of all accounts pass; with one, only the error stored
        // under that id.
        if (selection && *selection != it.key())
            continue;
        // With fewer than two accounts there is nothing to tell apart, so the message stands
        // without a name.
        if (accounts.size() < 2) {
            lines << it.value();
            continue;
        }
        // Kept when no configured account has the error's id, so that the line still gets a
        // prefix.
        QString name = QStringLiteral("Stripe");
        for (const AccountConfig &a : accounts)
            if (a.id == it.key()) {
                name = a.name;
                break;
            }
        // Isolated, so that a right-to-left name leaves the line's English
        // reading left to right.
        lines << BidiText::isolated(name) + QStringLiteral(": ") + it.value();
    }
    // By code point, not by locale.
    std::sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
        return QStringView(a).compare(QStringView(b), Qt::CaseSensitive) < 0;
    });
    return lines;
}

bool Overview::isPartial(const HeroInputs &in)
{
    // Without a summary or a coverage date nothing counts as partial, so hero() moves on to its
    // other comparisons instead of the loading note.
    if (!in.summary || !in.coverage)
        return false;
    // For all time the window's start is not consulted; the complete flag alone decides.
    if (in.summary->period() == Period::allTime)
        return !in.complete;
    // With a period from 1 March, coverage from 10 March is partial, while coverage from exactly 1
    // March is not.
    return *in.coverage > in.summary->window().current.start;
}

QString Overview::allTimeCaption(const HeroInputs &in)
{
    if (!in.summary)
        return {};
    // Gives the net total, because the headline figure above it is already the gross one.
    return QStringLiteral("Since ")
        + BidiText::isolated(Fmt::shortMonthYear(in.summary->window().current.start.toSecsSinceEpoch()))
        + PieceSeparator::spaced() + BidiText::amount(Money::format(in.summary->totals.net, in.display, true, true))
        + QStringLiteral(" net");
}

QString Overview::noComparisonText(const HeroInputs &in)
{
    if (!in.summary)
        return {};
    // True only for a known zero; an empty optional is not equal to 0 and falls through to the
    // texts below.
    if (in.summary->previousGross == 0)
        return QStringLiteral("Nothing sold in the previous period");
    if (in.backfilling)
        return QStringLiteral("Comparison loads with older history");
    return QStringLiteral("Nothing to compare with yet");
}

HeroModel Overview::hero(const HeroInputs &in, std::optional<qsizetype> hovered, bool chartChurn)
{
    HeroModel m;
    const PeriodSummary *s = in.summary ? &*in.summary : nullptr;
    // Each list is checked on its own before the hovered index is used on it. The result is false
    // without a summary, without a hover or for an index outside that list.
    const auto inRange = [&](const QList<qint64> &list) { return s && hovered && *hovered >= 0 && *hovered < list.size(); };

    // An index outside the series falls back to the period's gross, and a missing summary gives 0.
    // The empty list only gives the lambda an argument while s is null.
    const qint64 value = inRange(s ? s->series : QList<qint64>{}) ? s->series[*hovered] : s ? s->totals.gross : 0;
    m.figure = Money::format(value, in.display, false, true);
    m.figureShort = Money::shortText(value, in.display, true);

    if (!hovered)
        m.label = QStringLiteral("Gross volume");
    else
        m.label = s ? ChartAxis::bucketLabel(s->window(), *hovered) : QString();

    if (s) {
        // A hovered bucket with no payments yields 0 and so no text; only an index out of range
        // falls back to the period's count.
        const qint64 n = hovered && inRange(s->counts) ? s->counts[*hovered] : s->totals.payments;
        if (n > 0)
            m.payments = QString::number(n) + (n == 1 ? QStringLiteral(" payment") : QStringLiteral(" payments"));
    }
    // Losses are held as negative amounts, so a value below zero means there is churn to show.
    if (chartChurn && hovered && inRange(s ? s->mrrLosses : QList<qint64>{}) && s->mrrLosses[*hovered] < 0)
        m.churn = Money::signedText(s->mrrLosses[*hovered], in.display, true) + QStringLiteral(" churn");

    m.comparisonVisible = !hovered;
    // The order of these cases matters. Partial history comes first, so that neither a trend nor
    // an all-time total is shown from incomplete figures, and a trend needs a previous gross above
    // zero.
    if (isPartial(in)) {
        m.comparison = HeroModel::Comparison::loading;
        m.comparisonText = QStringLiteral("Loading older history from Stripe\u2026");
    } else if (in.period == Period::allTime) {
        m.comparison = HeroModel::Comparison::caption;
        m.comparisonText = allTimeCaption(in);
    } else if (s && s->previousGross && *s->previousGross > 0) {
        m.comparison = HeroModel::Comparison::trend;
        m.change = s->change();
        m.comparisonText = in.period.comparisonLabel();
    } else {
        m.comparison = HeroModel::Comparison::none;
        m.comparisonText = noComparisonText(in);
    }
    return m;
}

ChartModel Overview::chart(const PeriodSummary *summary, const QDateTime &now, ChartStyle style, bool churn)
{
    ChartModel m;
    m.style = style;
    m.churn = churn;
    // The placeholder is 24 zeros, which barColor() treats as empty buckets.
    m.series = summary ? summary->series : QList<qint64>(24, 0);
    qint64 peak = 0;
    for (qint64 v : m.series)
        peak = std::max(peak, v);
    // At least 1, so that a series of zeros still gives a scale that can be divided by.
    m.peak = std::max(1.0, double(peak));
    if (summary) {
        m.future = ChartAxis::futureFlags(summary->window(), now);
        m.now = ChartAxis::nowPosition(summary->window(), now);
        m.labels = ChartAxis::axisLabels(summary->window(), now);
        m.losses = summary->mrrLosses;
    } else {
        // As long as the series, so that one index fits both lists; future flags, labels and the
        // now position stay empty.
        m.losses = QList<qint64>(m.series.size(), 0);
    }
    return m;
}

BarFill Overview::barColor(qsizetype index, qint64 value, bool future, std::optional<qsizetype> hovered)
{
    // Zero and negative values both count as empty. A bucket still to come is fainter, 0.06
    // against 0.16, and a hover changes neither.
    if (value <= 0)
        return {BarFill::Kind::empty, future ? 0.06 : 0.16};
    return {BarFill::Kind::green, hovered && *hovered != index ? 0.35 : 1.0};
}

StatTile Overview::mrrTile(std::optional<qint64> mrr, qint64 active, const QString &display)
{
    StatTile t;
    t.title = QStringLiteral("MRR");
    t.chevron = true;
    // No value and zero differ: the first shows a dash and "loading", the second is formatted as
    // an amount.
    if (!mrr) {
        t.value = QStringLiteral("\u2014");
        t.details = {QStringLiteral("loading")};
    } else {
        t.value = Money::format(*mrr, display, true, true);
        t.valueShort = Money::shortText(*mrr, display, true);
        t.details = {QString::number(active) + QStringLiteral(" active")};
    }
    return t;
}

StatTile Overview::afterFeesTile(const Totals &totals, const QString &display)
{
    StatTile t;
    t.title = QStringLiteral("After fees");
    t.value = Money::format(totals.net, display, true, true);
    t.valueShort = Money::shortText(totals.net, display, true);
    // Refunds take the single detail ahead of fees, so with both above zero only the refunds are
    // named.
    if (totals.refunds > 0)
        t.details = {BidiText::amount(Money::format(totals.refunds, display, true, true))
            + QStringLiteral(" refunded")};
    else if (totals.fees > 0)
        t.details = {BidiText::amount(Money::format(totals.fees, display, true, true)) + QStringLiteral(" in fees")};
    else
        t.details = {QStringLiteral("no fees")};
    return t;
}

StatTile Overview::netNewTile(const PeriodSummary *summary, const QString &display)
{
    StatTile t;
    t.title = QStringLiteral("Net new MRR");
    t.chevron = true;
    const std::optional<MRRMovement> movement = summary ? summary->movement : std::nullopt;
    // Set before the early return below, because a tile without movement needs its detail text
    // too.
    t.details = movementDetails(movement, summary != nullptr);
    if (!movement) {
        t.value = QStringLiteral("\u2014");
        return t;
    }
    const qint64 net = movement->net();
    // Zero is shown without a sign, a short form or a colour.
    if (net == 0) {
        t.value = Money::format(0, display, true, true);
    } else {
        t.value = Money::signedText(net, display, true);
        t.valueShort = Money::signedShortText(net, display);
        t.valueColor = net > 0 ? Palette::green() : Palette::red();
    }
    return t;
}

QStringList Overview::movementDetails(const std::optional<MRRMovement> &movement, bool hasSummary)
{
    if (!movement)
        return {hasSummary ? QStringLiteral("30 days of events") : QStringLiteral(" ")};
    QStringList parts;
    if (movement->newCount > 0)
        parts << QString::number(movement->newCount) + QStringLiteral(" new");
    if (movement->churnCount > 0)
        parts << QString::number(movement->churnCount) + QStringLiteral(" churned");
    // Expansions and contractions share one count: 2 and 1 give "3 changed".
    if (movement->expansionCount + movement->contractionCount > 0)
        parts << QString::number(movement->expansionCount + movement->contractionCount) + QStringLiteral(" changed");
    if (parts.isEmpty())
        return {QStringLiteral("no changes")};
    QStringList alternatives;
    // Lists the same facts from longest to shortest by dropping parts from the end. With new,
    // churned and changed present, the second entry has new and churned, and the last has new
    // alone.
    for (qsizetype k = parts.size(); k >= 1; --k)
        alternatives << PieceSeparator::join(parts.mid(0, k));
    return alternatives;
}

QList<DayGroup> Overview::days(const StoryList &stories, const QDateTime &now, const Calendar &calendar)
{
    const qint64 today = calendar.startOfDay(now).toSecsSinceEpoch();
    // Goes back one calendar day instead of 86,400 seconds, since a day with a clock change has 23
    // or 25 hours.
    const qint64 yesterday = calendar.adding(Calendar::Unit::day, -1, calendar.startOfDay(now)).toSecsSinceEpoch();
    DayGroup t{QStringLiteral("Today"), Period::today, {}};
    DayGroup y{QStringLiteral("Yesterday"), Period::yesterday, {}};
    for (const Story &s : stories) {
        // The end decides the day, so a story that began yesterday and ended today is listed under
        // Today.
        const qint64 end = s.end();
        if (end >= today)
            t.stories << s;
        else if (end >= yesterday)
            y.stories << s;
    }
    // Both groups are returned even if one is empty, so that the quiet day can still show its
    // empty text.
    if (!t.stories.isEmpty() || !y.stories.isEmpty())
        return {t, y};
    if (stories.isEmpty())
        return {};
    // Takes the front of the list, or all of it when there are fewer than three. Without a period,
    // the group gets no MRR figures in its header.
    return {DayGroup{QStringLiteral("Earlier"), std::nullopt, stories.mid(0, earlierStories)}};
}

qsizetype Overview::rowsShown(const QList<DayGroup> &groups)
{
    qsizetype rows = 0;
    // Groups of 15 and 4 stories count as 12 + 4 = 16 rows.
    for (const DayGroup &g : groups)
        rows += std::min(g.stories.size(), rowsPerGroup);
    return rows;
}

DayHeader Overview::dayHeader(const QString &title, const std::optional<MRRMovement> &movement,
                              const QString &display)
{
    DayHeader h{title, {}, {}};
    // Gains and losses are summed apart and not netted, so a day with both shows both. No movement
    // makes both sums 0 and leaves both texts unset.
    const qint64 gained = movement ? qint64(movement->new_ + movement->expansion) : 0;
    const qint64 lost = movement ? qint64(movement->churn + movement->contraction) : 0;
    if (gained != 0)
        h.gained = Money::signedText(gained, display, true) + QStringLiteral(" new MRR");
    if (lost != 0)
        h.lost = Money::signedText(lost, display, true) + QStringLiteral(" churn");
    return h;
}

std::optional<QString> Overview::moreText(const DayGroup &group)
{
    if (group.stories.size() <= rowsPerGroup)
        return std::nullopt;
    // 15 stories under "Today" give "3 more today".
    return QString::number(group.stories.size() - rowsPerGroup) + QStringLiteral(" more ") + group.title.toLower();
}

} // namespace zephlow
