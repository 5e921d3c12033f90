/*
 * Turns a list of label-and-amount lines into painted rows in three passes. layoutMrrLines
 * measures the texts at a given width and fixes the rectangles, shapeMrrLines places the texts in
 * them, and paintMrrLines draws those texts with the dividers, dots and strike-throughs. The
 * passes pair rows by index and pick fonts from the style, so they need the same model and the
 * same style for text and boxes to agree. MrrLinesView runs the first pass in makeLayout and the
 * other two in paint, holding the shaped texts between paints.
 */
#include "screens/mrr/mrr_lines.h"

#include "screens/common/screen_text.h"
#include "ui/elided_text.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"

#include <QPainter>

namespace zephlow {

namespace {

struct LineFaces {
    Face title;
    Face strongTitle;
    Face note;
    Face value;
    Face strongValue;

    explicit LineFaces(const MrrLinesStyle &st)
        : title(Fonts::system(st.titleSize))
        , strongTitle(Fonts::system(st.titleSize, QFont::DemiBold))
        , note(Fonts::system(st.noteSize))
        , value(Fonts::rounded(st.valueSize, QFont::Medium))
        , strongValue(Fonts::rounded(st.strongValueSize, QFont::DemiBold))
    {
    }
};

} // namespace

MrrLinesLayout layoutMrrLines(const MrrLinesModel &model, qreal width, const MrrLinesStyle &st)
{
    const LineFaces f(st);
    MrrLinesLayout l;
    qreal y = 0;
    for (qsizetype i = 0; i < model.lines.size(); ++i) {
        const MrrLine &line = model.lines[i];
        if (i > 0) {
            // A divider takes height of its own and comes before the second and later lines, so
            // three lines of 34 make 3 * 34 + 2 = 104. The max keeps the width from going negative
            // when the view is narrower than the inset.
            l.dividers << QRectF(st.dividerInset, y, std::max<qreal>(0, width - st.dividerInset), st.divider);
            y += st.divider;
        }
        const Face &title = line.strong ? f.strongTitle : f.title;
        const Face &value = line.strong ? f.strongValue : f.value;
        MrrLinesLayout::Line out;
        const qreal valueW = TabularText::width(value.font, line.value);
        qreal x = st.paddingX;
        if (line.dot) {
            // The y of 0 is provisional: the row's height is known only after the note is wrapped,
            // and the dot is centred then.
            out.dot = QRectF(x, 0, line.dot->size, line.dot->size);
            x += line.dot->size + st.dotSpacing;
        }
        // The amount is measured first and the label gets the rest. At a width of 300 with an
        // amount 60 wide and no dot, that is 300 - 12 - 60 - 6 - 12 = 210; a dot of size 8 moves x
        // from 12 to 28 and leaves 194.
        const qreal labelW = std::max<qreal>(0, width - st.paddingX - valueW - st.spacing - x);
        if (line.note)
            out.noteLines = wrapLines(*line.note, f.note, labelW);
        const qreal labelH = title.height()
            + (out.noteLines.isEmpty() ? 0 : st.noteSpacing + out.noteLines.size() * f.note.lineHeight());
        // A label 15 high needs 15 + 2 * 8 = 31, so the minimum of 34 wins and the label starts
        // 9.5 below the row's top. A wrapped note can push the row past the minimum.
        const qreal h = std::max(st.minHeight, labelH + 2 * st.paddingY);
        const qreal top = y + (h - labelH) / 2;
        out.box = QRectF(0, y, width, h);
        out.title = QRectF(x, top, labelW, title.height());
        out.shownTitle = ElidedText::line(line.title, title.metrics, labelW + 0.5);
        if (!out.noteLines.isEmpty())
            out.note = QRectF(
                x, out.title.bottom() + st.noteSpacing, labelW, out.noteLines.size() * f.note.lineHeight());
        // The amount shares the title's baseline.
        const qreal baseline = out.title.top() + title.metrics.ascent();
        // The amount may use another font size, so its box hangs from the shared baseline by its
        // own ascent. shapeMrrLines adds the same ascent back to find that baseline.
        out.value
            = QRectF(width - st.paddingX - valueW, baseline - value.metrics.ascent(), valueW, value.height());
        if (line.dot)
            out.dot.moveTop(y + (h - out.dot.height()) / 2);
        if (line.struck()) {
            const qreal mid = baseline - value.metrics.xHeight() / 2;
            out.strike = QRectF(out.value.left(), mid - st.strikeWidth / 2, valueW, st.strikeWidth);
        }
        l.lines << out;
        y += h;
    }
    l.size = QSizeF(width, y);
    return l;
}

MrrLinesTexts shapeMrrLines(const MrrLinesModel &model, const MrrLinesLayout &l, const MrrLinesStyle &st)
{
    const LineFaces f(st);
    MrrLinesTexts out;
    // Stopping at the shorter list keeps the indexing in range if model and layout differ in
    // length.
    for (qsizetype i = 0; i < model.lines.size() && i < l.lines.size(); ++i) {
        const MrrLine &line = model.lines[i];
        const MrrLinesLayout::Line &box = l.lines[i];
        MrrLinesTexts::Line texts;
        const Face &title = line.strong ? f.strongTitle : f.title;
        texts.title = placeLine(box.title, title, box.shownTitle, Palette::primary());
        for (qsizetype n = 0; n < box.noteLines.size(); ++n)
            texts.notes << placeLine(QRectF(box.note.left(), box.note.top() + n * f.note.lineHeight(),
                                         box.note.width(), f.note.lineHeight()),
                f.note, box.noteLines[n], Palette::faint());
        const Face &value = line.strong ? f.strongValue : f.value;
        texts.value = placeTabular(QPointF(box.value.left(), box.value.top() + value.metrics.ascent()), value.font,
            line.value, line.faded ? Palette::faint() : Palette::primary());
        out.lines << texts;
    }
    return out;
}

void paintMrrLines(QPainter &p, const MrrLinesModel &model, const MrrLinesLayout &l, const MrrLinesTexts &texts,
    const PaintContext &ctx, const MrrLinesStyle &st)
{
    for (const QRectF &d : l.dividers)
        p.fillRect(d, ctx.color(Palette::primary(), st.dividerOpacity));
    for (qsizetype i = 0; i < model.lines.size() && i < l.lines.size() && i < texts.lines.size(); ++i) {
        const MrrLine &line = model.lines[i];
        const MrrLinesLayout::Line &box = l.lines[i];
        const MrrLinesTexts::Line &text = texts.lines[i];
        if (line.dot)
            line.dot->paint(p, box.dot.topLeft(), ctx.scheme);
        text.title.draw(p, ctx);
        for (const PlacedText &note : text.notes)
            note.draw(p, ctx);
        text.value.draw(p, ctx);
        // The strike takes the amount's own colour, which is the faint one because only faded
        // lines are struck.
        if (!box.strike.isEmpty())
            p.fillRect(box.strike, ctx.color(text.value.color));
    }
}

MrrLinesView::MrrLinesView(QWidget *parent)
    : ModelView(MrrLinesModel {}, parent)
{
    setSizePolicy(heightForWidthPolicy());
}

MrrLinesLayout MrrLinesView::makeLayout(const MrrLinesModel &model, qreal width) const
{
    // The default style is used here and in both calls in paint; another style would have to go to
    // all three.
    return layoutMrrLines(model, width);
}

void MrrLinesView::paint(QPainter &p, const MrrLinesLayout &layout, const PaintContext &context)
{
    const MrrLinesTexts &texts = m_texts.get(layoutCount(), [&] { return shapeMrrLines(model(), layout); });
    paintMrrLines(p, model(), layout, texts, context);
}

} // namespace zephlow
