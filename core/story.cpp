/*
 * Groups facts by customer, cuts each group into stories wherever two neighbouring facts lie more
 * than a gap apart, and words a story's title and summary. The stories of one build share one
 * book, the fact list plus an order of positions, and each views a run of that order by offset and
 * count. Facts in a run ascend by date, which a story's start and end rely on. Appending to a
 * shared view first copies its facts out, so the other stories keep theirs. A story needs at least
 * one fact, which the builder ensures.
 */
#include "core/story.h"

#include "core/sentence.h"
#include "core/saturated.h"
#include "core/text_blocks.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <utility>

namespace zephlow {

namespace {

// From this many phrases on, a summary names the first few and counts the rest.
constexpr qsizetype kManyPhrases = 5;
// Two below kManyPhrases, so the count of further changes is at least 2 and the plural always
// fits.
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

} // namespace

StoryFacts::StoryFacts(std::initializer_list<Fact> facts)
    : StoryFacts(QList<Fact>(facts))
{
}

StoryFacts::StoryFacts(QList<Fact> facts)
{
    // No facts means no book: m_book stays null, which toList() and append() test for.
    if (facts.isEmpty())
        return;
    m_book = new Book;
    m_book->facts = std::move(facts);
    m_count = qint32(m_book->facts.size());
}

StoryFacts::StoryFacts(QExplicitlySharedDataPointer<Book> book, qint32 from, qint32 count)
    : m_book(std::move(book))
    , m_from(from)
    , m_count(count)
{
}

QList<Fact> StoryFacts::toList() const
{
    // A book without an order, viewed whole, already has its list in the story's order, so Qt's
    // implicit sharing avoids a copy. With an order, the list alone would give the wrong sequence.
    if (m_book && m_book->order.isEmpty() && m_from == 0 && m_count == m_book->facts.size())
        return m_book->facts;
    QList<Fact> list;
    list.reserve(m_count);
    for (const Fact &fact : *this)
        list.append(fact);
    return list;
}

void StoryFacts::append(const Fact &fact)
{
    // Shared with other stories, or with other holders of the same list:
    // the facts are copied out first.
    if (!m_book || m_book->ref.loadRelaxed() != 1 || !m_book->order.isEmpty() || m_from != 0
        || m_count != m_book->facts.size()) {
        // Taken before m_book is replaced, since toList() still reads the old book through m_from
        // and m_count.
        QList<Fact> own = toList();
        m_book = new Book;
        m_book->facts = std::move(own);
        m_from = 0;
    }
    m_book->facts.append(fact);
    m_count = qint32(m_book->facts.size());
}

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
        // A lower number ranks higher. The strict comparison keeps the earlier fact among equals.
        if (FactKinds::priority(fact.kind) < FactKinds::priority(best->kind))
            best = &fact;
    }
    return *best;
}

qint64 Story::mrrDelta() const
{
    // Gains and losses together: summed wide, so their order never turns the
    // sign.
    Saturated::WideSum sum;
    for (const Fact &fact : facts)
        sum += fact.mrrDelta;
    // Saturates here, once, on conversion to qint64.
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
    // Counts distinct kinds, not facts: a signup, two add-ons and a payment give 2 kinds, so the
    // title ends in " +1".
    return title + QStringLiteral(" +") + QString::number(kinds.size() - 1);
}

QString Story::summary() const
{
    QList<const Fact *> sources;
    for (const Fact &fact : facts) {
        if (fact.kind != FactKind::payment)
            sources.append(&fact);
    }
    // Payments are told only when the story has nothing else.
    if (sources.isEmpty()) {
        for (const Fact &fact : facts)
            sources.append(&fact);
    }

    // Runs parallel to sources, index for index, until the removal below; the folding relies on
    // that.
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
        // Only the last change's state is told, in the signup's place: signup, add-on, upgrade
        // becomes one phrase. If that change has no state, every phrase stays.
        if (!changes.isEmpty() && sources[changes.last()]->state) {
            phrases[signupIndex] = *sources[changes.last()]->state;
            // Back to front, so the indices still to remove stay valid.
            for (auto i = changes.crbegin(); i != changes.crend(); ++i)
                phrases.removeAt(*i);
        }
    }

    QStringList kept;
    // Drops only neighbouring repeats, and after the folding, so phrases that it brought together
    // are compared too.
    for (const QString &phrase : std::as_const(phrases)) {
        if (kept.isEmpty() || kept.last() != phrase)
            kept.append(phrase);
    }

    if (kept.size() >= kManyPhrases) {
        // With 6 phrases, 3 are kept and the fourth reads "made 3 more changes".
        const qsizetype dropped = kept.size() - kPhrasesKept;
        kept.resize(kPhrasesKept);
        kept.append(QStringLiteral("made %1 more changes").arg(dropped));
    }

    return Sentence::upperFirst(Sentence::join(kept));
}

QList<Story> StoryBuilder::stories(const QList<Fact> &facts, const QString &accountId, double gap)
{
    // Groups of indices in order of first appearance, so that the result does
    // not depend on hashing.
    QHash<QStringView, qsizetype> groupIndex;
    QList<QList<qint32>> groups;
    // Owns the text behind the solo keys, which groupIndex holds only as views. Growing the list
    // moves the strings but not their characters, so earlier views stay valid.
    QList<QString> soloKeys;
    for (qsizetype i = 0; i < facts.size(); ++i) {
        const Fact &fact = facts[i];
        QStringView key;
        if (fact.customerId) {
            key = fact.customerId->view();
        } else {
            soloKeys.append(QStringLiteral("solo:").append(fact.id.toString()));
            key = soloKeys.last();
        }
        auto it = groupIndex.constFind(key);
        if (it == groupIndex.constEnd()) {
            it = groupIndex.insert(key, groups.size());
            groups.append(QList<qint32>());
        }
        groups[*it].append(qint32(i));
    }

    // Every story shares the one list and one order of positions.
    QExplicitlySharedDataPointer<StoryFacts::Book> book(new StoryFacts::Book);
    book->facts = facts;
    book->order.reserve(facts.size());
    const CompactText account(accountId);
    // Story ids are laid side by side: there is one for nearly every fact.
    TextBlocks idTexts;
    const QByteArray idStart = QString(accountId + u':').toUtf8();
    QByteArray id;
    struct Run {
        qint32 from;
        qint32 count;
    };
    QList<Run> runs;
    for (QList<qint32> &group : groups) {
        // Stable, so facts of the same date keep their order in the input list.
        std::stable_sort(group.begin(), group.end(),
            [&facts](qint32 a, qint32 b) { return facts[a].date < facts[b].date; });
        const auto addRun = [&](qsizetype from, qsizetype to) {
            // The offset is read before the positions are appended, so it points at the run's
            // first one.
            runs.append({ qint32(book->order.size()), qint32(to - from) });
            for (qsizetype at = from; at < to; ++at)
                book->order.append(group[at]);
        };
        qsizetype start = 0;
        // With a gap of 100, dates 0, 100 and 250 give two runs, {0, 100} and {250}: a distance
        // equal to the gap does not split.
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

    // Latest end first, ties in the order made.
    const auto endOf = [&](const Run &run) { return facts[book->order[run.from + run.count - 1]].date; };
    // Only the runs are reordered. book->order stays as built, so their offsets remain right.
    std::stable_sort(
        runs.begin(), runs.end(), [&](const Run &a, const Run &b) { return endOf(a) > endOf(b); });
    QList<Story> stories;
    stories.reserve(runs.size());
    for (const Run &run : std::as_const(runs)) {
        // The id comes from the run's earliest fact, so later facts joining the end of a story
        // leave its id unchanged.
        const Fact &first = facts[book->order[run.from]];
        id.truncate(0);
        id.append(idStart);
        first.id.appendUtf8(id);
        stories.append(Story {
            .id = idTexts.makeId(std::string_view(id.constData(), size_t(id.size()))),
            .accountId = account,
            .customerId = first.customerId,
            .facts = StoryFacts(book, run.from, run.count),
        });
    }
    return stories;
}

} // namespace zephlow
