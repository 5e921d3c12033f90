// The factories of the panel's screens.
#pragma once

namespace zephlow {

class ScreenTable;

// Gives each screen row of the table the factory of its screen.
void provideScreens(ScreenTable &table);

} // namespace zephlow
