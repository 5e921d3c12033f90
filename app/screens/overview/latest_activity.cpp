/*
 * Shows stories in groups, each under a header with its gains and losses, and closes with a link
 * and sometimes a hint. A changed model makes rebuild() discard the child widgets and create new
 * ones, so the small views here need no setters. Widgets that take the focus are given string
 * keys, by which KeptFocus finds the successor of the one that had it. Clicks leave as signals;
 * nothing is opened here.
 */
#include "screens/overview/latest_activity.h"

#include "screens/common/icon_cache.h"
#include "screens/overview/section_title.h"
#include "ui/badges.h"
#include "ui/banners.h"
#include "ui/fonts.h"
#include "ui/kept_focus.h"
#include "ui/paint_context.h"
#include "ui/palette.h"
#include "ui/shapes.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace zephlow {

void paintDayHeader(QPainter &p, const DayHeader &h, const QRectF &r, const PaintContext &ctx, const DayHeaderStyle &st)
{
    const QRectF row = r.adjusted(st.insetX, 0, -st.insetX, -st.bottom);
    SectionTitle{h.title}.paint(p, row, ctx);
    const QFont f = Fonts::system(st.fontSize, QFont::Medium);
    const QFontMetricsF fm(f);
    p.save();
    p.setFont(f);
    // Right to left: losses, the dot, gains.
    qreal x = row.right();
    // Here x is the right edge still free: a text 40 wide in a row ending at 300 is drawn from
    // 260, and the next one ends at 260 less the spacing. The calls below therefore run from right
    // to left.
    const auto piece = [&](const QString &text, const QColor &color) {
        const qreal w = TabularText::width(f, text);
        x -= w;
        p.setPen(color);
        TabularText::draw(p, QPointF(x, row.center().y() - fm.height() / 2 + fm.ascent()), f, text);
        x -= st.spacing;
    };
    if (h.lost)
        piece(*h.lost, ctx.color(Palette::red()));
    // The mark separates two figures, so it is left out when only one is there.
    if (h.gained && h.lost)
        piece(h.mark, ctx.color(Palette::faint()));
    if (h.gained)
        piece(*h.gained, ctx.color(Palette::green()));
    p.restore();
}

namespace {

class DayHeaderView : public QWidget
{
public:
    explicit DayHeaderView(DayHeader header, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_header(std::move(header))
    {
        setToolTip(QStringLiteral("New MRR includes upgrades; churn includes downgrades and cancellations."));
        // Leaves room for the bottom padding that paintDayHeader() takes off the row again.
        setFixedHeight(int(std::ceil(SectionTitle::height() + DayHeaderStyle{}.bottom)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The state is a constant 0, because the header is set only in the constructor; a
        // different one arrives as a new widget.
        m_cache.paint(p, this, 0, [&](QPainter &q, const PaintContext &ctx) {
            paintDayHeader(q, m_header, QRectF(rect()), ctx);
        });
    }

private:
    DayHeader m_header;
    PaintCache m_cache;
};

class SectionTitleView : public QWidget
{
public:
    explicit SectionTitleView(const QString &text, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_title{text}
    {
        // The 3 is space below the title, subtracted again when painting.
        setFixedHeight(int(std::ceil(SectionTitle::height() + 3)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        m_title.paint(p, QRectF(8, 0, width() - 8, height() - 3), PaintContext::of(this));
    }

private:
    SectionTitle m_title;
};

// A wrapped line of secondary text with an inset.
class NoteView : public QWidget
{
public:
    NoteView(const QString &text, QMargins inset, QWidget *parent)
        : QWidget(parent)
        , m_text(text)
        , m_inset(inset)
    {
        // The height of wrapped text follows from its width, so the policy tells the layout to ask
        // heightForWidth().
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Font, wrapping and insets must match paintEvent(), or lines would be cut off. The 10000
        // stands for height without a practical limit, and the width is kept at 1 or more when the
        // widget is narrower than its insets.
        const QRectF box = QFontMetricsF(noteFont()).boundingRect(
            QRectF(0, 0, std::max(1, width - m_inset.left() - m_inset.right()), 10000), Qt::TextWordWrap, m_text);
        return int(std::ceil(box.height())) + m_inset.top() + m_inset.bottom();
    }
    QSize sizeHint() const override { return {384, heightForWidth(384)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(noteFont());
        p.setPen(PaintContext::of(this).color(Palette::secondary()));
        p.drawText(QRectF(rect()).marginsRemoved(m_inset), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
    }

private:
    static QFont noteFont() { return Fonts::system(11); }

    QString m_text;
    QMargins m_inset;
};

} // namespace

LatestActivityView::LatestActivityView(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(1);
    // Run once with the default model, so the link exists before the first setModel().
    rebuild();
}

// An equal model returns early, which spares the rows a needless rebuild.
void LatestActivityView::setModel(LatestActivityModel model)
{
    if (model == m_model)
        return;
    m_model = std::move(model);
    rebuild();
}


void LatestActivityView::rebuild()
{
    // The rows come back with the focus on the same story, the scroll
    // unmoved: the ages in them change every minute.
    KeptFocus kept(this);
    // Later, not now: the rebuild may run inside a click of one of them.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Deletion waits for the event loop, so the old widgets are hidden now, or they would show
        // among the new ones.
        child->hide();
        child->deleteLater();
    }
    // The caller owns what takeAt() returns. Deleting an item frees spacers and nested rows but
    // not the widgets, which are already due for deletion above.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    // These point at the widgets just discarded and must not outlive them.
    m_rows.clear();
    m_more.clear();
    m_link = nullptr;
    m_hint = nullptr;

    if (m_model.emptyText) {
        m_layout->addWidget(new SectionTitleView(QStringLiteral("Latest"), this));
        m_layout->addWidget(new NoteView(*m_model.emptyText, QMargins(8, 8, 8, 8), this));
    }
    for (qsizetype g = 0; g < m_model.groups.size(); ++g) {
        const LatestActivityModel::Group &group = m_model.groups[g];
        // The gap goes between groups, not above the first.
        if (g > 0)
            m_layout->addSpacing(12);
        m_layout->addWidget(new DayHeaderView(group.header, this));
        if (group.emptyText) {
            m_layout->addWidget(new NoteView(*group.emptyText, QMargins(8, 6, 8, 6), this));
        }
        for (const CompactStoryRow &row : group.rows) {
            auto *view = new StoryRowView(row.storyId, row.row, this);
            // Keyed by story rather than by position, so the focus follows its story when newer
            // ones are put above it.
            setFocusKey(view, QStringLiteral("story:") + row.storyId);
            m_rows << view;
            // The closure needs its own copy: row refers into m_model, which the next setModel()
            // replaces.
            const QString id = row.storyId;
            connect(view, &QAbstractButton::clicked, this, [this, id] { Q_EMIT storyOpened(id); });
            m_layout->addWidget(view);
        }
        if (group.more) {
            auto *more = new TextButton(*group.more, Palette::secondary(), this);
            // Keyed by the group's position: the first group's button is "more:0".
            setFocusKey(more, QStringLiteral("more:") + QString::number(g));
            connect(more, &QAbstractButton::clicked, this, &LatestActivityView::activityOpened);
            // The stretch after the button keeps it at its natural width on the left.
            auto *line = new QHBoxLayout;
            line->setContentsMargins(2, 0, 0, 0);
            line->addWidget(more);
            line->addStretch(1);
            m_layout->addLayout(line);
            m_more << more;
        }
    }

    auto *linkRow = new QHBoxLayout;
    linkRow->setContentsMargins(0, 4, 0, 0);
    linkRow->addStretch(1);
    // There is a link in either case, and both kinds share one key, so the focus stays on it when
    // the model switches between them.
    if (m_model.seeAll) {
        m_link = new TextButton(QStringLiteral("See all activity"), Palette::secondary(), this);
        m_link->setTrailingSymbol(QStringLiteral("chevron.right"));
        connect(m_link, &QAbstractButton::clicked, this, &LatestActivityView::activityOpened);
    } else {
        m_link = new TextButton(QStringLiteral("Open Stripe"), Palette::secondary(), this);
        m_link->setTrailingSymbol(QStringLiteral("arrow.up.forward"));
        connect(m_link, &QAbstractButton::clicked, this, &LatestActivityView::stripeOpened);
    }
    setFocusKey(m_link, QStringLiteral("link"));
    linkRow->addWidget(m_link);
    m_layout->addLayout(linkRow);

    if (m_model.permissionHint) {
        auto *hint = new HintRow(QStringLiteral("tag"),
                                 QStringLiteral("To show plan names, allow Products: Read on your Stripe key."),
                                 HintRow::Action{QStringLiteral("Open"), [this] { Q_EMIT keysOpened(); }}, this);
        hint->setContentsMargins(8, 6, 8, 0);
        // The row may come without a button, and then there is nothing to key.
        if (hint->actionButton())
            setFocusKey(hint->actionButton(), QStringLiteral("hint"));
        m_layout->addWidget(hint);
        m_hint = hint;
    }
    // Last, since the focus can only return to widgets that already exist and have their keys.
    kept.restore();
}

} // namespace zephlow
