/*
 * Checks the kit's buttons in two ways. Looks are tested by painting through the static paint
 * functions into an image and comparing single pixels with the colour expected there, the primary
 * colour laid over the panel at the state's highlight opacity. Behaviour is tested on real
 * widgets, which are sent mouse, key, enter and leave events while signal connections count the
 * clicks. The state table is shared by the painting tests, and the focus test at the end joins
 * both ways, since it presses keys in a live window and then searches its picture for the ring.
 */
#include "render_support.h"
#include "ui/buttons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace zephlow {
namespace {

using test::near;
using test::over;
using test::probe;
using test::renderWidget;
using test::SchemeOverride;

// Sends the enter or leave event straight to the widget, so the state changes without a real
// pointer and without the widget being shown. sendEvent delivers before it returns, which is why
// the events can live on the stack.
void hover(QWidget &w, bool on)
{
    if (on) {
        QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(&w, &e);
    } else {
        QEvent e(QEvent::Leave);
        QCoreApplication::sendEvent(&w, &e);
    }
}

struct StateCase {
    const char *name;
    bool pressed;
    bool hover;
};

// All four combinations of the two flags. The name goes into the picture's name and into failure
// messages.
const StateCase kStates[] = {
    {"idle", false, false},
    {"hover", false, true},
    {"pressed", true, false},
    {"pressed-hover", true, true},
};

// ButtonState lists pressed first and hover second, so {false, true} is hover alone. With both set
// the opacities are not added: an icon button gives 0.14, not 0.14 + 0.08.
TEST(Highlight, PressedWinsOverHover)
{
    struct Case {
        Highlight highlight;
        qreal pressed, hover;
    };
    const Case cases[] = {
        {IconButtonStyle{}.highlight, 0.14, 0.08},
        {TextButtonStyle{}.highlight, 0.12, 0.07},
        {RowButtonStyle{}.highlight, 0.1, 0.055},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.highlight.at({false, false}), 0);
        EXPECT_EQ(c.highlight.at({false, true}), c.hover);
        EXPECT_EQ(c.highlight.at({true, false}), c.pressed);
        EXPECT_EQ(c.highlight.at({true, true}), c.pressed);
    }
}

// The state is read back from a real button and then handed to the static paint, so the test ties
// the events a widget receives to the pixels drawn for them.
TEST(IconButton, HighlightCircleByState)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        for (const StateCase &c : kStates) {
            IconButton button(QStringLiteral("gearshape"));
            hover(button, c.hover);
            button.setDown(c.pressed);
            EXPECT_EQ(button.state(), (ButtonState{c.pressed, c.hover}));
            const QImage image = test::render(QStringLiteral("icon-button-%1").arg(QLatin1String(c.name)), QSizeF(28, 28), s,
                                              [&](QPainter &p) { IconButton::paint(p, QRectF(0, 0, 28, 28), button.symbol(), button.state(), s); });
            // Idle has opacity 0, so the expected colour inside the circle is then the bare panel.
            // The blended pixel is compared with near to allow for rounding, while the corner must
            // match exactly because nothing may be painted there.
            const qreal opacity = IconButtonStyle{}.highlight.at(button.state());
            const QColor panel = Palette::panel().at(s);
            // Inside the circle, left of the symbol; and a corner outside it.
            EXPECT_TRUE(near(probe(image, {3, 14}), over(panel, Palette::primary().at(s, opacity)))) << c.name;
            EXPECT_EQ(probe(image, {1, 1}), panel) << c.name;
        }
    }
}

// The darkest (light scheme) pixel of the symbol.
int inkLightness(const QImage &image)
{
    // 255 is the highest lightness, so the first darker pixel replaces it. The minimum finds the
    // symbol only where ink is darker than its background, hence the light scheme in the caller.
    int least = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            least = std::min(least, image.pixelColor(x, y).lightness());
    return least;
}

// Lower lightness means darker ink. Hover has to darken the symbol by more than 40 of the 255
// steps, and a press without hover has to stay within that margin.
TEST(IconButton, SymbolTurnsPrimaryOnHoverOnly)
{
    const auto ink = [](ButtonState state) {
        return inkLightness(test::render(QStringLiteral("icon-button-ink"), QSizeF(28, 28), Scheme::light, [&](QPainter &p) {
            IconButton::paint(p, QRectF(0, 0, 28, 28), QStringLiteral("xmark"), state, Scheme::light);
        }));
    };
    const int idle = ink({false, false});
    EXPECT_LT(ink({false, true}), idle - 40);
    EXPECT_EQ(ink({true, false}) > idle - 40, true); // pressing alone keeps the secondary colour
}

// The circle has radius 9 around (9, 9). The points (1, 1) and (17, 17) lie 8 away on both axes,
// about 11.3 in all, so they miss although they are inside the widget's square; (9, 1) is 8 away
// and still hits.
TEST(IconButton, OnlyTheCircleTakesClicks)
{
    IconButton button(QStringLiteral("arrow.up.forward"), IconButtonStyle{18});
    EXPECT_EQ(button.size(), QSize(18, 18));
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(17, 17));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(9, 9));
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(9, 1));
    EXPECT_EQ(clicks.count(), 2);
}

TEST(TextButton, CapsuleByStateAndTintKept)
{
    for (Scheme s : {Scheme::light, Scheme::dark}) {
        for (const StateCase &c : kStates) {
            // The image takes the measured size of the label, so the capsule reaches its edges: x
            // = 4 at half height falls on the fill, and a point a quarter pixel from the corner
            // falls outside the rounding.
            const QSizeF size = TextButton::measure(QStringLiteral("Retry"), {});
            const QImage image = test::render(QStringLiteral("text-button-%1").arg(QLatin1String(c.name)), size, s, [&](QPainter &p) {
                TextButton::paint(p, QRectF(QPointF(), size), QStringLiteral("Retry"), {}, Palette::orange().at(s),
                                  {c.pressed, c.hover}, s);
            });
            const qreal opacity = TextButtonStyle{}.highlight.at({c.pressed, c.hover});
            EXPECT_TRUE(near(probe(image, {4, size.height() / 2}),
                             over(Palette::panel().at(s), Palette::primary().at(s, opacity))))
                << c.name;
            EXPECT_EQ(probe(image, {0.25, 0.25}), Palette::panel().at(s));
        }
    }
}

TEST(TextButton, OnlyTheCapsuleTakesClicks)
{
    TextButton button(QStringLiteral("Paste"), Palette::accent());
    // No layout sizes this button, so it takes its own hint first; the clicks below depend on that
    // size for where the corner and the centre lie.
    button.resize(button.sizeHint());
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, button.rect().center());
    EXPECT_EQ(clicks.count(), 1);
}

// Unlike the round and capsule buttons, a row takes clicks in its corners too: (298, 2) counts in
// a row 300 wide. A click that lands on the child label has to reach the row as well, which makes
// two.
TEST(RowButton, WholeRowReactsAndHighlightsItsLabelOnly)
{
    RowButton row;
    auto *layout = new QHBoxLayout(&row);
    auto *label = new QLabel(QStringLiteral("Add another Stripe account"), &row);
    layout->addWidget(label);
    row.resize(300, 36);
    QSignalSpy clicks(&row, &QAbstractButton::clicked);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(298, 2));
    EXPECT_EQ(clicks.count(), 2);

    for (Scheme s : {Scheme::light, Scheme::dark}) {
        // The picture is wider than the painted row, 320 against 200, so that x = 260 can show the
        // highlight ending with the row's rectangle. At (0.5, 0.5) the distance to the corner's
        // centre (9, 9) is about 12, beyond the radius of 9.
        const QImage image = test::render(QStringLiteral("row-button-hover"), QSizeF(320, 40), s, [&](QPainter &p) {
            RowButton::paint(p, QRectF(0, 0, 200, 36), {false, true}, s);
        });
        EXPECT_TRUE(near(probe(image, {100, 18}), over(Palette::panel().at(s), Palette::primary().at(s, 0.055))));
        EXPECT_EQ(probe(image, {260, 18}), Palette::panel().at(s));
        EXPECT_EQ(probe(image, {0.5, 0.5}), Palette::panel().at(s)); // radius 9 corner
    }
}

// Whether some pixel of the image is the accent colour's ring over bg.
bool showsRing(const QImage &image, Scheme s, const QColor &bg)
{
    // The ring is translucent, so the colour to look for is the accent already blended with the
    // background. One pixel within the tolerance of 6 is enough.
    const QColor ring = over(bg, Palette::accent().at(s, FocusRingStyle().opacity));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), ring, 6))
                return true;
    return false;
}

// Three kinds of button in a window: the one the window focuses as it opens
// shows no ring and takes no key; Tab moves on from it and rings the next
// one, and Return or Space presses the ringed one.
TEST(KitButton, TabRingsEachButtonAndReturnOrSpacePressesIt)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *text = new TextButton(QStringLiteral("Cancel"), Palette::secondary(), &window);
    auto *icon = new IconButton(QStringLiteral("gearshape"), {}, &window);
    auto *row = new RowButton(&window);
    row->setMinimumSize(120, 36);
    // The same order as the widgets were created in, which is the order Tab walks through them.
    // The loop below relies on this when it matches an index to the focused widget.
    const QList<KitButton *> buttons{text, icon, row};
    for (KitButton *b : buttons)
        layout->addWidget(b);
    QList<int> clicks(buttons.size(), 0);
    for (qsizetype i = 0; i < buttons.size(); ++i)
        QObject::connect(buttons[i], &QAbstractButton::clicked, [&clicks, i] { ++clicks[i]; });
    window.show();
    QApplication::setActiveWindow(&window);
    // Keys sent to a null widget go to the widget with the focus, so without an active window the
    // rest would test nothing; hence the assertion.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // The reason is the one a window gives when it becomes active, so the button has the focus but
    // did not get it by the keyboard.
    text->setFocus(Qt::ActiveWindowFocusReason);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
    EXPECT_EQ(clicks, QList<int>({0, 0, 0})) << "no key presses a button that shows no ring";
    EXPECT_FALSE(text->ringed());

    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), icon) << "Tab moves on, it does not only ring the focused button";
    EXPECT_TRUE(icon->ringed());
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), text);
    EXPECT_TRUE(text->ringed());
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(i);
        // Backtab has already brought the focus to the first button with a ring, so the first
        // round must not press Tab again.
        if (i > 0)
            QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), buttons[i]);
        EXPECT_TRUE(buttons[i]->ringed());
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
        QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Space);
        // One click from Return and one from Space. The counts were all zero before the loop, as
        // checked above.
        EXPECT_EQ(clicks[i], 2);
    }
    EXPECT_FALSE(text->ringed()) << "the ring left with the focus";

    for (Scheme s : {Scheme::light, Scheme::dark}) {
        SchemeOverride scheme(s);
        const QColor bg = Palette::panel().at(s);
        for (KitButton *b : buttons) {
            // The focus reason decides about the ring: each button gets the focus in turn, but
            // only the icon button gets it as if by Tab, so only its picture may contain the
            // ring's colour.
            b->setFocus(b == icon ? Qt::TabFocusReason : Qt::MouseFocusReason);
            // The ring is drawn over the window, around the button.
            EXPECT_EQ(showsRing(renderWidget(QStringLiteral("focus-ring-%1").arg(buttons.indexOf(b)), window, s), s, bg),
                b == icon);
        }
    }
}

} // namespace
} // namespace zephlow
