// One tray application per session. The first start owns a name on the
// session bus and answers OpenPanel there; a later start asks it to open its
// panel instead of running beside it on the same settings and caches.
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
    };

    SingleInstance(QDBusConnection bus, std::function<void()> openPanel, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Answers OpenPanel, then takes the name if no one has it, atomically on
    // the bus: of two starts at once, one is first.
    [[nodiscard]] Claim claim();

    // Asks the instance that owns the name to open its panel; false when
    // none answered.
    [[nodiscard]] static bool openRunning(const QDBusConnection &bus);

public Q_SLOTS:
    Q_SCRIPTABLE void OpenPanel();

private:
    void release();

    QDBusConnection m_bus;
    std::function<void()> m_openPanel;
    bool m_exported = false;
    bool m_owned = false;
};

} // namespace zephlow
