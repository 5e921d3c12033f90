// Finds the story a story route names.
#pragma once

#include "core/story.h"

#include <QString>

#include <optional>

namespace zephlow {

class Store;

struct StoryLookup {
    // First among the dashboard's stories, else among the engines' own.
    [[nodiscard]] static std::optional<Story> find(const Store &store, const QString &id);
    // The story listed now that holds the fact a story id starts from: a
    // notification's story, made of its new facts alone, may since have
    // joined a listed story (or been joined by an earlier fact), whose id
    // is another. Looked for where find() looks, in the same order.
    [[nodiscard]] static std::optional<Story> holding(const Store &store, const QString &id);
};

} // namespace zephlow
