/*
 * Decides which screen the panel shows and swaps it when the state behind it changes. That state
 * is whether the store has accounts, the selected tab and a stack of pushed routes. Navigation
 * calls and store signals alter it and then call evaluate(), which derives a Choice, shows the
 * onboarding or the shell accordingly, and reports a new height. The last Choice is remembered, so
 * an evaluation that ends in the same one keeps the existing screen widget.
 */
#include "shell/root_view.h"

#include "shell/haptics.h"
#include "store/store.h"
#include "ui/panel_shell.h"
#include "ui/scroll_memory.h"

#include <QEvent>
#include <QVBoxLayout>

namespace zephlow {

namespace {

constexpr int kPanelWidth = 400;

const QString kActivityMemory = QStringLiteral("activity");

QString screenName(Route::Kind kind)
{
    switch (kind) {
    case Route::Kind::settings:
        return QStringLiteral("settings");
    case Route::Kind::movement:
        return QStringLiteral("net_new_mrr");
    case Route::Kind::story:
        return QStringLiteral("customer_story");
    // These two have no name here because push() turns them into tab selections before a name is
    // asked for.
    case Route::Kind::activity:
    case Route::Kind::mrr:
        break;
    }
    return {};
}

// The height a widget takes at the panel's width.
int naturalHeight(const QWidget *w)
{
    const int h = w->hasHeightForWidth() ? w->heightForWidth(kPanelWidth) : w->sizeHint().height();
    // A widget without a valid size hint reports a height of -1, which becomes 0 here.
    return std::max(0, h);
}

} // namespace

RootView::RootView(Store &store, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_parts(std::move(parts))
{
    if (!m_parts.screens)
        m_parts.screens = std::make_unique<PanelScreens>();
    setFixedWidth(kPanelWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new PanelBackground(this);
    outer->addWidget(m_background);
    auto *inner = new QVBoxLayout(m_background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // The stretch takes the spare height; screens are inserted at index 0, before it, and so stay
    // at the top.
    inner->addStretch(1);

    // Set before the first signal can arrive, so that a later change is compared with the real
    // starting state.
    m_hadAccounts = !store.accounts().isEmpty();
    connect(&store, &Store::changed, this, [this](Store::Field field) {
        switch (field) {
        case Store::Field::accounts:
            // Only the step between no account and some resets the navigation: going from 0 to 1
            // opens the overview, going from 1 to 2 leaves the user on the current screen.
            if (const bool has = !m_store.accounts().isEmpty(); has != m_hadAccounts) {
                m_hadAccounts = has;
                m_stack.clear();
                setTab(Tab::overview);
            }
            evaluate();
            break;
        case Store::Field::data:
            evaluate();
            break;
        case Store::Field::requestedTab:
            openRequested(m_store.requestedTab());
            break;
        default:
            break;
        }
    });
    evaluate();
}

RootView::~RootView() = default;

// Navigation

void RootView::pop()
{
    tap();
    if (!m_stack.isEmpty())
        m_stack.removeLast();
    evaluate();
}

void RootView::select(Tab tab)
{
    // Selecting the current tab does something only when a screen is pushed over it: it then
    // returns to the tab.
    if (tab == m_tab && m_stack.isEmpty())
        return;
    tap();
    // The activity list opens at its top when the user comes from another tab.
    if (tab == Tab::activity && m_tab != Tab::activity)
        ScrollMemory::forget(kActivityMemory);
    m_stack.clear();
    setTab(tab);
    evaluate();
}

void RootView::push(const Route &route)
{
    // Tab routes never enter the stack; they clear it through select(), which also does the tap.
    if (route.kind == Route::Kind::activity) {
        select(Tab::activity);
        return;
    }
    if (route.kind == Route::Kind::mrr) {
        select(Tab::mrr);
        return;
    }
    tap();
    m_stack.append(route);
    capture(QStringLiteral("screen_viewed"), QStringLiteral("screen"), screenName(route.kind));
    evaluate();
}

void RootView::openRequested(const std::optional<Tab> &tab)
{
    if (!tab)
        return;
    // Copied before the request is cleared, because the reference may point at the store's own
    // value. Clearing first also means that a change signal sent by it finds no request and
    // returns at once.
    const Tab requested = *tab;
    m_store.setRequestedTab(std::nullopt);
    m_stack.clear();
    setTab(requested);
    evaluate();
}

// The panel window's events

void RootView::shown()
{
    m_store.syncIfIdle();
    m_store.panelOpened();
    // A tab requested before this view was connected to the store sent it no signal, so the
    // request is picked up here.
    openRequested(m_store.requestedTab());
}

void RootView::windowBecameKey()
{
    m_store.panelOpened();
}

void RootView::windowResignedKey()
{
    m_store.setHighlightedEventIds({});
    // The away notice stays for the next opening unless it has been seen.
    if (m_store.awaySeen())
        m_store.dismissAway();
}

// What is shown

bool RootView::pullToRefreshEnabled() const
{
    // Only the top of the stack counts: settings on top turns pulling off, while a movement or
    // story screen leaves it on.
    return !m_store.accounts().isEmpty() && (m_stack.isEmpty() || m_stack.last().kind != Route::Kind::settings);
}

PanelShell *RootView::shell() const
{
    // Visibility is tested relative to the background, so the shell is still returned while the
    // whole panel is closed, but not once onboarding has hidden it.
    return m_shell && m_shell->isVisibleTo(m_background) ? m_shell : nullptr;
}

QWidget *RootView::screen() const
{
    if (m_onboarding)
        return m_onboarding;
    return m_shell ? m_shell->content() : nullptr;
}

std::optional<Story> RootView::findStory(const Store &store, const QString &id)
{
    // The store's combined data comes first, then the engines in their order; the first match wins
    // and is returned as a copy.
    for (const Story &story : store.data().stories)
        if (story.id == id)
            return story;
    for (const AccountEngine *engine : store.engines())
        for (const Story &story : engine->stories())
            if (story.id == id)
                return story;
    return std::nullopt;
}

QSize RootView::sizeHint() const
{
    return {kPanelWidth, std::max(0, m_contentHeight)};
}

RootView::Choice RootView::choose(bool &staleStory) const
{
    staleStory = false;
    if (m_store.accounts().isEmpty())
        return {Screen::onboarding, Tab::overview, {}};
    // Only the tab choice carries m_tab. Pushed screens use a fixed tab value, so their Choice
    // does not depend on the tab beneath them.
    const Choice tabs{Screen::tabs, m_tab, {}};
    if (m_stack.isEmpty())
        return tabs;
    const Route &top = m_stack.last();
    switch (top.kind) {
    case Route::Kind::activity:
    case Route::Kind::mrr:
        return tabs;
    case Route::Kind::settings:
        return {Screen::settings, Tab::overview, {}};
    case Route::Kind::movement:
        return {Screen::movement, Tab::overview, {}};
    case Route::Kind::story:
        if (findStory(m_store, top.storyId))
            return {Screen::story, Tab::overview, top.storyId};
        // The story may have vanished with a data change; the tab is shown at once and evaluate()
        // is told to empty the stack.
        staleStory = true;
        return tabs;
    }
    return tabs;
}

void RootView::evaluate()
{
    bool staleStory = false;
    const Choice choice = choose(staleStory);
    if (choice.screen == Screen::onboarding)
        showOnboarding();
    else
        showShell(choice, choice.screen == Screen::story ? findStory(m_store, choice.storyId) : std::nullopt);
    // Stored only now, since showShell() compares the new choice with the previous one.
    m_shown = choice;
    // A story that is gone leaves no pushed screen behind.
    if (staleStory)
        m_stack.clear();
    measure();
}

void RootView::showOnboarding()
{
    // The shell is hidden rather than deleted, and showShell() uses it again once there are
    // accounts.
    if (m_shell)
        m_shell->hide();
    if (m_onboarding)
        return;
    m_onboarding = m_parts.screens->onboarding(m_store);
    // Full width, its own height.
    m_onboarding->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    static_cast<QVBoxLayout *>(m_background->layout())->insertWidget(0, m_onboarding);
    m_onboarding->installEventFilter(this);
    m_onboarding->show();
}

void RootView::showShell(const Choice &choice, std::optional<Story> story)
{
    if (m_onboarding) {
        // Deleted later: the switch may start inside one of its own handlers.
        m_onboarding->hide();
        m_onboarding->deleteLater();
        // Cleared at once, although the widget lives a little longer, because measure() and
        // screen() take a set pointer to mean that onboarding is showing.
        m_onboarding = nullptr;
    }
    const auto go = [this](const Route &route) { push(route); };
    const auto back = [this] { pop(); };
    const auto selectTab = [this](Tab tab) { select(tab); };
    if (!m_shell) {
        m_shell = new PanelShell(m_store, m_tab, true, nullptr, selectTab, [this] { push(Route::settings()); },
                                 m_background);
        static_cast<QVBoxLayout *>(m_background->layout())->insertWidget(0, m_shell);
    }

    QWidget *content = nullptr;
    // A new screen is built when the choice differs or the shell is still empty. Moving from one
    // story to another counts as different through the story's id; a mere data change does not.
    const bool fresh = !m_shown || !(*m_shown == choice) || !m_shell->content();
    switch (choice.screen) {
    case Screen::settings:
        // Settings belongs to no tab, so none is marked and the callbacks are emptied.
        m_shell->setTab(std::nullopt);
        m_shell->setMainHeader(false);
        m_shell->setSelect({});
        m_shell->setOpenSettings({});
        if (fresh)
            content = m_parts.screens->settings(m_store, back, true);
        break;
    case Screen::movement:
    case Screen::story:
        // The tab underneath stays marked and the tabs stay usable, so the user can leave a pushed
        // screen by them.
        m_shell->setTab(m_tab);
        m_shell->setMainHeader(false);
        m_shell->setSelect(selectTab);
        m_shell->setOpenSettings({});
        if (fresh)
            content = choice.screen == Screen::movement ? m_parts.screens->movement(m_store, back, go)
                                                        : m_parts.screens->storyDetail(m_store, *story, back);
        break;
    case Screen::tabs:
    // evaluate() sends onboarding to showOnboarding(), so in practice only tabs arrive here.
    case Screen::onboarding:
        m_shell->setTab(m_tab);
        m_shell->setMainHeader(true);
        m_shell->setSelect(selectTab);
        m_shell->setOpenSettings([this] { push(Route::settings()); });
        if (fresh)
            content = makeTabScreen(m_tab);
        break;
    }
    if (content)
        m_shell->setContent(content);
    m_shell->show();
}

QWidget *RootView::makeTabScreen(Tab tab)
{
    const auto go = [this](const Route &route) { push(route); };
    switch (tab) {
    case Tab::overview:
        return m_parts.screens->dashboard(m_store, go);
    case Tab::activity:
        return m_parts.screens->activityList(m_store, go);
    case Tab::mrr:
        return m_parts.screens->mrr(m_store);
    case Tab::share:
        return m_parts.screens->share(m_store);
    }
    return m_parts.screens->dashboard(m_store, go);
}

void RootView::measure()
{
    // Without onboarding the shell exists, because evaluate() shows one of the two before it
    // measures.
    const int height = m_onboarding ? naturalHeight(m_onboarding) : m_shell->height();
    if (height == m_contentHeight)
        return;
    m_contentHeight = height;
    // Makes the surrounding layout read sizeHint() again, which returns the height stored above.
    updateGeometry();
    Q_EMIT contentHeightChanged(height);
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    // Onboarding can change its height without any store signal; Qt sends this event when its
    // layout needs redoing.
    if (watched == m_onboarding && event->type() == QEvent::LayoutRequest)
        measure();
    return QWidget::eventFilter(watched, event);
}

void RootView::setTab(Tab tab)
{
    // Returning early keeps a repeated selection from being counted as another view. The screen is
    // not changed here: callers follow up with evaluate().
    if (tab == m_tab)
        return;
    m_tab = tab;
    capture(QStringLiteral("tab_viewed"), QStringLiteral("tab"), Tabs::rawValue(tab));
}

void RootView::tap()
{
    if (m_parts.tap)
        m_parts.tap();
    else
        Haptics::tap(m_store.settings());
}

void RootView::capture(const QString &event, const QString &property, const QString &value)
{
    m_store.stats().capture(event, {{property, value}});
}

} // namespace zephlow
