/*
 * Turns a story into a row of plain values, measures that row for a width and paints it. The model
 * is made from the store first; the layout then settles what is shown, shortened or left out, and
 * painting only draws the result, with costly marks copied from a shared image cache. The height
 * can also be had without a layout, so both ways must use the same widths and line rules. The
 * widget at the end keeps one model for life and lays it out again only when its width changes.
 */
#include "screens/common/story_row.h"

#include "screens/activity/activity_groups.h"
#include "screens/common/screen_text.h"
#include "store/store.h"
#include "ui/fonts.h"
#include "ui/render_image.h"
#include "ui/shapes.h"
#include "ui/elided_text.h"

#include <QHash>
#include <QHelpEvent>
#include <QToolTip>
#include <functional>
#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zephlow {

namespace {

// The fonts of a row's texts with their metrics, shared by measuring and painting so that both
// agree on every width.
struct RowFaces {
    Face name;
    Face email;
    Face time;
    Face summary;
};

// Rows are made by the hundred: the fonts of the standard style and their
// metrics are made once.
const RowFaces &rowFaces()
{
    static const StoryRowStyle st;
    static const RowFaces f{Face(Fonts::system(st.nameSize, QFont::DemiBold)), Face(Fonts::system(st.emailSize)),
                         Face(Fonts::system(st.timeSize)), Face(Fonts::system(st.summarySize))};
    return f;
}

int maxSummaryLines(const StoryRowModel &m)
{
    return m.compact ? 1 : 2;
}

// The tallest part sets the line's height. An e-mail or tag counts as soon as the model has it,
// even if the layout later drops it for want of room; so this height does not depend on the width,
// and storyRowHeight can use it without laying out the line.
qreal firstLineHeight(const StoryRowModel &m, const RowFaces &f)
{
    qreal h = std::max({f.name.height(), f.time.height(), m.unread ? StoryRowStyle().dot : 0.0});
    if (m.tag && !m.compact)
        h = std::max(h, AccountTag::Style().height);
    if (m.email && !m.compact)
        h = std::max(h, f.email.height());
    return h;
}

// The chip stands at the right of the summary, so all summary lines are narrowed, not just the
// first. The height and the layout both take the width from here, or their line counts could
// differ.
qreal summaryWidth(const StoryRowModel &m, qreal textWidth, const StoryRowStyle &st)
{
    return m.chip ? textWidth - m.chip->sizeHint().width() - st.chipSpacing : textWidth;
}

// The icon sets the least height: with the default style a row is never lower than 2 * 7 + 28 =
// 42. A chip taller than the summary's lines stretches the text column.
qreal heightFor(const StoryRowModel &m, qsizetype lines, const StoryRowStyle &st)
{
    const RowFaces &f = rowFaces();
    const qreal summaryH = std::max(lines * f.summary.lineHeight(), m.chip ? MRRChip::Style().height : 0.0);
    const qreal column = firstLineHeight(m, f) + st.lineSpacing + summaryH;
    return st.paddingY * 2 + std::max(st.icon, column);
}

// Marks drawn once per look, scheme and density, then copied: an icon's
// shadow and a chip's spaced digits are costly, and a list paints dozens of
// them every frame. The cache is emptied when it grows past a screenful of
// distinct amounts.
void paintCached(QPainter &p, const QString &look, const QSizeF &size, const QPointF &at, const PaintContext &c,
                 const std::function<void(QPainter &, const QPointF &, Scheme)> &paint)
{
    // Shared by all rows and not locked, so rows must be painted from one thread.
    static QHash<QString, QImage> cache;
    constexpr qsizetype kMaxImages = 512;
    // Room for an icon's shadow around the disc.
    constexpr qreal kMargin = 4;
    // On a hit paint is not called, so look must name whatever changes the mark's pixels. The
    // numbers are filled in before look is joined on, so a percent sign in a tag's name is not
    // taken for a placeholder.
    const QString key = look + QStringLiteral("/%1/%2").arg(int(c.scheme)).arg(c.devicePixelRatio);
    auto it = cache.constFind(key);
    if (it == cache.cend()) {
        // Emptied before the insertion, so that the iterator returned by insert stays valid for
        // the drawing below.
        if (cache.size() >= kMaxImages)
            cache.clear();
        it = cache.insert(key, renderToImage(size + QSizeF(2 * kMargin, 2 * kMargin), c,
                                             [&](QPainter &q, const PaintContext &ctx) {
                                                 paint(q, {kMargin, kMargin}, ctx.scheme);
                                             }));
    }
    // The image is larger than the mark by the margin on each side and is drawn that much further
    // up and left. A mark of 28 by 28 at (8, 7) has an image of 36 by 36 drawn from (4, 3).
    p.drawImage(QRectF(at - QPointF(kMargin, kMargin), size + QSizeF(2 * kMargin, 2 * kMargin)), *it);
}

const QString kEllipsis = QStringLiteral("\u2026");

// The least of an e-mail worth showing: this many characters at each end
// of its cut, as "maxi….com". Fewer read as nothing ("a…m").
constexpr qsizetype kEmailEnds = 4;

// The e-mail shortened in the middle to width, or empty where less than
// kEmailEnds characters at each end would show.
QString shortenedEmail(const QString &email, qreal width, const Face &face)
{
    if (face.width(email) <= width)
        return email;
    // The metrics' own cut may come out a little wider than asked.
    QString shown;
    // Asks for one unit less each time until the measured result fits, with half a unit allowed
    // for rounding. A width of zero or less skips the loop and gives an empty text.
    for (qreal asked = width; asked > 0; asked -= 1) {
        shown = face.metrics.elidedText(email, Qt::ElideMiddle, asked);
        if (face.width(shown) <= width + 0.5)
            break;
    }
    const qsizetype cut = shown.indexOf(kEllipsis);
    if (cut < 0)
        return shown;
    // Counted in characters as drawn: a letter with its marks is one.
    const auto characters = [](const QString &text) {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        qsizetype n = 0;
        // toNextBoundary gives -1 past the end, so an empty text counts as zero.
        while (graphemes.toNextBoundary() > 0)
            ++n;
        return n;
    };
    // Both ends must pass: "maxi….com" keeps four and four and is shown, while "max….com" keeps
    // only three in front and is dropped whole.
    if (characters(shown.left(cut)) < kEmailEnds || characters(shown.mid(cut + 1)) < kEmailEnds)
        return {};
    return shown;
}

} // namespace

StoryRowModel StoryRowModel::make(const Store &store, const Story &story, bool compact, qint64 now, bool showEmails)
{
    StoryRowModel m;
    m.kind = story.headline().kind;
    m.unread = store.isNew(story);
    m.name = store.customerName(story);
    m.compact = compact;
    if (!compact && showEmails)
        m.email = store.customerEmail(story);
    // An account the store does not find leaves the row without a tag.
    if (!compact && store.showsAccountTags())
        if (const auto account = store.account(story.accountId))
            m.tag = AccountTag{account->name, account->color};
    m.time = ActivityGroups::timeText(story.end(), now);
    m.summary = story.summary();
    // A story that leaves the MRR unchanged gets no chip, and its summary then has the full width.
    if (const qint64 delta = story.mrrDelta(); delta != 0)
        m.chip = MRRChip{store.signedMoney(delta, story.headline().currency, story.end()), delta > 0,
                         QStringLiteral("/mo")};
    return m;
}

// At a width of 384 the default style leaves 384 - 2 * 8 - 28 - 10 = 330 for the text, less the
// chip and its spacing. This must equal the distance from left to right in layoutStoryRow.
qreal storyRowHeight(const StoryRowModel &model, qreal width, const StoryRowStyle &st)
{
    const qreal textWidth = width - 2 * st.paddingX - st.icon - st.columnSpacing;
    const qreal room = summaryWidth(model, textWidth, st);
    const Face &face = rowFaces().summary;
    // Measured only as far as its room: a summary may hold a huge name.
    const QString summary = ElidedText::within(model.summary, room, [&](const QString &s) { return face.width(s); });
    // A summary cut while being measured is wider than its room, hence the comparison with the
    // whole text. An empty one still takes a line, as in the layout.
    const bool oneLine = model.summary.isEmpty() || (summary == model.summary && face.width(summary) <= room);
    return heightFor(model, oneLine ? 1 : maxSummaryLines(model), st);
}

// Space on the first line is given out in one order and filled in another: the time, name, tag and
// e-mail claim their widths in turn, but the e-mail is drawn before the tag.
StoryRowLayout layoutStoryRow(const StoryRowModel &m, qreal width, const StoryRowStyle &st)
{
    const RowFaces &f = rowFaces();
    StoryRowLayout l;
    l.icon = QRectF(st.paddingX, st.paddingY, st.icon, st.icon);
    const qreal left = l.icon.right() + st.columnSpacing;
    const qreal right = width - st.paddingX;
    const qreal lineH = firstLineHeight(m, f);
    const qreal top = st.paddingY;

    // The time keeps its whole width at the right end.
    const qreal timeW = f.time.width(m.time);
    l.time = QRectF(right - timeW, top, timeW, lineH);
    qreal x = left;
    if (m.unread) {
        l.dot = QRectF(x, top + (lineH - st.dot) / 2, st.dot, st.dot);
        x += st.dot + st.itemSpacing;
    }
    const qreal end = l.time.left() - st.minGap;
    // The name keeps its width; the tag and then the e-mail take what is
    // left. Measured only as far as its room: a name may be huge.
    const qreal nameRoom = std::max<qreal>(0, end - x);
    const qreal nameW = std::min(
        f.name.width(ElidedText::within(m.name, nameRoom, [&](const QString &s) { return f.name.width(s); })),
        nameRoom);
    // The half unit keeps rounding from cutting a name that just fits.
    l.shownName = ElidedText::line(m.name, f.name.metrics, nameW + 0.5);
    l.name = QRectF(x, top, nameW, lineH);
    x += nameW;
    // What the tag and e-mail may share. With the name ending at 158 and end at 342, 184 is left;
    // a tag of 50 takes 56 with its spacing, so 128 remain and the e-mail may be 122 wide.
    qreal rest = end - x;
    const AccountTag::Style ts;
    if (m.tag && !m.compact && rest > st.itemSpacing) {
        l.shownTag = m.tag->fitted(rest - st.itemSpacing, ts);
        if (l.shownTag) {
            l.tagSize = l.shownTag->sizeHint(ts);
            rest -= st.itemSpacing + l.tagSize.width();
        }
    }
    if (m.email && !m.compact && rest > st.itemSpacing) {
        l.shownEmail = shortenedEmail(*m.email, rest - st.itemSpacing, f.email);
        if (!l.shownEmail.isEmpty()) {
            const qreal emailW = std::min(f.email.width(l.shownEmail), rest - st.itemSpacing);
            l.email = QRectF(x + st.itemSpacing, top, emailW, lineH);
            x = l.email.right();
        }
    }
    // Placed only now, because x has moved to the e-mail's right edge if one is shown, and is
    // still the name's if not.
    if (l.shownTag)
        l.tag = QPointF(x + st.itemSpacing, top + (lineH - ts.height) / 2);

    const qreal second = top + lineH + st.lineSpacing;
    const qreal room = summaryWidth(m, right - left, st);
    l.summaryLines = wrapFigureLines(m.summary, f.summary, room, maxSummaryLines(m));
    l.summary = QRectF(left, second, room, l.summaryLines.size() * f.summary.lineHeight());
    if (m.chip) {
        l.chipSize = m.chip->sizeHint();
        l.chip = QPointF(right - l.chipSize.width(), second);
    }
    // Counts at least one line, so an empty summary gives the same height as storyRowHeight.
    l.size = QSizeF(width, heightFor(m, std::max<qsizetype>(1, l.summaryLines.size()), st));
    l.nameText = staticLine(l.shownName, f.name);
    l.emailText = staticLine(l.shownEmail, f.email);
    l.timeText = staticLine(m.time, f.time);
    for (const QString &line : std::as_const(l.summaryLines))
        l.summaryTexts << staticLine(line, f.summary);
    return l;
}

// The layout must have been made from the same model: the texts come from it, but the icon's kind
// and the chip from the model. The background is drawn in rect's own coordinates, before the
// painter moves to the row's corner for the rest.
void paintStoryRow(QPainter &p, const QRectF &rect, const StoryRowModel &m, const StoryRowLayout &l,
                   ButtonState state, const PaintContext &c, const StoryRowStyle &st)
{
    const RowFaces &f = rowFaces();
    RowButton::paint(p, rect, state, c.scheme);
    p.save();
    p.translate(rect.topLeft());
    const FactIcon icon{m.kind, st.icon};
    paintCached(p, QStringLiteral("icon/%1/%2").arg(int(m.kind)).arg(st.icon), icon.sizeHint(), l.icon.topLeft(), c,
                [&](QPainter &q, const QPointF &at, Scheme s) { icon.paint(q, at, s); });
    if (!l.dot.isEmpty())
        p.fillPath(Shapes::circle(l.dot), c.color(SystemColors::blue()));
    drawLine(p, l.name, f.name, l.nameText, c.color(Palette::primary()));
    if (!l.email.isEmpty())
        drawLine(p, l.email, f.email, l.emailText, c.color(Palette::faint()));
    // The name is filled in last, so that a percent sign in it is not replaced by a later
    // argument.
    if (const std::optional<AccountTag> &tag = l.shownTag)
        paintCached(p, QStringLiteral("tag/%1/%2").arg(tag->color).arg(tag->name), l.tagSize, l.tag, c,
                    [&](QPainter &q, const QPointF &at, Scheme s) { tag->paint(q, at, s); });
    drawLine(p, l.time, f.time, l.timeText, c.color(Palette::faint()));
    const qreal lineH = f.summary.lineHeight();
    // Each line gets a box one line high, the same step by which the layout found the summary's
    // height.
    for (qsizetype i = 0; i < l.summaryTexts.size(); ++i)
        drawLine(p, QRectF(l.summary.left(), l.summary.top() + i * lineH, l.summary.width(), lineH), f.summary,
                 l.summaryTexts[i], c.color(Palette::secondary()));
    if (m.chip)
        paintCached(p, QStringLiteral("chip/%1/%2").arg(m.chip->positive).arg(m.chip->label()), l.chipSize, l.chip, c,
                    [&](QPainter &q, const QPointF &at, Scheme s) { m.chip->paint(q, at, s); });
    p.restore();
}

QString unreadText()
{
    return QStringLiteral("New since you last looked");
}

bool onUnreadDot(const StoryRowLayout &layout, const QPointF &point)
{
    constexpr qreal kSlack = 3;
    // With the slack a dot of 6 by 6 answers within 12 by 12. The test for an empty dot must stay:
    // widened, an empty rectangle would answer around the row's top left corner.
    return !layout.dot.isEmpty() && layout.dot.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(point);
}

StoryRowView::StoryRowView(QString storyId, StoryRowModel model, QWidget *parent)
    : KitButton(parent)
    , m_storyId(std::move(storyId))
    , m_model(std::move(model))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setCursor(Qt::PointingHandCursor);
    // Reads the member, since the parameter has been moved from.
    if (m_model.unread)
        setAccessibleDescription(unreadText());
}

// The width alone decides whether the layout is still good, as the model is not changed after
// construction. The returned reference shows new contents once the row is laid out for another
// width.
const StoryRowLayout &StoryRowView::rowLayout() const
{
    if (!m_layout || m_layout->size.width() != width())
        m_layout = layoutStoryRow(m_model, width());
    return *m_layout;
}

int StoryRowView::heightForWidth(int width) const
{
    // Leaves the kept layout alone, so a parent may try several widths cheaply. Rounding up keeps
    // the last fraction of the row from being cut off.
    return int(std::ceil(storyRowHeight(m_model, width)));
}

QSize StoryRowView::sizeHint() const
{
    // A width of 384 stands in while the widget has none.
    const int w = width() > 0 ? width() : 384;
    return {w, heightForWidth(w)};
}

FocusShape StoryRowView::focusShape() const
{
    return {QRectF(QPointF(0, 0), rowLayout().size), RowButtonStyle().radius};
}

bool StoryRowView::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // The row is painted from the widget's corner, so the event's position is already in the
        // row's coordinates. Away from the dot an open tooltip is hidden, and the event counts as
        // handled either way.
        if (onUnreadDot(rowLayout(), help->pos()))
            QToolTip::showText(help->globalPos(), unreadText(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return KitButton::event(event);
}

void StoryRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const ButtonState s = state();
    // The key tells four looks apart: 0 at rest, 1 hovered, 2 pressed and 3 both.
    m_cache.paint(p, this, (s.hover ? 1 : 0) | (s.pressed ? 2 : 0), [&](QPainter &q, const PaintContext &ctx) {
        paintStoryRow(q, QRectF(QPointF(0, 0), rowLayout().size), m_model, rowLayout(), s, ctx);
    });
}

} // namespace zephlow
