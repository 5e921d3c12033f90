// The desktop portal's settings the tray item follows, from a portal on the
// private bus: the wish for less motion, and the colour scheme its icons are
// drawn for.
#include "manual_frame_timer.h"
#include "shell/desktop/reduce_motion.h"
#include "shell/tray/icon_animator.h"
#include "support/private_bus.h"
#include "ui/appearance.h"

#include "../store/store_fixture.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace zephlow::test {
namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The portal's Settings interface over a table of values.
class FakePortalSettings : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    explicit FakePortalSettings(QObject *parent)
        : QDBusAbstractAdaptor(parent)
    {
    }

    void change(const QString &group, const QString &key, const QVariant &value)
    {
        values.insert(group + u'/' + key, value);
        Q_EMIT SettingChanged(group, key, QDBusVariant(value));
    }

    QHash<QString, QVariant> values;

public Q_SLOTS:
    // Answers as the portal does: the value wrapped twice, or an error.
    QDBusVariant Read(const QString &group, const QString &key, const QDBusMessage &message)
    {
        const auto found = values.constFind(group + u'/' + key);
        if (found == values.cend()) {
            message.setDelayedReply(true);
            QDBusConnection::sessionBus().send(message.createErrorReply(
                QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such setting")));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*found)));
    }

Q_SIGNALS:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

class PortalTest : public ::testing::Test {
protected:
    PortalTest()
        // On a connection of its own, as it would be in its own process.
        : portal(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal")))
        , settings(new FakePortalSettings(&root))
    {
        settings->values.insert(QStringLiteral("org.gnome.desktop.interface/enable-animations"), false);
        EXPECT_TRUE(portal.registerObject(kPortalPath, &root, QDBusConnection::ExportAdaptors));
        EXPECT_TRUE(portal.registerService(kPortal));
    }
    ~PortalTest() override
    {
        portal.unregisterService(kPortal);
        portal.unregisterObject(kPortalPath);
        QDBusConnection::disconnectFromBus(portal.name());
    }

    QDBusConnection portal;
    QObject root;
    FakePortalSettings *settings;
};

TEST_F(PortalTest, MotionIsReadAndFollowed)
{
    // The first use in this program, so it reads what the portal holds now.
    MotionSetting &motion = MotionSetting::instance();
    EXPECT_TRUE(waitFor([&] { return motion.reduced(); })) << "animations switched off in GNOME";

    auto owned = std::make_unique<ManualFrameTimer>();
    ManualFrameTimer *timer = owned.get();
    TrayIconAnimator animator([] { return 0.0; }, {}, std::move(owned));
    animator.play(true);
    EXPECT_EQ(timer->starts, 0) << "no animation while motion is reduced";

    // The portal's own key outranks GNOME's.
    settings->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"), 0u);
    EXPECT_TRUE(waitFor([&] { return !motion.reduced(); }));
    animator.play(true);
    EXPECT_EQ(timer->starts, 1);

    settings->change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("reduced-motion"), 1u);
    EXPECT_TRUE(waitFor([&] { return motion.reduced(); }));
}

TEST_F(PortalTest, SchemeChangesReachTheIcons)
{
    Appearance &appearance = Appearance::instance();
    appearance.setOverride(std::nullopt);
    std::optional<Scheme> announced;
    QObject context;
    QObject::connect(&appearance, &Appearance::changed, &context, [&](Scheme s) { announced = s; });
    const QString group = QStringLiteral("org.freedesktop.appearance");
    const QString key = QStringLiteral("color-scheme");
    // Each step a change from what the process shows now, whatever an
    // earlier run of this test left it on.
    const Scheme first = appearance.scheme() == Scheme::dark ? Scheme::light : Scheme::dark;
    const Scheme second = first == Scheme::dark ? Scheme::light : Scheme::dark;
    for (const Scheme wanted : {first, second, first}) {
        announced.reset();
        settings->change(group, key, wanted == Scheme::dark ? 1u : 2u);
        EXPECT_TRUE(waitFor([&] { return appearance.scheme() == wanted; })) << int(wanted);
        EXPECT_EQ(announced, wanted);
    }
}

} // namespace
} // namespace zephlow::test

#include "portal_desktop_test.moc"
