// Which scheme the desktop asks for, followed while the app runs.
#pragma once

#include "ui/palette.h"

#include <QObject>
#include <QDBusVariant>
#include <QVariant>

#include <optional>

class QWidget;

namespace zephlow {

// The order of preference: ZEPHLOW_APPEARANCE=light|dark, then the desktop
// portal's colour-scheme setting, then the lightness of the application
// palette's window colour.
class Appearance : public QObject
{
    Q_OBJECT

public:
    static Appearance &instance();

    [[nodiscard]] Scheme scheme() const { return m_scheme; }
    // Forces a scheme (screenshots, tests); none follows the desktop again.
    void setOverride(std::optional<Scheme> scheme);

    // Pure steps of the decision, for testing.
    [[nodiscard]] static std::optional<Scheme> fromOverride(const QString &value);
    // The portal's value: 1 prefers dark, 2 prefers light, 0 has no preference.
    [[nodiscard]] static std::optional<Scheme> fromPortal(const QVariant &value);
    [[nodiscard]] static Scheme fromWindowColor(const QColor &window);

Q_SIGNALS:
    void changed(zephlow::Scheme scheme);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    Appearance();
    void update();

    std::optional<Scheme> m_override;
    std::optional<Scheme> m_portal;
    Scheme m_scheme = Scheme::light;
};

// Colours a widget's texts with a theme colour in the current scheme and
// follows changes. Kit widgets colour their own texts, so they follow the
// scheme even where the application palette does not.
void followScheme(QWidget *w, const ThemeColor &text);
// Gives a widget that follows a scheme the text colours of s.
void applyScheme(QWidget *w, Scheme s);

} // namespace zephlow
