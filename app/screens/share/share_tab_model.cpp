/*
 * Gathers what the share tab shows into one plain value that can be compared with the last one.
 * make() reads the store and the settings, and the small functions before it supply titles, hints
 * and fallbacks. The current time comes in as now, in seconds since the epoch, and is not read
 * from a clock here.
 */
#include "screens/share/share_tab_model.h"

#include "core/bidi_text.h"
#include "share/share_store.h"
#include "store/store.h"
#include "ui/fmt.h"

namespace zephlow {

QString ShareTabModel::monthTitle(qint64 month, qint64 now)
{
    const QString name = Fmt::monthName(month);
    // Comparing month starts makes any moment of the current month count as the same month.
    if (ShareStore::monthStart(month) != ShareStore::monthStart(now))
        return name;
    // Isolated so that a month name in a right-to-left script does not disturb the order of the
    // English words after it.
    return BidiText::isolated(name) + QStringLiteral(" so far");
}

QString ShareTabModel::sizeHintText(ShareSize size)
{
    switch (size) {
    case ShareSize::landscape:
        return QStringLiteral("Best for X");
    case ShareSize::square:
        return QStringLiteral("X and LinkedIn");
    case ShareSize::portrait:
        return QStringLiteral("LinkedIn and phones");
    // Leaves the switch for the return below, which also covers a value outside the enum.
    case ShareSize::fiveFour:
        break;
    }
    return QStringLiteral("LinkedIn and Facebook");
}

ShareDesign ShareTabModel::storedDesign(const Settings &settings)
{
    // A missing or unknown stored value falls back to the breakdown design.
    return ShareDesigns::fromRawValue(settings.value(SettingKeys::shareDesign)).value_or(ShareDesign::breakdown);
}

ShareSize ShareTabModel::storedSize(const Settings &settings)
{
    return ShareSizes::fromRawValue(settings.value(SettingKeys::shareSize)).value_or(ShareSize::fiveFour);
}

qint64 ShareTabModel::initialMonth(const Settings &settings, qint64 now)
{
    // The stored month is not checked here; make() replaces it when it is not offered.
    if (const std::optional<QDateTime> stored = settings.value(SettingKeys::shareMonth))
        return stored->toSecsSinceEpoch();
    return ShareStore::defaultShareMonth(now);
}

ShareTabModel ShareTabModel::make(const Store &store, qint64 month, qint64 now)
{
    ShareTabModel model;
    model.months = ShareStore::shareMonths(store, now);
    for (const qint64 offered : std::as_const(model.months))
        model.monthTitles << monthTitle(offered, now);
    // A month no longer offered gives way to the latest one offered.
    model.shownMonth = model.months.contains(month) || model.months.isEmpty() ? month : model.months.last();
    model.data = ShareStore::shareData(store, model.shownMonth, now);
    if (!model.data)
        model.message = store.data().mrr && ShareStore::figuresIn(store)
            ? QStringLiteral("Cards appear once Zephlow knows most of a month of MRR.")
            : QStringLiteral("Loading MRR from Stripe\u2026");
    const Settings &settings = store.settings();
    model.design = storedDesign(settings);
    model.size = storedSize(settings);
    model.sizeHint = sizeHintText(model.size);
    model.name = settings.value(SettingKeys::shareName);
    const std::optional<AccountConfig> selected
        = store.selection() ? store.account(*store.selection()) : std::nullopt;
    // A selection that finds no account falls through to the first account; with no accounts the
    // placeholder stays empty.
    if (selected)
        model.namePlaceholder = selected->name;
    else if (!store.accounts().isEmpty())
        model.namePlaceholder = store.accounts().first().name;
    return model;
}

} // namespace zephlow
