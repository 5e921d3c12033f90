// Keychain against a real Secret Service (gnome-keyring on a private bus).
// What the store holds is read back with libsecret directly, by the item
// attributes, so these tests also pin down how items look to other tools.
#include "core/keychain.h"
#include "support/locked_keyring.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <ostream>
#include <vector>

namespace zephlow {
namespace {

constexpr const char *kService = "com.corvanti.zephlow";
// Set in the child process that runs the save against a bus that isn't there.
constexpr const char *kUnreachableMarker = "ZEPHLOW_KEYCHAIN_TEST_NO_BUS";

struct StoredItem {
    QString label;
    QByteArray secret;
};

// Every item in any collection with our service and the account name.
std::vector<StoredItem> storedItems(const QString &account)
{
    const QByteArray name = account.toUtf8();
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("service"), const_cast<char *>(kService));
    g_hash_table_insert(attributes, const_cast<char *>("account"), const_cast<char *>(name.constData()));
    GError *error = nullptr;
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList *items = secret_service_search_sync(nullptr, nullptr, attributes, flags, nullptr, &error);
    g_hash_table_unref(attributes);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    g_clear_error(&error);

    std::vector<StoredItem> result;
    for (GList *node = items; node; node = node->next) {
        auto *item = static_cast<SecretItem *>(node->data);
        StoredItem stored;
        gchar *label = secret_item_get_label(item);
        stored.label = QString::fromUtf8(label);
        g_free(label);
        if (SecretValue *value = secret_item_get_secret(item)) {
            gsize size = 0;
            const gchar *data = secret_value_get(value, &size);
            stored.secret = QByteArray(data, qsizetype(size));
            secret_value_unref(value);
        }
        result.push_back(stored);
    }
    g_list_free_full(items, g_object_unref);
    return result;
}

// Writes bytes under account the way another program could, bypassing Keychain.
void storeRawBytes(const QByteArray &bytes, const QString &account)
{
    static const SecretSchema schema = {
        kService,
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    GError *error = nullptr;
    secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", value, nullptr, &error,
                                      "service", kService, "account", account.toUtf8().constData(), nullptr);
    secret_value_unref(value);
    ASSERT_EQ(error, nullptr) << error->message;
}

struct RoundTripCase {
    const char *name;
    QString key;
};

void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

class KeychainRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(KeychainRoundTrip, LoadGivesTheSavedKeyStoredAsUtf8)
{
    const QString account = QStringLiteral("account.acct_round_") + QLatin1String(GetParam().name);
    const QString &key = GetParam().key;

    Keychain::save(key, account);

    EXPECT_EQ(Keychain::load(account), key);
    const std::vector<StoredItem> items = storedItems(account);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].secret, key.toUtf8());
    EXPECT_EQ(items[0].label, QStringLiteral("Zephlow API key (") + account + u')');
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeychainRoundTrip,
    ::testing::Values(
        RoundTripCase{"ascii", QStringLiteral("sk_test_4eC39HqLyjWDarjtT1zdp7dc")},
        RoundTripCase{"non_ascii", QStringLiteral("rk_live_Ünïcødé_€_日本_😀")},
        // The C-string side of libsecret would cut this key at the NUL.
        RoundTripCase{"embedded_nul", QStringLiteral("sk_test_before") + QChar(0) + QStringLiteral("after")},
        RoundTripCase{"leading_bom", QChar(0xFEFF) + QStringLiteral("sk_test_bom")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Keychain, LoadsOnlyTheNameSavedUnder)
{
    Keychain::save(QStringLiteral("sk_test_first"), QStringLiteral("account.acct_first"));

    EXPECT_EQ(Keychain::load(QStringLiteral("account.acct_second")), std::nullopt);
    EXPECT_EQ(Keychain::load(QStringLiteral("account.acct_firs")), std::nullopt);
    EXPECT_EQ(Keychain::load(QStringLiteral("never-saved")), std::nullopt);
}

TEST(Keychain, SavingAgainReplacesTheOneItem)
{
    const QString account = QStringLiteral("account.acct_replace");
    Keychain::save(QStringLiteral("sk_test_old"), account);
    Keychain::save(QStringLiteral("sk_test_new"), account);

    EXPECT_EQ(Keychain::load(account), QStringLiteral("sk_test_new"));
    const std::vector<StoredItem> items = storedItems(account);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].secret, QByteArrayLiteral("sk_test_new"));
}

TEST(Keychain, RemoveForgetsTheKeyAndIsSilentWhenNothingIsThere)
{
    const QString account = QStringLiteral("account.acct_remove");
    Keychain::save(QStringLiteral("sk_test_gone"), account);

    Keychain::remove(account);
    EXPECT_EQ(Keychain::load(account), std::nullopt);
    EXPECT_TRUE(storedItems(account).empty());

    EXPECT_NO_THROW(Keychain::remove(account));
    EXPECT_NO_THROW(Keychain::remove(QStringLiteral("never-saved")));
}

// A locked collection keeps its items through a removal, and the keyring
// says nothing of it: the removal fails, and is done once it is unlocked.
TEST(Keychain, RemovalFromALockedKeyringFailsAndKeepsTheItem)
{
    const QString account = QStringLiteral("account.acct_locked");
    Keychain::save(QStringLiteral("sk_test_kept"), account);
    {
        test::LockedKeyring keyring;
        ASSERT_TRUE(keyring.locked());
        EXPECT_THROW(Keychain::remove(account), KeychainError);
        // A name with no item is gone whether the keyring is locked or not.
        EXPECT_NO_THROW(Keychain::remove(QStringLiteral("never-saved")));
        ASSERT_TRUE(keyring.unlock());
    }
    EXPECT_EQ(Keychain::load(account), QStringLiteral("sk_test_kept"));
    EXPECT_NO_THROW(Keychain::remove(account));
    EXPECT_TRUE(storedItems(account).empty());
}

TEST(Keychain, LegacyAndAccountNamesAreOrdinaryNames)
{
    EXPECT_EQ(Keychain::legacyAccount, QStringLiteral("stripe-api-key"));
    const QString perAccount = QStringLiteral("account.acct_1Nv0FGQ9RKHgCVdK");

    Keychain::save(QStringLiteral("sk_live_legacy"), Keychain::legacyAccount);
    Keychain::save(QStringLiteral("rk_live_moved"), perAccount);
    EXPECT_EQ(Keychain::load(Keychain::legacyAccount), QStringLiteral("sk_live_legacy"));
    EXPECT_EQ(Keychain::load(perAccount), QStringLiteral("rk_live_moved"));

    Keychain::remove(Keychain::legacyAccount);
    EXPECT_EQ(Keychain::load(Keychain::legacyAccount), std::nullopt);
    EXPECT_EQ(Keychain::load(perAccount), QStringLiteral("rk_live_moved"));
}

TEST(Keychain, BytesThatAreNotUtf8LoadAsAnUnusableItem)
{
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"invalid byte", QByteArrayLiteral("sk_\xff")},
        {"truncated sequence", QByteArrayLiteral("sk_\xe2\x82")},
        {"overlong form", QByteArrayLiteral("sk_\xc0\xaf")},
        {"encoded surrogate", QByteArrayLiteral("sk_\xed\xa0\x80")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString account = QStringLiteral("account.acct_raw_") + QLatin1String(c.name);
        storeRawBytes(c.bytes, account);
        const KeychainRead read = Keychain::read(account);
        EXPECT_EQ(read.key, std::nullopt);
        EXPECT_TRUE(read.unusable);
        EXPECT_FALSE(read.failed);
    }
    // No item at all is no unusable one.
    EXPECT_FALSE(Keychain::read(QStringLiteral("account.acct_never_saved")).unusable);
}

// Runs in a child whose session bus address leads nowhere, so the store can't
// be reached at all.
void checkUnreachableStore()
{
    const QString key = QStringLiteral("sk_test_never_stored");
    try {
        Keychain::save(key, QStringLiteral("account.acct_unreachable"));
        ADD_FAILURE() << "save succeeded without a Secret Service";
    } catch (const KeychainError &error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Could not save the key to the keyring (%1).").arg(error.code()));
        EXPECT_FALSE(error.message().contains(key));
    }
    EXPECT_EQ(Keychain::load(QStringLiteral("account.acct_unreachable")), std::nullopt);
    // The item may be there for all the program can tell.
    EXPECT_THROW(Keychain::remove(QStringLiteral("account.acct_unreachable")), KeychainError);
}

TEST(Keychain, UnreachableStoreFailsSaveAndRemovalWithTheKeyringError)
{
    if (qEnvironmentVariableIsSet(kUnreachableMarker)) {
        checkUnreachableStore();
        return;
    }
    // libsecret and GDBus keep their bus connection for the life of the
    // process, so the store is taken away in a fresh process.
    QTemporaryDir nowhere;
    ASSERT_TRUE(nowhere.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kUnreachableMarker), QStringLiteral("1"));
    const QString noBus = QStringLiteral("unix:path=") + nowhere.filePath(QStringLiteral("no-bus"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), noBus);
    environment.insert(QString::fromLatin1(kPrivateBusVariable), noBus);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto *test = ::testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()),
                                                            QLatin1String(test->name()))});
    ASSERT_TRUE(child.waitForFinished(60'000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
} // namespace zephlow
