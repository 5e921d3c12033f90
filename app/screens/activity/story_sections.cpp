/*
 * Makes the models of the story screen's blocks and lays out and paints their views. Data takes
 * one path: a model is gathered from the store and the story, a layout turns it into rectangles
 * for a given width, and painting draws from that layout. The identity and sentence blocks also
 * hold child widgets for selectable text, which are put in place from the same layout after a
 * model change and after a resize. Heights follow from the width, so text is measured with the
 * very fonts it is painted in.
 */
#include "screens/activity/story_sections.h"

#include "core/bidi_text.h"
#include "screens/activity/selectable_line.h"
#include "screens/common/avatar_view.h"
#include "screens/common/screen_text.h"
#include "screens/common/stat_tile.h"
#include "store/store.h"
#include "ui/appearance.h"
#include "ui/fact_look.h"
#include "ui/fmt.h"
#include "ui/fonts.h"
#include "ui/shapes.h"
#include "ui/surfaces.h"
#include "ui/elided_text.h"

#include <QLabel>
#include <QPainter>

#include <cmath>
#include <memory>

namespace zephlow {

namespace {

struct SentenceStyle {
    qreal padding = 12;
    qreal spacing = 8;
    qreal chipSpacing = 6;
    qreal radius = 16;
    qreal fillOpacity = 0.08;
    qreal borderOpacity = 0.18;
    qreal border = 1;
};

struct MessageStyle {
    qreal padding = 12;
    qreal spacing = 6;
};

struct LifetimeStyle {
    qreal spacing = 6;
    qreal headingLeading = 4;
    qreal tileSpacing = 8;
    qreal noteLeading = 4;
};

// The fonts of all blocks, shared by measuring and painting. A size changed here therefore changes
// both, and no layout has to be told.
struct Faces {
    Face name{Fonts::system(14, QFont::DemiBold)};
    Face email{Fonts::system(11)};
    Face since{Fonts::system(10.5)};
    Face summary{Fonts::system(13)};
    Face caption{Fonts::system(11)};
    Face message{Fonts::system(11)};
    Face section{Fonts::system(11, QFont::DemiBold)};
    Face note{Fonts::system(10)};
};

const Faces &faces()
{
    // Built on the first call, when the application object that Qt fonts need already exists.
    static const Faces f;
    return f;
}


void drawLines(QPainter &p, const QRectF &box, const Face &face, const QStringList &lines, const QColor &color)
{
    // Line i starts i line heights below the top. The box's height is not a limit, so the layout
    // must have made room for every line.
    const qreal h = face.lineHeight();
    for (qsizetype i = 0; i < lines.size(); ++i)
        drawLine(p, QRectF(box.left(), box.top() + i * h, box.width(), h), face, lines[i], color);
}

// The overview's figure tile, without colours of its own or a chevron.
StatTile lifetimeTile(const LifetimeTile &tile)
{
    // The short form is filled for the paid amount and left empty for the date tile.
    return StatTile{tile.title, tile.value, {tile.detail}, std::nullopt, std::nullopt, false, tile.valueShort};
}

} // namespace

// Identity

IdentityModel IdentityModel::make(const Store &store, const Story &story, const std::optional<CustomerDetail> &detail)
{
    IdentityModel m;
    m.name = store.customerName(story);
    m.seed = story.customerId;
    // The account's tag helps only to tell accounts apart, so it is left out while there is just
    // one.
    if (store.accounts().size() > 1)
        if (const auto account = store.account(story.accountId))
            m.tag = AccountTag{account->name, account->color};
    // The loaded record wins over the engine's stored one, which serves until the detail arrives
    // or when the detail brings no record.
    std::optional<CustomerInfo> info;
    if (detail && detail->info)
        info = detail->info;
    else if (const AccountEngine *engine = store.engine(story.accountId); engine && story.customerId)
        if (const auto it = engine->customers().constFind(*story.customerId); it != engine->customers().cend())
            info = *it;
    if (info)
        m.avatarEmail = info->email;
    // The name shown may itself be the email address; it is then not repeated on a second line.
    // The avatar still gets the address.
    if (info && info->email && *info->email != m.name)
        m.email = info->email;
    if (info && info->created)
        m.since = QStringLiteral("Customer since ") + BidiText::isolated(Fmt::shortMonthYear(*info->created));
    return m;
}

// Shares the text column between name and tag, then stacks email and date below. Take a column of
// 200, a tag spacing of 6, a tag 80 wide and a least tag width of 40: the name may use 154. A name
// 100 wide leaves the tag its full 80, one 150 wide leaves it 44, and one 300 wide is cut to 154,
// which leaves the tag 40.
IdentityLayout IdentityView::makeLayout(const IdentityModel &m, qreal width) const
{
    const IdentityStyle st;
    const Faces &f = faces();
    IdentityLayout l;
    const qreal left = st.avatar + st.spacing;
    const qreal textW = std::max<qreal>(0, width - left);
    // The line is as high as the taller of name and tag, so a tag does not reach into the email
    // line.
    const qreal nameH = std::max(f.name.height(), m.tag ? AccountTag::Style().height : 0.0);
    qreal y = 0;
    // The name keeps its width before the tag gives way, down to the tag's
    // least; only a name that leaves not even that is cut too.
    const AccountTag::Style ts;
    const qreal tagNatural = m.tag ? m.tag->sizeHint(ts).width() : 0;
    const qreal tagLeast = m.tag ? st.tagSpacing + std::min(tagNatural, st.tagLeast) : 0;
    // Measured only as far as its room: a name may be huge.
    const qreal nameRoom = std::max<qreal>(0, textW - tagLeast);
    const qreal nameW = std::min(
        f.name.width(ElidedText::within(m.name, nameRoom, [&](const QString &s) { return f.name.width(s); })),
        nameRoom);
    // The extra half pixel keeps a name that just fits from being cut through rounding.
    l.shownName = ElidedText::line(m.name, f.name.metrics, nameW + 0.5);
    l.name = QRectF(left, y, nameW, nameH);
    if (m.tag) {
        l.shownTag = m.tag->fitted(std::min(tagNatural, textW - nameW - st.tagSpacing), ts);
        // The tag may not fit at all even when the model has one, so painting goes by shownTag and
        // not by the model.
        if (l.shownTag) {
            l.tagSize = l.shownTag->sizeHint(ts);
            l.tag = QPointF(l.name.right() + st.tagSpacing, y + (nameH - ts.height) / 2);
        }
    }
    y += nameH;
    if (m.email) {
        y += st.lineSpacing;
        l.email = QRectF(left, y, textW, f.email.height());
        y += f.email.height();
    }
    if (m.since) {
        y += st.lineSpacing;
        l.since = QRectF(left, y, textW, f.since.height());
        y += f.since.height();
    }
    // With an avatar of 36 and a text column of 28 the text moves down by 4. With a column of 50
    // the shift is 0 and the avatar moves down by 7 instead.
    const qreal height = std::max(st.avatar, y);
    // The text column is centred on the avatar.
    const qreal shift = (height - y) / 2;
    // The rectangles of a missing email or date are null and stay so.
    for (QRectF *r : {&l.name, &l.email, &l.since})
        if (!r->isNull())
            r->translate(0, shift);
    l.tag.ry() += shift;
    l.avatar = QRectF(0, (height - st.avatar) / 2, st.avatar, st.avatar);
    l.size = QSizeF(width, height);
    return l;
}

IdentityView::IdentityView(AvatarSource &avatars, const Settings &settings, QWidget *parent)
    : ModelView({}, parent)
    , m_avatar(new AvatarView(avatars, settings, IdentityStyle().avatar, this))
    , m_email(new SelectableLine(faces().email.font, Palette::secondary(), this))
{
    // Hidden until a model with an email arrives, as the view starts with an empty one.
    m_email->hide();
}

void IdentityView::setIdentity(IdentityModel model)
{
    if (!setModel(std::move(model)))
        return;
    // The argument has been moved from by now, so the values are read back from the view's own
    // model.
    const IdentityModel &m = this->model();
    m_avatar->setCustomer(m.name, m.avatarEmail, m.seed);
    m_email->setFullText(m.email.value_or(QString()));
    m_email->setVisible(m.email.has_value());
    // The email and the avatar are child widgets that do not follow the layout by themselves.
    place();
}

void IdentityView::resizeEvent(QResizeEvent *event)
{
    ModelView::resizeEvent(event);
    place();
}

void IdentityView::place()
{
    const IdentityLayout &l = layout();
    // Rounds outwards to whole pixels, so a fractional edge does not cut the content: 10.4 to 20.2
    // becomes 10 to 21.
    m_avatar->setGeometry(l.avatar.toAlignedRect());
    m_email->setGeometry(l.email.toAlignedRect());
}

void IdentityView::paint(QPainter &p, const IdentityLayout &l, const PaintContext &c)
{
    const Faces &f = faces();
    const IdentityModel &m = model();
    // The email is missing here on purpose: its own child widget draws it, so that it can be
    // selected.
    drawLine(p, l.name, f.name, l.shownName, c.color(Palette::primary()));
    if (l.shownTag)
        l.shownTag->paint(p, l.tag, c.scheme);
    if (m.since)
        drawLine(p, l.since, f.since, *m.since, c.color(Palette::faint()));
}

// Sentence

SentenceModel SentenceModel::make(const Store &store, const Story &story)
{
    SentenceModel m;
    m.summary = story.summary();
    m.kind = story.headline().kind;
    // A story that leaves the MRR unchanged gets no chip. The amount keeps its sign, and the flag
    // beside it is true for a rise and false for a fall.
    if (const qint64 delta = story.mrrDelta(); delta != 0)
        m.chip = MRRChip{store.signedMoney(delta, story.headline().currency, story.end()), delta > 0,
                         QStringLiteral("/mo")};
    return m;
}

namespace {

// The sentence's label, made the same way for the card and for measuring.
QLabel *makeSentenceLabel(QWidget *parent)
{
    // The card's label and the measuring one must have the same font, format and margins, or the
    // height measured would not be the height shown.
    auto *label = new QLabel(parent);
    label->setFont(faces().summary.font);
    label->setTextFormat(Qt::PlainText);
    // Broken into lines by the layout, never inside an amount with what is
    // written onto it ("($823.04/mo)"); a word wrap would break at its "/".
    label->setWordWrap(false);
    label->setContentsMargins(0, 0, 0, 0);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

// The lines as the label's text: one paragraph broken by line separators,
// so that every line reads in the sentence's direction, not its own.
QString sentenceText(const QStringList &lines)
{
    return lines.join(QChar::LineSeparator);
}

// The label's own height for its lines, so the card holds every one.
qreal sentenceHeight(const QString &text)
{
    // A label that is never shown, made once per thread and reused, since building a widget for
    // each measurement would be wasteful.
    thread_local std::unique_ptr<QLabel> probe(makeSentenceLabel(nullptr));
    probe->setText(text);
    // An empty sentence takes no height, whatever the label's own hint would be.
    return text.isEmpty() ? 0 : probe->sizeHint().height();
}

} // namespace

SentenceCard::SentenceCard(QWidget *parent)
    : ModelView({}, parent)
    , m_text(makeSentenceLabel(this))
{
    m_text->setCursor(Qt::IBeamCursor);
    // The label paints itself, so its colour has to be tied to the scheme here and not in paint().
    followScheme(m_text, Palette::primary());
}

void SentenceCard::setSentence(SentenceModel model)
{
    if (!setModel(std::move(model)))
        return;
    place();
}

void SentenceCard::resizeEvent(QResizeEvent *event)
{
    ModelView::resizeEvent(event);
    place();
}

void SentenceCard::place()
{
    // The lines are broken anew for each width, so the label's text depends on the layout as well
    // as on the model.
    const SentenceLayout &l = layout();
    // Set again only when the lines change, so that a resize that keeps
    // them keeps the selection.
    const QString text = sentenceText(l.lines);
    if (m_text->text() != text)
        m_text->setText(text);
    m_text->setGeometry(l.text.toAlignedRect());
}

// Stacks the wrapped sentence and, if there is one, the chip with its caption. At a width of 300
// the text is 276 wide and starts at 12; if it is 32 high, the chip starts at 52, and a chip 18
// high makes the card 82 high. Without the chip the same card is 56 high.
SentenceLayout SentenceCard::makeLayout(const SentenceModel &m, qreal width) const
{
    const SentenceStyle st;
    SentenceLayout l;
    // Kept at 1 or more, so a card narrower than its padding still gives the wrapping a usable
    // width.
    const qreal inner = std::max<qreal>(1, width - 2 * st.padding);
    // The label is placed in whole pixels, so lines are broken for the floored width and not for a
    // fraction it may not have.
    l.lines = wrapFigureLines(m.summary, faces().summary, std::floor(inner));
    l.text = QRectF(st.padding, st.padding, std::floor(inner), sentenceHeight(sentenceText(l.lines)));
    qreal y = l.text.bottom();
    if (m.chip) {
        y += st.spacing;
        const QSizeF chip = m.chip->sizeHint();
        l.chip = QPointF(st.padding, y);
        l.caption = QRectF(st.padding + chip.width() + st.chipSpacing, y, inner, chip.height());
        y += chip.height();
    }
    l.size = QSizeF(width, y + st.padding);
    return l;
}

void SentenceCard::paint(QPainter &p, const SentenceLayout &l, const PaintContext &c)
{
    const SentenceStyle st;
    const Faces &f = faces();
    const SentenceModel &m = model();
    // The story's kind picks the hue; fill and border use the same colour and differ only in
    // opacity.
    const Palette::Hue &hue = FactLook::hue(m.kind);
    const QRectF r(QPointF(0, 0), l.size);
    p.fillPath(Shapes::rounded(r, st.radius), c.color(hue.bottom, st.fillOpacity));
    // The stroke runs along the middle of the border, so its radius is half the border smaller:
    // 15.5 for a radius of 16.
    Shapes::strokeInside(p, r, st.border, c.color(hue.bottom, st.borderOpacity),
                         [&](const QRectF &inner) { return Shapes::rounded(inner, st.radius - st.border / 2); });
    if (m.chip) {
        m.chip->paint(p, l.chip, c.scheme);
        drawLine(p, l.caption, f.caption, QStringLiteral("change in MRR"), c.color(Palette::secondary()));
    }
}

// Card frame and divider

StoryCard::StoryCard(QWidget *parent)
    : PaintedWidget(parent)
{
}

void StoryCard::paint(QPainter &p, const PaintContext &c)
{
    constexpr qreal kRadius = 16;
    CardBackground::paintFill(p, rect(), kRadius, c.scheme);
    // Drawn after the fill, which would otherwise cover it.
    CardBackground::paintHairline(p, rect(), kRadius, c.scheme);
}

StoryDivider::StoryDivider(qreal inset, QWidget *parent)
    : PaintedWidget(parent)
    , m_inset(inset)
{
    setFixedHeight(1);
}

void StoryDivider::paint(QPainter &p, const PaintContext &c)
{
    // The inset applies to the left only; the line runs on to the right edge.
    p.fillRect(QRectF(m_inset, 0, width() - m_inset, 1), c.color(Palette::primary(), 0.1));
}

// Message row

MessageRow::MessageRow(MessageModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
    , m_ring(new RingTurn(this, [this] { update(); }))
{
    setSizePolicy(heightForWidthPolicy());
    // The parameter hides the method of the same name and has been moved from, hence the explicit
    // call. The ring asks for a repaint as it turns, so it is wanted only in a row that shows it.
    m_ring->setWanted(this->model().spinner);
}

// The spinner, when there is one, pushes the text to the right and narrows it before the lines are
// broken.
MessageLayout MessageRow::makeLayout(const MessageModel &m, qreal width) const
{
    const MessageStyle st;
    const Faces &f = faces();
    MessageLayout l;
    qreal left = st.padding;
    if (m.spinner) {
        const qreal ring = LoadingRingStyle().size;
        // Centred on the first line of text, not on the whole block, so it stays beside the start
        // of a message that wraps. With a line height of 14 and a ring of 10 it sits 2 below the
        // padding.
        l.spinner = QRectF(left, st.padding + (f.message.lineHeight() - ring) / 2, ring, ring);
        left += ring + st.spacing;
    }
    const qreal w = std::max<qreal>(1, width - left - st.padding);
    l.lines = wrapFigureLines(m.text, f.message, w);
    // Counts at least one line, so an empty message still gives a row of normal height.
    l.text = QRectF(left, st.padding, w, std::max<qsizetype>(1, l.lines.size()) * f.message.lineHeight());
    l.size = QSizeF(width, l.text.bottom() + st.padding);
    return l;
}

void MessageRow::paint(QPainter &p, const MessageLayout &l, const PaintContext &c)
{
    // The rectangle is empty unless the model asked for a spinner, so the layout alone decides.
    if (!l.spinner.isEmpty())
        paintLoadingRing(p, l.spinner, c.color(Palette::secondary()), m_ring->angle());
    drawLines(p, l.text, faces().message, l.lines, c.color(Palette::secondary()));
}

// Spans

SpansView::SpansView(SpansModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    setSizePolicy(heightForWidthPolicy());
}

SpansLayout SpansView::makeLayout(const SpansModel &m, qreal width) const
{
    // The current time is part of the model and not read here, so a layout made again for another
    // width shows the same moment.
    return SubscriptionSpans::layout(m.subs, m.labels, m.now, width);
}

void SpansView::paint(QPainter &p, const SpansLayout &l, const PaintContext &c)
{
    SubscriptionSpans::paint(p, l, c);
}

// Lifetime payments

std::optional<LifetimeModel> LifetimeModel::make(const Store &store, const Story &story)
{
    // There is nothing to show without a customer, without an engine for the account, or without a
    // charge among the customer's entries; the caller hides the block in these cases.
    if (!story.customerId)
        return std::nullopt;
    const AccountEngine *engine = store.engine(story.accountId);
    if (!engine)
        return std::nullopt;
    const auto payments = LifetimePayments::compute(engine->entries(*story.customerId), store.rates(),
                                                    store.display(), engine->ledgerComplete(), engine->ledgerFrom());
    if (!payments)
        return std::nullopt;
    // Both tiles are worded in the currency the totals were computed in just above.
    return LifetimeModel{payments->paidTile(store.display()), payments->firstTile(store.display()),
                         payments->loadingOlder};
}

LifetimeView::LifetimeView(LifetimeModel model, QWidget *parent)
    : ModelView(std::move(model), parent)
{
    setSizePolicy(heightForWidthPolicy());
}

// Two tiles of equal width stand side by side below the heading. At a width of 300 each is 146
// wide and the second starts at 154.
LifetimeLayout LifetimeView::makeLayout(const LifetimeModel &m, qreal width) const
{
    const LifetimeStyle st;
    const Faces &f = faces();
    LifetimeLayout l;
    l.heading = QRectF(st.headingLeading, 0, width - st.headingLeading, f.section.height());
    qreal y = l.heading.bottom() + st.spacing;
    const qreal tileW = std::max<qreal>(0, (width - st.tileSpacing) / 2);
    l.tileLayouts[0] = lifetimeTile(m.paid).layout(tileW);
    l.tileLayouts[1] = lifetimeTile(m.first).layout(tileW);
    // Both tiles take the height of the taller one, so their lower edges line up.
    const qreal tileH = std::max(l.tileLayouts[0].height, l.tileLayouts[1].height);
    l.tiles[0] = QRectF(0, y, tileW, tileH);
    l.tiles[1] = QRectF(tileW + st.tileSpacing, y, tileW, tileH);
    y += tileH;
    // The note adds to the height only while older payments may be missing, so the block shrinks
    // once they are in.
    if (m.loadingOlder) {
        y += st.spacing;
        l.note = QRectF(st.noteLeading, y, width - st.noteLeading, f.note.height());
        y += f.note.height();
    }
    l.size = QSizeF(width, y);
    return l;
}

void LifetimeView::paint(QPainter &p, const LifetimeLayout &l, const PaintContext &c)
{
    const LifetimeStyle st;
    const Faces &f = faces();
    const LifetimeModel &m = model();
    drawLine(p, l.heading, f.section, QStringLiteral("Payments"), c.color(Palette::secondary()));
    // The tiles are made again from the model, so the layout passed in must have been made from
    // that same model for figures and positions to match.
    lifetimeTile(m.paid).paint(p, l.tiles[0], l.tileLayouts[0], c, false);
    lifetimeTile(m.first).paint(p, l.tiles[1], l.tileLayouts[1], c, false);
    if (m.loadingOlder)
        drawLine(p, l.note, f.note, QStringLiteral("Older payments are still loading from Stripe."),
                 c.color(Palette::faint()));
}

} // namespace zephlow
