#include "core/boot_clock.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>
#include <utility>

namespace zephlow {

namespace {

using std::chrono::nanoseconds;

nanoseconds bootTime()
{
    timespec now {};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

// A timer of the kernel's on the boot-time clock, set to an absolute time:
// the kernel itself fires it on waking when that time passed in a suspend.
class KernelAlarm : public BootClock::Alarm {
public:
    KernelAlarm(nanoseconds at, std::function<void()> ring)
        : m_fd(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        // Rung from the loop, never from inside the signal of what woke it:
        // whoever is rung may let the alarm go.
        const auto post
            = [](QObject *anchor, const std::function<void()> &ring) { QTimer::singleShot(0, anchor, ring); };
        if (m_fd >= 0 && arm(at)) {
            auto *const notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read);
            m_anchor.reset(notifier);
            QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                [fd = m_fd, notifier, post, ring = std::move(ring)] {
                    std::uint64_t expirations = 0;
                    if (::read(fd, &expirations, sizeof expirations) != sizeof expirations)
                        return;
                    notifier->setEnabled(false);
                    post(notifier, ring);
                });
            return;
        }
        // No kernel timer to be had (out of descriptors): a steady one,
        // which at worst ends late after a suspend.
        auto *const timer = new QTimer;
        m_anchor.reset(timer);
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(
            timer, &QTimer::timeout, timer, [timer, post, ring = std::move(ring)] { post(timer, ring); });
        const nanoseconds left = std::max(at - bootTime(), nanoseconds(0));
        // Rounded up: never before the time.
        timer->start(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
    ~KernelAlarm() override
    {
        // A ring posted meanwhile goes with its anchor.
        m_anchor.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    KernelAlarm(const KernelAlarm &) = delete;
    KernelAlarm &operator=(const KernelAlarm &) = delete;

private:
    bool arm(nanoseconds at)
    {
        using namespace std::chrono;
        // A time of zero would disarm the timer; one already passed rings
        // at once.
        const nanoseconds first = std::max(at, nanoseconds(1));
        itimerspec when {};
        when.it_value.tv_sec = time_t(duration_cast<seconds>(first).count());
        when.it_value.tv_nsec = long((first % seconds(1)).count());
        return ::timerfd_settime(m_fd, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
    }

    int m_fd;
    std::unique_ptr<QObject> m_anchor;
};

class KernelClock : public BootClock {
public:
    nanoseconds now() const override { return bootTime(); }
    std::unique_ptr<Alarm> alarm(nanoseconds at, std::function<void()> ring) override
    {
        return std::make_unique<KernelAlarm>(at, std::move(ring));
    }
};

} // namespace

BootClock &BootClock::system()
{
    static KernelClock clock;
    return clock;
}

} // namespace zephlow
