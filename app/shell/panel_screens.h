// Where the panel's root view gets its screens. The screens live in the
// subsystems above the shell, so the root view asks this interface for each
// one it shows; the launch code hands in the implementation that makes the
// real screens. A screen not made by an implementation is an empty panel
// area.
#pragma once

#include "shell/route.h"

#include <functional>

class QWidget;

namespace zephlow {

class Store;
struct Story;

class PanelScreens {
public:
    // Pushes a route (or selects the tab of activity and mrr).
    using Go = std::function<void(const Route &)>;
    // Goes back one screen.
    using Back = std::function<void()>;

    virtual ~PanelScreens() = default;

    // The first-run screen, 400 wide at its own height.
    [[nodiscard]] virtual QWidget *onboarding(Store &store);
    // The four tab screens.
    [[nodiscard]] virtual QWidget *dashboard(Store &store, Go go);
    [[nodiscard]] virtual QWidget *activityList(Store &store, Go go);
    [[nodiscard]] virtual QWidget *mrr(Store &store);
    [[nodiscard]] virtual QWidget *share(Store &store);
    // The pushed screens.
    [[nodiscard]] virtual QWidget *settings(Store &store, Back onDone, bool scrolls);
    [[nodiscard]] virtual QWidget *movement(Store &store, Back onBack, Go go);
    [[nodiscard]] virtual QWidget *storyDetail(Store &store, const Story &story, Back onBack);
};

} // namespace zephlow
