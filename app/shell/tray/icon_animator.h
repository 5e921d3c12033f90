// The tray icon's short signal when activity arrives: one spin, and when the
// activity is only marked unread, a blue dot popping onto the icon. Publishes
// one frame per timer tick; the tray item draws it.
#pragma once

#include "shell/tray/icon_images.h"
#include "store/store_parts.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace zephlow {

// Paces the frames. The real one ticks on the main thread 60 times a second;
// tests tick their own.
class FrameTimer {
public:
    virtual ~FrameTimer() = default;
    // Calls tick repeatedly until stopped; a start replaces a running one.
    virtual void start(std::function<void()> tick) = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual bool active() const = 0;
};

class QtFrameTimer : public FrameTimer {
public:
    QtFrameTimer();
    void start(std::function<void()> tick) override;
    void stop() override;
    [[nodiscard]] bool active() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    QMetaObject::Connection m_tick;
};

class TrayIconAnimator : public QObject, public IconAnimator {
    Q_OBJECT

public:
    // Seconds on a monotonic clock.
    using Clock = std::function<double()>;
    // Whether the desktop asks for less motion, read at each play.
    using ReduceMotion = std::function<bool()>;

    static constexpr double kSpin = 0.75;
    static constexpr double kPop = 0.35;

    // What is left empty gets the real thing: the process's monotonic clock,
    // the desktop's reduce-motion setting and a 60-per-second timer.
    explicit TrayIconAnimator(Clock clock = {}, ReduceMotion reduceMotion = {},
        std::unique_ptr<FrameTimer> timer = {}, QObject *parent = nullptr);
    ~TrayIconAnimator() override;

    // Starts the animation from its beginning, or does nothing while the
    // desktop asks for less motion.
    void play(bool endsWithDot) override;

    // The frame to show now; none when no animation runs.
    [[nodiscard]] const std::optional<IconPose> &frame() const { return m_frame; }
    // The frame at t seconds into an animation.
    [[nodiscard]] static IconPose frameAt(double t, bool endsWithDot);

Q_SIGNALS:
    void frameChanged();

private:
    void tick();

    Clock m_clock;
    ReduceMotion m_reduceMotion;
    std::unique_ptr<FrameTimer> m_timer;
    double m_start = 0;
    double m_total = 0;
    bool m_endsWithDot = false;
    std::optional<IconPose> m_frame;
};

} // namespace zephlow
