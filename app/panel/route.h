// The screens pushed onto the panel's navigation stack. Screens navigate
// only by handing a route to the go action the panel gives them.
#pragma once

#include "store/tab.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace zephlow {

struct Route {
    // The four tabs first, in the tab bar's order; tab kinds never stay on
    // the stack: pushing one selects its tab.
    enum class Kind { overview, activity, mrr, share, story, movement, settings, onboarding };
    static constexpr size_t kindCount = 8;

    Kind kind = Kind::settings;
    // The story's id; empty for every other kind.
    QString storyId;

    [[nodiscard]] static Route story(const QString &id) { return {Kind::story, id}; }
    [[nodiscard]] static Route overview() { return {Kind::overview, {}}; }
    [[nodiscard]] static Route share() { return {Kind::share, {}}; }
    [[nodiscard]] static Route onboarding() { return {Kind::onboarding, {}}; }
    [[nodiscard]] static Route activity() { return {Kind::activity, {}}; }
    [[nodiscard]] static Route settings() { return {Kind::settings, {}}; }
    [[nodiscard]] static Route mrr() { return {Kind::mrr, {}}; }
    [[nodiscard]] static Route movement() { return {Kind::movement, {}}; }

    // The route of a tab, and the tab of a tab route.
    [[nodiscard]] static Route of(Tab tab) { return {Kind(int(tab)), {}}; }
    [[nodiscard]] std::optional<Tab> tab() const
    {
        return int(kind) < int(Tabs::allCases.size()) ? std::optional(Tab(int(kind))) : std::nullopt;
    }

    bool operator==(const Route &) const = default;
};

static_assert(int(Route::Kind::overview) == int(Tab::overview) && int(Route::Kind::activity) == int(Tab::activity) &&
              int(Route::Kind::mrr) == int(Tab::mrr) && int(Route::Kind::share) == int(Tab::share));

inline size_t qHash(const Route &route, size_t seed = 0)
{
    seed = ::qHash(int(route.kind), seed);
    return route.kind == Route::Kind::story ? ::qHash(route.storyId, seed) : seed;
}

} // namespace zephlow
