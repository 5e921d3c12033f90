#include "screens/screens.h"

#include "screens/onboarding_screen.h"
#include "screens/overview_screen.h"
#include "screens/settings_screen.h"
#include "shell/screen_table.h"

namespace zephlow {

void provideScreens(ScreenTable &table)
{
    // Screens are added here, one factory per row.
    table.provide(Route::Kind::onboarding, [](const ScreenContext &c) { return new OnboardingScreen(c); });
    table.provide(Route::Kind::settings, [](const ScreenContext &c) { return new SettingsScreen(c); });
    table.provide(Route::Kind::overview, [](const ScreenContext &c) { return new OverviewScreen(c); });
}

} // namespace zephlow
