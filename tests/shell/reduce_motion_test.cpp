// Reading the desktop's wish for less motion from the portal's settings.
#include "shell/desktop/reduce_motion.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

// Each desktop says it in its own way: a number, a flag that means the opposite, and a factor
// where only 0 asks for less motion.
TEST(MotionSetting, PortalValues)
{
    const QString fd = QStringLiteral("org.freedesktop.appearance");
    const QString gnome = QStringLiteral("org.gnome.desktop.interface");
    const QString kde = QStringLiteral("org.kde.kdeglobals.KDE");
    struct Row {
        QString group;
        const char *key;
        QVariant value;
        // nullopt stands for no answer: an unknown key, a number out of range or a value of the
        // wrong type, such as the text "false". It must not become false, because false is an
        // answer and would stop later sources from being asked.
        std::optional<bool> reduced;
    };
    const QList<Row> rows = {
        {fd, "reduced-motion", QVariant(1u), true},
        {fd, "reduced-motion", QVariant(0u), false},
        {fd, "reduced-motion", QVariant(7u), std::nullopt},
        // Read answers arrive wrapped in variants.
        {fd, "reduced-motion", QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(1u)))), true},
        {gnome, "enable-animations", QVariant(false), true},
        {gnome, "enable-animations", QVariant(true), false},
        {gnome, "enable-animations", QVariant(QStringLiteral("false")), std::nullopt},
        {kde, "AnimationDurationFactor", QVariant(0.0), true},
        {kde, "AnimationDurationFactor", QVariant(0.5), false},
        {kde, "AnimationDurationFactor", QVariant(), std::nullopt},
        {fd, "color-scheme", QVariant(1u), std::nullopt},
        {gnome, "gtk-theme", QVariant(false), std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MotionSetting::fromPortal(row.group, QString::fromLatin1(row.key), row.value), row.reduced)
            << row.group.toStdString() << " " << row.key << " " << row.value.toString().toStdString();
}

// The order is freedesktop, GNOME, KDE, whatever order the hash keeps its entries in.
TEST(MotionSetting, FirstSourceWithAnAnswerDecides)
{
    const QString fd = QStringLiteral("org.freedesktop.appearance/reduced-motion");
    const QString gnome = QStringLiteral("org.gnome.desktop.interface/enable-animations");
    const QString kde = QStringLiteral("org.kde.kdeglobals.KDE/AnimationDurationFactor");
    struct Row {
        QHash<QString, bool> answers;
        bool reduced;
    };
    // A false from GNOME beats a true from KDE, since the first answer counts and not the first
    // wish for less motion. With no answers at all, motion stays on.
    const QList<Row> rows = {
        {{}, false},
        {{{kde, true}}, true},
        {{{gnome, false}, {kde, true}}, false},
        {{{fd, true}, {gnome, false}}, true},
        {{{fd, false}, {gnome, true}, {kde, true}}, false},
    };
    for (const Row &row : rows)
        EXPECT_EQ(MotionSetting::decide(row.answers), row.reduced) << QStringList(row.answers.keys()).join(' ').toStdString();
}

} // namespace
} // namespace zephlow::test
