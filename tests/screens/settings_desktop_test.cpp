// Removing an account from the settings screen against the real Secret
// Service and the accounts' real cache folders.
#include "screens_support.h"

#include "core/keychain.h"
#include "panel/screen_table.h"
#include "screens/settings/settings_screen.h"
#include "screens/settings/settings_sections.h"
#include "support/private_bus.h"

#include <QDir>

namespace zephlow::test {
namespace {

// Adds two accounts through the store, plants a file in each one's cache folder, then removes the
// second through the settings screen's accounts section. The checks come in pairs: the key and
// folder of ids[1] must be gone, while those of ids[0] must still be there.
TEST(SettingsDesktop, RemovingAnAccountTakesItsKeyAndCacheAndLeavesTheOthers)
{
    FakeStripeServer server;
    allowAll(server);
    ServicesOverride services;
    QTemporaryDir dir;
    Store::Parts parts;
    parts.settings = std::make_shared<Settings>(dir.path() + "/settings.json");
    parts.stats = std::make_shared<StatsLog>();
    parts.makeClient = [base = server.base()](const QString &key) { return std::make_unique<StripeClient>(key, base); };
    // With sync and rates stubbed, the test itself writes the meta.json files it checks.
    parts.sync = [](AccountEngine &, bool) { return finished(); };
    parts.fetchRates = [] { return answer(std::nullopt); };
    Store store(parts);

    // Filled in the order of the keys below, so ids[0] is the account kept and ids[1] the one
    // dropped.
    QStringList ids;
    for (const QString key : {"rk_live_keep0000000001", "rk_live_drop0000000002"}) {
        ASSERT_EQ(blockOn(store.addAccount(key, QString())), std::nullopt);
        ids << store.accounts().last().id;
        // Each account's engine keeps a folder of its own.
        const std::optional<QString> folder = AccountEngine::directory(ids.last());
        ASSERT_TRUE(folder);
        ASSERT_TRUE(QDir().mkpath(*folder));
        // Going out of scope closes the file, so it is written out before the removal.
        QFile marker(*folder + "/meta.json");
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("{}");
    }

    SettingsScreen screen({store, [](const Route &) {}, [] {}, Route::settings()}, false);
    screen.accounts()->askRemove(ids[1]);
    screen.accounts()->remove(ids[1]);

    EXPECT_EQ(store.accounts().size(), 1);
    // The key may go only after remove() returns, so this waits for it before unremovedKeys is
    // read.
    EXPECT_TRUE(waitFor([&] { return !Keychain::load("account." + ids[1]); }));
    EXPECT_TRUE(store.unremovedKeys().isEmpty());
    EXPECT_FALSE(QDir(*AccountEngine::directory(ids[1])).exists());
    EXPECT_EQ(Keychain::load("account." + ids[0]), "rk_live_keep0000000001");
    EXPECT_TRUE(QFile::exists(*AccountEngine::directory(ids[0]) + "/meta.json"));
    // Only the settings live in the temporary folder, so the kept account has to be removed
    // explicitly.
    store.removeAccount(ids[0]);
}

} // namespace
} // namespace zephlow::test
