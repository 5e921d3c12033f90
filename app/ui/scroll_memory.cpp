/*
 * Keeps scroll offsets by key in a static map, so they outlast the scroll areas they came from. An
 * event filter on the area starts recording when it is shown and stops when it is hidden; each
 * showing also queues a restore of the offset stored under the key.
 */
#include "ui/scroll_memory.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace zephlow {

ScrollMemory::ScrollMemory(const QString &key, QScrollArea *area)
    : QObject(area)
    , m_key(key)
    , m_area(area)
{
    area->installEventFilter(this);
    // An area that is already visible has had its Show event, so the filter would miss it.
    if (area->isVisible())
        observe();
}

ScrollMemory::~ScrollMemory()
{
    stopObserving();
}

QHash<QString, qreal> &ScrollMemory::offsets()
{
    static QHash<QString, qreal> map;
    return map;
}

QHash<QString, QString> &ScrollMemory::rows()
{
    static QHash<QString, QString> map;
    return map;
}

void ScrollMemory::forget(const QString &key)
{
    offsets().remove(key);
    rows().remove(key);
}

qreal ScrollMemory::clampOffset(qreal remembered, qreal documentHeight, qreal viewportHeight)
{
    // A document of 1000 in a viewport of 400 can scroll to 600, so a remembered 800 becomes 600;
    // one shorter than the viewport gives 0.
    const qreal largest = std::max<qreal>(0, documentHeight - viewportHeight);
    return std::clamp<qreal>(remembered, 0, largest);
}

bool ScrollMemory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_area) {
        if (event->type() == QEvent::Show)
            observe();
        else if (event->type() == QEvent::Hide)
            stopObserving();
    }
    return QObject::eventFilter(watched, event);
}

void ScrollMemory::observe()
{
    // Without this, a second Show would leave the earlier connection in place beside the new one.
    stopObserving();
    if (const auto it = offsets().constFind(m_key); it != offsets().cend() && *it > 0) {
        // Copied now, since a value change recorded before the timer fires would overwrite the
        // map's entry.
        const qreal remembered = *it;
        QTimer::singleShot(0, this, [this, remembered] { restore(remembered); });
    }
    // Observing before the restore runs records the restored, possibly
    // clamped, offset too.
    m_observer = connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this,
                         [key = m_key](int value) { offsets().insert(key, value); });
}

void ScrollMemory::stopObserving()
{
    if (m_observer)
        disconnect(m_observer);
    m_observer = {};
}

void ScrollMemory::restore(qreal remembered)
{
    if (!m_area)
        return;
    const QWidget *document = m_area->widget();
    const qreal target =
        clampOffset(remembered, document ? document->height() : 0, m_area->viewport()->height());
    m_area->verticalScrollBar()->setValue(qRound(target));
}

} // namespace zephlow
