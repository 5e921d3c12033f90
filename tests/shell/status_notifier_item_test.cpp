// The icon images as the StatusNotifierItem protocol carries them.
#include "shell/tray/status_notifier_item.h"

#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(SniPixmap, ArgbInNetworkByteOrder)
{
    // Two pixels with four unlike channels each show a swapped channel or pixel order, and an
    // alpha of 0x80 shows whether the colours are scaled by it.
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0x11, 0x22, 0x33, 0x80));
    image.setPixel(1, 0, qRgba(0xff, 0x00, 0x7f, 0xff));
    const SniPixmap pixmap = SniPixmap::fromImage(image);
    EXPECT_EQ(pixmap.width, 2);
    EXPECT_EQ(pixmap.height, 1);
    // Alpha comes first, then red, green and blue, so qRgba(0x11, 0x22, 0x33, 0x80) gives 80 11 22
    // 33.
    EXPECT_EQ(pixmap.bytes.toHex(' '), "80 11 22 33 ff ff 00 7f");
    EXPECT_EQ(pixmap.toImage(), image);
}

TEST(SniPixmap, PremultipliedImagesAreSentStraight)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(255, 0, 0, 128));
    const SniPixmap pixmap = SniPixmap::fromImage(image);
    EXPECT_EQ(quint8(pixmap.bytes[0]), 128);
    // Premultiplied, the red is stored near 128; dividing by the alpha again may round to 254.
    EXPECT_GE(quint8(pixmap.bytes[1]), 254) << "not darkened by its alpha";
}

TEST(SniPixmap, MalformedDataGivesNoImage)
{
    // Two by two pixels of four bytes need 16, so 15 is one short.
    EXPECT_TRUE((SniPixmap{2, 2, QByteArray(15, 0)}).toImage().isNull());
    EXPECT_TRUE((SniPixmap{-1, 2, QByteArray()}).toImage().isNull());
}

} // namespace
} // namespace zephlow::test
