/*
 * Builds a card from a summary of counts and money, lays it out for a width, paints it, and wraps
 * it in a widget that takes mouse and keys. The card holds finished texts and colours; layout()
 * measures them into rectangles, and paint() draws from that layout. The widget keeps one layout
 * for its card and width, and painting, hit-testing and the focus shape read it, so a press lands
 * on the button as drawn. A changed card must drop both the layout and the cached picture. The
 * user's choice leaves through the signals opened and dismissed.
 */
#include "screens/overview/away_card.h"

#include "core/bidi_text.h"
#include "core/money.h"
#include "screens/common/icon_cache.h"
#include "ui/badges.h"
#include "ui/buttons.h"
#include "ui/capped_scroll.h"
#include "ui/figure_row.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/paint_context.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"
#include "ui/symbols.h"
#include "ui/elided_text.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zephlow {

// A value that matches no case falls out of the switch and counts as a signup.
FactKind AwayCard::kind(AwaySummary::Group group)
{
    using G = AwaySummary::Group;
    switch (group) {
    case G::signups:
        return FactKind::signup;
    case G::trials:
        return FactKind::trial;
    case G::converted:
        return FactKind::trialConverted;
    case G::upgrades:
        return FactKind::upgrade;
    case G::downgrades:
        return FactKind::downgrade;
    case G::cancelScheduled:
        return FactKind::cancelScheduled;
    case G::canceled:
        return FactKind::canceled;
    case G::failed:
        return FactKind::paymentFailed;
    case G::refunds:
        return FactKind::refund;
    }
    return FactKind::signup;
}

// The reference is copied into each tile's own tint. Signups, conversions and upgrades break out
// to the green at the end, which also serves a value that matches no case.
const ThemeColor &AwayCard::tint(AwaySummary::Group group)
{
    using G = AwaySummary::Group;
    switch (group) {
    case G::trials:
        return Palette::blueHue().text;
    case G::downgrades:
    case G::cancelScheduled:
        return Palette::orangeHue().text;
    case G::canceled:
    case G::failed:
        return Palette::redHue().text;
    case G::refunds:
        return Palette::indigoHue().text;
    case G::signups:
    case G::converted:
    case G::upgrades:
        break;
    }
    return Palette::greenHue().text;
}

QString AwayCard::sinceText(const QDateTime &since, const QDateTime &now, const Calendar &calendar)
{
    // Calendar days are compared, not elapsed hours: from 23:50 to 00:10 is only twenty minutes,
    // yet it crosses midnight and so gets the full date.
    const bool today = calendar.startOfDay(since) == calendar.startOfDay(now);
    const qint64 t = since.toSecsSinceEpoch();
    return QStringLiteral("since ") + BidiText::isolated(today ? Fmt::time(t) : Fmt::full(t));
}

AwayCard AwayCard::of(const AwaySummary &summary, const QDateTime &now, const Calendar &calendar)
{
    AwayCard card;
    card.since = sinceText(summary.since, now, calendar);
    // One tile per entry, in the summary's own order. Nothing is filtered or sorted here, so a
    // zero count in the summary would get a tile as well.
    for (const auto &[group, count] : summary.counts)
        card.tiles.append({kind(group), tint(group), QString::number(count), AwaySummary::shortLabel(group, count)});
    // A short form only where it differs, so that a small figure keeps its cents.
    const auto withShort = [](Figure f, const QString &shortForm) {
        if (shortForm != f.value)
            f.valueShort = shortForm;
        return f;
    };
    // With neither payments nor a change in MRR the list stays empty, and hasFooter() then drops
    // the whole footer, the link included.
    if (summary.payments > 0)
        card.figures.append(withShort({QStringLiteral("Payments"),
                                       Money::format(summary.payments, summary.currency, true, true),
                                       Palette::primary()},
                                      Money::shortText(summary.payments, summary.currency, true)));
    // Unlike payments, a negative amount counts too, and is shown in red. Both forms carry the
    // "/mo", so withShort compares like with like.
    if (summary.mrrDelta != 0)
        card.figures.append(withShort(
            {QStringLiteral("MRR"), Money::signedText(summary.mrrDelta, summary.currency, true) + QStringLiteral("/mo"),
             summary.mrrDelta > 0 ? Palette::green() : Palette::red()},
            Money::signedShortText(summary.mrrDelta, summary.currency) + QStringLiteral("/mo")));
    return card;
}

namespace {

// Measured by layout() and drawn by paint(); one constant keeps the link's rectangle as wide as
// its text.
const QString kSeeActivity = QStringLiteral("See activity");

qreal lineHeight(const QFont &f)
{
    return QFontMetricsF(f).height();
}

} // namespace

// Works downwards, with y holding the bottom edge of the last block placed: header, tiles if there
// are some, footer if there are figures, then the bottom inset. Positions are relative to the
// card's own corner, and paint() moves the painter there.
AwayCard::Layout AwayCard::layout(qreal width, const Style &st) const
{
    Layout l;
    const QFont titleFont = Fonts::system(st.titleSize, QFont::DemiBold);
    const QFont sinceFont = Fonts::system(st.sinceSize);
    const QFontMetricsF tfm(titleFont);
    const QFontMetricsF sfm(sinceFont);
    // The taller of button and title sets the row's height, so a large title font grows the header
    // instead of overflowing it.
    const qreal headerH = std::max(st.dismissSize, tfm.height());
    l.header = QRectF(st.headerLeading, st.headerTop, width - st.headerLeading - st.headerTrailing, headerH);
    // Set from the right edge: at width 368 with the default style the button starts at 368 - 4 -
    // 26 = 338. It is centred in the row, then lowered by dismissDrop.
    l.dismiss = QRectF(width - st.headerTrailing - st.dismissSize,
                       st.headerTop + (headerH - st.dismissSize) / 2 + st.dismissDrop, st.dismissSize, st.dismissSize);
    // The title's line is centred in the row; the smaller texts and the
    // moon sit on its baseline, the moon as a capital would.
    l.baseline = l.header.top() + (headerH - tfm.height()) / 2 + tfm.ascent();
    const qreal symbolW = Symbols::extent(st.symbolSize);
    l.symbol = QPointF(l.header.left() + symbolW / 2, l.baseline - sfm.capHeight() / 2);
    l.titleX = l.header.left() + symbolW + st.headerSpacing;
    // The title measured here must stay the same text as the one paint() draws, or the since text
    // would overlap it or stand off from it.
    l.sinceX = l.titleX + tfm.horizontalAdvance(QStringLiteral("While you were away")) + st.headerSpacing;
    // On a narrow card the title alone may reach the button; the room is then 0 rather than
    // negative.
    const qreal sinceRoom = std::max<qreal>(0, l.dismiss.left() - st.headerMinGap - l.sinceX);
    l.shownSince = ElidedText::line(since, sfm, sinceRoom);
    qreal y = l.header.bottom();
    if (!tiles.isEmpty()) {
        y += st.gridTop;
        // Two columns share what the insets and the gap leave: at width 368 that is (368 - 16 - 6)
        // / 2 = 173, so the columns start at 8 and 187 and the second ends at 360.
        const qreal colW = (width - 2 * st.gridInsetX - st.gridSpacing) / 2;
        const qreal tileH = std::max(st.tileIcon, lineHeight(Fonts::rounded(st.countSize, QFont::DemiBold)))
            + 2 * st.tileInsetY;
        // Tiles fill row by row: index 3 is row 1, column 1. The rectangles keep the order of
        // tiles, as paint() pairs them by index.
        for (qsizetype i = 0; i < tiles.size(); ++i) {
            const qsizetype row = i / 2;
            const qsizetype col = i % 2;
            l.tiles << QRectF(st.gridInsetX + qreal(col) * (colW + st.gridSpacing),
                              y + qreal(row) * (tileH + st.gridSpacing), colW, tileH);
        }
        // The last tile is always in the lowest row, even when an odd count leaves the place
        // beside it free.
        y = l.tiles.last().bottom();
    }
    if (hasFooter()) {
        y += st.footerTop;
        // Title line, a gap of 1, value line; paint() uses the same 1 to find the value's
        // baseline.
        const qreal footerH = lineHeight(Fonts::system(st.figureTitleSize)) + 1
            + lineHeight(Fonts::rounded(st.figureValueSize, QFont::DemiBold));
        l.footer = QRectF(st.footerInsetX, y, width - 2 * st.footerInsetX, footerH);
        y = l.footer.bottom();
        // The chevron's size 8 and the gap of 2 after the text come again in paint(), and have to
        // change together with these.
        const qreal chevronW = Symbols::extent(8);
        const qreal linkW = QFontMetricsF(Fonts::system(st.linkSize, QFont::Medium)).horizontalAdvance(kSeeActivity);
        l.link = QRectF(l.footer.right() - chevronW - 2 - linkW, l.footer.top(), chevronW + 2 + linkW, footerH);
        // The figures, each a column of its title over its value, share the
        // room before the link: whole, else short together, else the last
        // one cut, never reaching the link.
        const QFontMetricsF tfm(Fonts::system(st.figureTitleSize));
        const QFont valueFont = Fonts::rounded(st.figureValueSize, QFont::DemiBold);
        QList<FigureRow::Piece> pieces;
        // A column is as wide as the wider of its title and value, so a short value can't let the
        // next column run into the title. The title's width is taken once and carried in the
        // closure. The list is still empty when the first piece is made, so only later ones get a
        // gap before them.
        for (const Figure &f : figures)
            pieces << FigureRow::Piece{f.value, f.valueShort,
                                       [title = tfm.horizontalAdvance(f.title), valueFont](const QString &value) {
                                           return std::max(title, TabularText::width(valueFont, value));
                                       },
                                       pieces.isEmpty() ? 0 : st.figureTrailing};
        // The room ends linkMinGap before the link. The result is read by the same index as
        // figures, with an empty string for one left out.
        l.figuresShown
            = FigureRow::fit(pieces, l.link.left() - st.linkMinGap - l.footer.left(), FigureRow::Overflow::cut);
        qreal x = l.footer.left();
        // A figure left out takes neither gap nor width but still gets an x, so figureX stays in
        // step with figures. Columns 60 and 40 wide start at 12 and at 12 + 60 + 18 = 90.
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (!l.figuresShown[i].isEmpty())
                x += pieces[i].before;
            l.figureX << x;
            if (!l.figuresShown[i].isEmpty())
                x += pieces[i].measure(l.figuresShown[i]);
        }
    }
    // With neither tiles nor footer, y is still the header's bottom, so the card shrinks to its
    // header and the inset.
    l.height = y + st.bottomInset;
    return l;
}

void AwayCard::paint(QPainter &p, const QRectF &r, const PaintContext &ctx, bool hovering, ButtonState dismiss,
                     const Style &st) const
{
    paint(p, layout(r.width(), st), r, ctx, hovering, dismiss, st);
}

// The layout must come from this same card and style: tiles and figures are matched to its lists
// by index without a check. The fill goes first and the hairline last, over the contents.
void AwayCard::paint(QPainter &p, const Layout &l, const QRectF &r, const PaintContext &ctx, bool hovering,
                     ButtonState dismiss, const Style &st) const
{
    // Painted before the translation, since r is in the caller's coordinates; from there until the
    // restore, positions are the layout's.
    CardBackground::paintFill(p, r, st.radius, ctx.scheme);
    p.save();
    p.translate(r.topLeft());

    // Header: moon, title, since, dismiss.
    Symbols::draw(p, QStringLiteral("moon.stars.fill"), l.symbol, st.symbolSize, QFont::DemiBold,
                  ctx.color(Palette::purple()));
    p.setFont(Fonts::system(st.titleSize, QFont::DemiBold));
    p.setPen(ctx.color(Palette::primary()));
    p.drawText(QPointF(l.titleX, l.baseline), QStringLiteral("While you were away"));
    p.setFont(Fonts::system(st.sinceSize));
    p.setPen(ctx.color(Palette::secondary()));
    p.drawText(QPointF(l.sinceX, l.baseline), l.shownSince);
    IconButtonStyle dismissStyle;
    dismissStyle.size = st.dismissSize;
    dismissStyle.symbolSize = st.dismissSymbol;
    dismissStyle.symbolWeight = QFont::Bold;
    IconButton::paint(p, l.dismiss, QStringLiteral("xmark"), dismiss, ctx.scheme, dismissStyle);

    // Tiles.
    const QFont countFont = Fonts::rounded(st.countSize, QFont::DemiBold);
    const QFont captionFont = Fonts::system(st.captionSize);
    for (qsizetype i = 0; i < tiles.size(); ++i) {
        const Tile &t = tiles[i];
        const QRectF box = l.tiles[i];
        p.fillPath(Shapes::rounded(box, st.tileRadius), ctx.color(t.tint, st.tileFill));
        const qreal iy = box.center().y() - st.tileIcon / 2;
        IconCache::paintFactIcon(p, t.kind, st.tileIcon, QPointF(box.left() + st.tileInsetX, iy), ctx);
        qreal tx = box.left() + st.tileInsetX + st.tileIcon + st.tileSpacing;
        const QFontMetricsF cfm(countFont);
        // The baseline comes from the count's font alone, and the smaller caption is drawn on it
        // too, so both stand on one line.
        const qreal baseline = box.center().y() - cfm.height() / 2 + cfm.ascent();
        p.setPen(ctx.color(Palette::primary()));
        TabularText::draw(p, QPointF(tx, baseline), countFont, t.count);
        // The 4 is the gap between count and caption. A longer count pushes the caption right and
        // leaves it less room.
        tx += TabularText::width(countFont, t.count) + 4;
        p.setFont(captionFont);
        p.setPen(ctx.color(Palette::secondary()));
        // Clamped because a long count in a narrow tile can pass the right inset.
        const qreal room = std::max<qreal>(0, box.right() - st.tileInsetX - tx);
        p.drawText(QPointF(tx, baseline), ElidedText::line(t.caption, QFontMetricsF(captionFont), room));
    }

    // Footer: figures, then the link.
    if (hasFooter()) {
        const QFont figTitle = Fonts::system(st.figureTitleSize);
        const QFont figValue = Fonts::rounded(st.figureValueSize, QFont::DemiBold);
        const QFontMetricsF tfm(figTitle);
        const QFontMetricsF vfm(figValue);
        // An empty text means the figure did not fit, so its title is skipped with it.
        for (qsizetype i = 0; i < figures.size(); ++i) {
            const QString &value = l.figuresShown[i];
            if (value.isEmpty())
                continue;
            const qreal fx = l.figureX[i];
            p.setFont(figTitle);
            p.setPen(ctx.color(Palette::secondary()));
            p.drawText(QPointF(fx, l.footer.top() + tfm.ascent()), figures[i].title);
            p.setPen(ctx.color(figures[i].color));
            TabularText::draw(p, QPointF(fx, l.footer.top() + tfm.height() + 1 + vfm.ascent()), figValue, value);
        }
        const QFont linkFont = Fonts::system(st.linkSize, QFont::Medium);
        const qreal chevronW = Symbols::extent(8);
        const QColor linkColor = ctx.color(hovering ? Palette::primary() : Palette::secondary());
        p.setFont(linkFont);
        p.setPen(linkColor);
        // The link's width less chevron and gap is the text's measured width; the 1 added gives
        // the box a little slack against rounding.
        p.drawText(QRectF(l.link.left(), l.footer.top(), l.link.width() - chevronW - 2 + 1, l.footer.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, kSeeActivity);
        Symbols::draw(p, QStringLiteral("chevron.right"), QPointF(l.footer.right() - chevronW / 2, l.footer.center().y()),
                      8, QFont::Bold, linkColor);
    }
    // The hairline takes r in the caller's coordinates again, so the translation has to be undone
    // first.
    p.restore();
    CardBackground::paintHairline(p, r, st.radius, ctx.scheme);
}

// Mouse tracking brings moves without a button held, which the dismiss button's hover depends on.
// The fixed vertical policy holds the widget to the height it asks for.
AwayCardView::AwayCardView(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    FocusRing::instance();
}

// Half the height as radius makes a circle around the square dismiss button. The card's radius is
// the default style's, the one the widget also paints with.
FocusShape AwayCardView::focusShape() const
{
    if (m_part == Part::dismiss) {
        const QRectF r = cardLayout().dismiss;
        return {r, r.height() / 2};
    }
    return {QRectF(rect()), AwayCard::Style().radius};
}

// The part is set first, because focusShape() answers from it.
void AwayCardView::moveTo(Part part)
{
    m_part = part;
    FocusRing::reshape(this);
    CappedScroll::reveal(this);
}

void AwayCardView::focusInEvent(QFocusEvent *event)
{
    // Reasons other than Tab and Backtab, such as the window becoming active again, leave the part
    // as it was.
    QWidget::focusInEvent(event);
    // From below, on the last place; a click puts the keys where it pressed.
    if (event->reason() == Qt::BacktabFocusReason)
        m_part = Part::dismiss;
    else if (event->reason() == Qt::TabFocusReason)
        m_part = Part::card;
    FocusRing::reshape(this);
}

// Tab goes from the card to its dismiss button and only then out of the widget; Shift+Tab runs the
// other way. Returning true tells Qt the key is used up, so the focus stays on this widget while
// the part changes.
bool AwayCardView::focusNextPrevChild(bool next)
{
    if (hasFocus() && next && m_part == Part::card) {
        FocusRing::ring(this);
        moveTo(Part::dismiss);
        return true;
    }
    if (hasFocus() && !next && m_part == Part::dismiss) {
        FocusRing::ring(this);
        moveTo(Part::card);
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void AwayCardView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const bool presses = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    // With a modifier held, or when FocusRing does not report the widget engaged, the key goes on
    // to the base class.
    if (presses && event->modifiers() == Qt::NoModifier && FocusRing::engaged(this)) {
        if (m_part == Part::dismiss)
            Q_EMIT dismissed();
        else
            Q_EMIT opened();
        return;
    }
    QWidget::keyPressEvent(event);
}

// An equal card changes nothing, so the picture and layout are kept. Otherwise both must go: the
// cache's state number knows nothing of the card's content, and the height may differ.
void AwayCardView::setCard(AwayCard card)
{
    if (card == m_card)
        return;
    m_card = std::move(card);
    m_layout.reset();
    m_cache.invalidate();
    updateGeometry();
    update();
}

// The reference holds only until the next setCard() or a call at another width, both of which
// replace the layout.
const AwayCard::Layout &AwayCardView::cardLayout() const
{
    if (!m_layout || m_layoutWidth != width()) {
        m_layout = m_card.layout(width());
        m_layoutWidth = width();
    }
    return *m_layout;
}

// Measured afresh, since Qt may ask about widths the widget does not have, and these must not push
// out the layout for the real one. Rounded up so that no fraction of the bottom is cut.
int AwayCardView::heightForWidth(int width) const
{
    return int(std::ceil(m_card.layout(width).height));
}

QSize AwayCardView::sizeHint() const
{
    return {368, heightForWidth(368)};
}

void AwayCardView::enterEvent(QEnterEvent *)
{
    m_hovering = true;
    update();
}

// No further move arrives once the pointer is outside, so the button's hover has to be cleared
// here as well.
void AwayCardView::leaveEvent(QEvent *)
{
    m_hovering = false;
    m_dismiss.hover = false;
    update();
}

void AwayCardView::mouseMoveEvent(QMouseEvent *event)
{
    const bool over = cardLayout().dismiss.contains(event->position());
    // Only crossing the button's edge repaints, not each move within it.
    if (over != m_dismiss.hover) {
        m_dismiss.hover = over;
        setToolTip(over ? QStringLiteral("Dismiss") : QString());
        update();
    }
}

void AwayCardView::mousePressEvent(QMouseEvent *event)
{
    // Taken, so the release comes here too.
    event->accept();
    // Other buttons are taken but do nothing.
    if (event->button() != Qt::LeftButton)
        return;
    const bool onDismiss = cardLayout().dismiss.contains(event->position());
    if (onDismiss) {
        m_dismiss.pressed = true;
        update();
    }
    // Qt gives click focus before it delivers the press, so this also holds for the click that
    // brought the focus.
    if (hasFocus())
        moveTo(onDismiss ? Part::dismiss : Part::card);
}

void AwayCardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Read and cleared at once, before the early return below, so a release outside the widget
    // doesn't leave the button drawn as pressed.
    const bool pressed = std::exchange(m_dismiss.pressed, false);
    if (pressed)
        update();
    if (!rect().contains(event->position().toPoint()))
        return;
    // The dismiss button's click is not also a click on the card, and a
    // press on the button dragged off it is neither.
    const bool onDismiss = cardLayout().dismiss.contains(event->position());
    // Press and release must agree: both on the button dismisses, both off it opens. A press on
    // the card released over the button does nothing either.
    if (pressed && onDismiss)
        Q_EMIT dismissed();
    else if (!pressed && !onDismiss)
        Q_EMIT opened();
}

// The value is kept as given; paintEvent() limits the opacity to 0..1.
void AwayCardView::setLeaving(qreal progress)
{
    if (progress == m_leaving)
        return;
    m_leaving = progress;
    update();
}

void AwayCardView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // At 0.25 a card 200 high is drawn at opacity 0.75 and 50 higher.
    if (m_leaving > 0) {
        p.setOpacity(std::clamp<qreal>(1 - m_leaving, 0, 1));
        p.translate(0, -m_leaving * height());
    }
    // One bit for each input that changes the picture: card and button both hovered give 3.
    // Something new that alters the drawing needs a bit here or an invalidate().
    const quint64 state = (m_hovering ? 1 : 0) | (m_dismiss.hover ? 2 : 0) | (m_dismiss.pressed ? 4 : 0);
    m_cache.paint(p, this, state, [&](QPainter &q, const PaintContext &ctx) {
        m_card.paint(q, cardLayout(), QRectF(rect()), ctx, m_hovering, m_dismiss);
    });
}

} // namespace zephlow
