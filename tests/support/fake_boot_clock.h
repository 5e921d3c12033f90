// A boot-time clock the test moves: its alarms ring, in the order of their
// times, as it passes them. A move made while no steady time goes by is a
// suspend.
#pragma once

#include "core/boot_clock.h"

#include <algorithm>
#include <map>
#include <memory>

namespace zephlow::test {

class FakeBootClock : public BootClock {
public:
    std::chrono::nanoseconds now() const override { return m_now; }
    std::unique_ptr<Alarm> alarm(std::chrono::nanoseconds at, std::function<void()> ring) override
    {
        const int id = ++m_lastId;
        m_alarms.emplace(id, Set { at, std::move(ring) });
        return std::make_unique<Held>(this, id);
    }

    // Moves the clock on, ringing every alarm it passes.
    void advance(std::chrono::nanoseconds by)
    {
        m_now += by;
        for (;;) {
            const auto due = std::min_element(m_alarms.begin(), m_alarms.end(),
                [](const auto &a, const auto &b) { return a.second.at < b.second.at; });
            if (due == m_alarms.end() || due->second.at > m_now)
                return;
            const std::function<void()> ring = std::move(due->second.ring);
            m_alarms.erase(due);
            ring();
        }
    }
    [[nodiscard]] int alarmsSet() const { return int(m_alarms.size()); }

private:
    struct Set {
        std::chrono::nanoseconds at;
        std::function<void()> ring;
    };
    class Held : public Alarm {
    public:
        Held(FakeBootClock *clock, int id)
            : m_clock(clock)
            , m_id(id)
        {
        }
        ~Held() override { m_clock->m_alarms.erase(m_id); }

    private:
        FakeBootClock *m_clock;
        int m_id;
    };

    // Far from zero, as a computer's clock is some time after it started.
    std::chrono::nanoseconds m_now = std::chrono::hours(50);
    std::map<int, Set> m_alarms;
    int m_lastId = 0;
};

} // namespace zephlow::test
