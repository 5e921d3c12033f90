/*
 * Lays out and paints the MRR headline as a stack: title, large figure, a detail row of chip and
 * amounts, then two optional notes. The layout makes the fitting decisions, storing both the
 * scales and the exact strings that fit the width. Shaping rebuilds the fonts at those scales and
 * places those strings, so its fonts must match the ones measured. Painting draws the shaped
 * result, and tooltips are found by testing the pointer against the layout's rectangles.
 */
#include "screens/mrr/mrr_hero.h"

#include "core/piece_separator.h"
#include "screens/common/screen_text.h"
#include "ui/figure_lines.h"
#include "ui/figure_row.h"
#include "ui/fitted_line.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace zephlow {

MrrHeroLayout layoutMrrHero(const MrrHero &h, qreal width, const MrrHeroStyle &st)
{
    MrrHeroLayout l;
    const Face title(Fonts::system(st.titleSize, QFont::Medium));
    // Clamped to the text's own width, which also limits the title's tooltip to the words
    // themselves.
    l.title = QRectF(0, 0, std::min(width, title.width(h.title)), title.height());

    const QFont &display = Fonts::uDisplay();
    // The size searched for is a factor from figureMinScale to 1 on the display font, not a font
    // size.
    const FittedLine figure = FittedLine::fit(
        h.figure, [&](qreal scale) { return Fonts::scaled(display, scale); }, 1, st.figureMinScale, width, true,
        h.figureShort);
    l.figureScale = figure.size;
    l.figureShown = figure.text;
    // Takes the unscaled font's height, so a figure that shrinks does not pull up the rows below
    // it.
    l.figure = QRectF(0, l.title.bottom() + st.spacing, width, QFontMetricsF(display).height());

    // The detail row shrinks as one; then its amounts take their short
    // form together and shrink on, as the movement line does; only then are
    // its words cut from its end.
    const Face detail(Fonts::system(st.detailSize));
    const QString dot = PieceSeparator::mark();
    // Rebuilt for each trial scale because text widths depend on it. The chip's width ignores the
    // scale, so only its label can get shorter. That label already includes the suffix, so the
    // chip is measured with an empty one, or the suffix would count twice.
    const auto piecesAt = [&](qreal scale) {
        const Face face(Fonts::scaled(detail.font, scale));
        const auto measure = [fm = face.metrics](const QString &text) { return fm.horizontalAdvance(text); };
        QList<FigureRow::Piece> pieces;
        if (h.chip)
            pieces << FigureRow::Piece { h.chip->label(), h.chipShort.isEmpty() ? QString() : h.chipShort + h.chip->suffix,
                [chip = *h.chip](const QString &label) { return MRRChip { label, chip.positive, {} }.sizeHint().width(); } };
        pieces << FigureRow::Piece { h.arr, h.arrShort, measure, h.chip ? st.detailSpacing : 0 };
        // The gap leaves room for the dot with a space on both sides.
        if (h.perPaying)
            pieces << FigureRow::Piece { *h.perPaying, h.perPayingShort, measure,
                2 * st.detailSpacing + face.width(dot) };
        return pieces;
    };
    const FigureRow::Scaled row
        = FigureRow::fit(piecesAt, width, st.detailMinScale, FigureRow::Overflow::leave, st.detailShortMinScale);
    l.detailScale = row.scale;
    // Built again at the chosen scale, so that pieces are placed with the widths they were fitted
    // with.
    const QList<FigureRow::Piece> pieces = piecesAt(l.detailScale);
    const Face fitted(Fonts::scaled(detail.font, l.detailScale));
    // The minimum keeps the row at least chip-high when the chip is absent or the text has shrunk.
    l.detail = QRectF(0, l.figure.bottom() + st.spacing, width, std::max(st.detailHeight, fitted.height()));
    const qreal mid = l.detail.center().y();
    qreal x = 0;
    qsizetype i = 0;
    // Where the piece i goes, when it is shown.
    const auto place = [&](QString &shown) {
        // Calls must follow the order in piecesAt, since each one takes the next index. A piece
        // left out still uses up its index but adds neither gap nor width.
        shown = row.shown[i];
        const FigureRow::Piece &piece = pieces[i++];
        if (shown.isEmpty())
            return QRectF();
        x += piece.before;
        const QRectF r(x, mid - fitted.height() / 2, piece.measure(shown), fitted.height());
        x = r.right();
        return r;
    };
    if (h.chip) {
        QString label;
        const QRectF r = place(label);
        if (!label.isEmpty()) {
            l.chipShown = MRRChip { label, h.chip->positive, {} };
            l.chip = QPointF(r.left(), mid - l.chipShown->sizeHint().height() / 2);
        }
    }
    l.arr = place(l.arrShown);
    if (h.perPaying) {
        // Keeps the end of the run rate, from which the dot is placed inside the gap. With an end
        // at 100, spacing 6 and a dot 4 wide, the dot spans 106 to 110 and the amount starts at
        // 116. The dot is set only when that amount is shown.
        const qreal start = x;
        l.perPaying = place(l.perPayingShown);
        if (!l.perPayingShown.isEmpty()) {
            l.dotShown = dot;
            l.dot = QRectF(start + st.detailSpacing, l.perPaying.top(), fitted.width(dot), fitted.height());
        }
    }
    qreal y = l.detail.bottom();

    const Face line(Fonts::system(st.lineSize));
    if (h.stripeCurrency) {
        // Shrinks first, down to detailMinScale; the string is then fitted in the scaled font. The
        // box keeps the unscaled line height.
        l.stripeScale = Fonts::fitScale(line.width(*h.stripeCurrency), width, st.detailMinScale);
        l.stripe = QRectF(0, y + st.spacing, width, line.height());
        l.stripeShown = FigureLines::fit(*h.stripeCurrency, l.stripe.width(),
            [fm = QFontMetricsF(Fonts::scaled(line.font, l.stripeScale))](
                const QString &text) { return fm.horizontalAdvance(text); });
        y = l.stripe.bottom();
    }
    // Wraps at full size instead of shrinking, so the height grows with the number of lines.
    // Without this text y stays put and no gap is left.
    if (h.missing) {
        l.missingLines = wrapLines(*h.missing, line, width);
        l.missing = QRectF(0, y + st.spacing, width, l.missingLines.size() * line.lineHeight());
        y = l.missing.bottom();
    }
    l.size = QSizeF(width, y);
    return l;
}

MrrHeroView::MrrHeroView(QWidget *parent)
    : ModelView(MrrHero {}, parent)
{
    setSizePolicy(heightForWidthPolicy());
}

MrrHeroLayout MrrHeroView::makeLayout(const MrrHero &model, qreal width) const
{
    return layoutMrrHero(model, width);
}

bool MrrHeroView::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return ModelView::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const MrrHeroLayout &l = layout();
    QString tip;
    if (l.title.contains(help->pos()))
        tip = model().tooltip;
    else if (model().stripeTooltip && l.stripe.contains(help->pos()))
        tip = *model().stripeTooltip;
    // Outside both areas, or with an empty text, a tip still showing is taken down.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this);
    // Reports the event as handled even without a tip, so it does not go on to the parent widget.
    return true;
}

// Texts are split into those drawn before and after the chip, which paints itself in between.
MrrHeroView::Shaped MrrHeroView::shape(const MrrHero &h, const MrrHeroLayout &l)
{
    const MrrHeroStyle st;
    Shaped out;
    out.aboveChip << placeLine(l.title, Face(Fonts::system(st.titleSize, QFont::Medium)), h.title,
                               Palette::secondary());

    const QFont figure = Fonts::scaled(Fonts::uDisplay(), l.figureScale);
    const QFontMetricsF fm(figure);
    // Centres the scaled glyphs in the full-height box. With the centre at 30, ascent 20 and
    // descent 6 the baseline is 37, and the text spans 17 to 43.
    out.aboveChip << placeTabular(QPointF(0, l.figure.center().y() + (fm.ascent() - fm.descent()) / 2), figure,
                                  l.figureShown, Palette::primary());

    if (l.chipShown)
        out.chip = l.chipShown->shape();
    const Face detail(Fonts::scaled(Fonts::system(st.detailSize), l.detailScale));
    out.belowChip << placeLine(l.arr, detail, l.arrShown, Palette::secondary());
    if (h.perPaying) {
        out.belowChip << placeLine(l.dot, detail, l.dotShown, Palette::faint());
        out.belowChip << placeLine(l.perPaying, detail, l.perPayingShown, Palette::secondary());
    }
    if (h.stripeCurrency) {
        const Face line(Fonts::scaled(Fonts::system(st.lineSize), l.stripeScale));
        out.belowChip << placeLine(l.stripe, line, l.stripeShown, Palette::secondary());
    }
    if (h.missing) {
        const Face line(Fonts::system(st.lineSize));
        // Steps by the same line height the layout multiplied by, so the lines exactly fill the
        // box.
        for (qsizetype i = 0; i < l.missingLines.size(); ++i)
            out.belowChip << placeLine(
                QRectF(0, l.missing.top() + i * line.lineHeight(), l.missing.width(), line.lineHeight()), line,
                l.missingLines[i], Palette::orange());
    }
    return out;
}

void MrrHeroView::paint(QPainter &p, const MrrHeroLayout &l, const PaintContext &ctx)
{
    // Shaped once per layout; the lambda reads the model, so changed text needs a new layout to
    // appear.
    const Shaped &shaped = m_shaped.get(layoutCount(), [&] { return shape(model(), l); });
    for (const PlacedText &text : shaped.aboveChip)
        text.draw(p, ctx);
    if (shaped.chip)
        MRRChip::paint(p, l.chip, ctx.scheme, *shaped.chip);
    for (const PlacedText &text : shaped.belowChip)
        text.draw(p, ctx);
}

} // namespace zephlow
