// A frame timer that ticks only when the test says so.
#pragma once

#include "shell/tray/icon_animator.h"

#include <gtest/gtest.h>

namespace zephlow::test {

class ManualFrameTimer : public FrameTimer {
public:
    void start(std::function<void()> tick) override
    {
        m_tick = std::move(tick);
        ++starts;
    }
    void stop() override { m_tick = nullptr; }
    [[nodiscard]] bool active() const override { return bool(m_tick); }
    void fire()
    {
        ASSERT_TRUE(m_tick) << "no timer runs";
        m_tick();
    }

    int starts = 0;

private:
    std::function<void()> m_tick;
};

} // namespace zephlow::test
