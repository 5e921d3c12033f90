// The running tray application: the tray item with its figure, the panel
// window with the root view, the notifier and the icon animation, wired to
// one store, and the launch sequence that starts them.
#pragma once

#include "shell/desktop/single_instance.h"
#include "store/store.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace zephlow {

class Analytics;
class DesktopNotifier;
class PanelOpener;
class PanelWindow;
class RootView;
class TrayIconAnimator;
class TrayItem;
class Updater;

class TrayApp : public QObject {
    Q_OBJECT

public:
    // What the command line asks of a normal run.
    struct Options {
        // "--open-panel": the panel opens 1.5 s after launching.
        bool openPanel = false;
        // "--no-notifications": the demo build stages no sample notifications.
        bool noNotifications = false;

        // Each switch compared whole and with case, anywhere in the arguments.
        [[nodiscard]] static Options from(const QStringList &arguments);
    };

    // Started once the store has started, unless notifications are
    // suppressed; runs on by itself.
    using Stage = std::function<QCoro::Task<void>(std::shared_ptr<Notifier>, StoreParts::Sleep)>;

    // What the program adds to a normal run: the demo build's parts.
    struct Additions {
        // Fills in the store-to-be's parts before the store exists.
        std::function<void(StoreParts &)> prepare;
        Stage stage;
    };

    static constexpr int kOpenPanelDelayMs = 1500;
    // Said once on standard error, when the panel first opens as a window
    // for want of a tray.
    static const char *const kNoTrayMessage;
    // Said once on standard error when start-up has waited this long for
    // the session bus.
    static const char *const kBusWaitMessage;
    static constexpr std::chrono::seconds kBusWaitNoticeDelay { 5 };

    explicit TrayApp(Options options, const QDBusConnection &bus = QDBusConnection::sessionBus(),
        QObject *parent = nullptr);
    ~TrayApp() override;

    // Gives the store-to-be the parts the app provides: the notifier and the
    // icon animation, with the settings and usage statistics they share with
    // it. Call before the store exists.
    void provide(StoreParts &parts);
    // Builds the tray item and the panel over the store made with those parts.
    void attach(Store &store);
    // What launch stages after the store has started.
    void setStage(Stage stage) { m_stage = std::move(stage); }
    // The launch sequence, once the event loop runs: the notifier is set up,
    // then the store starts polling, then the stage set runs (the demo
    // build's sample notifications); with --open-panel the panel opens 1.5 s
    // later. On a desktop without a tray (no watcher, or no host behind it)
    // the panel opens at once, as a window, and standard error says why; so
    // it does when the tray goes away later.
    void launch();

    // Shows the panel; never closes an open one.
    void openPanel();
    // No browser took a notification's link: the panel opens on the
    // notification's story (the overview when it is gone) and shows the
    // address there to copy.
    void showOpenFailure(const QString &storyId, const QUrl &url);

    // Makes this the session's one tray application, whose panel a later
    // start opens; taken when another process already is.
    [[nodiscard]] SingleInstance::Claim claimInstance();
    // What standard error says when the data folder's lock could not be
    // taken, else empty.
    [[nodiscard]] QString lockMessage(SingleInstance::Claim claim) const;

    [[nodiscard]] TrayItem &tray() const { return *m_tray; }
    [[nodiscard]] PanelWindow &panel() const { return *m_panel; }
    [[nodiscard]] RootView &root() const { return *m_root; }
    [[nodiscard]] DesktopNotifier &notifier() const { return *m_notifier; }
    [[nodiscard]] TrayIconAnimator &animator() const { return *m_animator; }
    // Null when the store's parts came with usage statistics of their own.
    [[nodiscard]] Analytics *analytics() const { return m_analytics.get(); }
    [[nodiscard]] Updater &updater() const { return *m_updater; }

    // The whole normal run of the program: the store, the app and its event
    // loop. Gives the exit status.
    [[nodiscard]] static int run(
        int &argc, char **argv, const QStringList &arguments, const Additions &additions = {});

private:
    // The tray came or went: the panel moves into it or out of it.
    void followTray(bool shown);
    void openWindow();

    Options m_options;
    QDBusConnection m_bus;
    Store *m_store = nullptr;
    std::shared_ptr<DesktopNotifier> m_notifier;
    std::shared_ptr<TrayIconAnimator> m_animator;
    std::shared_ptr<Analytics> m_analytics;
    std::unique_ptr<Updater> m_updater;
    StoreParts::Sleep m_sleep;
    Stage m_stage;
    bool m_launched = false;
    bool m_saidNoTray = false;
    RootView *m_root = nullptr; // owned by the panel
    std::unique_ptr<PanelWindow> m_panel;
    std::unique_ptr<PanelOpener> m_opener;
    std::unique_ptr<TrayItem> m_tray;
    std::unique_ptr<SingleInstance> m_instance;
    QString m_lockTrouble;
};

} // namespace zephlow
