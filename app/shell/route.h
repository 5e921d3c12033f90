// The screens pushed onto the panel's navigation stack. Screens navigate
// only by handing a route to the go action the panel gives them.
#pragma once

#include <QHashFunctions>
#include <QString>

namespace zephlow {

struct Route {
    // activity and mrr never stay on the stack: pushing them selects their tab.
    enum class Kind { story, activity, settings, mrr, movement };

    Kind kind = Kind::settings;
    // The story's id; empty for every other kind.
    QString storyId;

    [[nodiscard]] static Route story(const QString &id) { return {Kind::story, id}; }
    [[nodiscard]] static Route activity() { return {Kind::activity, {}}; }
    [[nodiscard]] static Route settings() { return {Kind::settings, {}}; }
    [[nodiscard]] static Route mrr() { return {Kind::mrr, {}}; }
    [[nodiscard]] static Route movement() { return {Kind::movement, {}}; }

    bool operator==(const Route &) const = default;
};

inline size_t qHash(const Route &route, size_t seed = 0)
{
    seed = ::qHash(int(route.kind), seed);
    return route.kind == Route::Kind::story ? ::qHash(route.storyId, seed) : seed;
}

} // namespace zephlow
