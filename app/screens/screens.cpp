#include "screens/screens.h"

#include "shell/screen_table.h"

namespace zephlow {

void provideScreens(ScreenTable &table)
{
    // Screens are added here, one factory per row.
    Q_UNUSED(table);
}

} // namespace zephlow
