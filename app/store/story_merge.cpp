/*
 * Joins the story lists of several engines into one list ordered by end, and reuses the result
 * while its inputs stand. stories() looks for a kept merge whose sources match; on a miss it takes
 * shares of the engines' lists, merges them and stores the outcome in one of two slots. merge()
 * works only on the sources handed to it, so its result can be made elsewhere and passed to keep()
 * afterwards.
 */
#include "store/story_merge.h"

#include "core/background_work.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace zephlow {

StoryMerge::Sources StoryMerge::Sources::of(const QList<AccountEngine *> &engines, bool showPayments)
{
    Sources sources;
    sources.showPayments = showPayments;
    sources.lists.reserve(engines.size());
    for (const AccountEngine *engine : engines)
        sources.lists.append(engine->stories());
    return sources;
}

bool StoryMerge::Sources::sameAs(const QList<AccountEngine *> &engines, bool show) const
{
    if (show != showPayments || engines.size() != lists.size())
        return false;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        const QList<Story> &now = engines[i]->stories();
        // The kept share holds on to its buffer, so that address cannot be reused for other
        // stories: equal address and size mean the same list, with no story compared. Lists are
        // matched by place, so the same engines in another order usually miss.
        if (now.constData() != lists[i].constData() || now.size() != lists[i].size())
            return false;
    }
    return true;
}

qsizetype StoryMerge::Sources::size() const
{
    qsizetype count = 0;
    for (const QList<Story> &list : lists)
        count += list.size();
    return count;
}

namespace {

// The stories of list that shown keeps, newest first, picked from the list
// rather than copied. An engine keeps its stories in that order already.
template<typename Shown>
StoryList pickedFrom(const QList<Story> &list, const Shown &shown)
{
    struct Kept {
        qint64 end;
        qint32 at;
    };
    std::vector<Kept> kept;
    for (qsizetype at = 0; at < list.size(); ++at)
        if (shown(list[at]))
            kept.push_back({ list[at].end(), qint32(at) });
    const auto newer = [](const Kept &a, const Kept &b) { return a.end > b.end; };
    // Equal ends count as sorted because newer is strict: ends 9, 7, 7 pass and need no sort.
    const bool sorted = std::is_sorted(kept.cbegin(), kept.cend(), newer);
    if (sorted && qsizetype(kept.size()) == list.size())
        return list;
    if (!sorted)
        std::stable_sort(kept.begin(), kept.end(), newer);
    QList<qint32> positions;
    positions.reserve(qsizetype(kept.size()));
    for (const Kept &k : kept)
        positions.append(k.at);
    return StoryList::picked(list, std::move(positions));
}

} // namespace

StoryMerge::Merged StoryMerge::merge(Sources sources)
{
    const auto shown
        = [&sources](const Story &story) { return sources.showPayments || !story.isPaymentsOnly(); };
    Merged merged;
    // One source alone, or the only one with stories shown.
    const auto contributes
        = [&](const QList<Story> &list) { return std::any_of(list.cbegin(), list.cend(), shown); };
    const auto only = std::find_if(sources.lists.cbegin(), sources.lists.cend(), contributes);
    // When no source contributes, the first test settles the condition before only + 1 could step
    // past the end.
    if (only == sources.lists.cend() || std::none_of(only + 1, sources.lists.cend(), contributes)) {
        if (only != sources.lists.cend())
            merged.stories = pickedFrom(*only, shown);
        // Moved only after the pick, since only points into sources.lists.
        merged.sources = std::move(sources);
        return merged;
    }

    // Sorted by their ends alone, then copied once: stories are heavy to move.
    struct Kept {
        qint64 end;
        const Story *story;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(sources.size()));
    for (const QList<Story> &list : std::as_const(sources.lists))
        for (const Story &story : list)
            if (shown(story))
                kept.push_back({ story.end(), &story });
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.end > b.end; });
    QList<Story> stories;
    stories.reserve(qsizetype(kept.size()));
    for (const Kept &k : kept)
        stories.append(*k.story);
    merged.stories = std::move(stories);
    merged.sources = std::move(sources);
    return merged;
}

bool StoryMerge::kept(const QList<AccountEngine *> &engines, bool showPayments) const
{
    return std::any_of(m_kept.begin(), m_kept.end(),
        [&](const std::optional<Merged> &k) { return k && k->sources.sameAs(engines, showPayments); });
}

// The reference leads into a slot of m_kept, so a later keep() may replace what it refers to.
const StoryList &StoryMerge::stories(const QList<AccountEngine *> &engines, bool showPayments)
{
    for (const std::optional<Merged> &k : m_kept)
        if (k && k->sources.sameAs(engines, showPayments))
            return k->stories;
    keep(merge(Sources::of(engines, showPayments)));
    // keep() has already moved m_next on, so the new merge stands one slot back. Adding the size
    // before taking 1 away keeps the unsigned sum from wrapping: m_next 0 gives (0 + 2 - 1) % 2 =
    // 1.
    return m_kept[(m_next + m_kept.size() - 1) % m_kept.size()]->stories;
}

void StoryMerge::keep(Merged merged)
{
    // The merge it replaces may be the last holder of many stories, whose
    // freeing would hold the UI thread.
    if (std::optional<Merged> replaced = std::exchange(m_kept[m_next], std::move(merged)))
        letGoAside(*std::move(replaced));
    // Slots are replaced in turn; a hit in stories() does not protect the slot it used.
    m_next = (m_next + 1) % m_kept.size();
}

} // namespace zephlow
