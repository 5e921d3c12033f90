// The small indeterminate progress ring of the screens: three quarters of a
// circle turning clockwise. RingTurn carries its angle; it turns only while
// its host shows and wants it, and not at all when the desktop asks for less
// motion, so a panel out of sight costs nothing.
#pragma once

#include <QObject>
#include <QVariantAnimation>

#include <functional>

class QColor;
class QPainter;
class QRectF;
class QWidget;

namespace zephlow {

struct LoadingRingStyle {
    qreal size = 12;
    qreal width = 1.5;
    int turn = 1000; // milliseconds per turn
};

// The ring inside box, its gap turned by angle degrees clockwise.
void paintLoadingRing(QPainter &p, const QRectF &box, const QColor &color, qreal angle,
                      const LoadingRingStyle &st = {});

class RingTurn : public QObject
{
public:
    // frame runs on every step, to repaint the host.
    RingTurn(QWidget *host, std::function<void()> frame, const LoadingRingStyle &st = {});

    // Whether the host shows a ring now.
    void setWanted(bool wanted);
    [[nodiscard]] bool turning() const { return m_animation.state() == QAbstractAnimation::Running; }
    [[nodiscard]] qreal angle() const { return m_angle; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();

    QWidget *m_host;
    std::function<void()> m_frame;
    QVariantAnimation m_animation;
    qreal m_angle = 0;
    bool m_wanted = false;
};

} // namespace zephlow
