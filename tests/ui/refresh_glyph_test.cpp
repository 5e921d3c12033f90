// The turning refresh symbol: its angle follows the clock; frames run only
// while it spins and can be seen.
#include "ui/refresh_glyph.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

TEST(RefreshGlyph, OneClockwiseTurnPerSecondFromTheClock)
{
    struct Case {
        qint64 ms;
        qreal degrees;
    };
    // One turn in 1000 ms is 0.36 degrees per millisecond, so 999 ms gives 359.64 and the next
    // millisecond starts again at 0. Times before the epoch wrap upwards too: -250 lies 750 ms
    // into its second, hence 270.
    const Case cases[] = {
        {1749988800000, 0},
        {1749988800250, 90},
        {1749988800500, 180},
        {1749988800999, 359.64},
        {1749988801000, 0},
        {-250, 270},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(RefreshGlyph::angle(c.ms), c.degrees, 1e-9) << c.ms;
}

TEST(RefreshGlyph, TurnsOnlyWhileSpinningAndShownAndStopsUnturned)
{
    QWidget host;
    QList<qreal> angles;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1749988800750, Qt::UTC);
    // The clock is frozen 750 ms into a second, so a frame drawn while spinning reports 270. Later
    // frames are recognised by the growing list, not by a new angle.
    RefreshGlyph glyph(&host, [&](qreal degrees) { angles << degrees; }, [&] { return at; });

    glyph.setSpinning(true);
    EXPECT_FALSE(glyph.turning()) << "the host is hidden";
    EXPECT_TRUE(angles.isEmpty());

    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    EXPECT_TRUE(glyph.turning());
    ASSERT_FALSE(angles.isEmpty());
    EXPECT_EQ(angles.last(), 270) << "the first frame at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return angles.size() >= 2; })) << "frames follow";

    host.hide();
    EXPECT_FALSE(glyph.turning());
    // Spinning was never switched off, so showing the host again is enough to resume.
    host.show();
    EXPECT_TRUE(glyph.turning());

    glyph.setSpinning(false);
    EXPECT_FALSE(glyph.turning());
    EXPECT_EQ(angles.last(), 0);
}

} // namespace
} // namespace zephlow
