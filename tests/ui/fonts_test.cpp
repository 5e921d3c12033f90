#include "ui/fonts.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

TEST(Fonts, FamiliesComeFromTheInstalledPackages)
{
    EXPECT_EQ(QFontInfo(Fonts::uTitle()).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(Fonts::uDisplay()).family(), QStringLiteral("Quicksand"));
    EXPECT_EQ(QFontInfo(Fonts::monospaced(12)).family(), QStringLiteral("DejaVu Sans Mono"));
}

TEST(Fonts, SizesAreDeviceIndependentPixels)
{
    // A 13-pixel font is 13 pixels tall in the em, not a third larger.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(qRound(Fonts::logicalDpi() / 0.0254));
    image.setDotsPerMeterY(qRound(Fonts::logicalDpi() / 0.0254));
    QPainter p(&image);
    p.setFont(Fonts::uTitle());
    EXPECT_NEAR(QFontInfo(p.font()).pixelSize(), 13, 0.5);
    EXPECT_NEAR(Fonts::pointSize(12.5) * Fonts::logicalDpi() / 72.0, 12.5, 1e-9);
}

TEST(TabularText, DigitsShareOneWidth)
{
    const QFont font = Fonts::rounded(10.5, QFont::DemiBold);
    EXPECT_DOUBLE_EQ(TabularText::width(font, u"+$1,111/mo"), TabularText::width(font, u"+$8,888/mo"));
    EXPECT_DOUBLE_EQ(TabularText::width(font, u"11"), 2 * TabularText::width(font, u"0"));
    EXPECT_DOUBLE_EQ(TabularText::width(font, u""), 0);
    const QFontMetricsF fm(font);
    EXPECT_DOUBLE_EQ(TabularText::width(font, u"/mo"), fm.horizontalAdvance(QStringLiteral("/mo")));
}

} // namespace
} // namespace zephlow
