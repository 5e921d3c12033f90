/*
 * Turns a period summary, or one hovered bucket of it, into headline texts, fits them to the
 * widget's width and paints them. make() picks the numbers and formats them in a long and a short
 * form; makeLayout() settles which form and scale fit and records the boxes; paint() draws what
 * the layout recorded. setHero() also starts a digit roll when the amount changes. Texts, dots and
 * colours of the last line are matched by index, so their order must agree in lineTexts(),
 * lineColors() and makeLayout().
 */
#include "screens/mrr/movement_hero.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "core/piece_separator.h"
#include "core/saturated.h"
#include "screens/common/chart_axis.h"
#include "screens/common/motion.h"
#include "screens/common/screen_text.h"
#include "ui/figure_row.h"
#include "ui/fitted_line.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"

#include <QPainter>

namespace zephlow {

namespace {

// The figures of the gained-and-lost line with their short forms; a dot
// stands between each two.
QList<std::pair<QString, QString>> lineTexts(const MovementHeroModel &m)
{
    QList<std::pair<QString, QString>> pieces { { m.gained, m.gainedShort }, { m.lost, m.lostShort } };
    if (m.mrr)
        pieces.append({ *m.mrr, m.mrrShort });
    return pieces;
}

// Their colours, in the same order.
QList<QColor> lineColors(const MovementHeroModel &m, const PaintContext &ctx)
{
    const QColor secondary = ctx.color(Palette::secondary());
    const QColor faint = ctx.color(Palette::faint());
    // The dots have entries too: gained, dot, lost, and with MRR another dot and the MRR text, so
    // there are 3 or 5 colours.
    QList<QColor> colors { m.gainedTone == AmountTone::gain ? ctx.color(Palette::green()) : secondary, faint,
        m.lostTone == AmountTone::loss ? ctx.color(Palette::red()) : secondary };
    if (m.mrr)
        colors << faint << secondary;
    return colors;
}

} // namespace

std::optional<qsizetype> MovementHeroModel::hoverIndex(
    const PeriodSummary &summary, std::optional<qsizetype> hovered)
{
    // A hover can outlast the data it was made on; an index of 20 against 12 buckets gives none,
    // and the whole period is shown.
    if (!hovered || *hovered < 0 || *hovered >= summary.mrrGains.size())
        return std::nullopt;
    return hovered;
}

MovementHeroModel MovementHeroModel::make(const PeriodSummary &summary, const MRRMovement &movement,
    std::optional<qsizetype> hovered, Period period, const QString &display, std::optional<qint64> mrr)
{
    const std::optional<qsizetype> i = hoverIndex(summary, hovered);
    // The lists should be as long as each other; a loss missing from the
    // end of its list counts as nothing lost, a missing net as the two.
    const qint64 gained = i ? summary.mrrGains[*i] : qint64(movement.new_ + movement.expansion);
    const qint64 lost = i ? (*i < summary.mrrLosses.size() ? summary.mrrLosses[*i] : 0)
                          : qint64(movement.contraction + movement.churn);
    // Losses are 0 or less, so adding the two gives the net: 500 gained and -200 lost make 300.
    const qint64 value = i ? (*i < summary.mrrNet.size() ? summary.mrrNet[*i] : Saturated::sum(gained, lost))
                           : movement.net();
    MovementHeroModel m;
    m.label = i ? ChartAxis::bucketLabel(summary.window(), *i) : period.longTitle();
    m.amount = Money::signedOrZero(value, display, false);
    // For 0 the short form stays empty, here and for the gained and lost texts.
    if (value != 0)
        m.amountShort = Money::signedShortText(value, display);
    m.tone = MovementTableModel::toneOf(value);
    m.gained = Money::signedOrZero(gained, display, true) + QStringLiteral(" gained");
    if (gained != 0)
        m.gainedShort = Money::signedShortText(gained, display) + QStringLiteral(" gained");
    m.gainedTone = MovementTableModel::toneOf(gained);
    m.lost = Money::signedOrZero(lost, display, true) + QStringLiteral(" lost");
    if (lost != 0)
        m.lostShort = Money::signedShortText(lost, display) + QStringLiteral(" lost");
    m.lostTone = MovementTableModel::toneOf(lost);
    if (!i && mrr) {
        m.mrr = QStringLiteral("MRR ") + BidiText::amount(Money::format(*mrr, display, true, true));
        m.mrrShort = QStringLiteral("MRR ") + BidiText::amount(Money::shortText(*mrr, display, true));
    }
    return m;
}

MovementHeroView::MovementHeroView(QWidget *parent)
    : ModelView(MovementHeroModel {}, parent)
{
    setSizePolicy(heightForWidthPolicy());
    m_motion = new SpringMotion(this, Spring { 0.25, 0.85 }, [this](qreal progress) {
        m_roll.progress = progress;
        update();
    });
}

void MovementHeroView::setHero(MovementHeroModel model)
{
    // These are copied first because setModel() puts the new model in place, and the roll needs
    // the old figure as it was drawn.
    const QString from = this->model().amount;
    const QString fromShown = layout().figureShown;
    const QList<qreal> fromAdvances = layout().figureAdvances;
    // The full amounts are compared, not the shown texts, so a mere switch to the short form does
    // not roll. With an empty old amount there is nothing to roll from, and the first figure
    // appears at once.
    if (!setModel(std::move(model)) || from == this->model().amount || from.isEmpty())
        return;
    m_roll.from = fromShown;
    m_roll.fromAdvances = fromAdvances;
    m_motion->start();
}

MovementHeroLayout MovementHeroView::makeLayout(const MovementHeroModel &m, qreal width) const
{
    const MovementHeroStyle st;
    MovementHeroLayout l;
    const Face label(Fonts::system(st.labelSize, QFont::Medium));
    l.label = QRectF(0, 0, width, label.height());
    l.labelShown = label.metrics.elidedText(m.label, Qt::ElideRight, width);
    const QFont &display = Fonts::uDisplay();
    const FittedLine fitted = FittedLine::fit(
        m.amount, [&](qreal scale) { return Fonts::scaled(display, scale); }, 1, st.figureMinScale, width, true,
        m.amountShort);
    l.figureScale = fitted.size;
    l.figureShown = fitted.text;
    // Uses the unscaled font's height, so the line below stays put when the amount shrinks.
    l.figure = QRectF(0, l.label.bottom() + st.spacing, width, QFontMetricsF(display).height());
    const QFont figure = Fonts::scaled(display, l.figureScale);
    const QFontMetricsF fm(figure);
    // Centres the span from ascent to descent in the box: with a centre of 20, an ascent of 24 and
    // a descent of 6 the baseline is at 29, and the text spans 5 to 35.
    l.figureBaseline = l.figure.center().y() + (fm.ascent() - fm.descent()) / 2;
    l.figureAdvances = tabularAdvances(figure, l.figureShown);
    // Gained, lost and MRR shrink as one row; then their amounts take their
    // short form together and shrink on; only then are words cut from the
    // row's end.
    const Face line(Fonts::system(st.lineSize, QFont::Medium));
    const QList<std::pair<QString, QString>> texts = lineTexts(m);
    const QString mark = PieceSeparator::mark();
    // Handed to the fit and called once more for the chosen scale. Spacing and dot width scale
    // with the font, so the row shrinks evenly.
    const auto piecesAt = [&](qreal scale) {
        const Face face(Fonts::scaled(line.font, scale));
        // The metrics are captured by value, because the pieces outlive this call's face.
        const auto measure = [fm = face.metrics](const QString &text) { return fm.horizontalAdvance(text); };
        QList<FigureRow::Piece> pieces;
        for (const auto &[text, shortForm] : texts)
            pieces << FigureRow::Piece { text, shortForm, measure,
                pieces.isEmpty() ? 0 : 2 * st.lineSpacing * scale + face.width(mark) };
        return pieces;
    };
    const FigureRow::Scaled row
        = FigureRow::fit(piecesAt, width, st.lineMinScale, FigureRow::Overflow::leave, st.lineShortMinScale);
    l.lineScale = row.scale;
    l.line = QRectF(0, l.figure.bottom() + st.spacing, width, line.height());
    const QList<FigureRow::Piece> pieces = piecesAt(l.lineScale);
    const Face scaled(Fonts::scaled(line.font, l.lineScale));
    qreal x = 0;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QString &shown = row.shown[i];
        if (i > 0) {
            const qreal dot = shown.isEmpty() ? 0 : scaled.width(mark);
            // A piece left out still adds an empty dot and an empty text, which keeps lineShown
            // and lineBoxes in step with the colours.
            l.lineShown << (shown.isEmpty() ? QString() : mark);
            // The dot sits one spacing after the last text, and the piece's `before` holds both
            // spacings and the dot. At scale 1 with a dot 3 wide, a text ending at 50 is followed
            // by a dot at 56 and the next text at 65.
            l.lineBoxes << QRectF(x + st.lineSpacing * l.lineScale, l.line.top(), dot, l.line.height());
            if (!shown.isEmpty())
                x += pieces[i].before;
        }
        const qreal w = shown.isEmpty() ? 0 : pieces[i].measure(shown);
        l.lineShown << shown;
        l.lineBoxes << QRectF(x, l.line.top(), w, l.line.height());
        x += w;
    }
    l.size = QSizeF(width, l.line.bottom());
    return l;
}

void MovementHeroView::paint(QPainter &p, const MovementHeroLayout &l, const PaintContext &ctx)
{
    const MovementHeroStyle st;
    const MovementHeroModel &m = model();
    drawLine(p, l.label, Face(Fonts::system(st.labelSize, QFont::Medium)), l.labelShown,
        ctx.color(Palette::secondary()));

    // This must be the same font as in makeLayout(), since the baseline and the advances were
    // measured with it.
    const QFont figure = Fonts::scaled(Fonts::uDisplay(), l.figureScale);
    p.setPen(ctx.color(m.tone == AmountTone::gain ? Palette::green()
            : m.tone == AmountTone::loss          ? Palette::red()
                                                  : Palette::primary()));
    if (m_motion->running())
        paintFigureRoll(p, l.figure, l.figureBaseline, figure, l.figureShown, l.figureAdvances, m_roll);
    else
        TabularText::draw(p, QPointF(0, l.figureBaseline), figure, l.figureShown);

    const Face line(Fonts::scaled(Fonts::system(st.lineSize, QFont::Medium), l.lineScale));
    const QList<QColor> colors = lineColors(m, ctx);
    for (qsizetype i = 0; i < l.lineShown.size() && i < colors.size(); ++i)
        drawLine(p, l.lineBoxes[i], line, l.lineShown[i], colors[i]);
}

} // namespace zephlow
