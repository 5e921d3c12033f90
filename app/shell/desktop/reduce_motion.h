// Whether the desktop asks applications for less motion. Read from the
// desktop portal's settings and followed while the app runs: the portal's
// own reduced-motion key where the portal has it, else GNOME's animation
// switch, else KDE's animation speed. Without an answer motion stays on.
#pragma once

#include <QDBusVariant>
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace zephlow {

class MotionSetting : public QObject {
    Q_OBJECT

public:
    static MotionSetting &instance();

    [[nodiscard]] bool reduced() const { return m_reduced; }

    // What one portal setting says; none for a setting that does not speak
    // of motion or a value that cannot be read.
    [[nodiscard]] static std::optional<bool> fromPortal(const QString &group, const QString &key, const QVariant &value);
    // The answer of the first source that has one, in the order above.
    [[nodiscard]] static bool decide(const QHash<QString, bool> &answers);

Q_SIGNALS:
    void changed(bool reduced);

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    MotionSetting();
    void record(const QString &group, const QString &key, const QVariant &value);

    // Answers by "group/key".
    QHash<QString, bool> m_answers;
    bool m_reduced = false;
};

} // namespace zephlow
