// Connecting the first account from the first-run screen, against a fake
// Stripe and the real Secret Service.
#include "screens_support.h"

#include "core/keychain.h"
#include "screens/common/form_kit.h"
#include "screens/screens.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/onboarding_screen.h"
#include "shell/window/root_view.h"
#include "support/private_bus.h"
#include "ui/banners.h"
#include "ui/panel_shell.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace zephlow::test {
namespace {

QCoro::Task<std::optional<MarketRates>> noRates()
{
    co_return std::nullopt;
}

// Every file under the folder that holds the text.
QStringList filesHolding(const QString &folder, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

TEST(OnboardingDesktop, ConnectsTheFirstAccountAndKeepsTheKeyOnlyInTheKeyring)
{
    FakeStripeServer server;
    allowAll(server);
    // The engine's own client talks to the fake as well.
    qputenv("ZEPHLOW_STRIPE_API", server.origin().toString().toUtf8());
    ServicesOverride services;

    Store::Parts parts;
    parts.stats = std::make_shared<StatsLog>();
    parts.fetchRates = [] { return noRates(); };
    Store store(parts);
    ASSERT_TRUE(store.accounts().isEmpty());

    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    RootView::Parts rootParts;
    rootParts.screens = table;
    rootParts.tap = [] {};
    RootView root(store, rootParts);
    auto *screen = dynamic_cast<OnboardingScreen *>(root.onboarding());
    ASSERT_TRUE(screen);
    ConnectForm *form = screen->form();

    const FakeAnswer refused = FakeStripeServer::error(403, "No rights");
    struct Row {
        const char *name;
        QString key;
        QHash<QString, FakeAnswer> answers;
        QString shown;
    };
    const QList<Row> rows = {
        {"not a key", "pk_live_publishable", {},
         "That doesn't look like a Stripe key. It should start with rk_live_ (restricted) or sk_live_."},
        {"events refused", "rk_live_refused000001", {{"events", refused}},
         "This key can't read Events. Edit the key in Stripe to allow it, or create a new one with Open Stripe."},
        {"rejected", "rk_live_rejected00002", {{"balance_transactions", FakeStripeServer::error(401, "Invalid")}},
         "Stripe rejected this key. It may have been deleted or expired."},
        {"stripe failed", "rk_live_failed0000003", {{"subscriptions", FakeStripeServer::error(500, "Stripe broke")}},
         "Stripe broke"},
    };
    for (const Row &row : rows) {
        allowAll(server);
        for (auto it = row.answers.begin(); it != row.answers.end(); ++it)
            server.setAnswer(it.key(), it.value());
        form->keyField()->edit()->setText(row.key);
        form->submit();
        ASSERT_TRUE(waitFor([&] { return !form->saving(); })) << row.name;
        ASSERT_TRUE(form->banner()) << row.name;
        EXPECT_EQ(form->banner()->messageLabel()->text(), row.shown) << row.name;
        EXPECT_EQ(root.onboarding(), screen) << row.name;
    }

    allowAll(server);
    const QString key = QStringLiteral("rk_live_51Zephlow0connects0the0first0account");
    form->keyField()->edit()->setText(key);
    form->submit();
    ASSERT_TRUE(waitFor([&] { return !root.onboarding(); }));
    ASSERT_TRUE(root.shell());
    ASSERT_EQ(store.accounts().size(), 1);
    const AccountConfig account = store.accounts()[0];
    EXPECT_EQ(Keychain::load("account." + account.id), key);
    // Let the first sync write the account's cache and the settings the
    // accounts (written aside, on a pool thread), then look everywhere the
    // program writes, and in the session's home with the keyring's files.
    ASSERT_TRUE(waitFor([&] { return !store.isRefreshing(); }));
    const QString settingsFile = Settings().filePath();
    ASSERT_TRUE(waitFor([&] {
        QFile file(settingsFile);
        return file.open(QIODevice::ReadOnly) && QJsonDocument::fromJson(file.readAll()).object().contains("accounts");
    })) << "no accounts in " << qPrintable(settingsFile);
    for (const char *variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
        const QString folder = qEnvironmentVariable(variable);
        ASSERT_FALSE(folder.isEmpty()) << variable;
        EXPECT_EQ(filesHolding(folder, key.toUtf8()), QStringList()) << variable;
    }

    store.removeAccount(account.id);
    EXPECT_TRUE(waitFor([&] { return !Keychain::load("account." + account.id); }));
    qunsetenv("ZEPHLOW_STRIPE_API");
}

// A keyboard user on the first-run screen: the panel opens on the key field,
// a wrong key is typed, Tab goes to Connect and Space checks the key. The
// busy button keeps the focus, so neither a Space while it checks nor one
// after the failure reaches the footer's Quit.
TEST(OnboardingDesktop, SpacesOnABusyConnectNeverReachQuit)
{
    FakeStripeServer server;
    allowAll(server);
    server.setAnswer("balance_transactions", FakeStripeServer::error(401, "Invalid"));
    qputenv("ZEPHLOW_STRIPE_API", server.origin().toString().toUtf8());
    ServicesOverride services;
    int quits = 0;
    services.services().quit = [&] { ++quits; };

    Store::Parts parts;
    parts.stats = std::make_shared<StatsLog>();
    parts.fetchRates = [] { return noRates(); };
    Store store(parts);
    ScreenTable table = ScreenTable::standard();
    provideScreens(table);
    RootView::Parts rootParts;
    rootParts.screens = table;
    rootParts.tap = [] {};
    RootView root(store, rootParts);
    root.show();
    root.shown();
    // Run alone, no earlier window has made the program the active one.
    root.activateWindow();
    QApplication::setActiveWindow(&root);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    auto *screen = dynamic_cast<OnboardingScreen *>(root.onboarding());
    ASSERT_TRUE(screen);
    ConnectForm *form = screen->form();
    ASSERT_EQ(QApplication::focusWidget(), form->keyField()->edit()) << "a paste goes to the key field";

    const auto press = [](Qt::Key key) { QTest::keyClick(static_cast<QWidget *>(nullptr), key); };
    QTest::keyClicks(static_cast<QWidget *>(nullptr), QStringLiteral("rk_live_rejected00002"));
    // The key field, its Paste button, the name field, then Connect.
    for (int i = 0; i < 3; ++i)
        press(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), form->connectButton());
    EXPECT_TRUE(form->connectButton()->ringed());

    press(Qt::Key_Space);
    ASSERT_TRUE(form->saving());
    EXPECT_EQ(QApplication::focusWidget(), form->connectButton()) << "the busy button keeps the focus";
    EXPECT_FALSE(form->connectButton()->active());
    press(Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return !form->saving(); }));
    ASSERT_TRUE(form->banner());
    EXPECT_EQ(form->banner()->messageLabel()->text(), "Stripe rejected this key. It may have been deleted or expired.");
    EXPECT_EQ(QApplication::focusWidget(), form->connectButton());
    EXPECT_TRUE(form->connectButton()->ringed());

    // Another Space checks the key again, and nothing quits.
    press(Qt::Key_Space);
    EXPECT_TRUE(form->saving());
    ASSERT_TRUE(waitFor([&] { return !form->saving(); }));
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(root.onboarding(), screen);
    qunsetenv("ZEPHLOW_STRIPE_API");
}

} // namespace
} // namespace zephlow::test
