/*
 * Measures and paints texts of one line and texts that wrap, as free functions and as widgets that
 * keep the shaped text between paints. A line is laid out for a width first, which settles the
 * string to show, its size, ascent and descent, and painting takes that layout as given. Plain
 * text is then placed by its box and alignment flags, tabular text by a baseline origin worked out
 * here. Both widgets change their text by handing setModel an edited copy of the model.
 */
#include "ui/text.h"

#include "ui/fonts.h"
#include "ui/elided_text.h"

#include <QFontMetricsF>
#include <QPainter>

namespace zephlow {

namespace {

constexpr QChar kEllipsisChar(0x2026);

// Tabular digits are spaced by TabularText and not by the font's own advances, so each kind is
// measured by the rules it is drawn with.
qreal advance(const TextModel &model, const QString &text)
{
    return model.tabular ? TabularText::width(model.font, text) : QFontMetricsF(model.font).horizontalAdvance(text);
}

} // namespace

TextLineLayout layoutLine(const TextModel &model, qreal width)
{
    const QFontMetricsF fm(model.font);
    TextLineLayout l;
    l.ascent = fm.ascent();
    l.descent = fm.descent();
    const qreal whole = advance(model, model.text);
    // A tabular line is never elided. With a text 120 wide and a width of 80, a plain line gets
    // its cut form and a tabular one keeps its whole text, while both report a width of 80.
    l.shown = whole <= width || model.tabular ? model.text : ElidedText::line(model.text, fm, width);
    l.size = {std::min(whole, width), fm.height()};
    return l;
}

TextBlockLayout layoutBlock(const TextModel &model, qreal width)
{
    const QSizeF size = ShapedBlock::wrappedSize(model.text, model.font, width);
    return {{std::min(size.width(), width), size.height()}};
}

namespace {

// Where a tabular line of that width starts on its baseline in rect.
QPointF tabularOrigin(const QRectF &rect, const TextModel &model, const TextLineLayout &layout, qreal width)
{
    qreal baseline = rect.top() + layout.ascent;
    if (model.alignment & Qt::AlignVCenter)
        baseline = rect.center().y() + (layout.ascent - layout.descent) / 2;
    else if (model.alignment & Qt::AlignBottom)
        baseline = rect.bottom() - layout.descent;
    qreal x = rect.left();
    // A line wider than rect starts left of it here, so its last digits stay at the right edge.
    if (model.alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (model.alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    return {x, baseline};
}

} // namespace

void paintLine(QPainter &p, const QRectF &rect, const TextModel &model, const TextLineLayout &layout,
               const PaintContext &context)
{
    p.setPen(context.color(model.color));
    p.setFont(model.font);
    if (!model.tabular) {
        drawInOwnDirection(p, rect, int(model.alignment), layout.shown);
        return;
    }
    // The width is measured anew because layout.size is capped at the width given, which would
    // misplace a centred or right-aligned line that is wider.
    TabularText::draw(p, tabularOrigin(rect, model, layout, advance(model, layout.shown)), model.font, layout.shown);
}

void drawInOwnDirection(QPainter &p, const QRectF &box, int flags, const QString &text)
{
    // A right-to-left painter mirrors an alignment that is not absolute;
    // one that takes each text's own direction mirrors none.
    const Qt::LayoutDirection direction = p.layoutDirection();
    p.setLayoutDirection(Qt::LayoutDirectionAuto);
    p.drawText(box, flags, text);
    // The painter is the caller's, so its direction is put back for whatever it draws next.
    p.setLayoutDirection(direction);
}

void paintBlock(QPainter &p, const QRectF &rect, const TextModel &model, const PaintContext &context)
{
    p.setPen(context.color(model.color));
    p.setFont(model.font);
    // Shapes the text on each call; TextBlock::paint keeps its shape instead.
    ShapedBlock::make(model.text, model.font, int(model.alignment | Qt::TextWordWrap), rect.size(), p.layoutDirection())
        .draw(p, rect);
}

TextLine::TextLine(TextModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextLine::setText(const QString &text)
{
    TextModel m = model();
    m.text = text;
    setModel(std::move(m));
}

// Room for the ellipsis alone, so a long text does not keep a layout from squeezing the line.
QSize TextLine::minimumSizeHint() const
{
    const QFontMetricsF fm(model().font);
    return ceilSize({fm.horizontalAdvance(kEllipsisChar), fm.height()});
}

TextLineLayout TextLine::makeLayout(const TextModel &model, qreal width) const
{
    return layoutLine(model, width);
}

void TextLine::paint(QPainter &p, const TextLineLayout &layout, const PaintContext &context)
{
    const TextModel &m = model();
    const QRectF box(rect());
    p.setPen(context.color(m.color));
    if (m.tabular) {
        // Text and font change only with the layout, so its count tells whether the shape is still
        // good. The origin depends on the box too and is worked out at each paint.
        if (m_tabularFor != layoutCount()) {
            m_tabular = ShapedText::tabular(layout.shown, m.font);
            m_tabularFor = layoutCount();
        }
        m_tabular.draw(p, tabularOrigin(box, m, layout, m_tabular.width()));
        return;
    }
    // The box size is part of the check, so a resize can call for new shaping even when the shown
    // text stays the same.
    if (!m_plain.fits(layout.shown, m.font, int(m.alignment), box.size()))
        m_plain = ShapedBlock::make(layout.shown, m.font, int(m.alignment), box.size());
    // As drawInOwnDirection draws it: a name keeps its own direction and
    // the model's side.
    const Qt::LayoutDirection direction = p.layoutDirection();
    p.setLayoutDirection(Qt::LayoutDirectionAuto);
    m_plain.draw(p, box);
    p.setLayoutDirection(direction);
}

TextBlock::TextBlock(TextModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString &text)
{
    TextModel m = model();
    m.text = text;
    setModel(std::move(m));
}

TextBlockLayout TextBlock::makeLayout(const TextModel &model, qreal width) const
{
    return layoutBlock(model, width);
}

void TextBlock::paint(QPainter &p, const TextBlockLayout &, const PaintContext &context)
{
    const TextModel &m = model();
    const QRectF box(rect());
    const int flags = int(m.alignment | Qt::TextWordWrap);
    if (!m_shaped.fits(m.text, m.font, flags, box.size(), p.layoutDirection()))
        m_shaped = ShapedBlock::make(m.text, m.font, flags, box.size(), p.layoutDirection());
    // The colour is not among what fits() is asked, so a change of scheme alone needs no new
    // shaping.
    p.setPen(context.color(m.color));
    m_shaped.draw(p, box);
}

QString menuText(QString text)
{
    // "R&D Tools" becomes "R&&D Tools". Apply it once only: a second pass would double the marks
    // again.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace zephlow
