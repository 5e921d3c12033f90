// The user's switch for haptic feedback. Linux desktops have no haptic
// hardware to drive, so a tap performs nothing; callers still ask first, so
// the switch keeps its meaning wherever feedback exists.
#pragma once

namespace zephlow {

class Settings;

struct Haptics {
    // What a caller plays: navigation and period or account changes, moving
    // between chart buckets, crossing the pull threshold.
    enum class Pattern { generic, alignment, levelChange };

    // Whether this platform plays patterns at all; the settings offer the
    // switch only where it does.
    static constexpr bool available = false;

    // The stored "haptics" setting; true unless false is stored.
    [[nodiscard]] static bool enabled(const Settings &settings);
    // Plays the pattern at once when the switch is on.
    static void tap(const Settings &settings, Pattern pattern = Pattern::generic);
};

} // namespace zephlow
