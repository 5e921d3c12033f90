/*
 * Fills the shared screen table before Entry::run starts the program.
 */
#include "screens/screens.h"
#include "shell/entry.h"
#include "shell/screen_table.h"

int main(int argc, char **argv)
{
    zephlow::provideScreens(zephlow::ScreenTable::shared());
    return zephlow::Entry::run(argc, argv);
}
