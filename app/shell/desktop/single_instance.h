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
    };

    SingleInstance(QDBusConnection bus, std::function<void()> openPanel, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Answers OpenPanel, then takes the name if no one has it, atomically on
    // the bus: of two starts at once, one is first. The first then takes the
    // data folder's lock, held until it goes.
    [[nodiscard]] Claim claim();

    // Asks the instance that owns the name to open its panel; false when
    // none answered.
    [[nodiscard]] static bool openRunning(const QDBusConnection &bus);

public Q_SLOTS:
    Q_SCRIPTABLE void OpenPanel();

private:
    void release();
    // Takes the lock of the user's data folder; false when another process
    // holds it. A link or a folder in the lock's place is replaced; where no
    // lock can be made at all, runs as before.
    bool lockDataFolder();

    QDBusConnection m_bus;
    int m_lock = -1;
    std::function<void()> m_openPanel;
    bool m_exported = false;
    bool m_owned = false;
};

} // namespace zephlow
