/*
 * Drives SecureStore over a scripted keychain and checks both what it returns and what it leaves
 * stored. Items are envelopes sealed under one master secret kept in the same service, so the
 * tests centre on when that secret may be created: on a write, after a clean "not found", with no
 * sealed item present. Reads turn failures into an empty result, while writes and removals throw.
 * The last test covers KeyScope, which lets a read and the write that follows it share a salt.
 */
#include <gtest/gtest.h>

#include "Crypto/CryptoError.hpp"
#include "Fixtures.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/WalletCrypto.hpp"
#include "StorageSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::ScriptedSecretStore;
using kovra::test::text;
using Answer = ScriptedSecretStore::Answer;

namespace {

constexpr std::string_view service = "kovra-desktop";
constexpr std::string_view master = LegacyStorage::masterSecretAccount;

// The store and the test share one keychain. Calls the store makes are logged and can be given
// scripted answers; going through keychain->memory does neither, so tests use it to plant, inspect
// or drop items without changing the counts they check. The keychain must stay declared before the
// store, whose initializer uses it.
struct Fixture {
    std::shared_ptr<ScriptedSecretStore> keychain = std::make_shared<ScriptedSecretStore>();
    SecureStore store{keychain, std::string(service)};

    std::string item(std::string_view account) { return text(keychain->memory.read(service, account)); }
};

} // namespace

TEST(SecureStore, TheFirstWriteCreatesTheMasterSecretThenAV3Item)
{
    Fixture f;
    f.store.setJSON("wallets", asBytes(R"({"EVM":[]})"));
    std::vector<std::string> written;
    for (const auto& call : f.keychain->calls)
        if (call.operation == "write") written.push_back(call.account);
    // In the opposite order, a stop between the two writes would leave an item sealed under a
    // secret that was never stored.
    EXPECT_EQ(written, (std::vector<std::string>{std::string(master), "wallets"})); // the secret before the item
    std::string secret = f.item(master);
    EXPECT_EQ(secret.size(), 64u);
    EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::string envelope = f.item("wallets");
    EXPECT_EQ(envelope.substr(0, 3), "v3:");
    // The JSON is 10 bytes and the envelope adds 44: a 16-byte salt, a 12-byte IV and 16 more.
    // That is 54 bytes, or 108 hex digits, and 111 characters with "v3:".
    EXPECT_EQ(envelope.size(), 3u + 2 * (44u + 10u));
    EXPECT_EQ(WalletCrypto::decrypt(envelope, SecretString(secret)).reveal(), R"({"EVM":[]})");
    EXPECT_EQ(text(f.store.json("wallets")), R"({"EVM":[]})");

    // Later writes reuse it, and every envelope is fresh.
    f.store.setJSON("wallets", asBytes(R"({"EVM":[]})"));
    EXPECT_EQ(f.item(master), secret);
    EXPECT_NE(f.item("wallets"), envelope);
}

TEST(SecureStore, ReadsItemsTheEarlierApplicationLeftUnderItsMasterSecret)
{
    auto fixtures = kovra::test::fixture("storage/envelopes.json");
    for (const char* form : {"v3", "v2", "v1"}) {
        for (const auto& c : fixtures[form]) {
            // A new keychain for each case, since every case brings its own master secret.
            Fixture f;
            f.keychain->memory.write(service, master, asBytes(c["secret"].get<std::string>()));
            f.keychain->memory.write(service, "mnemonic", asBytes(c["envelope"].get<std::string>()));
            EXPECT_EQ(text(f.store.json("mnemonic")), c["plaintext"].get<std::string>()) << form;
        }
    }
    // The secret is taken as it stands, whatever its form.
    Fixture f;
    f.keychain->memory.write(service, master, asBytes("any text the earlier app stored"));
    f.store.setJSON("login", asBytes(R"({"hash":"x"})"));
    EXPECT_EQ(f.item(master), "any text the earlier app stored");
    EXPECT_EQ(text(f.store.json("login")), R"({"hash":"x"})");
}

TEST(SecureStore, ReadsThatFindNoUsableValueGiveNone)
{
    Fixture f;
    // This write also creates the master secret, so the lookups below fail because of their own
    // items and not for want of a secret.
    f.store.setJSON("wallets", asBytes("[1]"));
    f.keychain->memory.write(service, "notAnEnvelope", asBytes("hello, not hex"));
    f.keychain->memory.write(service, "notUTF8", Bytes{0xff, 0xfe});
    f.keychain->memory.write(service, "otherSecret", asBytes(WalletCrypto::encrypt("[2]", SecretString("other"))));
    for (const char* key : {"missing", "notAnEnvelope", "notUTF8", "otherSecret"})
        EXPECT_EQ(f.store.json(key), std::nullopt) << key;
    // Presence is all that exists reports: an item that json cannot open still counts.
    EXPECT_TRUE(f.store.exists("notAnEnvelope"));
    EXPECT_FALSE(f.store.exists("missing"));
    EXPECT_EQ(f.store.object("wallets"), Json::parse("[1]"));
}

TEST(SecureStore, RefusesBytesThatAreNotUTF8AndWritesNothing)
{
    Fixture f;
    // 0xc3 starts a two-byte sequence, but 0x28 is not a continuation byte (0x80 to 0xbf).
    EXPECT_EQ(errorOf([&] { f.store.setJSON("wallets", Bytes{'"', 0xc3, 0x28, '"'}); }),
              "bad format: JSON is not UTF-8");
    EXPECT_EQ(f.keychain->count("write"), 0u);
    // No read either: the text is checked before the keychain is touched, so refused input cannot
    // cause a master secret to be made.
    EXPECT_EQ(f.keychain->count("read"), 0u);
}

TEST(SecureStore, AReadNeverCreatesTheMasterSecret)
{
    Fixture f;
    f.store.setJSON("wallets", asBytes("[1]"));
    std::string first = f.item(master);
    // Loses the secret behind the store's back while the item sealed under it stays.
    f.keychain->memory.remove(service, master);

    EXPECT_EQ(f.store.json("wallets"), std::nullopt);
    EXPECT_EQ(f.store.json("mnemonic"), std::nullopt);
    EXPECT_FALSE(f.keychain->memory.exists(service, master));
    EXPECT_EQ(f.keychain->count("write"), 2u); // only the first setJSON's two

    // Nor does a write while an item sealed under the lost one is stored: a new secret would open
    // none of them.
    const std::string sealed = f.item("wallets");
    EXPECT_EQ(errorOf([&] { f.store.setJSON("login", asBytes("{}")); }), std::string(KeysMissingError::sentence));
    EXPECT_FALSE(f.keychain->memory.exists(service, master));
    EXPECT_FALSE(f.keychain->memory.exists(service, "login"));
    EXPECT_EQ(f.item("wallets"), sealed);

    // Once they are gone (a reset), the next write, after a clean "not found", makes a different one.
    f.store.remove("wallets");
    f.store.setJSON("login", asBytes("{}"));
    EXPECT_NE(f.item(master), first);
    EXPECT_EQ(text(f.store.json("login")), "{}");
}

TEST(SecureStore, NoMasterSecretIsMadeBesideItemsSealedUnderALostOne)
{
    for (const char* sealed : {"wallets", "mnemonic", "login", "appPassword"}) {
        Fixture f;
        // One byte of hex is too short to hold even a salt, yet its presence under a known account
        // is enough to block a new secret.
        f.keychain->memory.write(service, sealed, asBytes("v3:00"));
        // In the first round the item to be written is itself the sealed one; overwriting it is
        // refused as well.
        EXPECT_THROW(f.store.setJSON("wallets", asBytes("[]")), KeysMissingError) << sealed;
        EXPECT_THROW(f.store.masterSecret(), KeysMissingError) << sealed;
        EXPECT_EQ(f.keychain->count("write"), 0u) << sealed;
    }
    // Items of other services, or of other accounts, are not sealed under it.
    Fixture f;
    f.keychain->memory.write("kovra-desktop Safe Storage", "kovra-desktop Key", asBytes("peanuts"));
    // Same service, but not an account the store seals, so it does not stand in the way of the
    // first write.
    f.keychain->memory.write(service, "something else", asBytes("x"));
    f.store.setJSON("wallets", asBytes("[]"));
    EXPECT_TRUE(f.keychain->memory.exists(service, master));
}

TEST(SecureStore, AKeychainThatCannotAnswerNeverGetsANewMasterSecret)
{
    for (Answer answer : {Answer::error, Answer::locked}) {
        Fixture f;
        f.store.setJSON("wallets", asBytes("[1]"));
        const std::string secret = f.item(master);

        // Reading: the item or the master secret cannot be read.
        f.keychain->script("read", answer);
        EXPECT_EQ(f.store.json("wallets"), std::nullopt);
        // Scripted answers are used up one per call: the first read succeeds and the second,
        // needed to open the item, fails.
        f.keychain->script("read", Answer::normal);
        f.keychain->script("read", answer);
        EXPECT_EQ(f.store.json("wallets"), std::nullopt);

        // Writing: the master secret cannot be read, so the write fails and changes nothing.
        f.keychain->script("read", answer);
        // A failed read is not a "not found". Taking it for one would replace the secret and leave
        // "wallets" sealed under a value nobody has.
        EXPECT_THROW(f.store.setJSON("mnemonic", asBytes("\"words\"")), KeychainError);
        f.keychain->script("read", answer);
        EXPECT_THROW(f.store.masterSecret(), KeychainError);
        // Still the two writes of the first setJSON, the secret and "wallets".
        EXPECT_EQ(f.keychain->count("write"), 2u);
        EXPECT_EQ(f.item(master), secret);
        EXPECT_FALSE(f.keychain->memory.exists(service, "mnemonic"));

        // Once the keychain answers again, everything sealed before still opens.
        EXPECT_EQ(text(f.store.json("wallets")), "[1]");
        f.store.setJSON("mnemonic", asBytes("\"words\""));
        EXPECT_EQ(f.item(master), secret);
    }
}

TEST(SecureStore, AMasterSecretThatIsNotTextIsKeptNotReplaced)
{
    Fixture f;
    // 0xff never occurs in UTF-8, so this secret exists but cannot be used as text.
    f.keychain->memory.write(service, master, Bytes{0xff, 0x00, 0x80});
    EXPECT_EQ(errorOf([&] { f.store.setJSON("wallets", asBytes("[]")); }), "bad format: master secret is not UTF-8");
    EXPECT_EQ(f.keychain->memory.read(service, master), (SecretBytes{0xff, 0x00, 0x80}));
    EXPECT_EQ(f.keychain->count("write"), 0u);
}

TEST(SecureStore, RemoveAndClear)
{
    Fixture f;
    f.store.setJSON("wallets", asBytes("[1]"));
    f.store.setJSON("mnemonic", asBytes("\"m\""));
    f.store.setJSON("appPassword", asBytes("\"p\""));
    f.store.remove("wallets");
    f.store.remove("wallets"); // missing: no error
    EXPECT_FALSE(f.store.exists("wallets"));

    // One answer for each removal: clear goes through the accounts in the order given, so
    // "mnemonic" goes, "appPassword" fails and "login" is not reached.
    f.keychain->script("remove", Answer::normal);
    f.keychain->script("remove", Answer::error);
    EXPECT_THROW(f.store.clear({"mnemonic", "appPassword", "login"}), KeychainError);
    EXPECT_FALSE(f.store.exists("mnemonic"));
    EXPECT_TRUE(f.store.exists("appPassword"));
    // The secret must go last: "appPassword" is still stored and could not be opened without it.
    EXPECT_TRUE(f.keychain->memory.exists(service, master)); // stopped before the master secret

    // Running clear again finishes the job; "login" was never stored, which is no error here.
    f.store.clear({"appPassword", "login"});
    EXPECT_FALSE(f.store.exists("appPassword"));
    EXPECT_FALSE(f.keychain->memory.exists(service, master));

    // "mnemonic" is already gone, but a locked keychain cannot say so, and remove must not report
    // success.
    f.keychain->script("remove", Answer::locked);
    EXPECT_THROW(f.store.remove("mnemonic"), KeychainError);
}

TEST(SecureStore, UsesItsServiceForEveryItem)
{
    auto keychain = std::make_shared<MemorySecretStore>();
    SecureStore store(keychain, "kovra-test");
    store.setJSON("wallets", asBytes("[]"));
    EXPECT_TRUE(keychain->exists("kovra-test", "wallets"));
    EXPECT_TRUE(keychain->exists("kovra-test", master));
    // Just the item and the secret, so nothing was put under another service.
    EXPECT_EQ(keychain->size(), 2u);
    // The same keychain seen through another service name shows none of these items.
    EXPECT_EQ(SecureStore(keychain, "kovra-desktop").json("wallets"), std::nullopt);
}

// Within one operation an item written back after it was read keeps its envelope's salt (its key
// is derived once) under a fresh IV; outside one, and for items not read in it, every envelope has
// a salt of its own. Every envelope opens with the master secret alone.
TEST(SecureStore, AnOperationSealsWhatItReadUnderTheSameSalt)
{
    Fixture f;
    f.store.setJSON("wallets", asBytes(R"({"EVM":[]})"));
    f.store.setJSON("mnemonic", asBytes(R"("phrase")"));
    const SecretString secret(f.item(master));
    // Offsets in the envelope text: 3 characters of "v3:", then 32 hex digits of salt (16 bytes),
    // then from 35 on 24 digits of IV (12 bytes).
    const auto saltOf = [&](std::string_view account) { return f.item(account).substr(3, 32); };
    const auto ivOf = [&](std::string_view account) { return f.item(account).substr(35, 24); };
    const std::string walletsSalt = saltOf("wallets");
    const std::string walletsIV = ivOf("wallets");
    {
        const SecureStore::KeyScope keys(f.store);
        // Scopes may nest: with a second one open on the same store, the salt is still kept.
        const SecureStore::KeyScope inner(f.store);
        EXPECT_EQ(text(f.store.read("wallets")), R"({"EVM":[]})");
        f.store.setJSON("wallets", asBytes(R"({"EVM":[1]})"));
        EXPECT_EQ(saltOf("wallets"), walletsSalt);
        // The same salt and secret give the same key, so the IV has to differ for each sealing.
        EXPECT_NE(ivOf("wallets"), walletsIV);
        // "login" was not read in this scope, so there is no salt to carry over and it gets its
        // own.
        f.store.setJSON("login", asBytes(R"({"x":1})"));
        EXPECT_NE(saltOf("login"), walletsSalt);
        EXPECT_EQ(text(f.store.read("mnemonic")), R"("phrase")");
    }
    // Decrypted without the store, to show that a kept salt leaves nothing in the envelope that
    // depends on the scope.
    EXPECT_EQ(WalletCrypto::decrypt(f.item("wallets"), secret).reveal(), R"({"EVM":[1]})");
    EXPECT_EQ(WalletCrypto::decrypt(f.item("login"), secret).reveal(), R"({"x":1})");
    EXPECT_EQ(text(f.store.read("wallets")), R"({"EVM":[1]})");
    // The read just above took place outside any scope, so its salt is not remembered for this
    // write.
    f.store.setJSON("wallets", asBytes(R"({"EVM":[2]})"));
    EXPECT_NE(saltOf("wallets"), walletsSalt);
}
