/*
 * Claims a well-known session bus name for one process and lets a later start reach its holder.
 * claim() exports the object, then asks for the name; a start told taken can call openRunning(),
 * whose message lands in the holder's OpenPanel() and runs the callback. Two flags record what was
 * registered, and release() undoes just that.
 */
#include "shell/single_instance.h"

#include "core/build_info.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace zephlow {

namespace {

constexpr int kCallTimeoutMs = 5000;
const QString kInterface = QStringLiteral("org.zephlow.Zephlow");

} // namespace

QString SingleInstance::service()
{
    // The demo build runs beside the real program, on its own files.
    return BuildInfo::demo() ? QStringLiteral("org.zephlow.ZephlowDemo") : kInterface;
}

QString SingleInstance::path()
{
    return QStringLiteral("/org/zephlow/Zephlow");
}

SingleInstance::SingleInstance(QDBusConnection bus, std::function<void()> openPanel, QObject *parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_openPanel(std::move(openPanel))
{
}

SingleInstance::~SingleInstance()
{
    release();
}

void SingleInstance::release()
{
    // The name goes before the object, the reverse of claim(), so a caller that finds the name
    // still finds the object.
    if (m_owned)
        m_bus.unregisterService(service());
    if (m_exported)
        m_bus.unregisterObject(path());
    m_owned = m_exported = false;
}

SingleInstance::Claim SingleInstance::claim()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return Claim::noBus;
    // Exported first, so that a start that finds the name finds the method.
    m_exported = m_bus.registerObject(path(), this, QDBusConnection::ExportScriptableSlots);
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = m_bus.interface()->registerService(
        service(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    // An error reply also counts as not owned, so claim() then reports taken.
    m_owned = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    if (m_owned)
        return Claim::first;
    release();
    return Claim::taken;
}

bool SingleInstance::openRunning(const QDBusConnection &bus)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(service(), path(), kInterface, QStringLiteral("OpenPanel"));
    // Blocks for up to 5 seconds; a timeout comes back as an error message and so gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::OpenPanel()
{
    if (m_openPanel)
        m_openPanel();
}

} // namespace zephlow
