// A progress from 0 to 1 carried by a spring, for the screens' small
// movements (a sliding thumb, rolling digits, a card leaving). The owner
// keeps what moves from where to where; this only says how far along it is
// and asks for a repaint. With reduced motion asked for, or while the owner
// is hidden, a start lands at the end at once.
#pragma once

#include "ui/spring.h"

#include <QObject>
#include <QVariantAnimation>

#include <functional>
#include <optional>

class QWidget;

namespace zephlow {

class SpringMotion : public QObject
{
public:
    // frame runs on every step with the progress; finished once at the end.
    SpringMotion(QWidget *owner, Spring spring, std::function<void(qreal)> frame,
                 std::function<void()> finished = {});

    // Starts again from 0.
    void start();
    // Jumps to the end.
    void finish();
    [[nodiscard]] bool running() const { return m_animation.state() == QAbstractAnimation::Running; }
    [[nodiscard]] qreal progress() const { return m_progress; }

    // Whether the desktop asks for less motion; the portal's answer unless
    // a test says otherwise.
    static void setReducedForTests(std::optional<bool> reduced);
    [[nodiscard]] static bool reduced();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void step(qreal progress);

    QWidget *m_owner;
    Spring m_spring;
    std::function<void(qreal)> m_frame;
    std::function<void()> m_finished;
    QVariantAnimation m_animation;
    qreal m_progress = 1;
    // Started and not yet at its end.
    bool m_active = false;
};

} // namespace zephlow
