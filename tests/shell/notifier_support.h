// What the notifier tests share: a notifier whose outside parts are
// recorders, over a store of its own, and the table of clicks.
#pragma once

#include "shell/desktop/notifier.h"
#include "store/settings.h"
#include "store/store.h"
#include "support/coro_wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zephlow::test {

class ClickStats : public UsageStats {
public:
    void capture(const QString &event, const QVariantMap &properties = {}) override
    {
        events << event + u' ' + properties.value(QStringLiteral("target")).toString();
    }
    QStringList events;
};

// A notifier and everything it reaches, recorded.
struct NotifierRig {
    explicit NotifierRig(std::optional<QDBusConnection> bus)
    {
        DesktopNotifier::Parts parts;
        parts.bus = std::move(bus);
        parts.store = [this]() -> Store & { return store; };
        parts.openPanel = [this] { ++panelOpens; };
        parts.stats = stats;
        parts.settings = settings;
        parts.openUrl = [this](const QUrl &url, Links::Done done) {
            opened << url.toString();
            done(browserOpens);
        };
        parts.openFailed = [this](const Notification &notification, const QUrl &url) {
            failures << notification.id + u' ' + url.toString();
        };
        parts.playSound = [this](const QString &file) { sounds << file; };
        notifier = std::make_unique<DesktopNotifier>(std::move(parts));
    }

    // Clears what the recorders saw and the tab a click asked for.
    void forget()
    {
        stats->events.clear();
        opened.clear();
        failures.clear();
        panelOpens = 0;
        store.setRequestedTab(std::nullopt);
    }

    QTemporaryDir dir;
    std::shared_ptr<Settings> settings = std::make_shared<Settings>(dir.path() + QStringLiteral("/settings.json"));
    // A store with no accounts, quiet, touching no key store.
    Store store{QList<AccountEngine::Preview>{}, 0, Store::Parts{.settings = settings}};
    std::shared_ptr<ClickStats> stats = std::make_shared<ClickStats>();
    QStringList opened;
    // Whether the fake opener finds a browser.
    bool browserOpens = true;
    // "id address" of each link no browser took.
    QStringList failures;
    QStringList sounds;
    int panelOpens = 0;
    std::unique_ptr<DesktopNotifier> notifier;
};

struct ClickCase {
    const char *name;
    std::optional<QString> url;
    std::optional<QString> open;
    // What the click does.
    QString event;
    std::optional<QString> opened;
    bool showsShareTab;
};

inline void PrintTo(const ClickCase &c, std::ostream *out)
{
    *out << c.name;
}

inline const QList<ClickCase> &clickCases()
{
    const auto none = std::nullopt;
    const QString share = QStringLiteral("share");
    const QString customer = QStringLiteral("https://dashboard.stripe.com/customers/cus_1");
    static const QList<ClickCase> cases{
        {"dashboard_link", customer, none, "notification_clicked stripe", customer, false},
        {"test_mode_link", "https://dashboard.stripe.com/test/payments/pi_1", none, "notification_clicked stripe",
            "https://dashboard.stripe.com/test/payments/pi_1", false},
        {"link_wins_over_open", customer, share, "notification_clicked stripe", customer, false},
        {"plain_http", "http://dashboard.stripe.com/customers/cus_1", none, "notification_clicked stripe", none, false},
        {"other_host", "https://dashboard.stripe.com.evil.example/customers", none, "notification_clicked stripe",
            none, false},
        {"subdomain", "https://x.dashboard.stripe.com/", none, "notification_clicked stripe", none, false},
        {"other_port", "https://dashboard.stripe.com:8443/", none, "notification_clicked stripe", none, false},
        {"javascript", "javascript:alert(1)", none, "notification_clicked stripe", none, false},
        {"file", "file:///etc/passwd", none, "notification_clicked stripe", none, false},
        // A refused link still lets the tab through, as an unreadable one does.
        {"refused_link_then_share", "file:///etc/passwd", share, "notification_clicked stripe", none, true},
        {"share_tab", none, share, "notification_clicked share", none, true},
        {"other_tab", none, "mrr", "notification_clicked mrr", none, false},
        {"nothing", none, none, "notification_clicked none", none, false},
    };
    return cases;
}

// A notification whose title and body do not matter.
inline Notification note(const QString &id, std::optional<QUrl> url = std::nullopt,
    std::optional<QString> open = std::nullopt)
{
    return Notification{id, NoticeText::of(u"t"), NoticeText::of(u"b"), std::move(url), std::move(open)};
}

inline Notification clickNotification(const ClickCase &c, const QString &id)
{
    return Notification{id, NoticeText::of(u"Title %1", {NoticeText::Part::text(id)}),
        NoticeText::of(u"Body %1", {NoticeText::Part::text(id)}),
        c.url ? std::optional<QUrl>(QUrl(*c.url)) : std::nullopt, c.open};
}

// What the rig saw of one click, against the case.
inline void expectClick(const NotifierRig &rig, const ClickCase &c)
{
    EXPECT_EQ(rig.stats->events, QStringList{c.event});
    EXPECT_EQ(rig.opened, c.opened ? QStringList{*c.opened} : QStringList{});
    EXPECT_EQ(rig.failures, QStringList{});
    EXPECT_EQ(rig.panelOpens, c.showsShareTab ? 1 : 0);
    EXPECT_EQ(rig.store.requestedTab(), c.showsShareTab ? std::optional<Tab>(Tab::share) : std::nullopt);
}

} // namespace zephlow::test
