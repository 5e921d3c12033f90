// The keyboard's focus ring on each kind of control, in both schemes, for
// people to look at (build/tests/screens/renders/focus-ring-*.png). Each
// picture must show the ring outside the control, with a gap of the panel's
// colour between them, so that it shows on a filled accent button too.
#include "../ui/render_support.h"

#include "screens/common/form_kit.h"
#include "screens/common/stat_tile.h"
#include "ui/banners.h"
#include "ui/buttons.h"
#include "ui/focus_ring.h"
#include "ui/tab_bar.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

// One row of the table the loop walks. The name ends up in the trace and in the picture's file
// name, so two rows sharing a name would write to the same picture. The last two members differ
// only for the text field, where the inner line edit holds the keyboard focus while the ring
// belongs around the whole field.
struct Control {
    const char *name;
    QWidget *widget; // what takes the focus
    QWidget *target; // what the ring goes around
};

TEST(FocusRingRenders, EachKindOfControlShowsTheRingOutsideWithAGap)
{
    QWidget window;
    window.setFixedWidth(400);
    auto *column = new QVBoxLayout(&window);
    column->setContentsMargins(16, 16, 16, 16);
    // Wider than the 10 the crop adds on each side below, so a neighbour above or below stays out
    // of the picture of a control whose shape is its own bounds.
    column->setSpacing(14);

    auto *filled = new PushButton(QStringLiteral("Connect"), PushButton::Kind::prominent, {}, &window);
    auto *plain = new PushButton(QStringLiteral("Open Stripe"), PushButton::Kind::bordered,
                                 QStringLiteral("arrow.up.forward.app"), &window);
    auto *text = new TextButton(QStringLiteral("Paste"), Palette::accent(), &window);
    auto *icon = new IconButton(QStringLiteral("gearshape"), {}, &window);
    auto *on = new MiniSwitch(true, &window);
    auto *off = new MiniSwitch(false, &window);
    auto *field = new KeyField(&window);
    auto *segmented = new Segmented({QStringLiteral("Bars"), QStringLiteral("Line")}, 0, false, &window);
    auto *popUp = new PopUpButton(&window);
    popUp->setEntries({{QStringLiteral("US Dollar"), QStringLiteral("usd")}}, QStringLiteral("usd"));
    auto *tabs = new TabBar({{QStringLiteral("Overview"), QStringLiteral("square.grid.2x2")},
                             {QStringLiteral("Activity"), QStringLiteral("bolt")}},
                            0, {}, &window);
    auto *row = new RowButton(&window);
    row->setMinimumHeight(40);
    auto *rowLabel = new QHBoxLayout(row);
    rowLabel->setContentsMargins(12, 0, 12, 0);
    rowLabel->addWidget(new QLabel(QStringLiteral("Add another Stripe account"), row));
    StatTile netNew{QStringLiteral("Net new MRR"), QStringLiteral("+$1,240"), {}, {}, {}, true};
    auto *tile = new StatTileView(netNew, &window);

    auto *small = new QHBoxLayout;
    small->setSpacing(14);
    for (QWidget *w : std::initializer_list<QWidget *>{text, icon, on, off, segmented, popUp})
        small->addWidget(w);
    // Takes up the width left over, so the small controls sit together at the left.
    small->addStretch(1);
    column->addWidget(filled);
    column->addWidget(plain);
    column->addLayout(small);
    column->addWidget(field);
    column->addWidget(row);
    column->addWidget(tile);
    column->addWidget(tabs);

    // The tab bar is laid out as one widget, but its buttons are ringed one at a time, so the
    // first button stands for them.
    const QList<Control> controls = {
        {"filled-button", filled, filled}, {"plain-button", plain, plain},
        {"text-button", text, text},       {"icon-button", icon, icon},
        {"toggle-on", on, on},             {"toggle-off", off, off},
        {"text-field", field->edit(), field}, {"segmented", segmented, segmented},
        {"pop-up", popUp, popUp},          {"tab-item", tabs->button(0), tabs->button(0)},
        {"row", row, row},                 {"tile", tile, tile},
    };

    // A widget gets the keyboard focus only while its window is active, so nothing below would
    // mean anything if this wait failed.
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The probe points and the expected colour are worked out from this default style, so they
    // follow a change to its gap, width or opacity.
    const FocusRingStyle ring;
    for (const Scheme scheme : {Scheme::light, Scheme::dark}) {
        test::SchemeOverride forced(scheme);
        const QColor bg = Palette::panel().at(scheme);
        for (const Control &c : controls) {
            SCOPED_TRACE(std::string(c.name) + " " + test::schemeName(scheme).toStdString());
            c.widget->clearFocus();
            // The baseline for both probes: same scheme and background, taken before this control
            // is given the focus.
            const QImage before = renderToImage(window, test::context(scheme), bg);
            c.widget->setFocus(Qt::TabFocusReason);
            FocusRing::ring(c.widget);
            ASSERT_TRUE(FocusRing::ringed(c.widget));
            // A control that describes its own shape is measured by it; for others the cast gives
            // null and the widget's bounds serve. Only the rect is read here, so the 6 has no
            // effect on the probes.
            const auto *shaped = dynamic_cast<const FocusShaped *>(c.target);
            const FocusShape shape = shaped ? shaped->focusShape() : FocusShape{QRectF(c.target->rect()), 6};
            // The shape is in the target's own coordinates, while the pictures cover the window: a
            // rect starting at 0 in a target placed 16 from the left gets a left edge of 16.
            const QRectF inWindow = shape.rect.translated(c.target->mapTo(&window, QPointF(0, 0)));

            const QImage image = renderToImage(window, test::context(scheme), bg);
            const qreal margin = 10;
            const QRectF crop = inWindow.adjusted(-margin, -margin, margin, margin);
            // The image counts pixels and the crop counts window units, hence the scale; rounding
            // outwards keeps partly covered pixels. Saving comes before the colour checks, so a
            // failing control still leaves a picture to look at.
            test::save(image.copy(QRectF(crop.topLeft() * test::kRenderScale, crop.size() * test::kRenderScale)
                                      .toAlignedRect()),
                       QStringLiteral("focus-ring-") + QLatin1String(c.name), scheme);

            // Left of the control, level with its middle: the gap keeps what
            // was there, the ring is the accent over it.
            const qreal y = inWindow.center().y();
            // Both points lie in the middle of their band, away from blended edges. With a left
            // edge of 16, a gap of 2 and a width of 3, say, they would fall at 15 and 12.5.
            const QPointF gapAt(inWindow.left() - ring.gap / 2, y);
            const QPointF ringAt(inWindow.left() - ring.gap - ring.width / 2, y);
            EXPECT_TRUE(test::near(test::probe(image, gapAt), test::probe(before, gapAt), 3))
                << test::probe(image, gapAt);
            // The stroke has an opacity, so the expected colour is the accent laid over what the
            // baseline shows at that point, not the plain accent.
            const QColor stroke = test::over(test::probe(before, ringAt), Palette::accent().at(scheme, ring.opacity));
            EXPECT_TRUE(test::near(test::probe(image, ringAt), stroke, 12))
                << test::probe(image, ringAt) << " instead of " << stroke;
        }
    }

    // Focus from a click shows none.
    filled->setFocus(Qt::MouseFocusReason);
    // The loop left the focus on the tile, so this is a real change of focus, and only its reason
    // differs from the one used above.
    EXPECT_FALSE(FocusRing::ringed(filled));
    // The frame may be missing or merely hidden; either counts as no ring.
    QWidget *frame = window.findChild<QWidget *>(QStringLiteral("focusRing"));
    EXPECT_TRUE(!frame || !frame->isVisible());
}

} // namespace
} // namespace zephlow
