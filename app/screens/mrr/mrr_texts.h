// The texts of the MRR tab, worked out from the store's figures: the scope
// of the headline, the paying count, the conversion note, and the lines of
// the breakdown and subscriptions cards. Pure, so each rule is a table test.
#pragma once

#include "store/dashboard_data.h"
#include "sync/account_record.h"
#include "ui/badges.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zephlow {

// One label-and-amount line of the tab's cards. A faded line is shown but
// not counted; its amount is struck through when it would be subtracted.
struct MrrLine {
    QString title;
    QString value;
    std::optional<QString> note;
    bool strong = false;
    bool faded = false;
    // The account's dot before the title, on the "By account" card.
    std::optional<AccountDot> dot;

    [[nodiscard]] bool struck() const { return faded && value.startsWith(QChar(0x2212)); }

    bool operator==(const MrrLine &) const = default;
};

struct MrrTexts {
    // "All accounts · active and past-due subscriptions", the selected
    // account's name in place of "All accounts", or the second part alone.
    [[nodiscard]] static QString subtitle(
        const std::optional<QString> &selection, const QList<AccountConfig> &accounts);
    // Active and past-due subscriptions less the free ones, never below 0.
    [[nodiscard]] static qint64 paying(const DashboardData &data);
    // How other currencies were converted; none when nothing was.
    [[nodiscard]] static std::optional<QString> rateNote(
        const DashboardData &data, const QString &display, const QStringList &currencies);
    // "Leaves out 2 accounts that didn't load."
    [[nodiscard]] static QString missing(qint64 accounts);
    // "€1,234.00 in EUR, the currency Stripe's MRR chart uses"
    [[nodiscard]] static QString stripeCurrency(const DashboardData::Amount &amount);
    // "−" and the amount when above 0, else the zero amount without a sign.
    [[nodiscard]] static QString deduction(qint64 amount, const QString &currency);

    // The "How it adds up" lines, from the subscriptions before discounts
    // down to the MRR.
    [[nodiscard]] static QList<MrrLine> breakdown(
        const DashboardData &data, const QString &display, bool subtractLimited, bool churnOnSchedule);
    // The footnote under the two switches, with the rate note when there is one.
    [[nodiscard]] static QString footnote(const std::optional<QString> &rateNote);
    // The "Subscriptions" lines.
    [[nodiscard]] static QList<MrrLine> counts(const DashboardData &data);
};

// The headline block of the MRR tab.
struct MrrHero {
    QString title = QStringLiteral("Monthly recurring revenue");
    QString tooltip;
    QString figure;
    // The short forms of the figure and the amounts of the detail row,
    // shown when they do not fit.
    QString figureShort;
    std::optional<MRRChip> chip;
    QString chipShort; // the chip's text in short form
    QString arr;
    QString arrShort;
    // "$123 per paying customer"; none without paying subscriptions or MRR.
    std::optional<QString> perPaying;
    QString perPayingShort;
    std::optional<QString> stripeCurrency;
    std::optional<QString> stripeTooltip;
    std::optional<QString> missing;

    [[nodiscard]] static MrrHero make(const DashboardData &data, const QString &display,
        const QString &subtitle, const std::optional<QString> &rateNote);

    bool operator==(const MrrHero &) const = default;
};

} // namespace zephlow
