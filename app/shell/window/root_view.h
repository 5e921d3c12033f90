// The content of the panel window: the first-run screen while no account is
// connected, else the panel shell with one of the four tab screens or a
// pushed screen over them. It owns the navigation (the selected tab and a
// stack of pushed routes); screens navigate only through the go and back
// actions it hands them. It also answers the panel being shown, windows
// becoming or resigning key, the store asking for a tab and the account list
// emptying or filling, and pulling the whole panel down refreshes it.
#pragma once

#include "core/story.h"
#include "panel/route.h"
#include "panel/screen_table.h"
#include "shell/window/pull_to_refresh.h"
#include "store/tab.h"
#include "ui/focus_ring.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace zephlow {

class CappedScroll;
class PanelBackground;
class PanelShell;
class Store;

// What a root view is made with; outside the class so that its defaults
// serve as the constructor's default argument.
struct RootViewParts {
    // Makes the screens; the shared table when empty.
    std::optional<ScreenTable> screens;
    // One haptic tap; Haptics::tap on the store's settings when empty.
    std::function<void()> tap;
    // The pull's waits while its refresh runs; real time when empty.
    PullToRefresh::Sleep sleep;
    // Makes no screen until prepare(): a panel that has not opened yet
    // shows nothing, and its screens would only keep up with the store
    // for no one. The navigation state follows the store all the same.
    bool deferred = false;
};

class RootView : public QWidget
{
    Q_OBJECT

public:
    using Parts = RootViewParts;

    explicit RootView(Store &store, Parts parts = {}, QWidget *parent = nullptr);
    ~RootView() override;

    [[nodiscard]] Tab tab() const { return m_tab; }
    // The pushed routes, the top one last.
    [[nodiscard]] const QList<Route> &stack() const { return m_stack; }

    // Navigation, as the screens and the shell call it.
    void pop();
    void select(Tab tab);
    // Ctrl+1 … Ctrl+4: the tab from any screen, Settings and pushed screens
    // included; on the tab shown, the focus back on its first control.
    void selectByKey(Tab tab);
    void push(const Route &route);
    // Applies a tab the store asks for, consuming the request.
    void openRequested(const std::optional<Tab> &tab);
    // Shows a story from outside the panel (a notification's) over the
    // activity tab, in place of whatever was pushed: the story that now
    // holds the one id names, which may have joined a listed story since;
    // the overview when it is gone.
    void openStory(const QString &id);

    // Makes what the panel shows, if not made yet; the panel window calls it
    // before it first opens, so it opens at the content's height.
    void prepare();

    // Called by the panel window: the panel came into view; a window of the
    // application became key; one resigned key.
    void shown();
    void windowBecameKey();
    void windowResignedKey();

    // Whether pulling the content down should refresh: with accounts and no
    // settings on top.
    [[nodiscard]] bool pullToRefreshEnabled() const;
    // The one pull over the whole panel, whatever screen shows.
    [[nodiscard]] PullToRefresh *pull() const { return m_pull; }
    // The height the panel's content wants: the shell's 640, or the first-run
    // screen's own height. A window with less room shows the header and the
    // tab bar whole and scrolls the screen between them, or the first-run
    // screen.
    [[nodiscard]] int contentHeight() const { return m_contentHeight; }

    // Null while the first-run screen shows.
    [[nodiscard]] PanelShell *shell() const;
    // Null while the shell shows.
    [[nodiscard]] QWidget *onboarding() const { return m_onboarding; }
    // The screen shown now: the first-run screen or the shell's content.
    [[nodiscard]] QWidget *screen() const;

    // The story of that id: first among the dashboard's stories, else among
    // the engines' own.
    [[nodiscard]] static std::optional<Story> findStory(const Store &store, const QString &id);

    QSize sizeHint() const override;

Q_SIGNALS:
    // The content's height changed; the panel window follows it. None is
    // known before the content is made.
    void contentHeightChanged(int height);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // The route shown for the current state; a change makes the screen
    // afresh. A story that is gone shows the tab and asks for the stack to be
    // emptied.
    [[nodiscard]] Route choose(bool &staleStory) const;
    // Brings what is shown in line with the state and the store.
    void evaluate();
    void showOnboarding();
    void showShell(const Route &route);
    [[nodiscard]] const ScreenTable &table() const;
    [[nodiscard]] ScreenContext context(const Route &route);
    void measure();
    void setTab(Tab tab);
    void tap();
    void capture(const QString &event, const QString &property, const QString &value);
    // Puts the focus on the first-run screen's field, unless the user is
    // somewhere on that screen already.
    void focusOnboarding();
    // Puts the focus on the pushed screen just made. quiet: for a route the
    // user did not take in the panel (a notification's), without a ring.
    void focusPushed(bool quiet = false);
    // Shows the tab, with nothing pushed over it, and puts the focus on it.
    void openTab(Tab tab, bool quiet = false);
    // Puts the keys where the panel opens, unringed, for the first Tab to
    // ring: on the first opening the tab's first control, later where the
    // user left them.
    void focusOpening(bool first);
    // Puts the focus on the tab just shown: a route to a tab leaves it in
    // the tab's screen, never on the chrome around it. opened: the tab was
    // just opened, and the focus keeps it where it opened.
    void focusTab(bool quiet = false, bool opened = false);

    Store &m_store;
    Parts m_parts;
    Tab m_tab = Tab::overview;
    QList<Route> m_stack;
    // Where the focus was under each pushed route, to go back there.
    QList<FocusPlace> m_places;
    bool m_hadAccounts = false;
    std::optional<Route> m_shown;
    PanelBackground *m_background = nullptr;
    PanelShell *m_shell = nullptr;
    PullToRefresh *m_pull = nullptr;
    QPointer<QWidget> m_onboarding;
    // The onboarding screen's scroll area, which owns it.
    QPointer<CappedScroll> m_onboardingScroll;
    bool m_prepared = true;
    // The tab shown last waits for the panel to show to take the focus.
    bool m_focusTab = false;
    bool m_focusTabQuietly = false;
    bool m_focusTabOpened = false;
    // The panel has opened at least once.
    bool m_opened = false;
    int m_contentHeight = -1;
};

} // namespace zephlow
