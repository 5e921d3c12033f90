// The application on a real X display with empty user folders: the program
// opens on the first-run screen at that screen's own height, and a key pasted
// there connects against the fake Stripe.
#include "screens_support.h"

#include "core/keychain.h"
#include "screens/common/form_kit.h"
#include "screens/screens.h"
#include "screens/settings/connect_form.h"
#include "screens/settings/onboarding_screen.h"
#include "shell/tray_app.h"
#include "shell/window/panel_window.h"
#include "shell/window/root_view.h"
#include "support/private_bus.h"
#include "support/program_process.h"
#include "ui/banners.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>

namespace zephlow::test {
namespace {

TEST(ProgramDesktop, OpensOnTheFirstRunScreenAtItsOwnHeight)
{
    QTemporaryDir home;
    QProcessEnvironment environment = programEnvironment();
    for (const char *folder : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(QString::fromLatin1(folder), home.path() + u'/' + QString::fromLatin1(folder));
    closeServices(environment);
    ProgramProcess program;
    ASSERT_TRUE(program.start({QStringLiteral("--open-panel")}, environment));

    std::optional<QSize> size;
    EXPECT_TRUE(program.waitFor(
        [&] {
            const std::optional<ProgramWindow> panel = program.window(QStringLiteral("Zephlow"));
            if (panel)
                size = panel->frame.size();
            return panel.has_value();
        },
        std::chrono::seconds(15), "its panel"));
    // The same screen, made here with this build's services (no usage switch).
    ServicesOverride services;
    services.services().usageStatsOffered = [] { return false; };
    Store::Parts parts;
    parts.settings = std::make_shared<Settings>(home.path() + "/here.json");
    parts.keys = std::make_shared<FakeKeys>();
    Store store(parts);
    OnboardingScreen screen({store, [](const Route &) {}, [] {}, Route::onboarding()});
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, QSize(400, screen.heightForWidth(400)));

    EXPECT_TRUE(program.terminate());
}

class PastedKeyTest : public ScreenStoreTest {
};

TEST_F(PastedKeyTest, APastedKeyConnectsAndThePanelLeavesTheFirstRunScreen)
{
    provideScreens(ScreenTable::shared());
    auto owned = std::make_unique<TrayApp>(TrayApp::Options{});
    TrayApp &app = *owned;
    Store::Parts storeParts = stripeParts();
    storeParts.keys = std::make_shared<KeyStore>();
    storeParts.notifier.reset();
    storeParts.icon.reset();
    app.provide(storeParts);
    Store store(storeParts);
    app.attach(store);
    // The app reads the store to its end.
    const auto closeFirst = qScopeGuard([&] { owned.reset(); });
    app.openPanel();
    ASSERT_TRUE(waitFor([&] { return app.panel().isVisible(); }));
    auto *screen = dynamic_cast<OnboardingScreen *>(app.root().onboarding());
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([&] { return app.panel().height() == screen->heightForWidth(400); }));
    save(app.panel().grab().toImage(), QStringLiteral("program-first-run"), Scheme::light);

    const QString key = QStringLiteral("rk_live_51PastedIntoTheFirstRunScreen");
    QGuiApplication::clipboard()->setText(QStringLiteral("  ") + key + QStringLiteral("\n"));
    screen->form()->keyField()->pasteButton()->click();
    EXPECT_EQ(screen->form()->keyField()->key(), key);
    screen->form()->connectButton()->click();
    ASSERT_TRUE(waitFor([&] { return !app.root().onboarding(); }));
    ASSERT_EQ(store.accounts().size(), 1);
    EXPECT_EQ(Keychain::load("account." + store.accounts()[0].id), key);
    store.removeAccount(store.accounts()[0].id);
}

} // namespace
} // namespace zephlow::test
