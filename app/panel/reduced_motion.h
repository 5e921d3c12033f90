// Whether the desktop asks applications for less motion, as the screens ask
// it. The shell answers from the desktop's settings; until it does, motion
// stays on.
#pragma once

#include <functional>

namespace zephlow {

struct ReducedMotion {
    [[nodiscard]] static bool asked();
    // The answer from now on; asked on every call, so it may change.
    static void answerWith(std::function<bool()> answer);
};

} // namespace zephlow
