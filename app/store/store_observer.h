// Rebuilds what a screen shows when the store fields it reads change: once
// per turn of the event loop however many of them change, and never after
// the owner is gone.
#pragma once

#include "store/store.h"

#include <QObject>

#include <functional>
#include <initializer_list>

namespace zephlow {

class StoreObserver : public QObject
{
public:
    // Lives as a child of owner, so it goes with it.
    StoreObserver(const Store &store, std::initializer_list<Store::Field> fields, std::function<void()> rebuild,
                  QObject *owner);

    // Whether a rebuild waits for the next turn of the event loop.
    [[nodiscard]] bool pending() const { return m_pending; }

private:
    void changed(Store::Field field);

    quint64 m_fields = 0;
    std::function<void()> m_rebuild;
    bool m_pending = false;
};

// The common use: the owner's model rebuilt after any of fields changed.
inline void observe(const Store &store, QObject *owner, std::initializer_list<Store::Field> fields,
                    std::function<void()> rebuild)
{
    new StoreObserver(store, fields, std::move(rebuild), owner);
}

} // namespace zephlow
