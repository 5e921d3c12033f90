#include "panel/story_lookup.h"

#include "store/store.h"

namespace zephlow {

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

} // namespace zephlow
