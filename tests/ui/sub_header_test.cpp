/*
 * Builds a header row with a back button, a title, an optional subtitle and an optional trailing
 * widget, then checks its actions, geometry and painted pixels. Each test sizes the header to 400
 * points across, shows it and waits for the window before reading positions or sending input.
 * Expected positions are sums of paddings and sizes, and expected pixels come from the panel
 * colour or from the same glass painted alone.
 */
#include "render_support.h"
#include "ui/shapes.h"
#include "ui/sub_header.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::near;
using test::probe;

TEST(SubHeader, BackButtonAndEscapeRunTheSameAction)
{
    // The action captures this counter by reference, so it is declared before the header and
    // outlives it.
    int backs = 0;
    SubHeader header(QStringLiteral("Settings"), std::nullopt, [&] { ++backs; });
    header.resize(400, header.sizeHint().height());
    header.show();
    QApplication::setActiveWindow(&header);
    // An assertion rather than an expectation: key events to a window that never became active
    // would fail for reasons that have nothing to do with the header.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&header));

    IconButton *back = header.backButton();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_EQ(backs, 1);
    QTest::keyClick(&header, Qt::Key_Escape);
    EXPECT_EQ(backs, 2);
    // Return is not a second way back, even right after the button was clicked: the count stays at
    // 2.
    QTest::keyClick(&header, Qt::Key_Return);
    EXPECT_EQ(backs, 2);
    // The back button is round: its corners take no clicks.
    QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(backs, 2);
}

TEST(SubHeader, TitleAloneIsCentredAgainstTheBackButton)
{
    SubHeader header(QStringLiteral("Settings"), std::nullopt, [] {});
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    // No subtitle means no label at all, not an empty one that would still take a line.
    EXPECT_EQ(header.subtitleLabel(), nullptr);
    EXPECT_EQ(header.height(), 52); // 10 + 2 + 28 + 2 + 10
    // Geometry is relative to the parent, here the ring, while the circle below is in the header's
    // coordinates. The 28 point button with 2 points on each side makes the circle's 32.
    EXPECT_EQ(header.backButton()->geometry().topLeft(), QPoint(2, 2)); // in its ring
    EXPECT_EQ(header.backCircle(), QRectF(10, 10, 32, 32));
    const QRect title(header.titleLabel()->mapTo(&header, QPoint(0, 0)), header.titleLabel()->size());
    // QRect's centre is rounded to whole points, hence the tolerance of one.
    EXPECT_NEAR(title.center().y(), header.backCircle().center().y(), 1);
    EXPECT_EQ(title.left(), 10 + 32 + 4 + 4); // the ring, its trailing room, the row's spacing
}

TEST(SubHeader, SubtitleUnderTheTitleAndTrailingAtTheRightEnd)
{
    // The test never deletes this widget; it is handed to the header.
    auto *trailing = new TextButton(QStringLiteral("Stripe"), Palette::accent());
    SubHeader header(QStringLiteral("Net new MRR"), QStringLiteral("+$1,240 in 30 days"), [] {}, trailing);
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    ASSERT_NE(header.subtitleLabel(), nullptr);
    EXPECT_EQ(header.subtitleLabel()->text(), QStringLiteral("+$1,240 in 30 days"));
    // QRect's bottom is its last row, top + height - 1, so one more is the first row beneath: the
    // two labels touch without a gap.
    EXPECT_EQ(header.subtitleLabel()->geometry().top(), header.titleLabel()->geometry().bottom() + 1);
    EXPECT_EQ(header.subtitleLabel()->geometry().left(), header.titleLabel()->geometry().left());
    EXPECT_EQ(header.titleLabel()->mapTo(&header, QPoint(0, 0)).x(), 10 + 32 + 4 + 4);
    // QRect's right is the last column inside, so a 10 point padding in a width of 400 ends the
    // widget at 389, not 390.
    EXPECT_EQ(trailing->geometry().right(), 400 - 10 - 1);
}

TEST(SubHeader, BackButtonOnAGlassCircleInBothSchemes)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        SubHeader header(QStringLiteral("Settings"), QStringLiteral("Zephlow 1.0"), [] {});
        header.resize(400, header.sizeHint().height());
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        const QImage image = test::renderWidget(QStringLiteral("sub-header"), header, s);
        // The circle is in header coordinates and the reference image has the header's size, so
        // one point can be probed in both images.
        const QRectF circle = header.backCircle();
        // The same glass drawn alone is the reference.
        const QImage glass = test::render(QStringLiteral("sub-header-glass"), header.size(), s, [&](QPainter &p) {
            GlassSurface::paint(p, Shapes::circle(circle), s);
        });
        const QPointF inRing(circle.left() + 2, circle.center().y()); // between the circle's edge and the button
        EXPECT_EQ(probe(image, inRing), probe(glass, inRing));
        if (s == Scheme::dark) { // light glass is close to the light panel
            EXPECT_FALSE(near(probe(image, inRing), Palette::panel().at(s)));
        }
        // Both points lie outside the circle, one in the corner and one in the padding above the
        // title, and must keep the exact panel colour.
        EXPECT_EQ(probe(image, {1, 1}), Palette::panel().at(s));
        EXPECT_EQ(probe(image, {200, 2}), Palette::panel().at(s));
    }
}

// The subtitle has no line limit: a long account name wraps under the title,
// whole, beside the trailing controls, and the header grows to hold it.
TEST(SubHeader, ALongSubtitleWrapsWhole)
{
    // Two ways to be too long: 200 characters with spaces to wrap at, and 93 without a space,
    // which fit only if the word itself is broken.
    const QString words = QStringLiteral("Northwind Traders International Holdings ").repeated(5).left(200).trimmed();
    const QString oneWord = QStringLiteral("NorthwindTradersInternationalHoldings").repeated(3).left(93);
    for (const QString &name : {words, oneWord}) {
        SCOPED_TRACE(name.toStdString());
        auto *trailing = new TextButton(QStringLiteral("Stripe"), Palette::accent());
        SubHeader header(QStringLiteral("Net new MRR"), name, [] {}, trailing);
        // The height of wrapped text depends on the width, so it is asked for at 400 instead of
        // taken from the size hint.
        header.resize(400, header.heightForWidth(400));
        header.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
        TextBlock *subtitle = header.subtitleLabel();
        ASSERT_NE(subtitle, nullptr);
        EXPECT_EQ(subtitle->text(), name);
        const QFontMetricsF fm(subtitle->model().font);
        EXPECT_GE(subtitle->height(), 2 * fm.height()) << "more than one line";
        // Tall enough for its wrapped lines and, by the next check, no line wider than the label,
        // so nothing is cut off on either axis.
        EXPECT_GE(subtitle->height(), subtitle->heightForWidth(subtitle->width()));
        EXPECT_LE(subtitle->layout().size.width(), subtitle->width());
        EXPECT_LT(subtitle->mapTo(&header, QPoint(subtitle->width(), 0)).x(), trailing->geometry().left());
        EXPECT_LE(subtitle->mapTo(&header, QPoint(0, subtitle->height())).y() + SubHeader::Style().padding,
            header.height());
        test::renderWidget(name == words ? QStringLiteral("sub-header-long-subtitle")
                                         : QStringLiteral("sub-header-one-word-subtitle"),
            header, Scheme::light);
    }
}

} // namespace
} // namespace zephlow
