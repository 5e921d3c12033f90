#include "screens/screens.h"

#include "screens/onboarding_screen.h"
#include "shell/screen_table.h"

namespace zephlow {

void provideScreens(ScreenTable &table)
{
    // Screens are added here, one factory per row.
    table.provide(Route::Kind::onboarding, [](const ScreenContext &c) { return new OnboardingScreen(c); });
}

} // namespace zephlow
