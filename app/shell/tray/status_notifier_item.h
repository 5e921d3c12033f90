// The tray item as the desktop's panels see it: an org.kde.StatusNotifierItem
// on the session bus, announced to the StatusNotifierWatcher. Besides the
// icon it carries a text label (the Ayatana extension that GNOME's and
// Ayatana's hosts show beside the icon) and a tooltip.
#pragma once

#include <QByteArray>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

namespace zephlow {

// One icon image: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
    qint32 width = 0;
    qint32 height = 0;
    QByteArray bytes;

    [[nodiscard]] static SniPixmap fromImage(const QImage &image);
    [[nodiscard]] QImage toImage() const;

    friend bool operator==(const SniPixmap &, const SniPixmap &) = default;
};
using SniPixmaps = QList<SniPixmap>;

struct SniToolTip {
    QString iconName;
    SniPixmaps pixmaps;
    QString title;
    QString text;

    friend bool operator==(const SniToolTip &, const SniToolTip &) = default;
};

QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap);
const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap);
QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip);
const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip);

} // namespace zephlow

Q_DECLARE_METATYPE(zephlow::SniPixmap)
Q_DECLARE_METATYPE(zephlow::SniToolTip)

namespace zephlow {

class StatusNotifierItem : public QObject {
    Q_OBJECT

public:
    static constexpr const char *kWatcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char *kWatcherPath = "/StatusNotifierWatcher";

    explicit StatusNotifierItem(const QDBusConnection &bus, QObject *parent = nullptr);
    // Leaves the bus; the watcher drops the item when its name goes.
    ~StatusNotifierItem() override;

    // Takes a bus name, exports the item and asks the watcher to show it.
    // done receives whether the watcher took it; it is never called after
    // the item is gone.
    void announce(std::function<void(bool)> done);
    // The bus name the item took; empty before announce.
    [[nodiscard]] const QString &service() const { return m_service; }

    // Each setter signals the hosts only when the value changed.
    // The pixmaps, and an icon by name in a theme folder that hosts which
    // find it show in their place; an empty name leaves them the pixmaps.
    void setIcon(const SniPixmaps &pixmaps, const QString &name = {}, const QString &themePath = {});
    void setLabel(const QString &label, const QString &guide);
    void setToolTip(const QString &title, const QString &text);

    [[nodiscard]] const SniPixmaps &icon() const { return m_icon; }
    [[nodiscard]] const QString &iconName() const { return m_iconName; }
    [[nodiscard]] const QString &iconThemePath() const { return m_themePath; }
    [[nodiscard]] const QString &label() const { return m_label; }
    [[nodiscard]] const QString &labelGuide() const { return m_guide; }
    [[nodiscard]] const SniToolTip &toolTip() const { return m_toolTip; }

Q_SIGNALS:
    // A host's primary click at a point on the screen.
    void activated(QPoint point);

    // Announcements to the hosts, relayed by the adaptor.
    void newIcon();
    void newToolTip();
    void newLabel(const QString &label, const QString &guide);

private:
    QDBusConnection m_bus;
    QString m_service;
    bool m_exported = false;
    SniPixmaps m_icon;
    QString m_iconName;
    QString m_themePath;
    QString m_label;
    QString m_guide;
    SniToolTip m_toolTip;
};

// The org.kde.StatusNotifierItem interface of a StatusNotifierItem.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(qint32 WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ iconThemePath)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(zephlow::SniPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(zephlow::SniPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(zephlow::SniPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(zephlow::SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item);

    [[nodiscard]] QString category() const;
    [[nodiscard]] QString id() const;
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString status() const;
    [[nodiscard]] qint32 windowId() const { return 0; }
    [[nodiscard]] QString empty() const { return {}; }
    [[nodiscard]] QString iconThemePath() const { return m_item->iconThemePath(); }
    [[nodiscard]] QString iconName() const { return m_item->iconName(); }
    [[nodiscard]] SniPixmaps iconPixmap() const { return m_item->icon(); }
    [[nodiscard]] SniPixmaps noPixmaps() const { return {}; }
    [[nodiscard]] SniToolTip toolTip() const { return m_item->toolTip(); }
    // A click activates rather than opening a menu.
    [[nodiscard]] bool itemIsMenu() const { return false; }
    [[nodiscard]] QString label() const { return m_item->label(); }
    [[nodiscard]] QString labelGuide() const { return m_item->labelGuide(); }

public Q_SLOTS:
    void Activate(int x, int y);
    // The item has no menu or second action; hosts still get an answer.
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString &orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);
    void NewXAyatanaLabel(const QString &label, const QString &guide);

private:
    StatusNotifierItem *m_item;
};

} // namespace zephlow
