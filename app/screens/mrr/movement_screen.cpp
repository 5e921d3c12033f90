/*
 * Builds the page about what moved MRR and keeps it in step with the store. The constructor lays
 * out the widgets once; after that rebuild() runs on observed store changes, shows either the body
 * or the explanation, and hands the parts new models. The screen owns the hovered bucket: the
 * chart reports the pointer to setHovered(), which passes it back to the chart and refreshes the
 * headline alone. A chosen period takes the longer way through the store and returns by way of
 * rebuild().
 */
#include "screens/mrr/movement_screen.h"

#include "screens/common/chart_axis.h"
#include "screens/mrr/diverging_bars.h"
#include "screens/common/form_kit.h"
#include "screens/mrr/movement_hero.h"
#include "screens/mrr/movement_table.h"
#include "screens/common/period_bar.h"
#include "screens/common/screen_text.h"
#include "panel/haptics.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/capped_scroll.h"
#include "ui/fonts.h"
#include "ui/kept_focus.h"
#include "ui/sub_header.h"
#include "ui/text.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace zephlow {

namespace {

struct MovementScreenStyle {
    qreal cap = 640;
    int paddingX = 16;
    int paddingBottom = 16;
    int heroTop = 16;
    int chartTop = 12;
    int chartSpacing = 6;
    int tableTop = 24;
    int changesTop = 24;
    int changesInset = 8; // the rows carry their own inner padding
    int rowSpacing = 1;
    int headingBottom = 3;
    int emptyPadding = 8;
    int noteTop = 16;
    int noteInset = 4;
    int unavailableTop = 24;
    int unavailablePadding = 12;
    int unavailableSpacing = 6;
    qreal cardRadius = 16;
    qreal labelSize = 11;
    qreal emptySize = 11;
    qreal noteSize = 10.5;
    qreal explanationSize = 11.5;
};

const MovementScreenStyle kStyle;
const QString kMovementMemory = QStringLiteral("movement");

// The texts under the chart.
class AxisView : public QWidget {
public:
    explicit AxisView(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(int(std::ceil(AxisLabelRowStyle {}.height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setRow(AxisLabelRow row)
    {
        if (row == m_row)
            return;
        m_row = std::move(row);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_row.paint(p, QRectF(rect()), PaintContext::of(this));
    }

private:
    AxisLabelRow m_row;
};

// Margins go on a box around the child, so hiding the box also removes the space. The child moves
// to the box, which then owns it; callers may create it without a parent.
QWidget *padded(QWidget *child, QMargins margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    child->setParent(box);
    layout->addWidget(child);
    return box;
}

TextBlock *block(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
{
    auto *b = new TextBlock({ text, font, color, false, Qt::AlignLeft | Qt::AlignTop }, parent);
    b->setSizePolicy(heightForWidthPolicy());
    return b;
}

} // namespace

// MovementTexts

QList<Story> MovementTexts::changed(const StoryList &stories, const DateRange &range)
{
    const qint64 start = range.start.toSecsSinceEpoch();
    const qint64 end = range.end.toSecsSinceEpoch();
    QList<Story> picked;
    for (const Story &story : stories) {
        // One fact that moved MRR inside the range is enough, so a story with +500 and -500 there
        // is still listed. The end is exclusive: a fact dated exactly at end does not count.
        const bool moved = std::any_of(story.facts.cbegin(), story.facts.cend(),
            [&](const Fact &f) { return f.mrrDelta != 0 && f.date >= start && f.date < end; });
        if (!moved)
            continue;
        picked << story;
        // The first kMaxChanges matches win, in the order of the story list.
        if (picked.size() == kMaxChanges)
            break;
    }
    return picked;
}

QString MovementTexts::note(bool churnOnSchedule)
{
    return (churnOnSchedule
                   ? QStringLiteral("Cancellations count as churn when they're scheduled, like MRR.")
                   : QStringLiteral("Cancellations count as churn when the subscription ends, like MRR."))
        + QStringLiteral(" Change it on the MRR tab.");
}

QString MovementTexts::unavailableTitle(bool hasSummary, Period period)
{
    // A summary without movement means this period has none to show; no summary at all is read as
    // still loading.
    return hasSummary ? QStringLiteral("Not available for ") + period.longTitle().toLower()
                      : QStringLiteral("Loading from Stripe\u2026");
}

QString MovementTexts::unavailableText()
{
    return QStringLiteral("MRR movement comes from subscription events, and Stripe keeps those for 30 days. "
                          "Pick 30D or a shorter period.");
}

// MovementScreen

MovementScreen::MovementScreen(
    Store &store, std::function<void()> onBack, std::function<void(const Route &)> go, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_onBack(std::move(onBack))
    , m_go(std::move(go))
    , m_period(store.period())
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    std::optional<QString> subtitle;
    if (const std::optional<QString> &selected = store.selection())
        if (const std::optional<AccountConfig> account = store.account(*selected))
            subtitle = account->name;
    outer->addWidget(new SubHeader(
        QStringLiteral("Net new MRR"), subtitle, [this] { m_onBack(); }, nullptr, this));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, kStyle.paddingBottom);
    column->setSpacing(0);
    const int px = kStyle.paddingX;

    m_periodBar = new PeriodBarView;
    column->addWidget(padded(m_periodBar, QMargins(px, 0, px, 0), content));
    // The choice only goes to the store; the bar and the rest follow when rebuild() runs for
    // F::period.
    connect(m_periodBar, &PeriodBarView::chosen, this, [this](Period period) { m_store.setPeriod(period); });

    m_body = new QWidget(content);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);

    m_hero = new MovementHeroView;
    body->addWidget(padded(m_hero, QMargins(px, kStyle.heroTop, px, 0), m_body));

    auto *chartBlock = new QWidget;
    auto *chartStack = new QVBoxLayout(chartBlock);
    chartStack->setContentsMargins(0, 0, 0, 0);
    // The chart's widget reaches past the chart for its now line.
    const int overhang = int(DivergingBarsView::overhang());
    // The chart widget carries 4 of overhang on either side, so the gaps next to it lose that
    // much: 6 becomes 2 here and the 12 above becomes 8, which leaves the chart itself at the
    // styled distances.
    chartStack->setSpacing(kStyle.chartSpacing - overhang);
    m_chart = new DivergingBarsView(chartBlock);
    chartStack->addWidget(m_chart);
    m_axis = new AxisView(chartBlock);
    chartStack->addWidget(m_axis);
    body->addWidget(padded(chartBlock, QMargins(px, kStyle.chartTop - overhang, px, 0), m_body));
    connect(m_chart, &DivergingBarsView::pointed, this, &MovementScreen::setHovered);

    auto *tableCard = new CardFrame(kStyle.cardRadius);
    auto *tableStack = new QVBoxLayout(tableCard);
    tableStack->setContentsMargins(0, 0, 0, 0);
    m_table = new MovementTableView(tableCard);
    tableStack->addWidget(m_table);
    body->addWidget(padded(tableCard, QMargins(px, kStyle.tableTop, px, 0), m_body));

    // What changed: the heading, then the rows or the empty text.
    auto *changes = new QWidget;
    m_changes = changes;
    auto *changesStack = new QVBoxLayout(changes);
    changesStack->setContentsMargins(0, 0, 0, 0);
    changesStack->setSpacing(kStyle.rowSpacing);
    auto *heading = new TextLine({ QStringLiteral("What changed"),
        Fonts::system(kStyle.labelSize, QFont::DemiBold), Palette::secondary() });
    changesStack->addWidget(padded(heading, QMargins(8, 0, 0, kStyle.headingBottom), changes));
    const int e = kStyle.emptyPadding;
    m_empty = padded(block(QStringLiteral("No subscription changed MRR in this period."),
                         Fonts::system(kStyle.emptySize), Palette::secondary(), nullptr),
        QMargins(e, e, e, e), changes);
    changesStack->addWidget(m_empty);
    // A layout of their own lets rebuildRows() replace the rows without touching the heading or
    // the empty text.
    m_rowsLayout = new QVBoxLayout;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(kStyle.rowSpacing);
    changesStack->addLayout(m_rowsLayout);
    // The rows start 8 further out than the other parts because they pad themselves, 16 less 8
    // being 8; the heading makes up for it with a left margin of 8.
    const int inset = px - kStyle.changesInset;
    body->addWidget(padded(changes, QMargins(inset, kStyle.changesTop, inset, 0), m_body));

    m_note = block({}, Fonts::system(kStyle.noteSize), Palette::faint(), nullptr);
    body->addWidget(
        padded(m_note, QMargins(px + kStyle.noteInset, kStyle.noteTop, px + kStyle.noteInset, 0), m_body));
    column->addWidget(m_body);

    // Without movement: why, on a card.
    auto *card = new CardFrame(kStyle.cardRadius);
    auto *cardStack = new QVBoxLayout(card);
    const int cp = kStyle.unavailablePadding;
    cardStack->setContentsMargins(cp, cp, cp, cp);
    cardStack->setSpacing(kStyle.unavailableSpacing);
    m_unavailableTitle = new TextLine({ {}, Fonts::uTitle(), Palette::primary() }, card);
    cardStack->addWidget(m_unavailableTitle);
    cardStack->addWidget(block(
        MovementTexts::unavailableText(), Fonts::system(kStyle.explanationSize), Palette::secondary(), card));
    m_unavailable = padded(card, QMargins(px, kStyle.unavailableTop, px, 0), content);
    column->addWidget(m_unavailable);
    // The stretch takes the spare height, so a short page stays at the top.
    column->addStretch(1);

    m_scroll = new CappedScroll(kStyle.cap, kMovementMemory, true, content, this);
    outer->addWidget(m_scroll, 1);

    using F = Store::Field;
    observe(store, this,
        { F::data, F::period, F::display, F::selection, F::accounts, F::churnOnSchedule,
            F::highlightedEventIds },
        [this] { rebuild(); });
    // m_period was set from the store in the initialiser list, so this first fill sees no new
    // period: no haptic tap and no rising bars.
    rebuild();
}

void MovementScreen::rebuild()
{
    const bool newPeriod = m_store.period() != m_period;
    if (newPeriod) {
        // Another period: its buckets are others, so no hover carries over.
        m_period = m_store.period();
        m_hovered.reset();
        Haptics::tap(m_store.settings(), Haptics::Pattern::generic);
    }
    m_periodBar->setPeriod(m_period);
    const DashboardData &data = m_store.data();
    const PeriodSummary *summary = data.summary(m_period);
    const bool available = summary && summary->movement;
    m_body->setVisible(available);
    m_unavailable->setVisible(!available);
    if (!available) {
        m_unavailableTitle->setText(MovementTexts::unavailableTitle(summary != nullptr, m_period));
        // The body is hidden with its old chart; dropping the hover and the rows keeps them from
        // coming back with later data.
        m_hovered.reset();
        rebuildRows({});
        return;
    }
    const QDateTime now = m_store.now();
    const PeriodWindow &window = summary->window();
    // The bars rise only for another period; a refresh of the same one swaps them in place.
    m_chart->setChart({ summary->mrrGains, summary->mrrLosses, ChartAxis::nowPosition(window, now) }, newPeriod);
    // Goes through hoverIndex() because refreshed data may have fewer buckets than the one
    // m_hovered points at.
    m_chart->setHovered(MovementHeroModel::hoverIndex(*summary, m_hovered));
    // AxisView exists only in this unit, hence the cast; the constructor puts no other type in
    // m_axis.
    static_cast<AxisView *>(m_axis)->setRow({ ChartAxis::axisLabels(window, now) });
    m_table->setModel(MovementTableModel::make(*summary->movement, m_store.display()));
    rebuildHero();
    rebuildRows(MovementTexts::changed(data.stories, window.current));
    m_note->setText(MovementTexts::note(m_store.churnOnSchedule()));
}

void MovementScreen::setHovered(std::optional<qsizetype> bucket)
{
    // The chart reports moves within the same bucket too, and these end here.
    if (bucket == m_hovered)
        return;
    // Moving from one bucket to the next, not entering or leaving the chart.
    if (bucket && m_hovered)
        Haptics::tap(m_store.settings(), Haptics::Pattern::alignment);
    // Stored before rebuildHero(), which reads it. The table, rows and note do not depend on the
    // hover, so a full rebuild() is not needed.
    m_hovered = bucket;
    const PeriodSummary *summary = m_store.data().summary(m_period);
    m_chart->setHovered(summary ? MovementHeroModel::hoverIndex(*summary, m_hovered) : std::nullopt);
    rebuildHero();
}

void MovementScreen::rebuildHero()
{
    const PeriodSummary *summary = m_store.data().summary(m_period);
    // setHovered() calls this without checking for movement; the headline then keeps its last
    // text.
    if (!summary || !summary->movement)
        return;
    m_hero->setHero(MovementHeroModel::make(
        *summary, *summary->movement, m_hovered, m_period, m_store.display(), m_store.data().mrr));
}

void MovementScreen::rebuildRows(const QList<Story> &stories)
{
    const qint64 now = m_store.now().toSecsSinceEpoch();
    const bool emails = m_store.settings().showEmails();
    QList<QString> ids;
    QList<StoryRowModel> models;
    for (const Story &story : stories) {
        ids << story.id;
        models << StoryRowModel::make(m_store, story, true, now, emails);
    }
    // Rows are made one per id, so equal ids also mean equal lengths. When the ids differ, same is
    // false and the loop never reads models[i], which could be shorter than m_rows.
    bool same = ids == m_rowIds;
    for (qsizetype i = 0; same && i < m_rows.size(); ++i)
        same = m_rows[i]->model() == models[i];
    m_empty->setVisible(stories.isEmpty());
    // Equal rows stay as they are, so a store change that does not affect them leaves a pressed or
    // focused row alone.
    if (same)
        return;
    m_rowIds = ids;
    // The focus stays on the same story, the scroll where it is.
    KeptFocus kept(m_changes);
    for (StoryRowView *row : std::as_const(m_rows)) {
        // Out of the layout and hidden at once, so an old row does not show or take up space
        // beside the new ones until it is deleted.
        m_rowsLayout->removeWidget(row);
        row->hide();
        // Later: the click that led here may still be running in a row.
        row->deleteLater();
    }
    m_rows.clear();
    for (qsizetype i = 0; i < stories.size(); ++i) {
        auto *row = new StoryRowView(ids[i], models[i]);
        // Keyed by story rather than position, so the focus finds its story again when rows are
        // added above it.
        setFocusKey(row, QStringLiteral("story:") + ids[i]);
        m_rowsLayout->addWidget(row);
        // The id is captured by copy, as ids is gone by the time of a click.
        connect(row, &QAbstractButton::clicked, this, [this, id = ids[i]] { m_go(Route::story(id)); });
        m_rows << row;
    }
    // Only now do the new rows exist, with their keys, for the focus to return to.
    kept.restore();
}

} // namespace zephlow
