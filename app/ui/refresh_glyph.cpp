#include "ui/refresh_glyph.h"

#include <QEvent>
#include <QWidget>

namespace zephlow {

namespace {

constexpr int kFrameMs = 16;

} // namespace

RefreshGlyph::RefreshGlyph(QWidget *host, Rotate rotate, Clock clock)
    : QObject(host)
    , m_host(host)
    , m_rotate(std::move(rotate))
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    m_frames.setInterval(kFrameMs);
    m_frames.setTimerType(Qt::PreciseTimer);
    connect(&m_frames, &QTimer::timeout, this, &RefreshGlyph::frame);
    m_host->installEventFilter(this);
}

qreal RefreshGlyph::angle(qint64 msecsSinceEpoch)
{
    // The platform's reference date lies a whole number of seconds from the
    // Unix epoch, so the fraction of the second is the same either way.
    const qint64 ms = ((msecsSinceEpoch % 1000) + 1000) % 1000;
    return qreal(ms) * 360.0 / 1000.0;
}

void RefreshGlyph::setSpinning(bool spinning)
{
    if (spinning == m_spinning)
        return;
    m_spinning = spinning;
    if (!m_spinning)
        m_rotate(0);
    follow();
}

bool RefreshGlyph::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    return QObject::eventFilter(watched, event);
}

void RefreshGlyph::frame()
{
    m_rotate(angle(m_clock().toMSecsSinceEpoch()));
}

void RefreshGlyph::follow()
{
    // Nothing turns while nobody can see it.
    const bool run = m_spinning && m_host->isVisible();
    if (run == m_frames.isActive())
        return;
    if (run) {
        frame();
        m_frames.start();
    } else {
        m_frames.stop();
    }
}

} // namespace zephlow
