// Pull to refresh: scrolling on toward the top while the list under the
// pointer is already there pulls a small indicator down; let go past 60
// points and every account is synced. Touchpads give scroll phases where the
// platform has them; where it does not (X11), a pause ends the gesture. A
// mouse wheel never pulls.
#pragma once

#include "ui/paint_context.h"
#include "ui/spring.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QWheelEvent;

namespace zephlow {

class Settings;
class Store;
class RefreshGlyph;

// The gesture alone: scroll steps in, pull distances and a release out.
class PullGesture
{
public:
    static constexpr qreal threshold = 60;

    struct Step {
        enum class Phase { none, began, changed, ended, momentum };
        Phase phase = Phase::none;
        // Points toward the top are positive.
        qreal dy = 0;
    };
    struct Output {
        // The new distance, when the gesture moved it.
        std::optional<qreal> pull;
        // The final distance, when a tracked gesture ended.
        std::optional<qreal> release;
        bool operator==(const Output &) const = default;
    };

    // enabled and atTop are asked only when a gesture begins.
    Output handle(const Step &step, bool enabled, const std::function<bool()> &atTop);
    // A phaseless gesture's pause: ends it.
    Output pause();

    [[nodiscard]] bool tracking() const { return m_tracking; }
    [[nodiscard]] bool phaseless() const { return m_phaseless; }
    [[nodiscard]] qreal pull() const { return m_pull; }

private:
    Output changed(qreal dy);
    Output ended();

    bool m_tracking = false;
    bool m_phaseless = false;
    qreal m_pull = 0;
};

struct PullIndicatorStyle {
    qreal size = 28;
    qreal symbolSize = 12;
    qreal hiddenOffset = -34;
    qreal restOffset = -26;
    qreal travel = 36;
    qreal refreshingOffset = 10;
    qreal visibleFrom = 3;
};

// How the indicator looks for a pull distance and refresh state.
struct PullIndicator {
    using Style = PullIndicatorStyle;

    qreal pull = 0;
    bool refreshing = false;

    [[nodiscard]] qreal progress() const { return std::min<qreal>(1, pull / PullGesture::threshold); }
    [[nodiscard]] bool armed() const { return refreshing || progress() >= 1; }
    [[nodiscard]] bool visible(const Style &st = {}) const { return refreshing || pull > st.visibleFrom; }
    [[nodiscard]] qreal opacity(const Style &st = {}) const;
    // From the top edge of the content.
    [[nodiscard]] qreal offset(const Style &st = {}) const;
    [[nodiscard]] qreal rotation() const { return progress() * 300; }

    bool operator==(const PullIndicator &) const = default;
};

// Where the indicator is drawn.
struct PullPose {
    qreal offset = PullIndicatorStyle{}.hiddenOffset;
    qreal opacity = 0;
    qreal rotation = 0;

    [[nodiscard]] static PullPose of(const PullIndicator &indicator);
    bool operator==(const PullPose &) const = default;
};

// Carries the drawn pose to its target on a spring that keeps its speed
// when the target moves again, so the disc follows a pull smoothly instead
// of starting over at every scroll step.
class PoseSpring
{
public:
    void retarget(const PullPose &target, Spring spring);
    // Lands on the target at once.
    void jump();
    // Advances the motion; false once it has come to rest on the target.
    bool step(qreal seconds);

    [[nodiscard]] const PullPose &pose() const { return m_pose; }
    [[nodiscard]] const PullPose &target() const { return m_target; }
    [[nodiscard]] bool moving() const { return m_moving; }

private:
    Spring m_spring;
    PullPose m_pose;
    PullPose m_target;
    PullPose m_velocity{0, 0, 0};
    bool m_moving = false;
};

// Watches the wheel events of one widget's window and refreshes the store
// on a pull; draws the indicator over the top of that widget.
class PullToRefresh : public QObject
{
    Q_OBJECT

public:
    using Sleep = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

    PullToRefresh(Store &store, QWidget *content, Sleep sleep = {});
    ~PullToRefresh() override;

    void setEnabled(bool enabled) { m_enabled = enabled; }
    [[nodiscard]] const PullIndicator &indicator() const { return m_indicator; }
    [[nodiscard]] const PullGesture &gesture() const { return m_gesture; }
    [[nodiscard]] bool enabled() const { return m_enabled; }
    // The disc over the top of the content; hidden at rest.
    [[nodiscard]] QWidget *view() const { return m_view; }
    // The disc is still on its way to where the indicator puts it.
    [[nodiscard]] bool moving() const;
    // Handles one wheel event over the content; true when it took part in a pull.
    bool wheel(QWheelEvent *event);
    // A mouse wheel's turn, which never pulls: no pixels and no phase, from
    // a device Qt knows as a mouse (fine-grained wheels send fractions of a
    // notch too) or in whole notches. Touchpads on X11 send angles as well,
    // in fractions of a notch.
    [[nodiscard]] static bool mouseWheel(const QWheelEvent &event);
    // Every scroll area under the point (in the content) is at its top.
    [[nodiscard]] bool atTop(const QPoint &point) const;

    static constexpr std::chrono::milliseconds pauseEnds{150};
    // A pull moves the disc on the first spring, the refresh starting or
    // ending on the second.
    static constexpr Spring pullSpring{0.25, 0.8};
    static constexpr Spring refreshSpring{0.25, 0.85};

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply(const PullGesture::Output &out);
    void pulled(qreal pull);
    void released(qreal pull);
    static QCoro::Task<void> wait(QPointer<PullToRefresh> self, Sleep sleep);
    void place(Spring spring);

    Store &m_store;
    QPointer<QWidget> m_content;
    Sleep m_sleep;
    bool m_enabled = true;
    PullGesture m_gesture;
    PullIndicator m_indicator;
    QTimer m_pause;
    // Owned by the content, but goes with this.
    QPointer<QWidget> m_view;
    const void *m_lastEvent = nullptr;
    quint64 m_lastStamp = 0;
};

} // namespace zephlow
