// What the share tab shows, computed from the store, the share settings and
// the month the tab was opened on: the months offered, the month shown and
// its card, the controls' choices and texts.
#pragma once

#include "share/share_data.h"
#include "share/share_design.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zephlow {

class Settings;
class Store;

struct ShareTabModel {
    // The months with a card, the previous month first, and their titles.
    QList<qint64> months;
    QStringList monthTitles;
    // The month whose card shows and whose name exports carry.
    qint64 shownMonth = 0;
    std::optional<ShareData> data;
    // Instead of the card when there is none.
    QString message;
    ShareDesign design = ShareDesign::breakdown;
    ShareSize size = ShareSize::fiveFour;
    QString sizeHint;
    QString name;
    QString namePlaceholder;

    // month: the month the tab was opened on, or picked.
    [[nodiscard]] static ShareTabModel make(const Store &store, qint64 month, qint64 now);
    // The month a newly entered tab opens on: the one the reminder stored,
    // else the default month.
    [[nodiscard]] static qint64 initialMonth(const Settings &settings, qint64 now);
    // "March", or "March so far" for the month of now.
    [[nodiscard]] static QString monthTitle(qint64 month, qint64 now);
    [[nodiscard]] static QString sizeHintText(ShareSize size);
    // The stored choices; a text that names no case reads as the default.
    [[nodiscard]] static ShareDesign storedDesign(const Settings &settings);
    [[nodiscard]] static ShareSize storedSize(const Settings &settings);

    bool operator==(const ShareTabModel &) const = default;
};

} // namespace zephlow
