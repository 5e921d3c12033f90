// The overview tab: period picker, error banners, away card, headline,
// chart, stat tiles and the latest activity, in one scroll area. Models are
// rebuilt when the store fields they read change; hovering the chart only
// moves the hovered bucket.
#pragma once

#include "panel/screen_table.h"
#include "screens/overview/latest_activity.h"
#include "screens/overview/overview_model.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace zephlow {

class AwayCardView;
class ChartView;
class HeroView;
class PeriodBarView;
class SpringMotion;
class StatTileView;
class ErrorBanner;
class OpenFailure;

class OverviewScreen : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewScreen(const ScreenContext &context, QWidget *parent = nullptr);

    // Rebuilds every model from the store now (the observer does it once
    // per turn after a change).
    void rebuild();

    [[nodiscard]] std::optional<qsizetype> hovered() const { return m_hovered; }
    void setHovered(std::optional<qsizetype> bucket);

    [[nodiscard]] const HeroInputs &heroInputs() const { return m_hero; }
    [[nodiscard]] PeriodBarView *periodBar() const { return m_periodBar; }
    [[nodiscard]] QList<ErrorBanner *> banners() const { return m_banners; }
    [[nodiscard]] AwayCardView *awayCard() const { return m_away; }
    // The card and its insets; hidden without an away summary.
    [[nodiscard]] QWidget *awayBox() const { return m_awayBox; }
    [[nodiscard]] SpringMotion *awayMotion() const { return m_awayMotion; }
    [[nodiscard]] HeroView *hero() const { return m_heroView; }
    [[nodiscard]] ChartView *chart() const { return m_chart; }
    [[nodiscard]] StatTileView *mrrTile() const { return m_mrrTile; }
    [[nodiscard]] StatTileView *afterFeesTile() const { return m_feesTile; }
    [[nodiscard]] StatTileView *netNewTile() const { return m_netTile; }
    [[nodiscard]] LatestActivityView *activity() const { return m_activity; }
    // Where the section's links say that no browser opened.
    [[nodiscard]] OpenFailure *openFailure() const { return m_openFailure; }

    // The latest-activity section of the store as it stands.
    [[nodiscard]] static LatestActivityModel activityModel(const Store &store, const QDateTime &now);

private:
    void rebuildBanners(const QStringList &lines);
    void rebuildHero();
    void periodOrSelectionChanged();
    void retry();

    ScreenContext m_context;
    Store &m_store;
    HeroInputs m_hero;
    std::optional<qsizetype> m_hovered;
    qsizetype m_bucketCount = -1;
    Period m_period;
    std::optional<QString> m_selection;
    QStringList m_errorLines;

    QVBoxLayout *m_bannerLayout = nullptr;
    QList<ErrorBanner *> m_banners;
    PeriodBarView *m_periodBar = nullptr;
    QWidget *m_awayBox = nullptr;
    AwayCardView *m_away = nullptr;
    // Carries the card out after its own dismiss button; a summary the
    // store clears by itself makes it vanish at once.
    SpringMotion *m_awayMotion = nullptr;
    bool m_awayDismissed = false;
    HeroView *m_heroView = nullptr;
    ChartView *m_chart = nullptr;
    StatTileView *m_mrrTile = nullptr;
    StatTileView *m_feesTile = nullptr;
    StatTileView *m_netTile = nullptr;
    LatestActivityView *m_activity = nullptr;
    OpenFailure *m_openFailure = nullptr;
};

} // namespace zephlow
