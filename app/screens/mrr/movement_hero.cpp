#include "screens/mrr/movement_hero.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "screens/common/chart_axis.h"
#include "screens/common/motion.h"
#include "screens/common/screen_text.h"
#include "ui/fitted_line.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/elided_text.h"

#include <QPainter>

namespace zephlow {

namespace {

const QString kDot = QStringLiteral("\u00b7");

// The pieces of the gained-and-lost line with their colours.
QList<std::pair<QString, QColor>> linePieces(const MovementHeroModel &m, const PaintContext &ctx)
{
    const QColor secondary = ctx.color(Palette::secondary());
    const QColor faint = ctx.color(Palette::faint());
    QList<std::pair<QString, QColor>> pieces {
        { m.gained, m.gainedTone == AmountTone::gain ? ctx.color(Palette::green()) : secondary },
        { kDot, faint }, { m.lost, m.lostTone == AmountTone::loss ? ctx.color(Palette::red()) : secondary }
    };
    if (m.mrr) {
        pieces.append({ kDot, faint });
        pieces.append({ *m.mrr, secondary });
    }
    return pieces;
}

} // namespace

std::optional<qsizetype> MovementHeroModel::hoverIndex(
    const PeriodSummary &summary, std::optional<qsizetype> hovered)
{
    if (!hovered || *hovered < 0 || *hovered >= summary.mrrGains.size())
        return std::nullopt;
    return hovered;
}

MovementHeroModel MovementHeroModel::make(const PeriodSummary &summary, const MRRMovement &movement,
    std::optional<qsizetype> hovered, Period period, const QString &display, std::optional<qint64> mrr)
{
    const std::optional<qsizetype> i = hoverIndex(summary, hovered);
    // The two lists should be as long as each other; a loss missing from
    // the end of its list counts as nothing lost.
    const qint64 gained = i ? summary.mrrGains[*i] : movement.new_ + movement.expansion;
    const qint64 lost = i ? (*i < summary.mrrLosses.size() ? summary.mrrLosses[*i] : 0)
                          : movement.contraction + movement.churn;
    const qint64 value = i ? gained + lost : movement.net();
    MovementHeroModel m;
    m.label = i ? ChartAxis::bucketLabel(summary.window(), *i) : period.longTitle();
    m.amount = Money::signedOrZero(value, display, false);
    if (value != 0)
        m.amountShort = Money::signedShortText(value, display);
    m.tone = MovementTableModel::toneOf(value);
    m.gained = Money::signedOrZero(gained, display, true) + QStringLiteral(" gained");
    m.gainedTone = MovementTableModel::toneOf(gained);
    m.lost = Money::signedOrZero(lost, display, true) + QStringLiteral(" lost");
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
    const QString from = this->model().amount;
    const QString fromShown = layout().figureShown;
    const QList<qreal> fromAdvances = layout().figureAdvances;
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
    const QFont &display = Fonts::uDisplay();
    const FittedLine fitted = FittedLine::fit(
        m.amount, [&](qreal scale) { return Fonts::scaled(display, scale); }, 1, st.figureMinScale, width, true,
        m.amountShort);
    l.figureScale = fitted.size;
    l.figureShown = fitted.text;
    l.figure = QRectF(0, l.label.bottom() + st.spacing, width, QFontMetricsF(display).height());
    const QFont figure = Fonts::scaled(display, l.figureScale);
    const QFontMetricsF fm(figure);
    l.figureBaseline = l.figure.center().y() + (fm.ascent() - fm.descent()) / 2;
    l.figureAdvances = tabularAdvances(figure, l.figureShown);
    const Face line(Fonts::system(st.lineSize, QFont::Medium));
    qreal natural = 0;
    for (const auto &piece : linePieces(m, PaintContext {}))
        natural += line.width(piece.first) + st.lineSpacing;
    l.lineScale = Fonts::fitScale(natural - st.lineSpacing, width, st.lineMinScale);
    l.line = QRectF(0, l.figure.bottom() + st.spacing, width, line.height());
    l.size = QSizeF(width, l.line.bottom());
    return l;
}

void MovementHeroView::paint(QPainter &p, const MovementHeroLayout &l, const PaintContext &ctx)
{
    const MovementHeroStyle st;
    const MovementHeroModel &m = model();
    drawLine(p, l.label, Face(Fonts::system(st.labelSize, QFont::Medium)),
        Face(Fonts::system(st.labelSize, QFont::Medium))
            .metrics.elidedText(m.label, Qt::ElideRight, l.label.width()),
        ctx.color(Palette::secondary()));

    const QFont figure = Fonts::scaled(Fonts::uDisplay(), l.figureScale);
    p.setPen(ctx.color(m.tone == AmountTone::gain ? Palette::green()
            : m.tone == AmountTone::loss          ? Palette::red()
                                                  : Palette::primary()));
    if (m_motion->running())
        paintFigureRoll(p, l.figure, l.figureBaseline, figure, l.figureShown, l.figureAdvances, m_roll);
    else
        TabularText::draw(p, QPointF(0, l.figureBaseline), figure, l.figureShown);

    const Face line(Fonts::scaled(Fonts::system(st.lineSize, QFont::Medium), l.lineScale));
    qreal x = 0;
    for (const auto &[text, color] : linePieces(m, ctx)) {
        const qreal w = std::min(line.width(text), std::max<qreal>(0, l.line.width() - x));
        drawLine(p, QRectF(x, l.line.top(), w, l.line.height()), line,
            ElidedText::line(text, line.metrics, w + 0.5, m.mrr && text == *m.mrr ? m.mrrShort : QString()), color);
        x += line.width(text) + st.lineSpacing * l.lineScale;
    }
}

} // namespace zephlow
