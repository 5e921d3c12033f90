/*
 * Builds the overview's widgets once and refills them from the store. Store changes call
 * rebuild(), which reads the current values, has Overview turn them into plain models and hands
 * those to the views; clicks lead to a route, the browser or a store call. Hovering takes a
 * shorter path: setHovered() keeps the bucket and rebuildHero() recomputes the headline from the
 * inputs the last rebuild() saved. A new period or selection drops the hover, because its index
 * belongs to the former buckets.
 */
#include "screens/overview/overview_screen.h"

#include "core/endpoints.h"
#include "panel/haptics.h"
#include "panel/open_failure.h"
#include "screens/common/motion.h"
#include "screens/common/period_bar.h"
#include "screens/common/stat_tile.h"
#include "screens/overview/away_card.h"
#include "screens/overview/overview_sections.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "sync/account_engine.h"
#include "ui/banners.h"
#include "ui/capped_scroll.h"
#include "ui/fmt.h"
#include "ui/kept_focus.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace zephlow {

namespace {

// A box around a widget with the given insets.
QWidget *paddedBox(QWidget *child, QMargins margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(0);
    // The box becomes the child's parent, which is how rebuildBanners() finds the wrapper again
    // through parentWidget().
    layout->addWidget(child);
    return box;
}

QUrl keysURL()
{
    QUrl url = Endpoints::stripeDashboard();
    url.setPath(QStringLiteral("/apikeys"));
    return url;
}

} // namespace

// The period and selection start with the store's values, so the first rebuild() sees no change
// and gives no haptic tap.
OverviewScreen::OverviewScreen(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(context.store)
    , m_period(context.store.period())
    , m_selection(context.store.selection())
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);

    m_periodBar = new PeriodBarView;
    column->addWidget(paddedBox(m_periodBar, QMargins(16, 0, 16, 0), content));
    // Only the store is told; the bar gets its period back from the store in rebuild().
    connect(m_periodBar, &PeriodBarView::chosen, this, [this](Period period) { m_store.setPeriod(period); });

    m_bannerLayout = new QVBoxLayout;
    m_bannerLayout->setContentsMargins(0, 0, 0, 0);
    m_bannerLayout->setSpacing(0);
    // Nesting the layout in the column makes content its parentWidget(), which rebuildBanners()
    // relies on.
    column->addLayout(m_bannerLayout);

    m_away = new AwayCardView;
    m_awayBox = paddedBox(m_away, QMargins(16, 10, 16, 0), content);
    column->addWidget(m_awayBox);
    connect(m_away, &AwayCardView::opened, this, [this] { m_context.go(Route::activity()); });
    m_awayMotion = new SpringMotion(
        m_awayBox, Spring{0.2, 0.85},
        [this](qreal progress) {
            m_away->setLeaving(progress);
            const int full = m_awayBox->sizeHint().height();
            // Folds the box from full height at 0 to nothing at 1: at 0.25 a box of 100 pixels is
            // capped at 75. The clamp keeps the cap from going negative or past full height if the
            // spring overshoots. The size hint does not shrink with the cap, so it can be read
            // again at each step.
            m_awayBox->setMaximumHeight(int(std::ceil(full * std::clamp<qreal>(1 - progress, 0, 1))));
        },
        [this] {
            // The store is asked again, because a new summary may have arrived during the fold;
            // the box then stays visible.
            if (!m_store.away())
                m_awayBox->hide();
            m_away->setLeaving(0);
            // Lifts the cap, without which the next card would stay folded.
            m_awayBox->setMaximumHeight(QWIDGETSIZE_MAX);
        });
    connect(m_away, &AwayCardView::dismissed, this, [this] {
        // Set before the store call, because that call may lead to rebuild(), which reads the flag
        // to choose folding over plain hiding.
        m_awayDismissed = true;
        m_store.dismissAway();
    });

    auto *group = new QWidget(content);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(16, 16, 16, 0);
    groupLayout->setSpacing(0);
    m_heroView = new HeroView(group);
    groupLayout->addWidget(m_heroView);
    // The chart's overhang counts as part of the 12-pixel gap, so it is taken off here.
    groupLayout->addSpacing(12 - ChartBlockStyle{}.overhang);
    m_chart = new ChartView(group);
    groupLayout->addWidget(m_chart);
    groupLayout->addSpacing(14);
    auto *stats = new QHBoxLayout;
    stats->setSpacing(8);
    m_mrrTile = new StatTileView({}, group);
    m_mrrTile->setToolTip(QStringLiteral("How MRR adds up, discounts, and the last 30 days"));
    m_feesTile = new StatTileView({}, group);
    m_feesTile->setToolTip(QStringLiteral("Gross volume minus Stripe fees, refunds and disputes"));
    m_netTile = new StatTileView({}, group);
    m_netTile->setToolTip(QStringLiteral("New and expansion MRR minus contraction and churn in this period"));
    stats->addWidget(m_mrrTile, 1);
    stats->addWidget(m_feesTile, 1);
    stats->addWidget(m_netTile, 1);
    groupLayout->addLayout(stats);
    column->addWidget(group);
    // The MRR and net tiles lead to a screen of their own and carry a chevron; the fees tile has
    // neither.
    connect(m_mrrTile, &QAbstractButton::clicked, this, [this] { m_context.go(Route::mrr()); });
    connect(m_netTile, &QAbstractButton::clicked, this, [this] { m_context.go(Route::movement()); });
    connect(m_chart, &ChartView::hoverChanged, this, &OverviewScreen::setHovered);

    m_activity = new LatestActivityView;
    column->addWidget(paddedBox(m_activity, QMargins(8, 24, 8, 8), content));
    // Under the section whose links open the browser.
    m_openFailure = new OpenFailure(content);
    m_openFailure->setContentsMargins(16, 0, 16, 8);
    column->addWidget(m_openFailure);
    column->addStretch(1);
    connect(m_activity, &LatestActivityView::storyOpened, this,
            [this](const QString &id) { m_context.go(Route::story(id)); });
    connect(m_activity, &LatestActivityView::activityOpened, this, [this] { m_context.go(Route::activity()); });
    connect(m_activity, &LatestActivityView::stripeOpened, this,
            [this] { OpenFailure::open(m_activity, m_store.dashboardURL()); });
    connect(m_activity, &LatestActivityView::keysOpened, this, [this] { OpenFailure::open(m_activity, keysURL()); });

    auto *scroll = new CappedScroll(640, std::nullopt, true, content, this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    // Fills the views before any store change arrives. It must come after all the widgets and the
    // away motion exist, because it uses them.
    rebuild();
    observe(m_store, this,
            {Store::Field::data, Store::Field::period, Store::Field::selection, Store::Field::errors,
             Store::Field::accounts, Store::Field::away, Store::Field::display, Store::Field::lastUpdated,
             Store::Field::highlightedEventIds},
            [this] { rebuild(); });
    // The two chart settings are not among the store fields observed above, so they are watched
    // here; other keys are ignored.
    connect(&m_store.settings(), &Settings::changed, this, [this](const QString &key) {
        if (key == SettingKeys::chartStyle.key || key == SettingKeys::chartChurn.key)
            rebuild();
    });
}

void OverviewScreen::rebuild()
{
    // One time for the whole pass, so that the chart's now mark, the away card and the day groups
    // agree.
    const QDateTime now = m_store.now();
    const DashboardData &data = m_store.data();

    // Only a new period moves the chart and rolls the tiles' figures; new
    // data or another account change them at once.
    const bool newPeriod = m_store.period() != m_period;
    // newPeriod was worked out before m_period is overwritten here, because the chart and the
    // tiles still need it further down.
    if (newPeriod || m_store.selection() != m_selection) {
        m_period = m_store.period();
        m_selection = m_store.selection();
        periodOrSelectionChanged();
    }
    m_periodBar->setPeriod(m_store.period());

    const QStringList lines = Overview::errorLines(m_store.errors(), m_store.selection(), m_store.accounts());
    // Unchanged lines keep their banners, so that rebuilds for other reasons do not disturb them
    // or the focus.
    if (lines != m_errorLines)
        rebuildBanners(lines);

    if (const std::optional<AwaySummary> &away = m_store.away()) {
        // A card in the store cancels an earlier dismissal, so a stale flag cannot later fold a
        // card that nobody dismissed.
        m_awayDismissed = false;
        if (m_awayMotion->running())
            m_awayMotion->finish();
        m_away->setCard(AwayCard::of(*away, now));
        m_awayBox->show();
    } else if (std::exchange(m_awayDismissed, false) && m_awayBox->isVisible()) {
        // Reached only after a dismissal by the user. The exchange has cleared the flag, so one
        // dismissal starts one fold.
        m_awayMotion->start();
    } else if (!m_awayMotion->running()) {
        // A card that vanished for another reason is hidden at once. While a fold runs, this is
        // skipped and the motion's end callback hides the box; otherwise any store change would
        // cut the fold short.
        m_awayBox->hide();
    }

    const PeriodSummary *summary = data.shownSummary(m_store.period());
    // The summary is copied, because a later hover reads m_hero when the pointer into the store's
    // data may no longer hold.
    m_hero = HeroInputs{summary ? std::optional(*summary) : std::nullopt,
                        m_store.period(),
                        m_store.display(),
                        data.coverage,
                        data.complete,
                        data.backfilling};
    // -1 stands for no summary and so differs from every real count. When the count changes, the
    // hovered index may lie past the end or mean another bucket, so the hover is dropped.
    const qsizetype buckets = summary ? summary->window().buckets.size() : -1;
    if (buckets != m_bucketCount) {
        m_bucketCount = buckets;
        m_hovered.reset();
        m_chart->setHovered(std::nullopt);
    }
    const Settings &settings = m_store.settings();
    m_chart->setModel(Overview::chart(summary, now, settings.chartStyle(), settings.chartChurn()), newPeriod);
    // Comes after m_hero and m_hovered are settled, since it reads both.
    rebuildHero();

    m_mrrTile->setTile(Overview::mrrTile(data.mrr, data.activeSubscriptions, m_store.display()), newPeriod);
    // Empty totals give the fees tile something to format while it is redacted.
    const Totals totals = summary ? summary->totals : Totals{};
    m_feesTile->setTile(Overview::afterFeesTile(totals, m_store.display()), newPeriod);
    m_netTile->setTile(Overview::netNewTile(summary, m_store.display()), newPeriod);
    // The whole middle group is a placeholder without a summary.
    for (StatTileView *tile : {m_mrrTile, m_feesTile, m_netTile})
        tile->setRedacted(!summary);

    m_activity->setModel(activityModel(m_store, now));
}

LatestActivityModel OverviewScreen::activityModel(const Store &store, const QDateTime &now)
{
    const DashboardData &data = store.data();
    const QList<DayGroup> groups = Overview::days(data.stories, now);
    LatestActivityModel m;
    // With no stories at all, lastUpdated() tells a quiet account from a first load that has not
    // finished.
    if (groups.isEmpty())
        m.emptyText = store.lastUpdated()
            ? QStringLiteral("Quiet so far. New subscriptions, upgrades, cancellations and failed payments show up here.")
            : QStringLiteral("Loading the last 30 days from Stripe\u2026");
    for (const DayGroup &g : groups) {
        LatestActivityModel::Group group;
        std::optional<MRRMovement> movement;
        // The movement is that of the group's own day, not of the period chosen in the bar.
        // Earlier stories have no period, so their header is the title alone.
        if (g.period)
            if (const PeriodSummary *s = data.summary(*g.period))
                movement = s->movement;
        group.header = Overview::dayHeader(g.title, movement, store.display());
        // Compares with the title set in Overview::days(); changing it there without changing it
        // here would give today the wrong text.
        if (g.stories.isEmpty())
            group.emptyText = g.title == QLatin1StringView("Today") ? QStringLiteral("Nothing yet today.")
                                                                    : QStringLiteral("Nothing happened.");
        // The same limit that rowsShown() and moreText() count with, so the rows, the link and the
        // "more" text agree.
        for (const Story &s : g.stories.mid(0, Overview::rowsPerGroup))
            group.rows.append({s.id, StoryRowModel::make(store, s, true, now.toSecsSinceEpoch(),
                                                         store.settings().showEmails())});
        group.more = Overview::moreText(g);
        m.groups.append(group);
    }
    // With 12 stories today, 3 yesterday and 20 in all, 15 rows are shown and the link leads to
    // all activity.
    m.seeAll = Overview::rowsShown(groups) < data.stories.size();
    // One selected account without the products permission is enough for the hint, even if the
    // others have it.
    for (const AccountEngine *engine : store.selectedEngines())
        if (engine->missing().contains(Permission::products))
            m.permissionHint = true;
    return m;
}

void OverviewScreen::setHovered(std::optional<qsizetype> bucket)
{
    // Repeated reports of the same bucket end here, without a tap or a new headline.
    if (bucket == m_hovered)
        return;
    // Moving from one bucket to another, not entering or leaving the chart.
    if (bucket && m_hovered)
        Haptics::tap(m_store.settings(), Haptics::Pattern::alignment);
    m_hovered = bucket;
    m_chart->setHovered(bucket);
    rebuildHero();
}

void OverviewScreen::rebuildHero()
{
    m_heroView->setModel(Overview::hero(m_hero, m_hovered, m_store.settings().chartChurn()), !m_hero.summary);
}

void OverviewScreen::periodOrSelectionChanged()
{
    // Needed besides the bucket count check in rebuild(): two periods can have equally many
    // buckets, and the old index would then survive and name another time.
    m_hovered.reset();
    m_chart->setHovered(std::nullopt);
    Haptics::tap(m_store.settings(), Haptics::Pattern::generic);
}

void OverviewScreen::rebuildBanners(const QStringList &lines)
{
    m_errorLines = lines;
    auto *content = m_bannerLayout->parentWidget();
    // A Retry with the focus gives it to the new banner of the same error.
    const QWidget *focused = QApplication::focusWidget();
    // Made before the old banners are hidden, because Qt moves the focus away from a widget that
    // gets hidden.
    std::optional<KeptFocus> kept;
    for (ErrorBanner *banner : std::as_const(m_banners))
        if (focused && banner->isAncestorOf(focused))
            kept.emplace(content);
    // Later, not now: the rebuild may run inside a click of one of them.
    for (ErrorBanner *banner : std::as_const(m_banners)) {
        // The parent is the box from paddedBox(), so its deletion takes the banner along. Hiding
        // it now keeps old and new banners from showing together until then.
        banner->parentWidget()->hide();
        banner->parentWidget()->deleteLater();
    }
    m_banners.clear();
    // takeAt() passes on ownership of the layout item, so it is deleted here; this does not delete
    // the widget it held.
    while (QLayoutItem *item = m_bannerLayout->takeAt(0))
        delete item;
    for (const QString &line : lines) {
        auto *banner = new ErrorBanner(line, [this] { retry(); });
        // The key is built from the error's text, so that the focus finds the button of the same
        // error among the new banners. A banner may have no Retry button.
        if (banner->retryButton())
            setFocusKey(banner->retryButton(), QStringLiteral("retry:") + line);
        m_bannerLayout->addWidget(paddedBox(banner, QMargins(16, 10, 16, 0), content));
        m_banners << banner;
    }
    // Comes last, when the new buttons exist and have their keys.
    if (kept)
        kept->restore();
}

void OverviewScreen::retry()
{
    m_store.refresh();
    m_store.stats().capture(QStringLiteral("refresh_clicked"), {{QStringLiteral("from"), QStringLiteral("error_retry")}});
}

} // namespace zephlow
