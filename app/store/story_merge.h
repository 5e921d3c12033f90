// The stories of several engines merged newest first, kept from one compute to
// the next while every engine's stories stay as they were: merging several
// engines' stories copies them, and most recomputes follow changes that leave
// them alone.
#pragma once

#include "core/story.h"
#include "core/story_list.h"
#include "sync/account_engine.h"

#include <QList>
#include <array>
#include <optional>

namespace zephlow {

class StoryMerge {
public:
    // What a merge is made from. The lists are shares of the engines' own:
    // an engine that changes its stories then gets a list of its own, so a
    // list that still stands where a kept one does is the same list.
    struct Sources {
        QList<QList<Story>> lists;
        bool showPayments = false;

        [[nodiscard]] static Sources of(const QList<AccountEngine *> &engines, bool showPayments);
        [[nodiscard]] bool sameAs(const QList<AccountEngine *> &engines, bool showPayments) const;
        // Stories in all.
        [[nodiscard]] qsizetype size() const;
    };

    struct Merged {
        Sources sources;
        StoryList stories;
    };

    // On any thread: every story of the sources (those with more than
    // payments only, unless showPayments), by end, newest first; of equal
    // ends, in the order of the sources. Stories of one source alone are
    // picked from its list, not copied.
    [[nodiscard]] static Merged merge(Sources sources);

    // The merged stories of the engines; made here unless kept.
    [[nodiscard]] const StoryList &stories(const QList<AccountEngine *> &engines, bool showPayments);
    [[nodiscard]] bool kept(const QList<AccountEngine *> &engines, bool showPayments) const;
    void keep(Merged merged);

private:
    // The last two merges: the screens' engines and the menu bar's may differ.
    std::array<std::optional<Merged>, 2> m_kept;
    size_t m_next = 0;
};

} // namespace zephlow
