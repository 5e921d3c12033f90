#include "shell/window/root_view.h"

#include "panel/chrome.h"
#include "panel/haptics.h"
#include "panel/story_lookup.h"
#include "store/store.h"
#include "store/store_observer.h"
#include "ui/capped_scroll.h"
#include "ui/panel_shell.h"
#include "ui/scroll_memory.h"
#include "ui/sub_header.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <utility>

namespace zephlow {

namespace {

constexpr int kPanelWidth = 400;

const QString kActivityMemory = QStringLiteral("activity");

// The height a widget takes at the panel's width.
int naturalHeight(const QWidget *w)
{
    const int h = w->hasHeightForWidth() ? w->heightForWidth(kPanelWidth) : w->sizeHint().height();
    return std::max(0, h);
}

} // namespace

RootView::RootView(Store &store, Parts parts, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_parts(std::move(parts))
    , m_prepared(!m_parts.deferred)
{
    setFixedWidth(kPanelWidth);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_background = new PanelBackground(this);
    outer->addWidget(m_background);
    auto *inner = new QVBoxLayout(m_background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    // Below a shell or first-run screen shorter than the window; the first-run
    // screen's scroll area, which has a stretch, takes the room first.
    inner->addStretch(0);
    // Over the background, so its indicator stays above every screen.
    m_pull = new PullToRefresh(store, this, m_parts.sleep);

    m_hadAccounts = !store.accounts().isEmpty();
    using F = Store::Field;
    observe(store, this, {F::accounts, F::data}, [this] {
        if (const bool has = !m_store.accounts().isEmpty(); has != m_hadAccounts) {
            m_hadAccounts = has;
            m_stack.clear();
            m_places.clear();
            setTab(Tab::overview);
        }
        evaluate();
    });
    observe(store, this, {F::requestedTab}, [this] { openRequested(m_store.requestedTab()); });
    evaluate();

    // The root's, not the tab bar's: Settings shows no tab bar.
    for (const Tab tab : Tabs::allCases) {
        const int index = Chrome::index(tab);
        auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + index)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, tab] { selectByKey(tab); });
    }
}

RootView::~RootView() = default;

// Navigation

void RootView::pop()
{
    tap();
    if (!m_stack.isEmpty())
        m_stack.removeLast();
    const FocusPlace place = m_places.isEmpty() ? FocusPlace() : m_places.takeLast();
    evaluate();
    // Back on the row, tile or button that opened the screen, on the screen
    // made afresh.
    place.restore(this);
}

void RootView::select(Tab tab)
{
    if (tab == m_tab && m_stack.isEmpty())
        return;
    tap();
    // The activity list opens at its top when the user comes from another tab.
    if (tab == Tab::activity && m_tab != Tab::activity)
        ScrollMemory::forget(kActivityMemory);
    openTab(tab);
}

void RootView::selectByKey(Tab tab)
{
    if (m_onboarding)
        return;
    if (tab == m_tab && m_stack.isEmpty())
        focusTab();
    else
        select(tab);
}

void RootView::openTab(Tab tab, bool quiet)
{
    // The focus waits on the shell while the screen it was in goes, where
    // it takes no key: hiding it would hand the focus on along the chain to
    // the header's refresh button, ready for a Space.
    if (QWidget *focused = QApplication::focusWidget();
        m_shell && focused && m_shell->content() && m_shell->content()->isAncestorOf(focused))
        m_shell->setFocus(Qt::ActiveWindowFocusReason);
    m_stack.clear();
    m_places.clear();
    setTab(tab);
    evaluate();
    focusTab(quiet, true);
}

void RootView::focusTab(bool quiet, bool opened)
{
    m_focusTab = false;
    if (m_onboarding)
        return;
    QWidget *content = m_shell ? m_shell->content() : nullptr;
    if (!content || !isVisible()) {
        // A tab asked for while the panel is away, or before its screens
        // are made: once it shows.
        m_focusTab = true;
        m_focusTabQuietly = quiet;
        m_focusTabOpened = opened;
        return;
    }
    // On the tab's first control: ringed when the user came by the keys,
    // and going on from there. After a click or from a notification it
    // shows no ring and takes no key until the user gives it one.
    QWidget *control = FocusRing::opening(content);
    if (!control)
        control = FocusPlace::stops(content).value(0);
    // A tab just opened shows as a click opens it, from its top: the ring
    // that came by the keys does not scroll its title away, even where the
    // first control stands a little below the view's edge (under a banner).
    QList<std::pair<QPointer<QScrollBar>, int>> offsets;
    if (opened)
        for (CappedScroll *area : content->findChildren<CappedScroll *>())
            offsets.append({area->verticalScrollBar(), area->verticalScrollBar()->value()});
    FocusRing::arrive(control ? control : content, quiet);
    for (const auto &[bar, offset] : offsets)
        if (bar)
            bar->setValue(offset);
}

void RootView::push(const Route &route)
{
    if (const auto tab = route.tab()) {
        select(*tab);
        return;
    }
    tap();
    m_places.append(FocusPlace::of(this));
    m_stack.append(route);
    capture(QStringLiteral("screen_viewed"), QStringLiteral("screen"), table().row(route.kind).name);
    evaluate();
    if (!m_stack.isEmpty())
        focusPushed();
}

void RootView::focusPushed(bool quiet)
{
    QWidget *pushed = screen();
    if (!pushed)
        return;
    // The screen's own choice, else its Back button: the focus left under
    // it would stay on the tab bar, where Space leaves the screen for a tab.
    QWidget *control = FocusRing::opening(pushed);
    if (!control)
        if (const auto *header = pushed->findChild<SubHeader *>())
            control = header->backButton();
    if (!control)
        control = FocusPlace::stops(pushed).value(0);
    FocusRing::arrive(control, quiet);
}

void RootView::openRequested(const std::optional<Tab> &tab)
{
    if (!tab)
        return;
    const Tab requested = *tab;
    m_store.setRequestedTab(std::nullopt);
    // Asked for by a notification: whatever the user last pressed, it was
    // not for this.
    openTab(requested, true);
}

void RootView::openStory(const QString &id)
{
    m_stack.clear();
    m_places.clear();
    // The story that holds the notification's facts now, under whatever id
    // it has come to have.
    const std::optional<Story> story = StoryLookup::holding(m_store, id);
    setTab(story ? Tab::activity : Tab::overview);
    if (story) {
        m_places.append(FocusPlace());
        m_stack.append(Route::story(story->id));
        capture(
            QStringLiteral("screen_viewed"), QStringLiteral("screen"), table().row(Route::Kind::story).name);
    }
    evaluate();
    if (m_stack.isEmpty())
        focusTab(true, true);
    else
        focusPushed(true);
}

// The panel window's events

void RootView::prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    evaluate();
}

void RootView::showEvent(QShowEvent *event)
{
    // Shown by other means than the panel window's opening.
    prepare();
    QWidget::showEvent(event);
}

void RootView::shown()
{
    m_store.syncIfIdle();
    m_store.panelOpened();
    const bool first = !std::exchange(m_opened, true);
    const bool requested = m_store.requestedTab().has_value();
    openRequested(m_store.requestedTab());
    if (m_focusTab)
        focusTab(m_focusTabQuietly, m_focusTabOpened);
    else if (!requested)
        focusOpening(first);
    focusOnboarding();
}

void RootView::focusOpening(bool first)
{
    if (m_onboarding)
        return;
    // A later opening finds the keys where the user left them, shown
    // without a ring as the window gives them back: the first Tab rings
    // that control instead of passing it unseen.
    if (QWidget *kept = window()->focusWidget(); !first && kept && FocusPlace::stops(this).contains(kept)) {
        FocusRing::arrive(kept, true);
        return;
    }
    // The first opening puts the keys in the tab, unringed, as a click
    // would: left to the window, they would sit on the header's refresh
    // button, and the first Tab would pass it unseen.
    if (m_stack.isEmpty())
        focusTab(true);
    else
        focusPushed(true);
}

void RootView::focusOnboarding()
{
    QWidget *field = FocusRing::opening(m_onboarding);
    if (!field)
        return;
    const QWidget *focused = window()->focusWidget();
    if (focused && m_onboarding->isAncestorOf(focused))
        return;
    field->setFocus(Qt::OtherFocusReason);
}

void RootView::windowBecameKey()
{
    m_store.panelOpened();
}

void RootView::windowResignedKey()
{
    m_store.setHighlightedEventIds({});
    if (m_store.awaySeen())
        m_store.dismissAway();
}

// What is shown

bool RootView::pullToRefreshEnabled() const
{
    return !m_store.accounts().isEmpty() && (m_stack.isEmpty() || m_stack.last().kind != Route::Kind::settings);
}

PanelShell *RootView::shell() const
{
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
    return StoryLookup::find(store, id);
}

QSize RootView::sizeHint() const
{
    return {kPanelWidth, std::max(0, m_contentHeight)};
}

Route RootView::choose(bool &staleStory) const
{
    staleStory = false;
    if (m_store.accounts().isEmpty())
        return Route::onboarding();
    const Route tab = Route::of(m_tab);
    if (m_stack.isEmpty() || m_stack.last().tab())
        return tab;
    const Route &top = m_stack.last();
    if (top.kind == Route::Kind::story && !findStory(m_store, top.storyId)) {
        staleStory = true;
        return tab;
    }
    return top;
}

void RootView::evaluate()
{
    bool staleStory = false;
    const Route route = choose(staleStory);
    if (m_prepared) {
        if (table().row(route.kind).chrome.ownHeight)
            showOnboarding();
        else
            showShell(route);
        m_shown = route;
    }
    // A story that is gone leaves no pushed screen behind.
    if (staleStory) {
        m_stack.clear();
        m_places.clear();
    }
    m_pull->setEnabled(pullToRefreshEnabled());
    if (m_prepared)
        measure();
}

const ScreenTable &RootView::table() const
{
    return m_parts.screens ? *m_parts.screens : ScreenTable::shared();
}

ScreenContext RootView::context(const Route &route)
{
    return {m_store, [this](const Route &r) { push(r); }, [this] { pop(); }, route};
}

void RootView::showOnboarding()
{
    if (m_shell)
        m_shell->hide();
    if (m_onboarding)
        return;
    m_onboarding = table().make(context(Route::onboarding()));
    // Full width, its own height; on a screen with less room it scrolls.
    m_onboarding->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_onboardingScroll = new CappedScroll(0, std::nullopt, true, m_onboarding, m_background);
    static_cast<QVBoxLayout *>(m_background->layout())->insertWidget(0, m_onboardingScroll, 1);
    m_onboarding->installEventFilter(this);
    m_onboardingScroll->show();
    if (isVisible())
        focusOnboarding();
}

void RootView::showShell(const Route &route)
{
    if (m_onboarding) {
        // Deleted later: the switch may start inside one of its own handlers.
        m_onboardingScroll->hide();
        m_onboardingScroll->deleteLater();
        m_onboardingScroll = nullptr;
        m_onboarding = nullptr;
    }
    const auto selectTab = [this](int index) { select(Chrome::tab(index)); };
    const auto openSettings = [this] { push(Route::settings()); };
    if (!m_shell) {
        m_shell = new PanelShell(Chrome::tabs(), Chrome::index(m_tab), true, nullptr, Chrome::actions(m_store),
                                 selectTab, openSettings, m_background);
        Chrome::bind(*m_shell, m_store);
        static_cast<QVBoxLayout *>(m_background->layout())->insertWidget(0, m_shell);
    }

    const ScreenChrome &chrome = table().row(route.kind).chrome;
    m_shell->setTab(chrome.tabBar ? std::optional(Chrome::index(m_tab)) : std::nullopt);
    m_shell->setMainHeader(chrome.mainHeader);
    m_shell->setSelect(chrome.tabBar ? std::function<void(int)>(selectTab) : nullptr);
    m_shell->setOpenSettings(chrome.mainHeader ? std::function<void()>(openSettings) : nullptr);
    if (!m_shown || !(*m_shown == route) || !m_shell->content())
        m_shell->setContent(table().make(context(route)));
    m_shell->show();
}

void RootView::measure()
{
    // What the screen would take; a window with less room shows part of it.
    const int height = m_onboarding ? naturalHeight(m_onboarding) : m_shell->sizeHint().height();
    if (height == m_contentHeight)
        return;
    m_contentHeight = height;
    updateGeometry();
    Q_EMIT contentHeightChanged(height);
}

bool RootView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_onboarding && event->type() == QEvent::LayoutRequest)
        measure();
    return QWidget::eventFilter(watched, event);
}

void RootView::setTab(Tab tab)
{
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
