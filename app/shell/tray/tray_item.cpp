/*
 * Keeps the tray presence on one of two backends: useStatusNotifier() and useSystemTray() each set
 * up their own and drop the other, as the watcher's owner changes or announcing fails for good.
 * Changes in the store, the animation and the appearance end in update() or redraw(), which push
 * m_look to the backend in use. Once the watcher has taken the item, askHosts() finds out whether
 * a host is registered, and the answer becomes m_shown. Those answers come later, so m_taken and a
 * question number decide whether one still counts.
 */
#include "shell/tray/tray_item.h"

#include "core/background_work.h"
#include "shell/tray/icon_animator.h"
#include "shell/tray/status_notifier_item.h"
#include "store/store.h"
#include "ui/appearance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace zephlow {

namespace {

// Panels are 16 to 48 pixels tall; hosts pick the nearest and scale.
constexpr std::array<qreal, 4> kDensities { 1, 1.5, 2, 3 };
// Announcing again after 0.1, 0.2, 0.4, 0.8 and 1.6 seconds.
constexpr int kAnnounceRetries = 5;
constexpr std::chrono::milliseconds kRetryDelay { 100 };
// After a name leaves the bus, time for the watcher to drop the host it
// named before it is asked; a burst of names leaving asks once.
constexpr std::chrono::milliseconds kHostCheckDelay { 250 };

// Picks the store changes that are worth working out the look again. A change to any other field
// reaches the tray only with the next update() that something else causes.
bool showsInLabel(Store::Field field)
{
    switch (field) {
    case Store::Field::errors:
    case Store::Field::data:
    case Store::Field::unreadEventIds:
    case Store::Field::menuTitle:
        return true;
    default:
        return false;
    }
}

// QSystemTrayIcon takes a single string, so title and text share it on separate lines; with no
// text there is no trailing line break.
QString trayToolTip(const MenuBarLabel::Look &look)
{
    if (look.toolTipText.isEmpty())
        return look.toolTipTitle;
    return look.toolTipTitle + u'\n' + look.toolTipText;
}

} // namespace

TrayItem::TrayItem(Store &store, TrayIconAnimator &animator, const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_animator(animator)
    , m_bus(bus)
{
    // Set before followWatcher(), which draws this look at once, and the base that the first
    // update() compares with.
    m_look = MenuBarLabel::look(MenuBarLabel::state(m_store, m_animator.frame()));
    connect(&m_store, &Store::changed, this, [this](Store::Field field) {
        if (showsInLabel(field))
            update();
    });
    connect(&m_animator, &TrayIconAnimator::frameChanged, this, &TrayItem::update);
    // Goes to redraw(), not update(): the scheme is handed over apart from the look, so update()
    // could find the look equal and stop.
    connect(&Appearance::instance(), &Appearance::changed, this, &TrayItem::redraw);
    followWatcher();
}

// Defined here because the unique_ptr members need the full types, which the header only declares.
TrayItem::~TrayItem() = default;

void TrayItem::followWatcher()
{
    const QString watcher = QString::fromLatin1(StatusNotifierItem::kWatcherService);
    // Made before a backend is chosen, since both switches stop it.
    m_hostCheck = new QTimer(this);
    m_hostCheck->setSingleShot(true);
    m_hostCheck->setInterval(kHostCheckDelay);
    connect(m_hostCheck, &QTimer::timeout, this, &TrayItem::askHosts);
    // Without a bus nothing is subscribed and m_watcher stays null, so the item remains a system
    // tray icon.
    if (m_bus.isConnected()) {
        // Watchers signal a host that registers; some signal one that goes,
        // others only drop it when its name leaves the bus.
        for (const char *signal : { "StatusNotifierHostRegistered", "StatusNotifierHostUnregistered" })
            m_bus.connect(watcher, QString::fromLatin1(StatusNotifierItem::kWatcherPath), watcher,
                QString::fromLatin1(signal), this, SLOT(hostsChanged()));
        // Reports every name on the bus; the slot does the filtering. The SLOT() strings are
        // matched at run time, so a changed slot signature has to be changed here too.
        m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
            SLOT(nameOwnerChanged(QString, QString, QString)));
        m_watcher = new QDBusServiceWatcher(watcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // A watcher that starts again has forgotten the item.
                if (newOwner.isEmpty())
                    useSystemTray();
                else
                    useStatusNotifier();
            });
    }
    // Asked after subscribing, so a watcher that appears in between is still noticed. A failed
    // query counts as no watcher.
    if (m_bus.isConnected() && m_bus.interface() && m_bus.interface()->isServiceRegistered(watcher))
        useStatusNotifier();
    else
        useSystemTray();
}

// Also runs when this is already the host and the watcher has a new owner: the item is kept and
// announced afresh. m_shown keeps its last value until the hosts have been asked.
void TrayItem::useStatusNotifier()
{
    if (!m_sni) {
        m_sni = std::make_unique<StatusNotifierItem>(m_bus);
        connect(m_sni.get(), &StatusNotifierItem::activated, this, [this](QPoint point) {
            activate({ point, std::nullopt });
        });
    }
    m_trayIcon.reset();
    m_taken = false;
    m_hostCheck->stop();
    // Fills the item before it is announced, so hosts find icon, label and tooltip on their first
    // read.
    redraw();
    m_attempts = 0;
    announce();
    if (m_host != Host::statusNotifier) {
        m_host = Host::statusNotifier;
        Q_EMIT hostChanged(m_host);
    }
}

void TrayItem::announce()
{
    m_sni->announce([this](bool taken) {
        if (taken) {
            m_taken = true;
            Q_EMIT announced();
            askHosts();
            return;
        }
        // A watcher that has just taken its name may not serve it yet.
        if (++m_attempts <= kAnnounceRetries) {
            // The third failure, for example, waits 100 ms * (1 << 2) = 400 ms; the sixth gives
            // up. With the item as context, a retry still waiting is dropped when the item is
            // deleted.
            QTimer::singleShot(kRetryDelay * (1 << (m_attempts - 1)), m_sni.get(), [this] { announce(); });
            return;
        }
        // Not from inside the item's own answer, which the switch deletes.
        QMetaObject::invokeMethod(this, &TrayItem::useSystemTray, Qt::QueuedConnection);
    });
}

void TrayItem::askHosts()
{
    if (m_host != Host::statusNotifier || !m_taken)
        return;
    const QString watcher = QString::fromLatin1(StatusNotifierItem::kWatcherService);
    QDBusMessage get
        = QDBusMessage::createMethodCall(watcher, QString::fromLatin1(StatusNotifierItem::kWatcherPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
    // A reply counts only if it carries the newest number: after questions 1 and 2, a late answer
    // to 1 cannot overwrite that to 2.
    const int question = ++m_hostQuestion;
    auto *answer = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer, question] {
        answer->deleteLater();
        if (question != m_hostQuestion || m_host != Host::statusNotifier || !m_taken)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *answer;
        // A watcher that cannot tell is taken at its word that it shows the
        // item, as before hosts were asked about.
        setShown(reply.isError() || reply.value().variant().toBool());
    });
}

void TrayItem::hostsChanged()
{
    // Asking now makes a delayed check superfluous.
    m_hostCheck->stop();
    askHosts();
}

void TrayItem::nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner)
{
    Q_UNUSED(name);
    // An old owner and no new one means the name left the bus. That matters only while the item is
    // shown, as a departure cannot make it appear. Each start() restarts the timer: names leaving
    // at 0 and 100 ms lead to one question at 350 ms.
    if (!oldOwner.isEmpty() && newOwner.isEmpty() && m_host == Host::statusNotifier && m_taken
        && m_shown == true)
        m_hostCheck->start();
}

void TrayItem::setShown(bool shown)
{
    // An unset m_shown differs from false as well, so the first answer is signalled whichever it
    // is.
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

void TrayItem::useSystemTray()
{
    m_sni.reset();
    m_taken = false;
    m_hostCheck->stop();
    // Makes a question still under way stale, even if a StatusNotifierItem is back before its
    // answer arrives.
    ++m_hostQuestion;
    if (!m_trayIcon) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>();
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason != QSystemTrayIcon::Trigger)
                    return;
                // An invalid rectangle means the icon's place is not known, which is passed on as
                // none.
                const QRect geometry = m_trayIcon->geometry();
                activate({ std::nullopt, geometry.isValid() ? std::optional(geometry) : std::nullopt });
            });
        // The icon is set before show(), as QSystemTrayIcon has nothing to display without one.
        redraw();
        m_trayIcon->show();
    }
    if (m_host != Host::systemTray) {
        m_host = Host::systemTray;
        Q_EMIT hostChanged(m_host);
    }
    setShown(QSystemTrayIcon::isSystemTrayAvailable());
}

void TrayItem::update()
{
    const MenuBarLabel::Look next = MenuBarLabel::look(MenuBarLabel::state(m_store, m_animator.frame()));
    if (next == m_look)
        return;
    // New text alone is sent without drawing the images again; redraw() sends the text too, hence
    // the return after it.
    const bool iconChanged = next.icon != m_look.icon || next.pose != m_look.pose;
    m_look = next;
    if (iconChanged) {
        redraw();
        return;
    }
    if (m_sni) {
        m_sni->setLabel(m_look.label, m_look.guide);
        m_sni->setToolTip(m_look.toolTipTitle, m_look.toolTipText);
    }
    if (m_trayIcon)
        m_trayIcon->setToolTip(trayToolTip(m_look));
}

void TrayItem::redraw()
{
    const Scheme scheme
        = barScheme(Appearance::instance().scheme(), qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    const QList<QImage> drawn = images(m_look, scheme);
    if (m_sni) {
        // The end of a write calls redraw() again, this time with the name. Until then, and after
        // a change of scheme, the item goes by its pixmaps alone.
        writeTheme(scheme);
        // Hosts are told of the theme only once its files are there, and
        // only of files drawn for this scheme.
        const bool named = m_themeWritten == scheme;
        SniPixmaps pixmaps;
        for (const QImage &image : drawn)
            pixmaps.append(SniPixmap::fromImage(image));
        m_sni->setIcon(pixmaps, named ? iconName(m_look) : QString(), named ? m_theme.folder() : QString());
        m_sni->setLabel(m_look.label, m_look.guide);
        m_sni->setToolTip(m_look.toolTipTitle, m_look.toolTipText);
    }
    if (m_trayIcon) {
        QIcon icon;
        for (QImage image : drawn) {
            // Sizes in pixels, so the icon picks by the tray's size.
            image.setDevicePixelRatio(1);
            icon.addPixmap(QPixmap::fromImage(image));
        }
        m_trayIcon->setIcon(icon);
        m_trayIcon->setToolTip(trayToolTip(m_look));
    }
}

void TrayItem::writeTheme(Scheme scheme)
{
    // One write at a time; the one under way asks again when it ends.
    if (m_themeWriting || m_themeAsked == scheme)
        return;
    // Remembered whether or not the write succeeds. This keeps the redraw() after a failed write
    // from starting the same write over and over; the next attempt comes with another scheme.
    m_themeAsked = scheme;
    m_themeWriting = true;
    startOwned(this, themeWrite(scheme));
}

OwnedTask TrayItem::themeWrite(Scheme scheme)
{
    // Shared with the job, so it has a valid place for its result even if this coroutine is gone
    // by then.
    auto written = std::make_shared<bool>(false);
    // Named, not a temporary: GCC 12 destroys a temporary's captures twice.
    QCoro::Task<void> writing = aside(
        [theme = m_theme, icons = TrayIconTheme::icons(scheme), written] { *written = theme.write(icons); });
    co_await std::move(writing);
    m_themeWriting = false;
    m_themeWritten = *written ? std::optional(scheme) : std::nullopt;
    redraw();
}

void TrayItem::activate(const Activation &activation)
{
    // Stored before the signal, so a receiver that calls lastActivation() gets this click.
    m_last = activation;
    Q_EMIT activated(activation.point, activation.trayGeometry);
}

TrayItem::Activation TrayItem::lastActivation() const
{
    Activation last = m_last;
    // The icon may have moved since the click, so its present rectangle wins; an invalid one
    // leaves the stored one in place.
    if (m_trayIcon)
        if (const QRect geometry = m_trayIcon->geometry(); geometry.isValid())
            last.trayGeometry = geometry;
    return last;
}

QString TrayItem::service() const
{
    return m_sni ? m_sni->service() : QString();
}

Scheme TrayItem::barScheme(Scheme desktop, const QString &currentDesktop)
{
    // GNOME Classic and Flashback draw their panels in the theme's colours.
    const QStringList names = currentDesktop.split(u':', Qt::SkipEmptyParts);
    // "ubuntu:GNOME" gives dark, while "GNOME-Classic:GNOME" has a name starting with "GNOME-" and
    // keeps the desktop's scheme.
    const bool shell = names.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)
        && !std::any_of(names.begin(), names.end(), [](const QString &name) {
               return name.startsWith(QStringLiteral("GNOME-"), Qt::CaseInsensitive);
           });
    return shell ? Scheme::dark : desktop;
}

QString TrayItem::iconName(const MenuBarLabel::Look &look)
{
    switch (look.icon) {
    case MenuBarLabel::Icon::plain:
        return QString::fromLatin1(TrayIconTheme::kPlainName);
    case MenuBarLabel::Icon::warning:
        return QString::fromLatin1(TrayIconTheme::kWarningName);
    case MenuBarLabel::Icon::dotted:
    case MenuBarLabel::Icon::animation:
        break;
    }
    return {};
}

QList<QImage> TrayItem::images(const MenuBarLabel::Look &look, Scheme scheme)
{
    QList<QImage> list;
    for (const qreal density : kDensities)
        list.append(image(look, scheme, density));
    return list;
}

QImage TrayItem::image(const MenuBarLabel::Look &look, Scheme scheme, qreal devicePixelRatio)
{
    const QImage drawn = look.icon == MenuBarLabel::Icon::warning
        ? MenuIcon::warning(scheme, devicePixelRatio)
        : MenuIcon::render(look.pose, scheme, devicePixelRatio);
    // The small subtraction keeps a rounding error from adding a row: 20 * 1.5 coming out as
    // 30.0000000001 still gives 30. The maximum keeps a taller drawing from being cut off.
    const int height = std::max(
        drawn.height(), int(std::ceil(MenuIcon::geometry().canvas.height() * devicePixelRatio - 1e-6)));
    // The asterisk's arms reach the sides of its square: room for the halo.
    const int margin = MenuIcon::haloMargin(devicePixelRatio);
    QImage canvas(drawn.width() + 2 * margin, height, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        // With its own ratio the image would be painted smaller; at 1, on a canvas still at 1, its
        // pixels are copied one to one. The block ends the painter before the canvas is changed
        // further.
        QImage unscaled = drawn;
        unscaled.setDevicePixelRatio(1);
        QPainter p(&canvas);
        p.drawImage(margin, (height - drawn.height()) / 2, unscaled);
    }
    canvas.setDevicePixelRatio(devicePixelRatio);
    return MenuIcon::haloed(canvas, scheme);
}

} // namespace zephlow
