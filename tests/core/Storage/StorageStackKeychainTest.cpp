// The whole storage stack over the real Secret Service, inside the private D-Bus session with an
// unlocked gnome-keyring that tests/peers/with-keyring starts.
#include <gtest/gtest.h>

#include "KeyringControl.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SystemKeychain.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::openStack;
using kovra::test::TempDir;
using kovra::test::text;

namespace {

constexpr const char* service = "kovra-stack-test";

// Reads straight from the keychain, past the stack, so the checks see the stored envelope and not
// the value the stack decrypts from it.
std::string item(SystemKeychain& keychain, std::string_view account)
{
    return text(keychain.read(service, account));
}

} // namespace

TEST(StorageStack, KeepsSecretsInTheKeychainAndSettingsInTheFile)
{
    TempDir dir;
    auto keychain = std::make_shared<SystemKeychain>();
    {
        // This first stack ends with the block, so the second opening below has to work from what
        // the folder and the keychain hold.
        auto stack = openStack(dir.path(), keychain, service);
        stack.storage->setJSON("wallets", asBytes(R"({"EVM":[{"accountName":"Main"}]})"));
        stack.storage->setJSON("activeNetwork", asBytes("\"ethereum\""));
        stack.secure->setJSON("appPassword", asBytes("\"pw\""));
        EXPECT_EQ(text(stack.storage->json("wallets")), R"({"EVM":[{"accountName":"Main"}]})");
    }
    // One safe-storage password, made by the first opening and shared by both stores.
    auto password = keychain->read(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->size(), 24u);

    std::string secret = item(*keychain, LegacyStorage::masterSecretAccount);
    EXPECT_EQ(secret.size(), 64u);
    // Raw items begin with the prefix of WalletCrypto's v3 envelopes, so neither value went into
    // the keychain as plain JSON.
    EXPECT_EQ(item(*keychain, "wallets").substr(0, 3), "v3:");
    EXPECT_EQ(item(*keychain, "appPassword").substr(0, 3), "v3:");
    // The fallback file takes the values a keychain refuses; its absence shows that neither secret
    // was diverted there.
    EXPECT_FALSE(std::filesystem::exists(dir / LegacyStorage::keychainFallbackFileName));
    // The search runs over the file's raw text: the network is stored in it, but its name must not
    // be legible there.
    EXPECT_EQ(kovra::test::readFile(dir / LegacyStorage::settingsFileName).find("ethereum"), std::string::npos);

    // A second start reads everything back.
    auto stack = openStack(dir.path(), keychain, service);
    EXPECT_EQ(text(stack.storage->json("wallets")), R"({"EVM":[{"accountName":"Main"}]})");
    EXPECT_EQ(text(stack.storage->json("activeNetwork")), "\"ethereum\"");
    EXPECT_EQ(text(stack.secure->json("appPassword")), "\"pw\"");

    stack.storage->remove("wallets");
    EXPECT_EQ(keychain->read(service, "wallets"), std::nullopt);
    // Removing one secret must leave the master secret alone, since the appPassword item is still
    // encrypted with it.
    EXPECT_EQ(item(*keychain, LegacyStorage::masterSecretAccount), secret);
}

TEST(StorageStack, ALockedKeychainNeverGetsANewMasterSecret)
{
    TempDir dir;
    auto keychain = std::make_shared<SystemKeychain>();
    auto stack = openStack(dir.path(), keychain, "kovra-stack-locked");
    stack.storage->setJSON("mnemonic", asBytes("\"abandon ability able\""));
    // Storing the mnemonic has created the master secret by now; this copy is compared with the
    // one found after the unlock.
    auto secret = keychain->read("kovra-stack-locked", LegacyStorage::masterSecretAccount);

    kovra::test::setDefaultCollectionLocked(true);
    // While locked, a read comes back as no value but a write throws, so a caller cannot take an
    // unsaved login for a saved one.
    EXPECT_EQ(stack.storage->json("mnemonic"), std::nullopt);
    EXPECT_THROW(stack.storage->setJSON("login", asBytes("{}")), KeychainError);
    // Settings keep working: their password was read when the stack opened.
    stack.storage->setJSON("activeNetwork", asBytes("\"bsc\""));
    kovra::test::setDefaultCollectionLocked(false);

    // A master secret replaced during the lock would leave the mnemonic's envelope undecryptable.
    // The refused login must also have left neither an item nor a fallback file.
    EXPECT_EQ(keychain->read("kovra-stack-locked", LegacyStorage::masterSecretAccount), secret);
    EXPECT_EQ(keychain->read("kovra-stack-locked", "login"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(dir / LegacyStorage::keychainFallbackFileName));
    EXPECT_EQ(text(stack.storage->json("mnemonic")), "\"abandon ability able\"");
    EXPECT_EQ(text(stack.storage->json("activeNetwork")), "\"bsc\"");
}

TEST(StorageStack, FallbackOnlyModeKeepsSecretsInTheFile)
{
    TempDir dir;
    // The guard lives until the test ends, so both openings run in this mode.
    kovra::test::ScopedEnv only("KOVRA_USE_KEYCHAIN_FALLBACK", "1");
    auto keychain = std::make_shared<SystemKeychain>();
    auto stack = openStack(dir.path(), keychain, "kovra-stack-fallback");
    stack.storage->setJSON("login", asBytes(R"({"hash":"h"})"));
    EXPECT_EQ(keychain->read("kovra-stack-fallback", "login"), std::nullopt);
    EXPECT_EQ(keychain->read("kovra-stack-fallback", LegacyStorage::masterSecretAccount), std::nullopt);
    // The keychain was just shown to hold neither the value nor a master secret, so this second
    // stack can find the login only through the folder.
    auto again = openStack(dir.path(), keychain, "kovra-stack-fallback");
    EXPECT_EQ(text(again.storage->json("login")), R"({"hash":"h"})");
}
