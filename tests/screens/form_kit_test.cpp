// The form kit's busy button and cards: what they keep while the panel is
// closed, and that a card drawn from its pictures looks as one drawn afresh.
#include "screens/common/form_kit.h"
#include "ui/palette.h"
#include "ui/render_image.h"
#include "ui/surfaces.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace zephlow::test {
namespace {

TEST(PushButtonSpinner, TurnsOnlyWhileBusyAndShown)
{
    QWidget panel;
    auto *button = new PushButton(QStringLiteral("Connect"), PushButton::Kind::prominent, {}, &panel);
    button->setBusy(true);
    EXPECT_FALSE(button->spinning()) << "the panel is closed";
    panel.show();
    EXPECT_TRUE(button->spinning());
    panel.hide();
    EXPECT_FALSE(button->spinning()) << "closing the panel stops its frames";
    panel.show();
    EXPECT_TRUE(button->spinning());
    button->setBusy(false);
    EXPECT_FALSE(button->spinning());
}

// Cards as large as the MRR tab's, far over what the shared stamps keep.
TEST(CardFramePictures, ALargeCardFromItsPicturesIsTheCardDrawnAfresh)
{
    const QSizeF size(368, 420);
    for (const Scheme scheme : { Scheme::light, Scheme::dark }) {
        const PaintContext context { scheme, 2 };
        const QColor panel = Palette::panel().at(scheme);
        const QImage direct = renderToImage(
            size, context,
            [&](QPainter &p, const PaintContext &) {
                p.setRenderHint(QPainter::Antialiasing);
                CardBackground::paintFill(p, QRectF(QPointF(), size), 16, scheme);
                CardBackground::paintHairline(p, QRectF(QPointF(), size), 16, scheme);
            },
            panel);

        QWidget panelWidget;
        PaintContext::force(&panelWidget, scheme);
        auto *card = new CardFrame(16, &panelWidget);
        card->resize(size.toSize());
        panelWidget.resize(size.toSize());
        panelWidget.show();
        const auto frame = [&] {
            QImage image = blankImage(size, context, panel);
            card->render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        const QImage first = frame();
        EXPECT_EQ(card->keptPictures(), 2) << "the fill and the hairline";
        EXPECT_EQ(first, direct) << int(scheme);
        EXPECT_EQ(frame(), direct) << "drawn again from its pictures";

        card->resize(QSize(300, 200));
        QImage smaller = blankImage(QSizeF(300, 200), context, panel);
        card->render(&smaller, {}, {}, QWidget::DrawChildren);
        EXPECT_EQ(card->keptPictures(), 2) << "only those of the latest paint";

        panelWidget.hide();
        EXPECT_EQ(card->keptPictures(), 0) << "a hidden card keeps nothing";
    }
}

} // namespace
} // namespace zephlow::test
