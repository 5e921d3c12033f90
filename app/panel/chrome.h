// The panel's chrome over the store: the tab bar's labels, and the models and
// actions of the main header and the tab bar's dots, kept up to date.
#pragma once

#include "store/tab.h"
#include "ui/main_header.h"
#include "ui/tab_bar.h"

namespace zephlow {

class PanelShell;
class Store;

struct Chrome {
    // The tabs' labels in the bar's order.
    [[nodiscard]] static const QList<TabItem> &tabs();
    [[nodiscard]] static TabItem item(Tab tab);
    // A tab's place in the bar, and the tab at a place.
    [[nodiscard]] static int index(Tab tab) { return Tabs::position(tab) - 1; }
    [[nodiscard]] static Tab tab(int index) { return Tabs::allCases.at(size_t(index)); }

    [[nodiscard]] static MainHeaderModel header(const Store &store);
    // The activity tab's dot for unread events, the share tab's for news.
    [[nodiscard]] static TabDots dots(const Store &store);
    [[nodiscard]] static MainHeaderActions actions(Store &store);

    // Gives the shell its models and keeps them up to date while it lives.
    static void bind(PanelShell &shell, Store &store);
};

} // namespace zephlow
