// The refresh symbol that turns while a sync runs: one clockwise turn per
// second, its phase taken from the clock, so every spinning glyph shows the
// same angle. It drives the rotation of whatever draws the symbol (the
// header's refresh button, the pull-to-refresh disc).
#pragma once

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

class QWidget;

namespace zephlow {

class RefreshGlyph : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<QDateTime()>;
    using Rotate = std::function<void(qreal degrees)>;

    // host: the widget drawing the symbol; frames run only while it is
    // visible. rotate: sets the drawn angle. clock: the current time (the
    // system clock when empty).
    RefreshGlyph(QWidget *host, Rotate rotate, Clock clock = {});

    [[nodiscard]] static QString symbol() { return QStringLiteral("arrow.clockwise"); }
    // Degrees clockwise at a moment: the fraction of its second times 360.
    [[nodiscard]] static qreal angle(qint64 msecsSinceEpoch);

    [[nodiscard]] bool spinning() const { return m_spinning; }
    // Stopping shows the unturned symbol at once.
    void setSpinning(bool spinning);
    // Whether frames are being drawn now.
    [[nodiscard]] bool turning() const { return m_frames.isActive(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void frame();
    void follow();

    QWidget *m_host;
    Rotate m_rotate;
    Clock m_clock;
    QTimer m_frames;
    bool m_spinning = false;
};

} // namespace zephlow
