/*
 * Turns a fact into a timeline entry and draws it. TimelineRowModel::make fixes the texts, chip
 * and address; layoutRow computes the rectangles and wrapped lines from that model and a width;
 * paint only draws what the layout holds. The button is a child widget rather than painted, so
 * setRowModel creates or deletes it with the address, and placeButton moves it to the layout's
 * rectangle after each change of model or size. Layout and painting share one set of fonts, so
 * measured text is drawn with the same faces.
 */
#include "screens/activity/timeline_row.h"

#include "core/amounts_in_text.h"
#include "core/bidi_text.h"
#include "core/money.h"
#include "panel/open_failure.h"
#include "screens/common/screen_text.h"
#include "store/store.h"
#include "ui/buttons.h"
#include "ui/elided_text.h"
#include "ui/fmt.h"
#include "ui/fonts.h"

#include <QPainter>

#include <algorithm>

namespace zephlow {

namespace {

// The sizes come from a default TimelineStyle, so a style passed to layoutRow changes the spacing
// but not the fonts.
struct TimelineFaces {
    Face title{Fonts::system(TimelineStyle().titleSize, QFont::DemiBold)};
    Face time{Fonts::system(TimelineStyle().timeSize)};
    Face detail{Fonts::system(TimelineStyle().detailSize)};
};

const TimelineFaces &timelineFaces()
{
    // Built on the first call, as fonts need the application object to exist, and then shared by
    // all rows.
    static const TimelineFaces f;
    return f;
}

// Whether every amount of text, with what is written onto it, fits a line
// of width whole.
bool piecesFit(const QString &text, const Face &face, qreal width)
{
    const FigureText ft = FigureText::of(text);
    // A text without amounts passes at any width, so a plain sentence never makes the chip
    // shorten.
    return std::all_of(ft.amounts.cbegin(), ft.amounts.cend(), [&](const AmountInText &a) {
        return face.width(BidiText::line(text, a.pieceStart, a.pieceEnd - a.pieceStart)) <= width;
    });
}

} // namespace

std::optional<QString> TimelineRowModel::amountText(const Fact &fact, const QString &display, const RateBook &rates)
{
    if (!fact.amount || fact.currency == display)
        return std::nullopt;
    // The fact's own date goes into the conversion, not the present time.
    const std::optional<qint64> converted = rates.convert(*fact.amount, fact.currency.toLower(), display, fact.date);
    if (!converted || (fact.kind != FactKind::refund && fact.kind != FactKind::payment))
        return std::nullopt;
    const QString prefix = fact.kind == FactKind::refund ? QStringLiteral("Was refunded ") : QStringLiteral("Paid ");
    return prefix + BidiText::amount(Money::format(*fact.amount, fact.currency, false, true))
        + QStringLiteral(" (\u2248 ") + BidiText::amount(Money::format(*converted, display, false, true))
        + QStringLiteral(")");
}

TimelineRowModel TimelineRowModel::make(const Store &store, const Fact &fact, bool isLast)
{
    TimelineRowModel m;
    m.kind = fact.kind;
    m.title = FactKinds::title(fact.kind);
    m.time = Fmt::time(fact.date);
    // The sentence stands in whenever amountText has nothing to convert: no amount, the display
    // currency itself, no rate, or a kind that is neither payment nor refund.
    m.detail = amountText(fact, store.display(), store.rates()).value_or(fact.sentence());
    if (fact.mrrDelta != 0)
        m.chip = MRRChip{store.signedMoney(fact.mrrDelta, fact.currency, fact.date), fact.mrrDelta > 0,
                         QStringLiteral("/mo")};
    m.url = fact.url;
    m.isLast = isLast;
    return m;
}

TimelineRowLayout TimelineRow::layoutRow(const TimelineRowModel &m, qreal width, const Style &st)
{
    const TimelineFaces &f = timelineFaces();
    TimelineRowLayout l;
    l.icon = QRectF(st.paddingX, st.paddingY, st.icon, st.icon);
    // With the default style and a width of 300, the text column runs from 12 + 22 + 10 = 44 to
    // 288. A button takes 270 to 288 and moves the end of the second line's content to 264.
    const qreal left = l.icon.right() + st.columnSpacing;
    const qreal right = width - st.paddingX;
    const qreal firstH = std::max(f.title.height(), f.time.height());
    const qreal timeW = f.time.width(m.time);
    l.time = QRectF(right - timeW, st.paddingY, timeW, firstH);
    // The time keeps its full width and the title gets what is left, down to 0 in a narrow row;
    // paint elides it to that width.
    l.title = QRectF(left, st.paddingY, std::max<qreal>(0, l.time.left() - st.minGap - left), firstH);

    const qreal second = st.paddingY + firstH + st.lineSpacing;
    qreal trailing = right;
    if (m.url) {
        l.button = QRectF(right - st.button, second, st.button, st.button);
        trailing = l.button.left() - st.itemSpacing;
    }
    qreal chipH = 0;
    QString detail = m.detail;
    if (m.chip) {
        l.chipShown = *m.chip;
        // The chip and the detail's prices share the line: a price that
        // would not fit whole beside the whole chip takes its short form,
        // and so does the chip, before the price is cut.
        const qreal room = trailing - m.chip->sizeHint().width() - st.itemSpacing - left;
        const FigureText chipText = FigureText::of(m.chip->text);
        // Both texts are shortened together, and only if the chip has a shorter form. The test
        // uses the room beside the full chip, before anything is cut.
        if (chipText.shortens() && !piecesFit(detail, f.detail, room)) {
            l.chipShown->text = chipText.shortened().text;
            detail = FigureText::of(detail).shortened().text;
        }
        // Measured again, since a shortened chip is narrower and leaves the detail more room.
        const QSizeF chip = l.chipShown->sizeHint();
        l.chip = QPointF(trailing - chip.width(), second);
        trailing = l.chip.x() - st.itemSpacing;
        chipH = chip.height();
    }
    // The wrapping width is held at 1 or more, even when chip and button use up the row.
    l.detailLines = wrapFigureLines(detail, f.detail, std::max<qreal>(1, trailing - left));
    const qreal detailH = l.detailLines.size() * f.detail.lineHeight();
    l.detail = QRectF(left, second, trailing - left, detailH);
    // Detail, chip and button start at the same height, so the tallest of them sets the height of
    // the second line.
    const qreal secondH = std::max({detailH, chipH, m.url ? st.button : 0.0});
    const qreal textH = firstH + st.lineSpacing + secondH + (m.isLast ? 0 : st.textBottom);
    const qreal height = st.paddingY * 2 + std::max(st.icon, textH);
    // The line keeps lineInset clear of the icon above and of the lower padding. With the default
    // style and a height of 60, it starts at 26 + 3 = 29 and is 24 long, ending at 53.
    if (!m.isLast)
        l.line = QRectF(l.icon.center().x() - st.lineWidth / 2, l.icon.bottom() + st.lineInset, st.lineWidth,
                        std::max<qreal>(0, height - st.paddingY - st.lineInset - l.icon.bottom() - st.lineInset));
    l.size = QSizeF(width, height);
    return l;
}

TimelineRow::TimelineRow(TimelineRowModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    setSizePolicy(heightForWidthPolicy());
    // The parameter has been moved from by now, so the model is read back from the base. This call
    // is what creates the first button.
    setRowModel(this->model());
}

void TimelineRow::setRowModel(TimelineRowModel model)
{
    setModel(std::move(model));
    if (this->model().url && !m_button) {
        m_button = new IconButton(QStringLiteral("arrow.up.forward"), IconButtonStyle{TimelineStyle().button, 9},
                                  this);
        m_button->setToolTip(QStringLiteral("Open in Stripe"));
        // The address is read at the time of the click, so a button kept across a change of model
        // opens the current one.
        connect(m_button, &IconButton::clicked, this, [this] {
            if (this->model().url)
                OpenFailure::open(this, *this->model().url);
        });
    } else if (!this->model().url && m_button) {
        delete m_button;
        m_button = nullptr;
    }
    placeButton();
}

TimelineRowLayout TimelineRow::makeLayout(const TimelineRowModel &model, qreal width) const
{
    return layoutRow(model, width);
}

void TimelineRow::resizeEvent(QResizeEvent *event)
{
    ModelView::resizeEvent(event);
    placeButton();
}

void TimelineRow::placeButton()
{
    // Widget geometry is in whole pixels; toAlignedRect takes the smallest such rectangle that
    // contains the computed one.
    if (m_button)
        m_button->setGeometry(layout().button.toAlignedRect());
}

void TimelineRow::paint(QPainter &p, const TimelineRowLayout &l, const PaintContext &c)
{
    const TimelineFaces &f = timelineFaces();
    const TimelineRowModel &m = model();
    FactIcon{m.kind, TimelineStyle().icon}.paint(p, l.icon.topLeft(), c.scheme);
    if (!l.line.isEmpty())
        p.fillRect(l.line, c.color(Palette::primary(), TimelineStyle().lineOpacity));
    drawLine(p, l.title, f.title, ElidedText::line(m.title, f.title.metrics, l.title.width()),
             c.color(Palette::primary()));
    drawLine(p, l.time, f.time, m.time, c.color(Palette::faint()));
    const qreal lineH = f.detail.lineHeight();
    for (qsizetype i = 0; i < l.detailLines.size(); ++i)
        drawLine(p, QRectF(l.detail.left(), l.detail.top() + i * lineH, l.detail.width(), lineH), f.detail,
                 l.detailLines[i], c.color(Palette::secondary()));
    if (l.chipShown)
        l.chipShown->paint(p, l.chip, c.scheme);
}

} // namespace zephlow
