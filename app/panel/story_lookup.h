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
};

} // namespace zephlow
