// One tray application per user data folder. The first start owns a name on
// the session bus and answers OpenPanel there; a later start asks it to open
// its panel instead of running beside it on the same settings and caches.
// Starts on other session buses, or with none, find the lock the first holds
// in the data folder.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>

namespace zephlow {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.zephlow.Zephlow")

public:
    // The name and object path on the session bus.
    static QString service();
    static QString path();

    enum class Claim {
        // This process is the instance; others reach it through the name.
        first,
        // Another process is.
        taken,
        // No session bus: nothing to share the name on.
        noBus,
        // Another process runs over the same data folder, on another session
        // bus or with none: it cannot be asked to open its panel.
        elsewhere,
        // No session bus, and the data folder's lock cannot be opened (one
        // a run as root left behind, say): nothing tells whether another
        // process runs, so this one must not.
        unlocked,
    };

    SingleInstance(QDBusConnection bus, std::function<void()> openPanel, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Answers OpenPanel, then takes the name if no one has it, atomically on
    // the bus: of two starts at once, one is first. The first then takes the
    // data folder's lock, held until it goes. When the lock cannot be opened
    // the name alone keeps starts on this bus apart.
    [[nodiscard]] Claim claim();
    // Why the lock could not be taken, for the user to put right; empty
    // when it was, or when there is no data folder to lock.
    [[nodiscard]] const QString &lockTrouble() const { return m_lockTrouble; }

    // Asks the instance that owns the name to open its panel; false when
    // none answered.
    [[nodiscard]] static bool openRunning(const QDBusConnection &bus);

public Q_SLOTS:
    Q_SCRIPTABLE void OpenPanel();

private:
    void release();
    enum class Lock { taken, heldElsewhere, unavailable };
    // Takes the lock of the user's data folder. A link or a folder in the
    // lock's place is replaced; a lock that cannot be opened or made says
    // why in lockTrouble.
    Lock lockDataFolder();

    QDBusConnection m_bus;
    int m_lock = -1;
    QString m_lockTrouble;
    std::function<void()> m_openPanel;
    bool m_exported = false;
    bool m_owned = false;
};

} // namespace zephlow
