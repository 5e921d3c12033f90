#include "render_support.h"
#include "ui/shapes.h"
#include "ui/sub_header.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::near;
using test::probe;

TEST(SubHeader, BackButtonAndEscapeRunTheSameAction)
{
    int backs = 0;
    SubHeader header(QStringLiteral("Settings"), std::nullopt, [&] { ++backs; });
    header.resize(400, header.sizeHint().height());
    header.show();
    QApplication::setActiveWindow(&header);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&header));

    IconButton *back = header.backButton();
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    EXPECT_EQ(backs, 1);
    QTest::keyClick(&header, Qt::Key_Escape);
    EXPECT_EQ(backs, 2);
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
    EXPECT_EQ(header.subtitleLabel(), nullptr);
    EXPECT_EQ(header.height(), 52); // 10 + 2 + 28 + 2 + 10
    EXPECT_EQ(header.backButton()->geometry().topLeft(), QPoint(2, 2)); // in its ring
    EXPECT_EQ(header.backCircle(), QRectF(10, 10, 32, 32));
    const QRect title = header.titleLabel()->geometry();
    EXPECT_NEAR(title.center().y(), header.backCircle().center().y(), 1);
    EXPECT_EQ(title.left(), 10 + 32 + 4 + 4); // the ring, its trailing room, the row's spacing
}

TEST(SubHeader, SubtitleUnderTheTitleAndTrailingAtTheRightEnd)
{
    auto *trailing = new TextButton(QStringLiteral("Stripe"), Palette::accent());
    SubHeader header(QStringLiteral("Net new MRR"), QStringLiteral("+$1,240 in 30 days"), [] {}, trailing);
    header.resize(400, header.sizeHint().height());
    header.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&header));
    ASSERT_NE(header.subtitleLabel(), nullptr);
    EXPECT_EQ(header.subtitleLabel()->text(), QStringLiteral("+$1,240 in 30 days"));
    EXPECT_EQ(header.subtitleLabel()->geometry().top(), header.titleLabel()->geometry().bottom() + 1);
    EXPECT_EQ(header.subtitleLabel()->geometry().left(), header.titleLabel()->geometry().left());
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
        EXPECT_EQ(probe(image, {1, 1}), Palette::panel().at(s));
        EXPECT_EQ(probe(image, {200, 2}), Palette::panel().at(s));
    }
}

} // namespace
} // namespace zephlow
