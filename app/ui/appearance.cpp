/*
 * Decides whether the program is drawn light or dark and recolours the widgets that follow it. An
 * override comes first, then the desktop portal's setting, then the lightness of the palette's
 * window colour. Whatever changes one of these ends in update(), which emits changed() only when
 * the resulting scheme differs. A widget passed to followScheme() carries its two text colours as
 * properties, and applyScheme() picks one of them on each change.
 */
#include "ui/appearance.h"

#include "ui/menu_look.h"
#include "ui/paint_context.h"
#include "ui/portal_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace zephlow {

namespace {

const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
// The first read blocks the calling thread, so a portal that does not answer holds up the start
// for at most half a second.
constexpr int kPortalTimeoutMs = 500;
// The text colour a widget follows, kept on it so a forced scheme can apply it.
constexpr char kFollowLight[] = "zephlowTextLight";
constexpr char kFollowDark[] = "zephlowTextDark";

} // namespace

Appearance &Appearance::instance()
{
    // Never deleted, so it can still be reached while other statics are being destroyed.
    static Appearance *appearance = new Appearance;
    return *appearance;
}

std::optional<Scheme> Appearance::fromOverride(const QString &value)
{
    // Case and outer spaces do not matter: " Dark " gives dark. Any other word gives none, which
    // leaves the choice to the desktop.
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("light"))
        return Scheme::light;
    if (v == QLatin1String("dark"))
        return Scheme::dark;
    return std::nullopt;
}

std::optional<Scheme> Appearance::fromPortal(const QVariant &value)
{
    const QVariant v = PortalSettings::unwrap(value);
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // The portal's 1 prefers dark and 2 prefers light. 0, no preference, gives none like any
    // unknown number, and the palette decides.
    if (scheme == 1)
        return Scheme::dark;
    if (scheme == 2)
        return Scheme::light;
    return std::nullopt;
}

Scheme Appearance::fromWindowColor(const QColor &window)
{
    // A window of #202020 has a lightness of about 0.13 and is dark; #f0f0f0, at about 0.94, is
    // light.
    return window.toHsl().lightnessF() < 0.5 ? Scheme::dark : Scheme::light;
}

Appearance::Appearance()
{
    m_override = fromOverride(qEnvironmentVariable("ZEPHLOW_APPEARANCE"));
    // An override outranks both portal and palette, so with one set neither is read or watched.
    if (!m_override) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            const QDBusMessage answer
                = bus.call(PortalSettings::read(kAppearanceGroup, kColorScheme), QDBus::Block, kPortalTimeoutMs);
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                m_portal = fromPortal(answer.arguments().constFirst());
            // Connected even when the read failed or timed out, so a later change can still set
            // the scheme.
            PortalSettings::connectChanges(bus, this, SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        }
        if (qApp)
            qApp->installEventFilter(this);
    }
    // Menus are drawn by the toolkit from the desktop's palette: each one,
    // the text fields' own included, takes the panel's scheme instead.
    MenuLook::followEveryMenu();
    update();
}

void Appearance::setOverride(std::optional<Scheme> scheme)
{
    m_override = scheme;
    update();
}

void Appearance::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    if (group != kAppearanceGroup || key != kColorScheme)
        return;
    // A change to no preference clears the stored value, and the palette decides again.
    m_portal = fromPortal(value.variant());
    update();
}

bool Appearance::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        update();
    // The event is only observed and goes on to the application as usual.
    return QObject::eventFilter(watched, event);
}

void Appearance::update()
{
    // Light stands when there is no override, no portal answer and no GUI application whose
    // palette could be asked.
    Scheme next = Scheme::light;
    if (m_override)
        next = *m_override;
    else if (m_portal)
        next = *m_portal;
    else if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        next = fromWindowColor(QGuiApplication::palette().color(QPalette::Window));
    if (next == m_scheme)
        return;
    // Stored before the signal, so a listener that asks for the scheme gets the new one.
    m_scheme = next;
    Q_EMIT changed(m_scheme);
}

void followScheme(QWidget *w, const ThemeColor &text)
{
    // The properties come first because applyScheme() reads the colours from them.
    w->setProperty(kFollowLight, text.light);
    w->setProperty(kFollowDark, text.dark);
    applyScheme(w, PaintContext::of(w).scheme);
    // A widget under a forced scheme keeps it when the desktop's changes.
    QObject::connect(&Appearance::instance(), &Appearance::changed, w,
                     [w] { applyScheme(w, PaintContext::of(w).scheme); });
}

void applyScheme(QWidget *w, Scheme s)
{
    const QVariant light = w->property(kFollowLight);
    // A widget that never went through followScheme() has no such property and keeps its palette.
    if (!light.isValid())
        return;
    const ThemeColor text{light.value<QColor>(), w->property(kFollowDark).value<QColor>()};
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, text.at(s));
    pal.setColor(QPalette::Text, text.at(s));
    pal.setColor(QPalette::PlaceholderText, Palette::faint().at(s));
    // A transparent base lets what is painted behind a text field show through.
    pal.setColor(QPalette::Base, Qt::transparent);
    w->setPalette(pal);
}

} // namespace zephlow
