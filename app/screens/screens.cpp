#include "screens/screens.h"

#include "screens/activity_screen.h"
#include "screens/story_screen.h"
#include "shell/root_view.h"
#include "shell/screen_table.h"

#include <QWidget>

namespace zephlow {

void provideScreens(ScreenTable &table)
{
    table.provide(Route::Kind::activity, [](const ScreenContext &c) { return new ActivityScreen(c.store, c.go); });
    table.provide(Route::Kind::story, [](const ScreenContext &c) -> QWidget * {
        // The panel shows the tab instead of a story that is gone.
        if (auto story = RootView::findStory(c.store, c.route.storyId))
            return new StoryScreen(c.store, std::move(*story), c.back);
        return new QWidget;
    });
}

} // namespace zephlow
