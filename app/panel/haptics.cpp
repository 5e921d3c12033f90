#include "panel/haptics.h"

#include "store/settings.h"

namespace zephlow {

bool Haptics::enabled(const Settings &settings)
{
    return settings.haptics();
}

void Haptics::tap(const Settings &settings, Pattern pattern)
{
    if (!enabled(settings))
        return;
    // No performer exists on this platform.
    Q_UNUSED(pattern);
}

} // namespace zephlow
