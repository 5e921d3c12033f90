// What the screenshot mode photographs: its screens in order with the store
// and chrome of each, the cards, and the sample pieces only this mode shows
// (the away summary and a customer's subscriptions). Pure: no widget, no
// file.
#pragma once

#include "core/period.h"
#include "core/story.h"
#include "core/story_list.h"
#include "panel/route.h"
#include "share/share_design.h"
#include "store/away_summary.h"
#include "store/tab.h"
#include "sync/customer_detail.h"
#include "ui/palette.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zephlow {

// One screen to photograph.
struct SnapshotShot {
    // Which of the mode's stores the screen shows.
    enum class Source { main, single, away, all, empty };

    QString name;
    Route::Kind kind;
    Source source;
    // The tab the panel frame's bar selects; none for the screens that
    // stand alone at their natural height.
    std::optional<Tab> tab;
    Period period = Period::today;

    bool operator==(const SnapshotShot &) const = default;
};

struct SnapshotCard {
    ShareDesign design;
    ShareSize size;

    bool operator==(const SnapshotCard &) const = default;
};

struct SnapshotPlan {
    // The screens in the order they are rendered and listed.
    [[nodiscard]] static const QList<SnapshotShot> &shots();
    // Every design with every size: chart, breakdown, dark, each landscape,
    // fiveFour, square, portrait.
    [[nodiscard]] static QList<SnapshotCard> cards();
    // The one card that is also written as a video.
    static constexpr SnapshotCard videoCard { ShareDesign::breakdown, ShareSize::square };

    // "dashboard-light.png"
    [[nodiscard]] static QString fileName(const SnapshotShot &shot, Scheme scheme);
    // "card-chart-landscape.png"
    [[nodiscard]] static QString fileName(const SnapshotCard &card);
    // "card-breakdown-square.mp4"
    [[nodiscard]] static QString videoFileName();

    // The story screen's story: the newest with at least three facts, else
    // the newest; none without stories.
    [[nodiscard]] static std::optional<Story> story(const StoryList &newestFirst);
    // What the away store shows as happened while the user was away.
    [[nodiscard]] static AwaySummary awaySummary(const QDateTime &now);
    // Two subscriptions of one customer, as the story screen shows them
    // loaded: a cancelling basic plan and a new pro plan.
    [[nodiscard]] static CustomerDetail sampleDetail(const QDateTime &now);
};

} // namespace zephlow
