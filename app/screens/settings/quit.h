// Quitting from a screen's "Quit" button.
#pragma once

#include <QString>

namespace zephlow {

class Store;

// Records "app_quit" from that place, sends what the usage statistics hold,
// then ends the program.
void quitFrom(Store &store, const QString &from);

} // namespace zephlow
