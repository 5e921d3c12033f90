// The form kit's busy button and cards: what they keep while the panel is
// closed, and that a card drawn from its pictures looks as one drawn afresh;
// selected segments and disabled buttons told apart at a glance; pop-up
// menus that mark the chosen entry only.
#include "../ui/render_support.h"

#include "screens/common/form_kit.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/render_image.h"
#include "ui/surfaces.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <gtest/gtest.h>

#include <cmath>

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

// Relative luminance on the 0 to 255 scale of the channels.
qreal luminance(const QColor &c)
{
    return 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
}

// The least difference of fill a person tells at a glance, in either scheme.
constexpr qreal kPlainDifference = 20;

// Share's Design and Size, Settings' chart style and the tray-mode picker
// are all this control.
TEST(SegmentedContrast, TheSelectedSegmentStandsOutInBothSchemes)
{
    QWidget panel;
    auto *picker = new Segmented({QStringLiteral("Bars"), QStringLiteral("Wave"), QStringLiteral("Lines")}, 1,
                                 false, &panel);
    picker->resize(picker->sizeHint());
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        const QImage image = renderWidget(QStringLiteral("segmented-picker"), *picker, scheme);
        // Beside each title, where only the fill shows.
        const auto fill = [&](int i) {
            const QRectF r = picker->segmentRect(i);
            return probe(image, QPointF(r.left() + 4, r.center().y()));
        };
        const QColor selected = fill(1);
        EXPECT_EQ(selected, Palette::periodSelection().at(scheme)) << selected;
        for (const int i : {0, 2})
            EXPECT_GE(std::abs(luminance(selected) - luminance(fill(i))), kPlainDifference)
                << selected << " against " << fill(i);
    }
}

TEST(PushButtonContrast, ADisabledProminentButtonLosesItsAccentInBothSchemes)
{
    QWidget panel;
    auto *connect = new PushButton(QStringLiteral("Connect"), PushButton::Kind::prominent, {}, &panel);
    connect->resize(240, connect->sizeHint().height());
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        // Inside the rounded corner's reach, clear of the centred title.
        const QPointF spot(12, connect->height() / 2.0);
        connect->setEnabled(true);
        const QColor enabled = probe(renderWidget(QStringLiteral("connect-enabled"), *connect, scheme), spot);
        connect->setEnabled(false);
        const QColor disabled = probe(renderWidget(QStringLiteral("connect-disabled"), *connect, scheme), spot);
        EXPECT_TRUE(near(enabled, Palette::accent().at(scheme))) << enabled;
        EXPECT_GE(std::abs(luminance(enabled) - luminance(disabled)), kPlainDifference)
            << enabled << " against " << disabled;
        EXPECT_LT(disabled.hsvSaturation(), 30) << "no accent left: " << disabled;
    }
}

// The contrast ratio of two opaque colours, 1 to 21, from their relative
// luminance in linear light.
qreal contrast(const QColor &a, const QColor &b)
{
    const auto linear = [](qreal c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const auto relative = [&](const QColor &c) {
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const qreal x = relative(a);
    const qreal y = relative(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The button held while the store checks a key still tells what it does:
// its title reads against its fill as body text does.
TEST(PushButtonContrast, AHeldButtonsTitleReadsAgainstItsFill)
{
    QWidget panel;
    auto *connect = new PushButton(QStringLiteral("Checking key\u2026"), PushButton::Kind::prominent, {}, &panel);
    connect->resize(240, connect->sizeHint().height());
    connect->setBusy(true);
    connect->setHeld(true);
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        SCOPED_TRACE(schemeName(scheme).toStdString());
        const QImage image = renderWidget(QStringLiteral("connect-checking"), *connect, scheme);
        const QColor fill = probe(image, {12, connect->height() / 2.0});
        // The title's ink: the pixel of its strokes that differs most from
        // the fill, where a stem covers whole pixels.
        const QFontMetricsF fm(Fonts::system(PushButtonStyle().fontSize, QFont::Medium));
        const QRectF title(connect->width() / 2.0 - fm.horizontalAdvance(connect->text()) / 2,
                           connect->height() / 2.0 - fm.ascent() / 2, fm.horizontalAdvance(connect->text()) / 2,
                           fm.ascent());
        qreal best = 1;
        for (qreal y = title.top(); y < title.bottom(); y += 0.5 / kRenderScale)
            for (qreal x = title.left(); x < title.right(); x += 0.5 / kRenderScale)
                best = std::max(best, contrast(probe(image, {x, y}), fill));
        EXPECT_GE(best, 4.5) << "fill " << fill;
    }
}

TEST(PopUpMenu, OnlyTheChosenEntryCarriesAMark)
{
    PopUpButton button;
    button.setEntries({{QStringLiteral("Illustrated"), QStringLiteral("lorelei")}, {QString(), {}},
                       {QStringLiteral("Gradient"), QStringLiteral("glass")},
                       {QStringLiteral("R&D"), QStringLiteral("initials")}},
                      QStringLiteral("glass"));
    const std::unique_ptr<QMenu> menu(button.makeMenu(nullptr));
    const QList<QAction *> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[1]->isSeparator());
    for (const int i : {0, 2, 3}) {
        // A checkable item draws an empty box before every other item in some styles.
        EXPECT_FALSE(actions[i]->isCheckable()) << i;
        EXPECT_EQ(!actions[i]->icon().isNull(), i == 2) << i;
    }
    EXPECT_EQ(actions[3]->iconText(), "R&D");
    actions[3]->trigger();
    EXPECT_EQ(button.chosen(), QStringLiteral("initials"));
    const std::unique_ptr<QMenu> again(button.makeMenu(nullptr));
    EXPECT_FALSE(again->actions().at(3)->icon().isNull());
    EXPECT_TRUE(again->actions().at(2)->icon().isNull());

    // A picture of it, to look at.
    again->ensurePolished();
    again->adjustSize();
    save(again->grab().toImage(), QStringLiteral("popup-menu"), Scheme::light);
}

} // namespace
} // namespace zephlow::test
