/*
 * Checks how a light or dark scheme is chosen from three sources: an override text, the desktop
 * portal's setting and the window colour. The first two may give no answer, the last one decides.
 */
#include "ui/appearance.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

TEST(Appearance, OverrideNamesAScheme)
{
    EXPECT_EQ(Appearance::fromOverride(QStringLiteral("dark")), Scheme::dark);
    EXPECT_EQ(Appearance::fromOverride(QStringLiteral(" Light ")), Scheme::light);
    // An unset override and an unknown word both count as no choice.
    EXPECT_EQ(Appearance::fromOverride(QString()), std::nullopt);
    EXPECT_EQ(Appearance::fromOverride(QStringLiteral("auto")), std::nullopt);
}

TEST(Appearance, PortalColourScheme)
{
    // The portal sends an unsigned number: 1 is dark, 2 is light, 0 is no preference.
    EXPECT_EQ(Appearance::fromPortal(QVariant(1u)), Scheme::dark);
    EXPECT_EQ(Appearance::fromPortal(QVariant(2u)), Scheme::light);
    EXPECT_EQ(Appearance::fromPortal(QVariant(0u)), std::nullopt);
    EXPECT_EQ(Appearance::fromPortal(QVariant()), std::nullopt);
    // Read answers a variant inside a variant.
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(1u)))));
    EXPECT_EQ(Appearance::fromPortal(nested), Scheme::dark);
}

TEST(Appearance, WindowLightnessDecidesWithoutPortal)
{
    EXPECT_EQ(Appearance::fromWindowColor(QColor(0xEF, 0xEF, 0xEF)), Scheme::light);
    EXPECT_EQ(Appearance::fromWindowColor(QColor(0x2B, 0x2B, 0x2B)), Scheme::dark);
}

} // namespace
} // namespace zephlow
