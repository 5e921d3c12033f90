// Kept pixels copied back: a widget that keeps them comes out pixel for pixel
// as one painting directly, frame after frame, whatever changed between two
// frames (its model, width, scheme, density, the pixels under it, the part
// of it a render asks for), and only an unchanged frame is copied.
#include "ui/fonts.h"
#include "ui/painted_widget.h"
#include "ui/render_image.h"
#include "ui/shapes.h"

#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

struct FigureModel {
    QString figure;
    bool operator==(const FigureModel &) const = default;
};

struct FigureLayout {
    QSizeF size;
};

// A hero figure too big for Qt's glyph cache over a translucent card.
class FigureView : public ModelView<FigureModel, FigureLayout> {
public:
    // Both kinds start from the same model, so two views that differ only in this flag must give
    // the same image.
    explicit FigureView(bool keeps)
        : ModelView(FigureModel { QStringLiteral("$12,345") })
    {
        setKeepsPixels(keeps);
    }
    // Counts real paints. A render that leaves it unchanged must have got its pixels from the kept
    // copy.
    int paints = 0;

protected:
    FigureLayout makeLayout(const FigureModel &, qreal width) const override { return { QSizeF(width, 64) }; }
    void paint(QPainter &p, const FigureLayout &l, const PaintContext &ctx) override
    {
        ++paints;
        // At six percent opacity the card's colour depends on what lies beneath it, so pixels kept
        // over one background would look wrong over another.
        p.fillPath(Shapes::rounded(QRectF(1.5, 1.5, l.size.width() - 3, 60), 12),
            ctx.color(Palette::primary(), 0.06));
        p.setFont(Fonts::uDisplay());
        p.setPen(ctx.color(Palette::primary()));
        p.drawText(QPointF(6.25, 48), model().figure);
    }
};

struct Frame {
    PaintContext context { Scheme::light, 2 };
    std::optional<QColor> under = QColor(236, 236, 240);
    QRegion part; // empty: the whole widget
};

// Draws the view once into a fresh image, with the frame's scheme forced on it for the length of
// the call. The scheme forced before, or none, is put back afterwards, so one render leaves no
// setting behind for the next.
QImage render(FigureView &view, const Frame &f)
{
    QImage image = blankImage(view.size(), f.context, f.under);
    const std::optional<Scheme> before = PaintContext::forced(&view);
    PaintContext::force(&view, f.context.scheme);
    view.render(&image, {}, f.part, QWidget::DrawChildren);
    PaintContext::force(&view, before);
    return image;
}

TEST(PixelReplay, CopiesOnlyAnUnchangedFrameAndOtherwisePaintsAsDirectly)
{
    using Change = std::function<void(FigureView &, Frame &)>;
    struct Step {
        const char *name;
        Change change;
        bool copied;
    };
    // Changes add up, because the views and the frame live through the whole list. By the step
    // "the top half only" the view is 220 wide, dark, at one pixel per point and with nothing
    // under it. Each step that expects a copy therefore follows one that has just painted the same
    // state.
    const QList<Step> steps {
        { "the first frame", [](FigureView &, Frame &) {}, false },
        { "the same frame again", [](FigureView &, Frame &) {}, true },
        { "a new figure", [](FigureView &v, Frame &) { v.setModel({ QStringLiteral("$12,346") }); }, false },
        { "unchanged after it", [](FigureView &, Frame &) {}, true },
        { "narrower", [](FigureView &v, Frame &) { v.resize(220, 64); }, false },
        { "the dark scheme", [](FigureView &, Frame &f) { f.context.scheme = Scheme::dark; }, false },
        { "one pixel per point", [](FigureView &, Frame &f) { f.context.devicePixelRatio = 1; }, false },
        { "unchanged at one", [](FigureView &, Frame &) {}, true },
        { "another colour under it", [](FigureView &, Frame &f) { f.under = QColor(30, 30, 34); }, false },
        { "nothing under it", [](FigureView &, Frame &f) { f.under.reset(); }, false },
        { "the top half only", [](FigureView &, Frame &f) { f.part = QRegion(0, 0, 220, 32); }, false },
        { "the top half again", [](FigureView &, Frame &) {}, true },
        { "the whole again", [](FigureView &, Frame &f) { f.part = {}; }, false },
    };
    FigureView kept(true);
    FigureView direct(false);
    kept.resize(260, 64);
    direct.resize(260, 64);
    Frame frame;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.change(kept, frame);
        // The change runs twice, once per view, and the second run gets a copy of the frame. Frame
        // changes assign fixed values, so repeating one has no further effect and both views are
        // rendered with equal frames.
        Frame same = frame;
        step.change(direct, same);
        const int before = kept.paints;
        const QImage image = render(kept, frame);
        EXPECT_EQ(image, render(direct, frame));
        // Equal images alone would not tell a copy from a repaint; the counter does.
        EXPECT_EQ(kept.paints == before, step.copied);
        EXPECT_GT(kept.keptBytes(), 0);
    }
}

TEST(PixelReplay, APainterItCannotReadBackPaintsDirectlyAndKeepsNothing)
{
    // The first render fills the store, so that the zero at the end shows kept pixels being
    // dropped and not merely never made.
    FigureView kept(true);
    kept.resize(260, 64);
    const Frame frame;
    render(kept, frame);
    ASSERT_GT(kept.keptBytes(), 0);
    // Half a point at two pixels per point lands between device pixels.
    QImage image = blankImage(QSizeF(261, 65), frame.context, frame.under);
    const int before = kept.paints;
    // The second round repeats the first exactly, so a copy kept from round one would show up as a
    // missing paint.
    for (int i = 0; i < 2; ++i) {
        QPainter p(&image);
        // A quarter point at density 2 is half a device pixel. The image is a point larger each
        // way, so the shifted view still fits.
        p.translate(0.25, 0.25);
        kept.render(&p, {}, {}, QWidget::DrawChildren);
    }
    EXPECT_EQ(kept.paints, before + 2);
    EXPECT_EQ(kept.keptBytes(), 0);
}

TEST(PixelReplay, AHiddenWidgetLetsItsPixelsGo)
{
    QWidget window;
    window.resize(260, 64);
    // The window owns the view once it is the parent and deletes it at the end of the test.
    // Parented before show(), the view is shown and hidden along with the window.
    auto *kept = new FigureView(true);
    kept->setParent(&window);
    kept->resize(260, 64);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    render(*kept, Frame {});
    ASSERT_GT(kept->keptBytes(), 0);
    window.hide();
    EXPECT_EQ(kept->keptBytes(), 0);
}

} // namespace
} // namespace zephlow
