/*
 * Checks rendering to an image under a scheme and density given by the caller, for widgets and for
 * painter callbacks. The widget test renders one page in dark while the application is light, then
 * compares it with a page built and rendered while the application itself is dark. It also checks
 * that the forced scheme does not outlast the render. The callback test follows the context into
 * the callback and measures the resulting pixels.
 */
#include "render_support.h"
#include "ui/appearance.h"
#include "ui/banners.h"
#include "ui/render_image.h"
#include "ui/sub_header.h"

#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// A sub-header (painted glass, Qt labels) above a banner: both ways of
// colouring a widget.
std::unique_ptr<QWidget> sample()
{
    auto page = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(page.get());
    column->addWidget(new SubHeader(QStringLiteral("Settings"), QStringLiteral("Zephlow 1.0"), [] {}));
    column->addWidget(new ErrorBanner(QStringLiteral("Couldn't reach Stripe."), [] {}));
    page->resize(400, page->sizeHint().height());
    return page;
}

TEST(RenderToImage, DarkContextWhileTheAppIsLightMatchesADarkApp)
{
    // The comparison means something only if the application starts out light.
    ASSERT_EQ(Appearance::instance().scheme(), Scheme::light);
    auto page = sample();
    const PaintContext dark{Scheme::dark, 2};
    const QImage offscreen = renderToImage(*page, dark, Palette::panel().at(Scheme::dark));
    // The application and the widget are left as they were.
    EXPECT_EQ(Appearance::instance().scheme(), Scheme::light);
    EXPECT_EQ(PaintContext::forced(page.get()), std::nullopt);
    EXPECT_EQ(PaintContext::of(page->findChild<QLabel *>()).scheme, Scheme::light);

    QImage whole;
    {
        // The override lasts until the end of this block, so the page is both built and rendered
        // in a dark application, and the light render further down is unaffected.
        const test::SchemeOverride app(Scheme::dark);
        auto darkPage = sample();
        whole = renderToImage(*darkPage, {Scheme::dark, 2}, Palette::panel().at(Scheme::dark));
    }
    EXPECT_EQ(offscreen, whole);
    test::save(offscreen, QStringLiteral("render-to-image"), Scheme::dark);

    // And the light render afterwards is the light one.
    const QImage light = renderToImage(*page, {Scheme::light, 2}, Palette::panel().at(Scheme::light));
    // The same page is used again, so colours left over from the dark render would show here.
    EXPECT_NE(light, offscreen);
    EXPECT_EQ(test::probe(light, {200, 2}), Palette::panel().at(Scheme::light));
}

TEST(RenderToImage, PainterCallbackGetsTheContextAndTheDensity)
{
    const PaintContext context{Scheme::dark, 3, 0.5};
    PaintContext seen;
    const QImage image = renderToImage(QSizeF(10.2, 4), context, [&](QPainter &p, const PaintContext &c) {
        seen = c;
        p.fillRect(QRectF(0, 0, 5, 4), c.color(Palette::green()));
    });
    EXPECT_EQ(seen, context);
    // 10.2 points at density 3 are 30.6 pixels, which come out as 31; 4 points give 12.
    EXPECT_EQ(image.size(), QSize(31, 12));
    EXPECT_EQ(image.devicePixelRatio(), 3);
    // The filled 5 points cover pixel columns 0 to 14. Column 3 is inside and column 20 outside,
    // where the image stays transparent because no background was passed.
    EXPECT_EQ(image.pixelColor(3, 3), Palette::green().at(Scheme::dark));
    EXPECT_EQ(image.pixelColor(20, 3).alpha(), 0);
}

} // namespace
} // namespace zephlow
