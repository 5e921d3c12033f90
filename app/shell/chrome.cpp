/*
 * Turns the Store's state into what the panel shell shows: tab items, tab dots, the header model
 * and the header's callbacks. The models are snapshots built anew on each call; bind() pushes the
 * header and the dots once, then again when an observed store field changes. The callbacks go the
 * other way and act on the Store.
 */
#include "shell/chrome.h"

#include "store/store.h"
#include "store/store_observer.h"
#include "ui/panel_shell.h"

namespace zephlow {

const QList<TabItem> &Chrome::tabs()
{
    static const QList<TabItem> items = [] {
        QList<TabItem> list;
        for (const Tab tab : Tabs::allCases)
            list << item(tab);
        return list;
    }();
    return items;
}

TabItem Chrome::item(Tab tab)
{
    switch (tab) {
    case Tab::overview:
        return {QStringLiteral("Overview"), QStringLiteral("chart.bar.xaxis")};
    case Tab::activity:
        return {QStringLiteral("Activity"), QStringLiteral("list.bullet")};
    case Tab::mrr:
        return {QStringLiteral("MRR"), QStringLiteral("arrow.triangle.2.circlepath")};
    case Tab::share:
        return {QStringLiteral("Share"), QStringLiteral("square.and.arrow.up")};
    }
    return {};
}

MainHeaderModel Chrome::header(const Store &store)
{
    MainHeaderModel model;
    for (const AccountConfig &account : store.accounts())
        model.accounts.accounts << MenuAccount{account.id, account.name, account.color, account.livemode};
    model.accounts.selection = store.selection();
    QList<bool> livemodes;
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
    // One entry per tab in Tabs::allCases order, the order tabs() uses too, so position ties a dot
    // to its tab. Tabs other than activity and share get false.
    for (const Tab tab : Tabs::allCases)
        dots.shown << ((tab == Tab::activity && !store.unreadEventIds().isEmpty()) ||
                       (tab == Tab::share && store.shareDot()));
    return dots;
}

MainHeaderActions Chrome::actions(Store &store)
{
    // The callbacks hold the store by reference, so it must outlive them.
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
    using F = Store::Field;
    // The list has to cover what header() reads; a field newly read there but not listed here
    // would leave the header stale.
    observe(store, &shell, {F::accounts, F::selection, F::isRefreshing, F::lastUpdated},
            [&shell, &store] { shell.setHeaderModel(header(store)); });
    observe(store, &shell, {F::unreadEventIds, F::shareDot}, [&shell, &store] { shell.setDots(dots(store)); });
}

} // namespace zephlow
