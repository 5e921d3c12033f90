/*
 * Fixed lists and made-up data that decide which pictures the screenshot mode takes and what they
 * show. A shot's or card's own fields give its file name, so a picture keeps its name from run to
 * run. Sample times are counted back or forward from the now passed in, so the samples look
 * equally fresh whenever the pictures are taken. The sample subscriptions are written as JSON and
 * read through the program's own parser instead of being filled in field by field.
 */
#include "devmodes/snapshot_plan.h"

#include "core/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zephlow {

namespace {

constexpr qint64 kDay = 86400;

// One price item of a monthly dollar plan.
QJsonObject item(const QString &id, qint64 cents, qint64 quantity)
{
    return QJsonObject { { "id", id }, { "quantity", quantity },
        { "price",
            QJsonObject { { "id", QStringLiteral("price_") + id }, { "unit_amount", cents },
                { "currency", "usd" },
                { "recurring", QJsonObject { { "interval", "month" }, { "interval_count", 1 } } } } } };
}

SubSnapshot subscription(QJsonObject json, const QList<QJsonObject> &items, const QDateTime &now)
{
    QJsonArray data;
    for (const QJsonObject &i : items)
        data.append(i);
    json.insert("items", QJsonObject { { "data", data } });
    const std::optional<JsonObject> parsed
        = Json::parseObject(QJsonDocument(json).toJson(QJsonDocument::Compact));
    // JSON that did not parse would go in as an empty object, without an error here.
    return SubSnapshot::fromJson(parsed.value_or(JsonObject()), now);
}

} // namespace

const QList<SnapshotShot> &SnapshotPlan::shots()
{
    using K = Route::Kind;
    using S = SnapshotShot::Source;
    // The name, not the kind, keeps the files apart: four shots are the overview screen with
    // different stores or periods. A new row needs a name of its own, or its pictures overwrite
    // another's. Rows without a period show today.
    static const QList<SnapshotShot> list {
        { QStringLiteral("onboarding"), K::onboarding, S::empty, std::nullopt },
        { QStringLiteral("dashboard"), K::overview, S::main, Tab::overview },
        { QStringLiteral("dashboard-single"), K::overview, S::single, Tab::overview, Period::thisYear },
        { QStringLiteral("dashboard-away"), K::overview, S::away, Tab::overview },
        { QStringLiteral("dashboard-all"), K::overview, S::all, Tab::overview, Period::allTime },
        { QStringLiteral("activity"), K::activity, S::main, Tab::activity },
        { QStringLiteral("story"), K::story, S::main, Tab::activity },
        { QStringLiteral("mrr"), K::mrr, S::main, Tab::mrr },
        { QStringLiteral("movement"), K::movement, S::main, Tab::overview },
        { QStringLiteral("share"), K::share, S::main, Tab::share },
        { QStringLiteral("settings"), K::settings, S::main, std::nullopt },
    };
    return list;
}

QList<SnapshotCard> SnapshotPlan::cards()
{
    QList<SnapshotCard> list;
    for (const ShareDesign design : ShareDesigns::allCases())
        for (const ShareSize size : ShareSizes::allCases())
            list.append({ design, size });
    return list;
}

QString SnapshotPlan::fileName(const SnapshotShot &shot, Scheme scheme)
{
    return shot.name + (scheme == Scheme::dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"));
}

QString SnapshotPlan::fileName(const SnapshotCard &card)
{
    return QStringLiteral("card-%1-%2.png")
        .arg(ShareDesigns::rawValue(card.design), ShareSizes::rawValue(card.size));
}

QString SnapshotPlan::videoFileName()
{
    return QStringLiteral("card-%1-%2.mp4")
        .arg(ShareDesigns::rawValue(videoCard.design), ShareSizes::rawValue(videoCard.size));
}

std::optional<Story> SnapshotPlan::story(const StoryList &newestFirst)
{
    // The list runs newest first, so the first match is the newest. With 1, 4 and 5 facts the
    // second story is taken; with 1 and 2 none qualifies and the first is used.
    for (const Story &story : newestFirst)
        if (story.facts.size() >= 3)
            return story;
    if (newestFirst.isEmpty())
        return std::nullopt;
    return newestFirst.first();
}

AwaySummary SnapshotPlan::awaySummary(const QDateTime &now)
{
    using G = AwaySummary::Group;
    AwaySummary summary;
    // Fourteen hours back: a now of 09:00 UTC gives 19:00 the evening before.
    summary.since = now.addSecs(-14 * 3600);
    summary.counts = { { G::signups, 2 }, { G::upgrades, 1 }, { G::canceled, 3 }, { G::failed, 1 } };
    summary.payments = 124900;
    summary.mrrDelta = -4500;
    summary.currency = QStringLiteral("usd");
    return summary;
}

CustomerDetail SnapshotPlan::sampleDetail(const QDateTime &now)
{
    const qint64 at = now.toSecsSinceEpoch();
    CustomerDetail detail;
    // Prices are cents a month: the first subscription comes to 3900 + 2 x 1200 = 6300, the second
    // to 9900 + 3 x 1200 = 13500. The first is still active although it is set to cancel, since
    // its period ends 22 days ahead.
    detail.subscriptions = {
        subscription(QJsonObject { { "id", "sub_old" }, { "status", "active" }, { "currency", "usd" },
                         { "created", at - 39 * kDay }, { "current_period_end", at + 22 * kDay },
                         { "cancel_at_period_end", true } },
            { item(QStringLiteral("basic"), 3900, 1), item(QStringLiteral("social2"), 1200, 2) }, now),
        subscription(QJsonObject { { "id", "sub_new" }, { "status", "active" }, { "currency", "usd" },
                         { "created", at - 2 * kDay }, { "current_period_end", at + 28 * kDay } },
            { item(QStringLiteral("pro"), 9900, 1), item(QStringLiteral("social"), 1200, 3) }, now),
    };
    return detail;
}

} // namespace zephlow
