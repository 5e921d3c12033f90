/*
 * Looks a story up by id, first in the dashboard's list and then in each engine's. holding() tries
 * that exact match first and only then searches the stories' facts. Both return a copy, which
 * stays valid when the store's lists change.
 */
#include "panel/story_lookup.h"

#include "store/store.h"

#include <algorithm>

namespace zephlow {

namespace {

// Whether story holds the fact whose id follows its account's in id
// ("account:fact").
bool holds(const Story &story, const QString &id)
{
    const QStringView account = story.accountId.view();
    // For account "acct_1", the id "acct_1:evt_9" passes and leaves "evt_9" to compare. "acct_1:"
    // is too short, and "acct_12:evt_9" fails because the character after the prefix is "2", not a
    // colon.
    if (id.size() <= account.size() + 1 || !id.startsWith(account) || id.at(account.size()) != u':')
        return false;
    const QStringView factId = QStringView(id).mid(account.size() + 1);
    FactId::Spelling spelling;
    return std::any_of(story.facts.begin(), story.facts.end(),
        [&](const Fact &fact) { return fact.id.view(spelling) == factId; });
}

} // namespace

std::optional<Story> StoryLookup::find(const Store &store, const QString &id)
{
    for (const Story &story : store.data().stories)
        if (story.id == id)
            return story;
    for (const AccountEngine *engine : store.engines())
        for (const Story &story : engine->stories())
            if (story.id == id)
                return story;
    return std::nullopt;
}

std::optional<Story> StoryLookup::holding(const Store &store, const QString &id)
{
    // The story named so, where it is still listed, is the one.
    if (std::optional<Story> story = find(store, id))
        return story;
    for (const Story &story : store.data().stories)
        if (holds(story, id))
            return story;
    for (const AccountEngine *engine : store.engines())
        for (const Story &story : engine->stories())
            if (holds(story, id))
                return story;
    return std::nullopt;
}

} // namespace zephlow
