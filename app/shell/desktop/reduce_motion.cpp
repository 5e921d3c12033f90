/*
 * Turns settings from several desktop sources into one yes or no about reduced motion. The
 * constructor subscribes to changes and sends one read per source; replies and change signals both
 * end in record(), which parses the value, stores it under its key and lets decide() pick from the
 * stored answers. changed() goes out only when that result flips, so replies may arrive in any
 * order.
 */
#include "shell/desktop/reduce_motion.h"

#include "ui/portal_settings.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <array>
#include <cmath>

namespace zephlow {

namespace {

struct Source {
    const char *group;
    const char *key;
};

// In the order they are trusted.
constexpr std::array<Source, 3> kSources{{
    {"org.freedesktop.appearance", "reduced-motion"},
    {"org.gnome.desktop.interface", "enable-animations"},
    {"org.kde.kdeglobals.KDE", "AnimationDurationFactor"},
}};

// record() stores and decide() looks up by this same string, so both must build it here.
QString id(const QString &group, const QString &key)
{
    return group + u'/' + key;
}

} // namespace

MotionSetting &MotionSetting::instance()
{
    // Never deleted, so it isn't torn down among other statics at exit.
    static auto *setting = new MotionSetting;
    return *setting;
}

std::optional<bool> MotionSetting::fromPortal(const QString &group, const QString &key, const QVariant &value)
{
    const QVariant v = PortalSettings::unwrap(value);
    if (!v.isValid())
        return std::nullopt;
    const QString which = id(group, key);
    if (which == id(kSources[0].group, kSources[0].key)) {
        // 0: no preference, 1: reduced.
        bool ok = false;
        const uint preference = v.toUInt(&ok);
        if (!ok || preference > 1)
            return std::nullopt;
        return preference == 1;
    }
    if (which == id(kSources[1].group, kSources[1].key)) {
        // toBool() would also convert strings and numbers, so the type is checked first.
        if (v.metaType().id() != QMetaType::Bool)
            return std::nullopt;
        return !v.toBool();
    }
    if (which == id(kSources[2].group, kSources[2].key)) {
        bool ok = false;
        const double factor = v.toDouble(&ok);
        if (!ok || !std::isfinite(factor))
            return std::nullopt;
        // Only zero counts as reduced: 0.5 gives false, which is still an answer.
        return factor == 0;
    }
    return std::nullopt;
}

bool MotionSetting::decide(const QHash<QString, bool> &answers)
{
    // A stored false also ends the search: portal 0 with GNOME animations off gives false, not
    // true.
    for (const Source &s : kSources) {
        const auto found = answers.constFind(id(QString::fromLatin1(s.group), QString::fromLatin1(s.key)));
        if (found != answers.cend())
            return *found;
    }
    return false;
}

MotionSetting::MotionSetting()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Subscribed before the reads go out, so a change made in between isn't missed.
    PortalSettings::connectChanges(bus, this, SLOT(portalSettingChanged(QString,QString,QDBusVariant)));
    // Asked without waiting: until the answers come motion stays on.
    for (const Source &s : kSources) {
        const QString group = QString::fromLatin1(s.group);
        const QString key = QString::fromLatin1(s.key);
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(PortalSettings::read(group, key)), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, group, key] {
            const QDBusMessage answer = watcher->reply();
            // An error reply stores nothing, which lets decide() fall through to the next source.
            if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty())
                record(group, key, answer.arguments().constFirst());
            watcher->deleteLater();
        });
    }
}

void MotionSetting::portalSettingChanged(const QString &group, const QString &key, const QDBusVariant &value)
{
    record(group, key, value.variant());
}

void MotionSetting::record(const QString &group, const QString &key, const QVariant &value)
{
    const std::optional<bool> answer = fromPortal(group, key, value);
    // An unreadable value leaves the source's earlier answer standing.
    if (!answer)
        return;
    m_answers.insert(id(group, key), *answer);
    const bool reduced = decide(m_answers);
    if (reduced == m_reduced)
        return;
    m_reduced = reduced;
    Q_EMIT changed(m_reduced);
}

} // namespace zephlow
