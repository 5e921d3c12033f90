// Shaped texts against QPainter's own drawing of the same text: the same
// bytes at fractional places, one and two pixels per point, in fonts small
// enough for the glyph cache and large enough to be drawn as outlines, with
// mixed scripts, and in boxes that align, wrap and clip. Where the painter
// is not what the text was shaped for, the plain drawing stands in.
#include "ui/fonts.h"
#include "ui/shaped_text.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace zephlow {
namespace {

using Draw = std::function<void(QPainter &)>;

// A child widget at an odd place paints, as a screen's parts do inside the
// panel, and the whole is rendered into an image.
class Canvas : public QWidget {
public:
    explicit Canvas(Draw draw, QWidget *parent)
        : QWidget(parent)
        , m_draw(std::move(draw))
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QColor(30, 30, 30, 200));
        m_draw(p);
    }

private:
    Draw m_draw;
};

QImage rendered(qreal scale, const Draw &draw)
{
    QWidget panel;
    panel.resize(240, 120);
    Canvas canvas(draw, &panel);
    canvas.setGeometry(7, 5, 230, 110);
    QImage image(panel.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(246, 246, 244));
    panel.render(&image, {}, {}, QWidget::DrawChildren);
    return image;
}

QFont font(qreal px, QFont::Weight weight, bool rounded = false)
{
    return rounded ? Fonts::rounded(px, weight) : Fonts::system(px, weight);
}

const QStringList kTexts { QStringLiteral("Subtract time-limited coupons"), QStringLiteral("$17,500.00"),
    QStringLiteral("+\u20ac1.234,56/mo \u00b7 ARR"), QStringLiteral("ffi Tyre AV \u2014 Zaz\u0307o\u0301\u0142c\u0301"),
    QStringLiteral("\u0645\u0631\u062d\u0628\u0627 abc"), QStringLiteral("abc \u65e5\u672c\u8a9e"),
    QStringLiteral("trailing  "), QStringLiteral("tab\there"),
    QStringLiteral("+\u2068\u200f2,634\u00a0\u200f$\u2069 in 30d"),
    QStringLiteral("\u200f\u0661\u0669\u066c\u0667\u0665\u0663\u00a0US$") };

TEST(ShapedText, DrawsTheBytesOfDrawingTheTextAtItsPlace)
{
    struct Case {
        const char *name;
        QFont font;
        QPointF origin;
    };
    const QList<Case> cases { { "small", font(10.5, QFont::Normal), { 3.3171, 14.59 } },
        { "medium", font(12, QFont::Medium), { 0, 20 } },
        { "rounded bold", font(13, QFont::DemiBold, true), { 11.5, 17.25 } },
        { "scaled", Fonts::scaled(font(11, QFont::Normal), 0.87), { 2.0078125, 16.3 } },
        { "outlines", font(40, QFont::DemiBold, true), { 1.71, 60.137 } } };
    for (const Case &c : cases)
        for (const QString &text : kTexts)
            for (qreal scale : { 1.0, 2.0 }) {
                SCOPED_TRACE(testing::Message() << c.name << " \"" << text.toStdString() << "\" x" << scale);
                const ShapedText line = ShapedText::line(text, c.font);
                EXPECT_EQ(line.width(), QFontMetricsF(c.font).horizontalAdvance(text));
                const QImage plain = rendered(scale, [&](QPainter &p) {
                    p.setFont(c.font);
                    p.drawText(c.origin, text);
                });
                EXPECT_EQ(rendered(scale,
                              [&](QPainter &p) {
                                  // What is compared is the glyphs' replay.
                                  EXPECT_EQ(p.layoutDirection(), Qt::LayoutDirectionAuto);
                                  line.draw(p, c.origin);
                              }),
                    plain);

                const ShapedText tabular = ShapedText::tabular(text, c.font);
                EXPECT_EQ(tabular.width(), TabularText::width(c.font, text));
                const QImage figure
                    = rendered(scale, [&](QPainter &p) { TabularText::draw(p, c.origin, c.font, text); });
                EXPECT_EQ(rendered(scale, [&](QPainter &p) { tabular.draw(p, c.origin); }), figure);
            }
}

// A widget's painter lays text out left to right; a line is drawn in its
// own direction all the same, as an image's painter draws it, so that a
// right-to-left text keeps its order (and a cut one its "…" at its left).
TEST(ShapedText, DrawsInItsOwnDirectionForAPainterOfAnotherDirection)
{
    const QString text = QStringLiteral("\u0645\u0631\u062d\u0628\u0627 abc\u2026");
    const QFont f = font(12, QFont::Normal);
    const ShapedText line = ShapedText::line(text, f);
    const auto draw = [&](Qt::LayoutDirection direction, bool shaped) {
        return rendered(2, [&](QPainter &p) {
            p.setLayoutDirection(direction);
            p.setFont(f);
            if (shaped)
                line.draw(p, { 4, 30 });
            else
                p.drawText(QPointF(4, 30), text);
            EXPECT_EQ(p.layoutDirection(), direction) << "the painter's own is kept";
        });
    };
    const QImage own = draw(Qt::LayoutDirectionAuto, false);
    EXPECT_EQ(draw(Qt::LeftToRight, true), own);
    EXPECT_EQ(draw(Qt::LayoutDirectionAuto, true), own);
    EXPECT_NE(draw(Qt::LeftToRight, false), own) << "the text reads right to left";
}

TEST(ShapedBlock, DrawsTheBytesOfDrawingTheTextInItsBox)
{
    const QString note = QStringLiteral("Stripe subtracts forever coupons always, and time-limited ones only "
                                        "when \"Subtract recurring discounts from MRR\" is on.");
    struct Case {
        const char *name;
        QString text;
        QFont font;
        int flags;
        QRectF box;
    };
    const QList<Case> cases {
        { "wrapped note", note, font(10.5, QFont::Normal), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            { 4, 3.5, 190, 60 } },
        { "wrapped and centred", note, font(12, QFont::Medium),
            Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, { 0.5, 0, 211.25, 104 } },
        { "clipped at the bottom", note, font(12, QFont::Normal), Qt::AlignLeft | Qt::TextWordWrap,
            { 2, 2, 150, 31 } },
        { "one line, right", QStringLiteral("How it adds up"), font(11, QFont::DemiBold),
            Qt::AlignRight | Qt::AlignVCenter, { 10.3, 20, 200, 15 } },
        { "one line, cut by its box", QStringLiteral("Count cancellations when scheduled"), font(12, QFont::Normal),
            Qt::AlignLeft | Qt::AlignVCenter, { 3, 7.75, 90, 16 } },
        { "mixed scripts", QStringLiteral("abc \u65e5\u672c\u8a9e \u2014 ffi"), font(13, QFont::Normal),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, { 1, 1, 60, 100 } },
        { "right to left", QStringLiteral("\u0645\u0631\u062d\u0628\u0627 abc"), font(12, QFont::Normal),
            Qt::AlignRight | Qt::AlignVCenter, { 5, 5, 150, 20 } },
        { "line breaks", QStringLiteral("one\ntwo"), font(12, QFont::Normal), Qt::AlignLeft, { 5, 5, 150, 60 } },
    };
    for (const Case &c : cases)
        for (qreal scale : { 1.0, 2.0 }) {
            SCOPED_TRACE(testing::Message() << c.name << " x" << scale);
            const ShapedBlock block = ShapedBlock::make(c.text, c.font, c.flags, c.box.size());
            EXPECT_TRUE(block.fits(c.text, c.font, c.flags, c.box.size()));
            const QImage plain = rendered(scale, [&](QPainter &p) {
                p.setFont(c.font);
                p.drawText(c.box, c.flags, c.text);
            });
            EXPECT_EQ(rendered(scale, [&](QPainter &p) { block.draw(p, c.box); }), plain);
            // A box of another size is drawn the plain way.
            const QRectF other = c.box.adjusted(0, 0, -13, 0);
            const QImage otherPlain = rendered(scale, [&](QPainter &p) {
                p.setFont(c.font);
                p.drawText(other, c.flags, c.text);
            });
            EXPECT_FALSE(block.fits(c.text, c.font, c.flags, other.size()));
            EXPECT_EQ(rendered(scale, [&](QPainter &p) { block.draw(p, other); }), otherPlain);
        }
}

// Whether any pixel of image's columns from x on (in points) differs from the
// background rendered() fills with.
bool inkedFrom(const QImage &image, qreal x)
{
    const int from = int(std::ceil(x * image.devicePixelRatio()));
    for (int row = 0; row < image.height(); ++row)
        for (int column = from; column < image.width(); ++column)
            if (image.pixelColor(column, row) != QColor(246, 246, 244))
                return true;
    return false;
}

// A word too wide for a line of its own (a folder named without a space, a
// key) is broken anywhere and stays inside the box, where drawText lets it
// run past the edge; the words around it still wrap at their boundaries, and
// a text without such a word wraps as drawText wraps it.
TEST(ShapedBlock, BreaksAWordTooWideForALineOfItsOwnAndNoOther)
{
    const QString folder = QStringLiteral("a_settings_folder_whose_name_keeps_going_").repeated(3).left(93);
    const QFont small = font(11, QFont::Normal);
    struct Case {
        const char *name;
        QString text;
        qreal width;
    };
    const QList<Case> cases {
        { "a path", QStringLiteral("Zephlow can't use its settings file \u201C\u2068/home/u/") + folder
                + QStringLiteral("/zephlow/settings.json\u2069\u201D: it is a folder."),
            200 },
        { "a key", QStringLiteral("Key rk_live_") + QStringLiteral("x").repeated(100) + QStringLiteral(" was refused."),
            150 },
        { "right to left", QStringLiteral("\u05e9\u05dd ") + QStringLiteral("\u05d0").repeated(120), 160 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QFontMetricsF fm(small);
        ASSERT_GT(fm.boundingRect(QRectF(0, 0, c.width, 1e6), Qt::TextWordWrap, c.text).width(), c.width + 1)
            << "drawText lets the word run past the box";
        const QSizeF size = ShapedBlock::wrappedSize(c.text, small, c.width);
        EXPECT_LE(size.width(), c.width);
        EXPECT_GE(size.height(), 3 * fm.height()) << "the word takes lines of its own";
        const QRectF box(4, 3, c.width, 100);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        const ShapedBlock block = ShapedBlock::make(c.text, small, flags, box.size());
        for (qreal scale : { 1.0, 2.0 }) {
            // The canvas is at (7, 5) in the rendered panel.
            const qreal edge = 7 + box.right() + 1;
            EXPECT_FALSE(inkedFrom(rendered(scale, [&](QPainter &p) { block.draw(p, box); }), edge)) << scale;
            EXPECT_FALSE(inkedFrom(rendered(scale, [&](QPainter &p) { block.draw(p, box.adjusted(0, 0, -20, 0)); }),
                edge - 20))
                << "laid out again for another box: " << scale;
        }
    }

    // Ordinary words break where drawText breaks them.
    const QString note = QStringLiteral("Stripe subtracts forever coupons always, and time-limited ones only "
                                        "when \"Subtract recurring discounts from MRR\" is on.");
    for (qreal width : { 60.0, 140.0, 300.0 }) {
        const QRectF plain = QFontMetricsF(small).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, note);
        EXPECT_EQ(ShapedBlock::wrappedSize(note, small, width).height(), plain.height()) << width;
    }
}

} // namespace
} // namespace zephlow
