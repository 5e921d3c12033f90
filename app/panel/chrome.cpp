/*
 * Turns the store's state into what the panel's frame displays, and the header's clicks back into
 * store calls. header() and dots() build a whole new model each time. bind() puts both into the
 * shell once and again when one of the store fields it observes for them changes, so a further
 * store value read in either needs its field in the matching observe call.
 */
#include "panel/chrome.h"

#include "store/store.h"
#include "store/store_observer.h"
#include "ui/panel_shell.h"

#include <array>

namespace zephlow {

namespace {

struct TabLabel {
    Tab tab;
    QStringView title;
    QStringView symbol;
};

// In the bar's order.
constexpr std::array<TabLabel, 4> kLabels{{
    {Tab::overview, u"Overview", u"chart.bar.xaxis"},
    {Tab::activity, u"Activity", u"list.bullet"},
    {Tab::mrr, u"MRR", u"arrow.triangle.2.circlepath"},
    {Tab::share, u"Share", u"square.and.arrow.up"},
}};

// Places come from Tabs and labels from kLabels, so the two must agree place by place, or item()
// would return another tab's label. The assertion below turns a mismatch into a build error.
constexpr bool inBarOrder()
{
    for (size_t i = 0; i < kLabels.size(); ++i)
        if (kLabels[i].tab != Tabs::allCases[i])
            return false;
    return true;
}
static_assert(inBarOrder());

} // namespace

const QList<TabItem> &Chrome::tabs()
{
    static const QList<TabItem> items = [] {
        QList<TabItem> list;
        for (const TabLabel &label : kLabels)
            list << TabItem{label.title.toString(), label.symbol.toString()};
        return list;
    }();
    return items;
}

TabItem Chrome::item(Tab tab)
{
    return tabs().value(index(tab));
}

MainHeaderModel Chrome::header(const Store &store)
{
    MainHeaderModel model;
    for (const AccountConfig &account : store.accounts())
        model.accounts.accounts << MenuAccount{account.id, account.name, account.color, account.livemode};
    model.accounts.selection = store.selection();
    QList<bool> livemodes;
    // Only the selected engines count here, while the account menu above lists every account.
    for (const AccountEngine *engine : store.selectedEngines())
        livemodes << engine->config().livemode;
    model.mode = MainHeader::mode(livemodes);
    model.refreshing = store.isRefreshing();
    model.lastUpdated = store.lastUpdated();
    return model;
}

TabDots Chrome::dots(const Store &store)
{
    TabDots dots;
    // One flag for each tab in the bar's order: unread events without share news give false, true,
    // false, false.
    for (const Tab tab : Tabs::allCases)
        dots.shown << ((tab == Tab::activity && !store.unreadEventIds().isEmpty()) ||
                       (tab == Tab::share && store.shareDot()));
    return dots;
}

MainHeaderActions Chrome::actions(Store &store)
{
    // The closures hold the store by reference, so it must outlive whatever keeps these actions.
    MainHeaderActions actions;
    actions.refresh = [&store] {
        store.refresh();
        store.stats().capture(QStringLiteral("refresh_clicked"), {{QStringLiteral("from"), QStringLiteral("button")}});
    };
    actions.select = [&store](const std::optional<QString> &selection) { store.setSelection(selection); };
    actions.now = [&store] { return store.now(); };
    return actions;
}

void Chrome::bind(PanelShell &shell, Store &store)
{
    shell.setHeaderModel(header(store));
    shell.setDots(dots(store));
    shell.setNotice(store.unsavedSettings());
    using F = Store::Field;
    observe(store, &shell, {F::accounts, F::selection, F::isRefreshing, F::lastUpdated},
            [&shell, &store] { shell.setHeaderModel(header(store)); });
    observe(store, &shell, {F::unreadEventIds, F::shareDot}, [&shell, &store] { shell.setDots(dots(store)); });
    // Settings that cannot be saved: told on every tab, where the user is.
    observe(store, &shell, {F::unsavedSettings}, [&shell, &store] { shell.setNotice(store.unsavedSettings()); });
}

} // namespace zephlow
