// What the overview shows, worked out from the store's fields as plain
// values: error lines, the headline, the chart, the stat tiles and the day
// groups of the latest activity. Pure functions of their arguments, so the
// screen rebuilds them when the store says a field changed and paints from
// them only.
#pragma once

#include "core/calendar.h"
#include "core/period.h"
#include "core/piece_separator.h"
#include "core/story.h"
#include "core/story_list.h"
#include "core/summarizer.h"
#include "screens/common/stat_tile.h"
#include "screens/overview/bar_strip.h"
#include "store/settings.h"
#include "sync/account_record.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zephlow {

class Store;

// What the headline reads besides the hovered bucket.
struct HeroInputs {
    std::optional<PeriodSummary> summary;
    Period period = Period::today;
    QString display = QStringLiteral("usd");
    std::optional<QDateTime> coverage;
    bool complete = false;
    bool backfilling = false;
};

struct HeroModel {
    enum class Comparison { loading, caption, trend, none };

    // "Gross volume", or the hovered bucket's name.
    QString label;
    // "3 payments"; none for no payments.
    std::optional<QString> payments;
    // "−$20 churn"; only for a hovered bucket with losses and the churn strip on.
    std::optional<QString> churn;
    QString figure;
    // The figure's short form, shown when the figure does not fit.
    QString figureShort;
    Comparison comparison = Comparison::none;
    // For a trend: the change the pill shows.
    std::optional<double> change;
    // The caption after the pill, the all-time caption or the loading note.
    QString comparisonText;
    // The comparison row keeps its height but is hidden while a bucket is hovered.
    bool comparisonVisible = true;

    bool operator==(const HeroModel &) const = default;
};

struct ChartModel {
    ChartStyle style = ChartStyle::bars;
    bool churn = false;
    QList<qint64> series;
    QList<bool> future;
    double peak = 1;
    std::optional<double> now;
    QList<qint64> losses;
    QStringList labels;

    bool operator==(const ChartModel &) const = default;
};

struct DayGroup {
    QString title;
    std::optional<Period> period;
    QList<Story> stories;
};

// A day's header: its title, then the MRR gained and lost that day.
struct DayHeader {
    QString title;
    std::optional<QString> gained; // "+$49 new MRR"
    std::optional<QString> lost; // "−$20 churn"
    QString mark = PieceSeparator::mark(); // between the two

    bool operator==(const DayHeader &) const = default;
};

struct Overview {
    static constexpr qsizetype rowsPerGroup = 12;
    static constexpr qsizetype earlierStories = 3;

    [[nodiscard]] static QStringList errorLines(const QMap<QString, QString> &errors,
                                                const std::optional<QString> &selection,
                                                const QList<AccountConfig> &accounts);

    [[nodiscard]] static bool isPartial(const HeroInputs &in);
    [[nodiscard]] static QString allTimeCaption(const HeroInputs &in);
    [[nodiscard]] static QString noComparisonText(const HeroInputs &in);
    [[nodiscard]] static HeroModel hero(const HeroInputs &in, std::optional<qsizetype> hovered, bool chartChurn);

    // The chart of a summary (placeholder bars without one).
    [[nodiscard]] static ChartModel chart(const PeriodSummary *summary, const QDateTime &now, ChartStyle style,
                                          bool churn);
    // The bar fill: grey for an empty bucket, else green, faded when another
    // bucket is hovered.
    [[nodiscard]] static BarFill barColor(qsizetype index, qint64 value, bool future,
                                          std::optional<qsizetype> hovered);

    [[nodiscard]] static StatTile mrrTile(std::optional<qint64> mrr, qint64 active, const QString &display);
    [[nodiscard]] static StatTile afterFeesTile(const Totals &totals, const QString &display);
    [[nodiscard]] static StatTile netNewTile(const PeriodSummary *summary, const QString &display);
    [[nodiscard]] static QStringList movementDetails(const std::optional<MRRMovement> &movement, bool hasSummary);

    // Today's and yesterday's stories, or the newest three when both were quiet.
    [[nodiscard]] static QList<DayGroup> days(const StoryList &stories, const QDateTime &now,
                                              const Calendar &calendar = Calendar::current());
    // The story rows the groups show.
    [[nodiscard]] static qsizetype rowsShown(const QList<DayGroup> &groups);
    [[nodiscard]] static DayHeader dayHeader(const QString &title, const std::optional<MRRMovement> &movement,
                                             const QString &display);
    // "3 more today"; none for 12 stories or fewer.
    [[nodiscard]] static std::optional<QString> moreText(const DayGroup &group);
};

} // namespace zephlow
