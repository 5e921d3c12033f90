// Shared pieces of the screens' tests: a store over a fake Stripe, a catcher
// of the links the screens open, and the panel's services replaced by fakes
// for the time of a test.
#pragma once

#include "../store/store_fixture.h"
#include "../ui/render_support.h"

#include "panel/links.h"
#include "panel/panel_services.h"
#include "support/fake_stripe_server.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

namespace zephlow::test {

// Catches every link a screen opens, and every one QDesktopServices would
// open, instead of a browser.
class OpenedLinks : public QObject
{
    Q_OBJECT

public:
    OpenedLinks()
        : m_open(Links::shared().open)
    {
        for (const char *scheme : {"https", "http"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
        Links::shared().open = [this](const QUrl &url, const Links::Done &done) {
            open(url);
            if (done)
                done(opens);
        };
    }
    ~OpenedLinks() override
    {
        for (const char *scheme : {"https", "http"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        Links::shared().open = m_open;
    }

    QList<QUrl> urls;
    // What an open answers: whether a browser took the page.
    bool opens = true;

public Q_SLOTS:
    void open(const QUrl &url) { urls << url; }

private:
    std::function<void(const QUrl &, Links::Done)> m_open;
};

// The panel's services while alive; the ones before come back after.
class ServicesOverride
{
public:
    ServicesOverride() : m_saved(PanelServices::shared()) {}
    ~ServicesOverride() { PanelServices::shared() = m_saved; }

    PanelServices &services() { return PanelServices::shared(); }

private:
    PanelServices m_saved;
};

// A fake Stripe that lets a key read everything, with an account name.
inline void allowAll(FakeStripeServer &server)
{
    server.answerKeyChecks();
    server.setObject(QStringLiteral("account"), QByteArray(R"({"business_profile":{"name":"Acme Shop"}})"));
}

// A store over fake keys and a fake Stripe that allows everything, with the
// panel's services replaced for the test.
class ScreenStoreTest : public StoreTest {
protected:
    ScreenStoreTest()
    {
        allowAll(server);
        services.services().usageStatsOffered = [] { return true; };
        services.services().hapticsOffered = [] { return true; };
        services.services().launchesAtLogin = [] { return false; };
        services.services().setLaunchAtLogin
            = [](bool, const std::function<void(std::optional<QString>)> &done) { done(std::nullopt); };
    }
    Store::Parts stripeParts()
    {
        Store::Parts p = parts();
        p.makeClient = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
        return p;
    }
    // Adds an account with that key through the store.
    QString add(Store &store, const QString &key, const QString &name = {})
    {
        const std::optional<QString> failure = blockOn(store.addAccount(key, name));
        EXPECT_EQ(failure, std::nullopt);
        return store.accounts().isEmpty() ? QString() : store.accounts().last().id;
    }

    FakeStripeServer server;
    ServicesOverride services;
};

} // namespace zephlow::test
