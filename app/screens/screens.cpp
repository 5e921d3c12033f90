#include "screens/screens.h"

#include "panel/screen_table.h"
#include "panel/story_lookup.h"
#include "screens/activity/activity_screen.h"
#include "screens/activity/story_screen.h"
#include "screens/mrr/movement_screen.h"
#include "screens/mrr/mrr_screen.h"
#include "screens/overview/overview_screen.h"
#include "screens/settings/onboarding_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/share/share_screen.h"

#include <QWidget>

namespace zephlow {

void provideScreens(ScreenTable &table)
{
    // Screens are added here, one factory per row.
    table.provide(Route::Kind::onboarding, [](const ScreenContext &c) { return new OnboardingScreen(c); });
    table.provide(Route::Kind::settings, [](const ScreenContext &c) { return new SettingsScreen(c); });
    table.provide(Route::Kind::overview, [](const ScreenContext &c) { return new OverviewScreen(c); });
    table.provide(Route::Kind::share, [](const ScreenContext &c) { return new ShareScreen(c.store); });
    table.provide(Route::Kind::activity, [](const ScreenContext &c) { return new ActivityScreen(c.store, c.go); });
    table.provide(Route::Kind::mrr, [](const ScreenContext &c) { return new MrrScreen(c.store); });
    table.provide(Route::Kind::movement,
                  [](const ScreenContext &c) { return new MovementScreen(c.store, c.back, c.go); });
    table.provide(Route::Kind::story, [](const ScreenContext &c) -> QWidget * {
        // The panel shows the tab instead of a story that is gone.
        if (auto story = StoryLookup::find(c.store, c.route.storyId))
            return new StoryScreen(c.store, std::move(*story), c.back);
        return new QWidget;
    });

    // Pictures show the story with its subscriptions already loaded, and the
    // settings with every section at once instead of inside the scroll area.
    table.providePicture(Route::Kind::story, [](const PictureContext &c) -> QWidget * {
        if (!c.story)
            return nullptr;
        return new StoryScreen(c.screen.store, *c.story, c.screen.back, c.detail);
    });
    table.providePicture(
        Route::Kind::settings, [](const PictureContext &c) { return new SettingsScreen(c.screen, false); });
}

} // namespace zephlow
