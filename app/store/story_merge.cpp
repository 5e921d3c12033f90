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

StoryMerge::Merged StoryMerge::merge(Sources sources)
{
    // Sorted by their ends alone, then copied once: stories are heavy to move.
    struct Kept {
        qint64 end;
        const Story *story;
    };
    std::vector<Kept> kept;
    kept.reserve(size_t(sources.size()));
    for (const QList<Story> &list : std::as_const(sources.lists))
        for (const Story &story : list)
            if (sources.showPayments || !story.isPaymentsOnly())
                kept.push_back({ story.end(), &story });
    std::stable_sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) { return a.end > b.end; });
    Merged merged;
    merged.stories.reserve(qsizetype(kept.size()));
    for (const Kept &k : kept)
        merged.stories.append(*k.story);
    merged.sources = std::move(sources);
    return merged;
}

bool StoryMerge::kept(const QList<AccountEngine *> &engines, bool showPayments) const
{
    return std::any_of(m_kept.begin(), m_kept.end(),
        [&](const std::optional<Merged> &k) { return k && k->sources.sameAs(engines, showPayments); });
}

const QList<Story> &StoryMerge::stories(const QList<AccountEngine *> &engines, bool showPayments)
{
    for (const std::optional<Merged> &k : m_kept)
        if (k && k->sources.sameAs(engines, showPayments))
            return k->stories;
    keep(merge(Sources::of(engines, showPayments)));
    return m_kept[(m_next + m_kept.size() - 1) % m_kept.size()]->stories;
}

void StoryMerge::keep(Merged merged)
{
    // The merge it replaces may be the last holder of many stories, whose
    // freeing would hold the UI thread.
    if (std::optional<Merged> replaced = std::exchange(m_kept[m_next], std::move(merged)))
        letGoAside(*std::move(replaced));
    m_next = (m_next + 1) % m_kept.size();
}

} // namespace zephlow
