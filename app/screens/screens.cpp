#include "screens/screens.h"

#include "screens/overview_screen.h"
#include "shell/screen_table.h"

namespace zephlow {

void provideScreens(ScreenTable &table)
{
    // Screens are added here, one factory per row.
    table.provide(Route::Kind::overview, [](const ScreenContext &c) { return new OverviewScreen(c); });
}

} // namespace zephlow
