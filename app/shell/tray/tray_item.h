// The app's item in the desktop's tray: the icon with the store's figure
// beside it. Shown as a StatusNotifierItem while the session has a
// StatusNotifierWatcher, whose hosts can show the figure as a label; without
// one as a QSystemTrayIcon, which shows only an icon, so the figure goes into
// the tooltip. Follows the watcher as it comes and goes, and whether a host
// behind it shows the item at all.
#pragma once

#include "core/owned_task.h"
#include "shell/tray/menu_bar_label.h"
#include "shell/tray/tray_icon_theme.h"

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>

#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QSystemTrayIcon;
class QTimer;

namespace zephlow {

class Store;
class StatusNotifierItem;
class TrayIconAnimator;

class TrayItem : public QObject {
    Q_OBJECT

public:
    enum class Host { statusNotifier, systemTray };

    // Where the item was last clicked: a point for a StatusNotifierItem, the
    // icon's rectangle for the tray icon; on screen.
    struct Activation {
        std::optional<QPoint> point;
        std::optional<QRect> trayGeometry;

        friend bool operator==(const Activation &, const Activation &) = default;
    };

    // Shows the item at once. Store and animator outlive it.
    TrayItem(Store &store, TrayIconAnimator &animator, const QDBusConnection &bus = QDBusConnection::sessionBus(),
        QObject *parent = nullptr);
    ~TrayItem() override;

    [[nodiscard]] Host host() const { return m_host; }
    // Whether anything on the desktop shows the item: a StatusNotifier host
    // registered with the watcher that took it, or a system tray that embeds
    // the tray icon. None while a watcher has yet to answer.
    [[nodiscard]] std::optional<bool> shown() const { return m_shown; }
    // What is shown now.
    [[nodiscard]] const MenuBarLabel::Look &look() const { return m_look; }
    // For a click made by the program: the last click's point, and the tray
    // icon's rectangle as far as it is known.
    [[nodiscard]] Activation lastActivation() const;
    // The bus name of the StatusNotifierItem; empty with the tray icon.
    [[nodiscard]] QString service() const;
    // The tray icon while it is the host; null otherwise.
    [[nodiscard]] QSystemTrayIcon *systemTrayIcon() const { return m_trayIcon.get(); }

    // The look's icon for a scheme at the pixel densities hosts choose from,
    // each centred on a canvas of the dotted icon's height so the asterisk
    // keeps one size when hosts scale them to the panel, widened by the halo
    // on either side and haloed so it shows on a bar of either tone.
    [[nodiscard]] static QList<QImage> images(const MenuBarLabel::Look &look, Scheme scheme);
    [[nodiscard]] static QImage image(const MenuBarLabel::Look &look, Scheme scheme, qreal devicePixelRatio);

    // The scheme of the bar the item sits in, which its images are drawn
    // for: the desktop's (currentDesktop is XDG_CURRENT_DESKTOP), except on
    // GNOME, whose top bar is dark in both schemes.
    [[nodiscard]] static Scheme barScheme(Scheme desktop, const QString &currentDesktop);
    // The symbolic icon a host may tint in place of the pixmaps: the plain
    // asterisk's or the warning sign's; none for the dotted icon and the
    // animation, which bring their own colours.
    [[nodiscard]] static QString iconName(const MenuBarLabel::Look &look);
    // Where the symbolic icons are written.
    [[nodiscard]] const TrayIconTheme &iconTheme() const { return m_theme; }

Q_SIGNALS:
    // A click on the item.
    void activated(std::optional<QPoint> point, std::optional<QRect> trayGeometry);
    void hostChanged(zephlow::TrayItem::Host host);
    // The watcher took the StatusNotifierItem.
    void announced();
    // Something on the desktop came to show the item, or nothing does any
    // longer; also the first time that is known.
    void shownChanged(bool shown);

private Q_SLOTS:
    // The watcher's hosts came or went.
    void hostsChanged();
    // A name left the bus: it may have been the last host's.
    void nameOwnerChanged(const QString &name, const QString &oldOwner, const QString &newOwner);

private:
    void followWatcher();
    void useStatusNotifier();
    void useSystemTray();
    void announce();
    void askHosts();
    void setShown(bool shown);
    void update();
    void redraw();
    // The symbolic icons for scheme, written aside; the item names them
    // once they are on the disk.
    void writeTheme(Scheme scheme);
    OwnedTask themeWrite(Scheme scheme);
    void activate(const Activation &activation);

    Store &m_store;
    TrayIconAnimator &m_animator;
    QDBusConnection m_bus;
    QDBusServiceWatcher *m_watcher = nullptr;
    Host m_host = Host::systemTray;
    MenuBarLabel::Look m_look;
    TrayIconTheme m_theme;
    // The scheme whose icons are on the disk, and the last one asked for.
    std::optional<Scheme> m_themeWritten;
    std::optional<Scheme> m_themeAsked;
    bool m_themeWriting = false;
    std::optional<bool> m_shown;
    // The watcher took the item.
    bool m_taken = false;
    // Only the newest question about the hosts counts.
    int m_hostQuestion = 0;
    // Gathers a burst of names leaving the bus into one question.
    QTimer *m_hostCheck = nullptr;
    std::unique_ptr<StatusNotifierItem> m_sni;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    Activation m_last;
    int m_attempts = 0;
};

} // namespace zephlow
