/*
 * Puts a tray icon, label and tooltip on the session bus as a StatusNotifierItem. The item holds
 * the state and its setters emit a signal on a change; the adaptor, the face that D-Bus sees,
 * relays those signals to the host and turns the host's Activate call into activated(). announce()
 * takes a bus name, exports the object and then registers with the watcher, in that order, because
 * a host may read the item as soon as it hears of it. Images travel as SniPixmap, raw pixels in
 * network byte order.
 */
#include "shell/tray/status_notifier_item.h"

#include "shell/tray/menu_bar_label.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QtEndian>

namespace zephlow {

namespace {

const QString kItemPath = QStringLiteral("/StatusNotifierItem");

void registerTypes()
{
    // The static's initializer runs once per process, however many items are built. QtDBus cannot
    // marshal these structs until they are registered, so the constructor does this before
    // anything is exported.
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmaps>();
        qDBusRegisterMetaType<SniToolTip>();
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

SniPixmap SniPixmap::fromImage(const QImage &image)
{
    // Colour values leave here not multiplied by alpha, whatever format the image came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    SniPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // Four bytes per pixel with no padding between rows: a 22 by 22 image takes 1936 bytes.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    uchar *out = reinterpret_cast<uchar *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        // Writes alpha first on any machine: the pixel 0x80FF0000 becomes the bytes 80 FF 00 00.
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian(line[x], out);
    }
    return pixmap;
}

QImage SniPixmap::toImage() const
{
    // The byte count must match the size exactly, or the loop below would read past the end of the
    // array. The product is taken in qsizetype, since width times height times 4 can exceed an
    // int.
    if (width <= 0 || height <= 0 || bytes.size() != qsizetype(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const uchar *in = reinterpret_cast<const uchar *>(bytes.constData());
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x, in += 4)
            line[x] = qFromBigEndian<quint32>(in);
    }
    return image;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniPixmap &pixmap)
{
    argument.beginStructure();
    // The order written here is the wire signature (iiay), and the reading operator must follow it
    // field by field.
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const SniToolTip &toolTip)
{
    argument.beginStructure();
    // Gives the signature (sa(iiay)ss); the pixmaps nest through the operators above.
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, SniToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

StatusNotifierItem::StatusNotifierItem(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    registerTypes();
    // The adaptor becomes a child of the item, which is how ExportAdaptors finds it and why no
    // pointer is kept for deletion.
    new StatusNotifierItemAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (m_exported)
        m_bus.unregisterObject(kItemPath);
    if (!m_service.isEmpty())
        m_bus.unregisterService(m_service);
}

void StatusNotifierItem::announce(std::function<void(bool)> done)
{
    // Failures up to the watcher call run done before announce() returns; the watcher's answer
    // runs it later, from the event loop.
    if (!m_bus.isConnected()) {
        done(false);
        return;
    }
    // A name and an export from an earlier announce() are kept, so calling again, say after the
    // watcher restarts, just repeats the registration.
    if (m_service.isEmpty()) {
        // The name hosts expect; the counter keeps two items of one process
        // apart.
        static int instance = 0;
        const qint64 pid = QCoreApplication::applicationPid();
        // The counter advances on a refused name too, so each of the up to 16 tries asks for a new
        // one.
        for (int tries = 0; tries < 16 && m_service.isEmpty(); ++tries) {
            const QString name = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(pid).arg(++instance);
            if (m_bus.registerService(name))
                m_service = name;
        }
        if (m_service.isEmpty()) {
            done(false);
            return;
        }
    }
    if (!m_exported) {
        m_exported = m_bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors);
        if (!m_exported) {
            done(false);
            return;
        }
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kWatcherService),
        QString::fromLatin1(kWatcherPath), QString::fromLatin1(kWatcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_service;
    // Owned by the item, so no answer arrives once the item is gone.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // An error reply, such as the one when no watcher is on the bus, gives done(false). The
    // watcher is in the middle of emitting finished here, so it is deleted later rather than at
    // once.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(!watcher->isError());
    });
}

void StatusNotifierItem::setIcon(const SniPixmaps &pixmaps, const QString &name, const QString &themePath)
{
    // Unchanged values return early, so the host is not told to fetch the same pixmaps again.
    if (pixmaps == m_icon && name == m_iconName && themePath == m_themePath)
        return;
    m_icon = pixmaps;
    m_iconName = name;
    m_themePath = themePath;
    Q_EMIT newIcon();
}

void StatusNotifierItem::setLabel(const QString &label, const QString &guide)
{
    if (label == m_label && guide == m_guide)
        return;
    m_label = label;
    m_guide = guide;
    // Unlike the icon and tooltip signals, this one carries the new values itself.
    Q_EMIT newLabel(m_label, m_guide);
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &text)
{
    if (title == m_toolTip.title && text == m_toolTip.text)
        return;
    m_toolTip.title = title;
    m_toolTip.text = text;
    Q_EMIT newToolTip();
}

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(StatusNotifierItem *item)
    : QDBusAbstractAdaptor(item)
    , m_item(item)
{
    // Signal to signal: a setter's emit on the item goes straight out on the bus through the
    // adaptor.
    connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &StatusNotifierItem::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &StatusNotifierItem::newLabel, this, &StatusNotifierItemAdaptor::NewXAyatanaLabel);
}

QString StatusNotifierItemAdaptor::category() const
{
    return QStringLiteral("ApplicationStatus");
}

QString StatusNotifierItemAdaptor::id() const
{
    return QStringLiteral("zephlow");
}

QString StatusNotifierItemAdaptor::title() const
{
    return MenuBarLabel::name();
}

QString StatusNotifierItemAdaptor::status() const
{
    // Constant, so the item does not ask the host to hide it or to draw attention to it.
    return QStringLiteral("Active");
}

void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    Q_EMIT m_item->activated(QPoint(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    // Accepted and ignored, as are ContextMenu and Scroll below: just Activate reaches the
    // program.
    Q_UNUSED(x);
    Q_UNUSED(y);
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    Q_UNUSED(x);
    Q_UNUSED(y);
}

void StatusNotifierItemAdaptor::Scroll(int delta, const QString &orientation)
{
    Q_UNUSED(delta);
    Q_UNUSED(orientation);
}

} // namespace zephlow
