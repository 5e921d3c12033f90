#include "core/story.h"

#include "core/sentence.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace zephlow {

namespace {

// From this many phrases on, a summary names the first few and counts the rest.
constexpr qsizetype kManyPhrases = 5;
constexpr qsizetype kPhrasesKept = 3;

bool isItemChange(FactKind kind)
{
    switch (kind) {
    case FactKind::addOn:
    case FactKind::removedAddOn:
    case FactKind::moreSeats:
    case FactKind::fewerSeats:
    case FactKind::upgrade:
    case FactKind::downgrade:
    case FactKind::planSwitch:
        return true;
    default:
        return false;
    }
}

Story makeStory(const QString &accountId, QList<Fact> run)
{
    Story story;
    story.id = accountId + u':' + run.first().id;
    story.accountId = accountId;
    story.customerId = run.first().customerId;
    story.facts = std::move(run);
    return story;
}

} // namespace

qint64 Story::start() const
{
    return facts.first().date;
}

qint64 Story::end() const
{
    return facts.last().date;
}

const Fact &Story::headline() const
{
    const Fact *best = &facts.first();
    for (const Fact &fact : facts) {
        if (FactKinds::priority(fact.kind) < FactKinds::priority(best->kind))
            best = &fact;
    }
    return *best;
}

qint64 Story::mrrDelta() const
{
    qint64 sum = 0;
    for (const Fact &fact : facts)
        sum += fact.mrrDelta;
    return sum;
}

QString Story::currency() const
{
    return headline().currency;
}

bool Story::isPaymentsOnly() const
{
    return std::all_of(facts.begin(), facts.end(), [](const Fact &f) { return f.kind == FactKind::payment; });
}

QString Story::title() const
{
    QSet<FactKind> kinds;
    for (const Fact &fact : facts) {
        if (fact.kind != FactKind::payment)
            kinds.insert(fact.kind);
    }
    const QString title = FactKinds::title(headline().kind);
    if (kinds.size() < 2)
        return title;
    return title + QStringLiteral(" +") + QString::number(kinds.size() - 1);
}

QString Story::summary() const
{
    QList<const Fact *> sources;
    for (const Fact &fact : facts) {
        if (fact.kind != FactKind::payment)
            sources.append(&fact);
    }
    if (sources.isEmpty()) {
        for (const Fact &fact : facts)
            sources.append(&fact);
    }

    QStringList phrases;
    for (const Fact *fact : sources)
        phrases.append(fact->phrase);

    // A new subscription's early changes are told as where it ended up.
    const auto signup = std::find_if(sources.begin(), sources.end(), [](const Fact *f) {
        return f->kind == FactKind::signup || f->kind == FactKind::trial;
    });
    if (signup != sources.end()) {
        const qsizetype signupIndex = signup - sources.begin();
        QList<qsizetype> changes;
        for (qsizetype i = signupIndex + 1; i < sources.size(); ++i) {
            if (isItemChange(sources[i]->kind) && sources[i]->subscriptionId == (*signup)->subscriptionId)
                changes.append(i);
        }
        if (!changes.isEmpty() && sources[changes.last()]->state) {
            phrases[signupIndex] = *sources[changes.last()]->state;
            // Back to front, so the indices still to remove stay valid.
            for (auto i = changes.crbegin(); i != changes.crend(); ++i)
                phrases.removeAt(*i);
        }
    }

    QStringList kept;
    for (const QString &phrase : std::as_const(phrases)) {
        if (kept.isEmpty() || kept.last() != phrase)
            kept.append(phrase);
    }

    if (kept.size() >= kManyPhrases) {
        const qsizetype dropped = kept.size() - kPhrasesKept;
        kept.resize(kPhrasesKept);
        kept.append(QStringLiteral("made %1 more changes").arg(dropped));
    }

    return Sentence::upperFirst(Sentence::join(kept));
}

QList<Story> StoryBuilder::stories(const QList<Fact> &facts, const QString &accountId, double gap)
{
    // Groups of indices in order of first appearance, so that the result does
    // not depend on hashing; facts are copied once, into their story.
    QHash<QString, qsizetype> groupIndex;
    QList<QList<qsizetype>> groups;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        const Fact &fact = facts[i];
        const QString key = fact.customerId ? *fact.customerId : QStringLiteral("solo:") + fact.id;
        auto it = groupIndex.constFind(key);
        if (it == groupIndex.constEnd()) {
            it = groupIndex.insert(key, groups.size());
            groups.append(QList<qsizetype>());
        }
        groups[*it].append(i);
    }

    QList<Story> stories;
    for (QList<qsizetype> &group : groups) {
        std::stable_sort(group.begin(), group.end(),
            [&facts](qsizetype a, qsizetype b) { return facts[a].date < facts[b].date; });
        // Each run's facts are copied into a list of exactly their number:
        // a story lives as long as the account, and most hold one fact.
        const auto addRun = [&](qsizetype from, qsizetype to) {
            QList<Fact> run;
            run.reserve(to - from);
            for (qsizetype at = from; at < to; ++at)
                run.append(facts[group[at]]);
            stories.append(makeStory(accountId, std::move(run)));
        };
        qsizetype start = 0;
        for (qsizetype at = 1; at < group.size(); ++at) {
            // Doubles, so that no pair of dates can overflow the difference.
            if (double(facts[group[at]].date) - double(facts[group[at - 1]].date) > gap) {
                addRun(start, at);
                start = at;
            }
        }
        if (!group.isEmpty())
            addRun(start, group.size());
    }

    // Latest end first, ties in the order made. The keys are sorted rather
    // than the stories, which are costly to move.
    QList<std::pair<qint64, qsizetype>> order;
    order.reserve(stories.size());
    for (qsizetype i = 0; i < stories.size(); ++i)
        order.append({ stories[i].end(), i });
    std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<Story> sorted;
    sorted.reserve(stories.size());
    for (const auto &[end, i] : std::as_const(order))
        sorted.append(std::move(stories[i]));
    return sorted;
}

} // namespace zephlow
