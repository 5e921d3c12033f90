/*
 * Keeps the watched fields as a bit mask and turns a matching change into one queued rebuild, with
 * m_pending dropping further signals until it runs.
 */
#include "store/store_observer.h"

namespace zephlow {

namespace {

static_assert(int(Store::Field::marketRates) < 64, "fields are kept as bits of one word");

quint64 bit(Store::Field field)
{
    return quint64(1) << int(field);
}

} // namespace

StoreObserver::StoreObserver(const Store &store, std::initializer_list<Store::Field> fields,
                             std::function<void()> rebuild, QObject *owner)
    : QObject(owner)
    , m_rebuild(std::move(rebuild))
{
    for (const Store::Field field : fields)
        m_fields |= bit(field);
    connect(&store, &Store::changed, this, &StoreObserver::changed);
}

void StoreObserver::changed(Store::Field field)
{
    if (!(m_fields & bit(field)) || m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so a watched field that changes during it queues another
            // one.
            m_pending = false;
            m_rebuild();
        },
        Qt::QueuedConnection);
}

} // namespace zephlow
