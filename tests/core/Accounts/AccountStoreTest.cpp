#include <gtest/gtest.h>

#include <thread>

#include "Accounts/TokenTables.hpp"
#include "AccountsSupport.hpp"
#include "Accounts/AccountStore.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Hex.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "ScriptedSecretStore.hpp"
#include "Storage/LegacyStorage.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::StorageFixture;

namespace {

// One phrase's accounts at indices 0…3 (ethers, web3.js), and two unrelated keys.
struct Sequence {
    std::string phrase;
    std::vector<std::pair<std::string, std::string>> evm, solana; // private key, public key
    std::pair<std::string, std::string> otherEVM, otherSolana;
};

const Sequence& sequence()
{
    static const Sequence loaded = [] {
        auto fixture = kovra::test::fixture("keys/account-sequence.json");
        Sequence s;
        s.phrase = fixture["phrase"];
        for (const auto& a : fixture["evm"]) s.evm.emplace_back(a["privateKey"], a["address"]);
        for (const auto& a : fixture["solana"]) s.solana.emplace_back(a["privateKey"], a["publicKey"]);
        s.otherEVM = {fixture["otherEVM"]["privateKey"], fixture["otherEVM"]["address"]};
        s.otherSolana = {fixture["otherSolana"]["privateKey"], fixture["otherSolana"]["publicKey"]};
        return s;
    }();
    return loaded;
}

constexpr int64_t kNow = 1700000000123;

struct StoreFixture : StorageFixture {
    explicit StoreFixture(std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>(),
                          bool withFallback = true)
        : StorageFixture(std::move(secrets), withFallback)
    {
    }
    ManualClock clock{Clock::WallTime{} + std::chrono::milliseconds(kNow)};
    AccountStore store{stack.storage, clock};

    void storePhrase() { storage.setObject("mnemonic", Json(sequence().phrase)); }
    Wallets record() const
    {
        auto wallets = store.wallets();
        if (!wallets) throw std::runtime_error("no readable wallets record");
        return *wallets;
    }
    std::string rawWallets() const { return kovra::test::text(storage.json("wallets")); }
    void importKey(std::string_view type, std::string_view key, std::string_view name, bool seed = false)
    {
        store.importPrivateKey(type, SecretString(key), name, seed);
    }
    // The token-table keys of an owner.
    std::vector<std::string> tableKeys(std::string_view publicKey) const
    {
        std::vector<std::string> keys;
        for (const auto& key : TokenTables::keys(storage))
            if (key.starts_with("token-" + std::string(publicKey) + "-")) keys.push_back(key);
        return keys;
    }
};

std::string bundleRpc(std::string_view type, std::string_view chainId, std::string_view environment = "Mainnet")
{
    static const Json bundle = kovra::test::repoBundle();
    return *bundle.find("networks")->find(type)->find(chainId)->find(environment)->find("rpc")->string();
}

std::string ulvarChainIdText()
{
    return std::to_string(*kovra::test::repoBundle().find("ulvarChainId")->exactInt64());
}

const Json& nativeTokenOf(std::string_view type, std::size_t index)
{
    return *ChainCatalog::chains(type).at(index).find("nativeToken");
}

// Every stored key belongs to its public key: nothing was mixed up on the way in.
void expectKeysMatchAddresses(const Wallets& wallets)
{
    for (const auto& account : wallets.all()) {
        if (account.type == "NON-EVM")
            EXPECT_EQ(Accounts::solana(account.privateKey.reveal()).publicKey, account.publicKey) << account.accountName;
        else
            EXPECT_EQ(Accounts::evm(account.privateKey.reveal()).address, account.publicKey) << account.accountName;
    }
}

// The other key's seed followed by the public key of a different account.
std::string mismatchedSolanaKey()
{
    Bytes key = *Base58::decode(sequence().otherSolana.first);
    Bytes foreign = *Base58::decode(sequence().solana[0].second);
    std::copy(foreign.begin(), foreign.end(), key.begin() + 32);
    return Base58::encode(key);
}

} // namespace

TEST(AccountStore, FirstEVMAccountFromThePhrase)
{
    StoreFixture f;
    EXPECT_EQ(f.store.wallets(), std::nullopt);
    f.storePhrase();
    f.store.createAccount("EVM", "Account 1");

    const auto& [privateKey, address] = sequence().evm[0];
    Wallets wallets = f.record();
    ASSERT_EQ(wallets.EVM.size(), 1u);
    EXPECT_TRUE(wallets.Ulvar.empty());
    EXPECT_TRUE(wallets.nonEVM.empty());
    const WalletAccount& account = wallets.EVM[0];
    EXPECT_EQ(account.privateKey.reveal(), privateKey);
    EXPECT_EQ(account.publicKey, address);
    EXPECT_EQ(account.accountName, "Account 1");
    EXPECT_EQ(account.type, "EVM");
    EXPECT_EQ(account.createdAt, kNow);
    EXPECT_EQ(account.icon, ChainCatalog::accountIcon("EVM"));
    EXPECT_TRUE(account.icon.starts_with("data:image/svg+xml;base64,"));
    EXPECT_TRUE(account.createdFromSeed);
    EXPECT_EQ(wallets.ACTIVE, account);
    EXPECT_EQ(f.storage.app().object("lastWalletUnlocked"), Json(kNow));

    // The keys stay in the keychain store: the settings file never holds them.
    const std::string settings = kovra::test::readFile(f.dir / LegacyStorage::settingsFileName);
    EXPECT_EQ(settings.find(privateKey.substr(2)), std::string::npos);
    EXPECT_EQ(f.storage.app().object("wallets"), std::nullopt);

    // One native row per EVM network, keyed by the network's own symbol and RPC.
    EXPECT_EQ(f.tableKeys(address).size(), 17u);
    struct Table {
        const char* chainId;
        const char* networkSymbol;
        std::size_t catalogueIndex;
        const char* nativeSymbol;
    };
    const Table tables[] = {
        {"1", "ETH", 1, "ETH"},     {"137", "MATIC", 2, "MATIC"},   {"42161", "ARB", 6, "ETH"},
        {"8453", "BASE", 7, "ETH"}, {"25", "CRONOS", 10, "CRO"},    {"143", "MONAD", 15, "MON"},
    };
    for (const auto& t : tables) {
        JsonArray rows = TokenTables::read(f.storage, TokenTables::key(address, t.networkSymbol, bundleRpc("EVM", t.chainId)));
        ASSERT_EQ(rows.size(), 1u) << t.networkSymbol;
        EXPECT_EQ(rows[0], nativeTokenOf("EVM", t.catalogueIndex)) << t.networkSymbol;
        EXPECT_EQ(*rows[0].find("symbol")->string(), t.nativeSymbol);
    }
    JsonArray ulvar = TokenTables::read(f.storage, TokenTables::key(address, "Ulvar", bundleRpc("EVM", ulvarChainIdText())));
    EXPECT_EQ(Json(ulvar), Json(JsonArray{nativeTokenOf("EVM", 0)}));
}

TEST(AccountStore, IndexRulesPerTypeAndImports)
{
    const Sequence& s = sequence();
    struct Step {
        const char* op; // "create" or "import"
        const char* type;
        const char* name;
        std::string key;       // imported key
        std::string publicKey; // of the new, active account
        bool createdFromSeed;
    };
    const Step steps[] = {
        {"create", "EVM", "Account 1", "", s.evm[0].second, true},
        {"import", "EVM", "Imported", s.otherEVM.first, s.otherEVM.second, false},
        // An imported account does not raise the phrase index.
        {"create", "EVM", "Account 2", "", s.evm[1].second, true},
        // Ulvar accounts are EVM keys from their own index sequence, each with its own address.
        {"create", "Ulvar", "Ulvar 1", "", s.evm[0].second, true},
        {"create", "Ulvar", "Ulvar 2", "", s.evm[1].second, true},
        {"import", "Ulvar", "Ulvar imported", s.otherEVM.first, s.otherEVM.second, false},
        // NON-EVM counts every account of its list, imported ones included.
        {"import", "NON-EVM", "Sol imported", s.otherSolana.first, s.otherSolana.second, false},
        {"create", "NON-EVM", "Solana 1", "", s.solana[1].second, true},
        {"create", "NON-EVM", "Solana 2", "", s.solana[2].second, true},
        {"create", "EVM", "Account 3", "", s.evm[2].second, true},
        // An import may claim to come from the phrase: it then counts for the index.
        {"import", "EVM", "Claimed", s.evm[3].first, s.evm[3].second, true},
    };
    StoreFixture f;
    f.storePhrase();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        f.clock.advance(std::chrono::milliseconds(1000));
        if (std::string(step.op) == "create") f.store.createAccount(step.type, step.name);
        else f.importKey(step.type, step.key, step.name, step.createdFromSeed);
        Wallets wallets = f.record();
        const WalletAccount& added = wallets.list(step.type).back();
        EXPECT_EQ(added.publicKey, step.publicKey);
        EXPECT_EQ(added.accountName, step.name);
        EXPECT_EQ(added.type, step.type);
        EXPECT_EQ(added.createdFromSeed, step.createdFromSeed);
        EXPECT_EQ(added.createdAt, f.clock.nowMilliseconds());
        EXPECT_EQ(added.icon, ChainCatalog::accountIcon(step.type));
        EXPECT_EQ(wallets.ACTIVE, added);
        EXPECT_EQ(f.storage.app().object("lastWalletUnlocked"), Json(f.clock.nowMilliseconds()));
    }
    Wallets wallets = f.record();
    EXPECT_EQ(wallets.EVM.size(), 5u);
    EXPECT_EQ(wallets.Ulvar.size(), 3u);
    EXPECT_EQ(wallets.nonEVM.size(), 3u);
    expectKeysMatchAddresses(wallets);
    EXPECT_EQ(wallets.Ulvar[1].privateKey.reveal(), s.evm[1].first);
    EXPECT_EQ(wallets.nonEVM[2].privateKey.reveal(), s.solana[2].first);

    // Native rows: every environment of the Ulvar network, the one Solana network.
    // The EVM and the Ulvar account of one key: the Ulvar network's EVM record and the Ulvar
    // Mainnet have the same symbol and endpoint, so they share that one table.
    EXPECT_EQ(f.tableKeys(s.evm[1].second).size(), 17u + 3u - 1u);
    EXPECT_EQ(f.tableKeys(s.solana[1].second).size(), 1u);
    for (const char* environment : {"Mainnet", "Testnet", "Devnet"}) {
        JsonArray rows = TokenTables::read(f.storage, TokenTables::key(s.evm[1].second, "Ulvar", bundleRpc("Ulvar", "1", environment)));
        EXPECT_EQ(Json(rows), Json(JsonArray{nativeTokenOf("Ulvar", 0)})) << environment;
    }
    JsonArray solanaRows = TokenTables::read(f.storage, TokenTables::key(s.solana[1].second, "SOL", bundleRpc("NON-EVM", "3")));
    EXPECT_EQ(Json(solanaRows), Json(JsonArray{nativeTokenOf("NON-EVM", 0)}));
    EXPECT_EQ(*solanaRows[0].find("decimals")->exactInt64(), 9);

    // The claimed index 3 counts: the next EVM creation derives index 4.
    f.store.createAccount("EVM", "Account 5");
    EXPECT_EQ(f.record().EVM.back().publicKey, s.evm[4].second);
}

TEST(AccountStore, ImportCases)
{
    const Sequence& s = sequence();
    const std::string evmHex = s.otherEVM.first.substr(2);
    const std::string invalid = "Invalid private key. Please try with valid private key.";
    const std::string duplicate = "Account already exist. Please try with different private key.";
    struct Case {
        const char* what;
        const char* type;
        std::string key;
        std::string name;
        std::string error;
        std::string storedKey; // when accepted
        std::string publicKey;
    };
    const Case cases[] = {
        {"EVM with prefix", "EVM", s.otherEVM.first, "A", "", s.otherEVM.first, s.otherEVM.second},
        {"EVM without prefix", "EVM", evmHex, "A", "", evmHex, s.otherEVM.second},
        {"EVM upper-case digits", "EVM", "0x" + [&] { std::string u = evmHex; for (char& c : u) c = static_cast<char>(std::toupper(c)); return u; }(),
         "A", "", "", s.otherEVM.second},
        {"EVM pasted with blanks", "EVM", " \t" + s.otherEVM.first + "  ", "A", "", s.otherEVM.first, s.otherEVM.second},
        {"EVM pasted with no-break spaces", "EVM", "\xC2\xA0" + s.otherEVM.first + "\xE2\x80\x89", "A", "", s.otherEVM.first, s.otherEVM.second},
        {"EVM with a line break", "EVM", s.otherEVM.first + "\n", "A", invalid, "", ""},
        {"EVM short", "EVM", "0x1234", "A", invalid, "", ""},
        {"EVM not hex", "EVM", "0x" + std::string(64, 'g'), "A", invalid, "", ""},
        {"EVM upper-case prefix", "EVM", "0X" + evmHex, "A", invalid, "", ""},
        {"EVM zero key", "EVM", "0x" + std::string(64, '0'), "A", invalid, "", ""},
        {"EVM key of the group order", "EVM", "0xfffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", "A", invalid, "", ""},
        {"EVM empty", "EVM", "", "A", invalid, "", ""},
        {"EVM empty name", "EVM", s.otherEVM.first, "", invalid, "", ""},
        {"EVM name of one space", "EVM", s.otherEVM.first, " ", "", s.otherEVM.first, s.otherEVM.second},
        {"Ulvar", "Ulvar", s.otherEVM.first, "U", "", s.otherEVM.first, s.otherEVM.second},
        {"Ulvar invalid", "Ulvar", "0x12", "U", invalid, "", ""},
        {"Solana", "NON-EVM", s.otherSolana.first, "S", "", s.otherSolana.first, s.otherSolana.second},
        {"Solana pasted with blanks", "NON-EVM", "  " + s.otherSolana.first + "\t", "S", "", s.otherSolana.first, s.otherSolana.second},
        {"Solana key of another public half", "NON-EVM", mismatchedSolanaKey(), "S", invalid, "", ""},
        {"Solana EVM key", "NON-EVM", s.otherEVM.first, "S", invalid, "", ""},
        {"Solana 32 bytes", "NON-EVM", s.otherSolana.second, "S", invalid, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StoreFixture f;
        std::string error = errorOf([&] { f.importKey(c.type, c.key, c.name); });
        EXPECT_EQ(error, c.error.empty() ? "<no error>" : c.error);
        if (!c.error.empty()) {
            EXPECT_EQ(f.store.wallets(), std::nullopt);
            EXPECT_TRUE(f.storage.app().keys().empty());
            continue;
        }
        Wallets wallets = f.record();
        ASSERT_EQ(wallets.list(c.type).size(), 1u);
        const WalletAccount& account = wallets.list(c.type)[0];
        if (!c.storedKey.empty()) {
            EXPECT_EQ(account.privateKey.reveal(), c.storedKey);
        }
        EXPECT_EQ(account.publicKey, c.publicKey);
        EXPECT_EQ(account.accountName, c.name);
        EXPECT_FALSE(account.createdFromSeed);
        expectKeysMatchAddresses(wallets);
        // The stored text is what signing reads: no blanks left around it.
        if (std::string(c.type) != "NON-EVM") {
            auto bytes = fromHex(account.privateKey.reveal().starts_with("0x") ? account.privateKey.reveal().substr(2)
                                                                               : account.privateKey.reveal());
            ASSERT_TRUE(bytes.has_value());
            EXPECT_EQ(bytes->size(), 32u);
        }
        // The same key again, in its other written form, is the same account.
        std::string again = std::string(c.type) == "NON-EVM" ? s.otherSolana.first : evmHex;
        EXPECT_EQ(errorOf([&] { f.importKey(c.type, again, "Other name"); }), duplicate);
        EXPECT_EQ(errorOf([&] { f.importKey(c.type, " 0x" + evmHex, "Other name"); }),
                  std::string(c.type) == "NON-EVM" ? invalid : duplicate);
    }
}

TEST(AccountStore, AnAccountStoredInAnotherLetterCaseIsTheSameAccount)
{
    // The earlier application kept some addresses in lower case: the key of one is no new account.
    const Sequence& s = sequence();
    StoreFixture f;
    WalletAccount stored;
    stored.type = "EVM";
    stored.publicKey = s.otherEVM.second;
    for (char& c : stored.publicKey) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    stored.accountName = "Kept";
    stored.privateKey = SecretString(s.otherEVM.first);
    Wallets record;
    record.EVM = {stored};
    record.ACTIVE = stored;
    f.stack.storage->set("wallets", record);

    for (const std::string& key : {s.otherEVM.first, s.otherEVM.first.substr(2)})
        EXPECT_EQ(errorOf([&] { f.importKey("EVM", key, "Again"); }), AccountError::accountExists) << key.size();
    EXPECT_EQ(f.record(), record);
}

TEST(AccountStore, WithoutAPhraseNothingIsCreated)
{
    struct Case {
        const char* type;
        const char* storedPhrase; // JSON text, nullptr: none
        const char* error;
    };
    const Case cases[] = {
        {"EVM", nullptr, "Invalid private key. Please try with valid private key."},
        {"NON-EVM", nullptr, "Failed to create account. Please try again."},
        {"Ulvar", nullptr, "Failed to create account. Please try again."},
        {"EVM", "42", "Invalid private key. Please try with valid private key."},
        {"NON-EVM", R"(["abandon"])", "Failed to create account. Please try again."},
    };
    for (const auto& c : cases) {
        StoreFixture f;
        if (c.storedPhrase) f.storage.setJSON("mnemonic", asBytes(c.storedPhrase));
        EXPECT_EQ(errorOf([&] { f.store.createAccount(c.type, "Account 1"); }), c.error) << c.type;
        EXPECT_EQ(f.storage.json("wallets"), std::nullopt);
        EXPECT_TRUE(f.storage.app().keys().empty());
    }
}

TEST(AccountStore, APhraseThatReachesAnImportedKey)
{
    const Sequence& s = sequence();
    const std::string exists = "Account already exist. Please try with different private key.";

    // The imported key is phrase index 1; the active account is another one.
    {
        StoreFixture f;
        f.storePhrase();
        f.importKey("EVM", s.evm[1].first, "Imported");
        f.store.createAccount("EVM", "Account 1");
        EXPECT_EQ(errorOf([&] { f.store.createAccount("EVM", "Account 2"); }), exists);
        Wallets wallets = f.record();
        ASSERT_EQ(wallets.EVM.size(), 2u);
        EXPECT_TRUE(wallets.EVM[0].createdFromSeed);
        EXPECT_EQ(wallets.EVM[0].accountName, "Imported");
        EXPECT_EQ(wallets.ACTIVE->accountName, "Account 1");
        f.store.createAccount("EVM", "Account 3");
        EXPECT_EQ(f.record().EVM.back().publicKey, s.evm[2].second);
    }
    // The imported key is index 0 and active: the active copy is marked too.
    {
        StoreFixture f;
        f.storePhrase();
        f.importKey("EVM", s.evm[0].first, "Imported");
        EXPECT_EQ(errorOf([&] { f.store.createAccount("EVM", "Account 1"); }), exists);
        Wallets wallets = f.record();
        EXPECT_TRUE(wallets.EVM[0].createdFromSeed);
        EXPECT_EQ(wallets.ACTIVE, wallets.EVM[0]);
        f.store.createAccount("EVM", "Account 1");
        EXPECT_EQ(f.record().EVM.back().publicKey, s.evm[1].second);
    }
    // The same key as a Ulvar account is another account: its active copy is not touched.
    {
        StoreFixture f;
        f.storePhrase();
        f.importKey("EVM", s.evm[0].first, "Imported");
        f.importKey("Ulvar", s.evm[0].first, "Ulvar imported");
        EXPECT_EQ(errorOf([&] { f.store.createAccount("EVM", "Account 1"); }), exists);
        Wallets wallets = f.record();
        EXPECT_TRUE(wallets.EVM[0].createdFromSeed);
        EXPECT_EQ(wallets.ACTIVE, wallets.Ulvar[0]);
        EXPECT_FALSE(wallets.ACTIVE->createdFromSeed);
    }
}

TEST(AccountStore, NamesOnCreationAndImport)
{
    const Sequence& s = sequence();
    const std::string nameExists = "Account name already exist. Please try with different account name.";
    StoreFixture f;
    f.storePhrase();
    f.store.createAccount("EVM", "Main");
    struct Step {
        const char* type;
        const char* name;
        std::string key; // empty: create from the phrase
        std::string error;
    };
    const Step steps[] = {
        {"EVM", "Main", "", nameExists},
        {"EVM", "Main", s.otherEVM.first, nameExists},
        {"EVM", "  Main\n", "", nameExists},     // the new name is trimmed for the check
        {"EVM", "main", "", ""},                 // case matters
        {"NON-EVM", "Main", "", ""},             // names are per type
        {"Ulvar", "Main", "", ""},
        {"Ulvar", "Main", s.otherEVM.first, nameExists},
        // The name check comes before the key check: a repeated key under a taken name.
        {"EVM", "Main", s.evm[0].first, nameExists},
        {"EVM", "\t", s.evm[0].first, "Account already exist. Please try with different private key."},
        {"EVM", "Spare ", "", ""},
        {"EVM", "Spare", s.otherEVM.first, ""}, // stored names are not trimmed: "Spare " differs
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.type) + " '" + step.name + "'");
        std::string before = f.rawWallets();
        std::string error = errorOf([&] {
            if (step.key.empty()) f.store.createAccount(step.type, step.name);
            else f.importKey(step.type, step.key, step.name);
        });
        EXPECT_EQ(error, step.error.empty() ? "<no error>" : step.error);
        if (!step.error.empty()) {
            EXPECT_EQ(f.rawWallets(), before);
        } else {
            EXPECT_EQ(f.record().list(step.type).back().accountName, step.name);
        }
    }
}

TEST(AccountStore, Rename)
{
    const Sequence& s = sequence();
    {
        StoreFixture f;
        WalletAccount ghost;
        ghost.publicKey = "0x0";
        ghost.type = "EVM";
        EXPECT_EQ(errorOf([&] { f.store.rename(ghost.info(), "New"); }), "Invalid account. Try with valid account.");
        EXPECT_EQ(errorOf([&] { f.store.rename(ghost.info(), " \n\t"); }), "Account name cannot be empty.");
    }
    StoreFixture f;
    f.storePhrase();
    f.store.createAccount("EVM", "Main");
    f.store.createAccount("NON-EVM", "Savings");
    f.store.createAccount("EVM", "Trading");
    const Wallets start = f.record();
    const WalletAccount main = start.EVM[0], savings = start.nonEVM[0], trading = start.EVM[1];

    struct Step {
        const WalletAccount* account;
        const char* name;
        const char* error;
        const char* stored; // the account's name afterwards
    };
    const Step steps[] = {
        {&main, "", "Account name cannot be empty.", "Main"},
        {&main, " \u3000\n", "Account name cannot be empty.", "Main"},
        {&main, "SAVINGS", "Another account already uses that name.", "Main"},   // any type, any case
        {&main, " trading ", "Another account already uses that name.", "Main"},
        {&main, "\u00c9t\u00e9", nullptr, "\u00c9t\u00e9"},
        {&trading, "\u00e9T\u00c9", "Another account already uses that name.", "Trading"}, // Unicode case folding
        {&main, "  MAIN  ", nullptr, "MAIN"},                                          // its own name, trimmed
        {&savings, "main", "Another account already uses that name.", "Savings"},
        {&trading, "Active one", nullptr, "Active one"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        std::string error = errorOf([&] { f.store.rename(step.account->info(), step.name); });
        EXPECT_EQ(error, step.error ? step.error : "<no error>");
        Wallets wallets = f.record();
        auto& list = wallets.list(step.account->type);
        auto found = std::find_if(list.begin(), list.end(), [&](const auto& a) { return a.publicKey == step.account->publicKey; });
        ASSERT_NE(found, list.end());
        EXPECT_EQ(found->accountName, step.stored);
    }
    // The active account (the last created) is renamed in its active copy too.
    Wallets wallets = f.record();
    EXPECT_EQ(wallets.ACTIVE, wallets.EVM[1]);
    EXPECT_EQ(wallets.ACTIVE->accountName, "Active one");
    (void)s;
}

TEST(AccountStore, HideActivateDelete)
{
    const Sequence& s = sequence();
    StoreFixture f;
    WalletAccount nobody;
    nobody.publicKey = s.evm[0].second;
    nobody.type = "EVM";
    // No record: activate and delete do nothing.
    f.store.activate(nobody.info());
    f.store.deleteAccount(nobody.info());
    EXPECT_EQ(f.storage.json("wallets"), std::nullopt);

    f.storePhrase();
    f.store.createAccount("EVM", "E1");
    f.store.createAccount("NON-EVM", "S1");
    f.store.createAccount("EVM", "E2");
    f.store.createAccount("Ulvar", "U1");
    Wallets w = f.record();
    const WalletAccount e1 = w.EVM[0], e2 = w.EVM[1], s1 = w.nonEVM[0], u1 = w.Ulvar[0];

    // Hidden: appended at the end, removed by a second toggle.
    f.storage.app().setObject("hiddenWallets", Json::parse(R"(["someone"])"));
    f.store.toggleHidden(e2.info());
    f.store.toggleHidden(s1.info());
    EXPECT_EQ(f.store.hiddenWallets(), (std::vector<std::string>{"someone", e2.publicKey, s1.publicKey}));
    f.store.toggleHidden(e2.info());
    EXPECT_EQ(f.store.hiddenWallets(), (std::vector<std::string>{"someone", s1.publicKey}));
    // A list that cannot be read shows as empty, and is not written over (UnreadableListsTest).
    f.storage.app().setObject("hiddenWallets", Json::parse(R"(["a", 1])"));
    EXPECT_TRUE(f.store.hiddenWallets().empty());
    EXPECT_THROW(f.store.toggleHidden(e2.info()), AccountError);
    EXPECT_EQ(f.storage.app().object("hiddenWallets"), Json::parse(R"(["a", 1])"));
    f.storage.app().setObject("hiddenWallets", Json());
    f.store.toggleHidden(e2.info());
    EXPECT_EQ(f.store.hiddenWallets(), (std::vector<std::string>{e2.publicKey}));

    // Activate stores the account's own entry, key and all, from a copy a screen holds without
    // its key; an account of no list is taken as given.
    f.store.activate(w.infos().nonEVM[0]);
    EXPECT_EQ(f.record().ACTIVE, s1);
    f.store.activate(w.infos().Ulvar[0]);
    EXPECT_EQ(f.record().ACTIVE, u1);
    WalletAccount stranger = nobody;
    stranger.publicKey = s.otherEVM.second;
    f.store.activate(stranger.info());
    EXPECT_EQ(f.record().ACTIVE, stranger);
    f.store.activate(s1.info());
    EXPECT_EQ(f.record().ACTIVE, s1);

    // Deleting an account that is not active keeps the active one; its hidden entry goes.
    f.store.deleteAccount(e2.info());
    w = f.record();
    EXPECT_EQ(w.EVM, (std::vector<WalletAccount>{e1}));
    EXPECT_EQ(w.ACTIVE, s1);
    EXPECT_TRUE(f.store.hiddenWallets().empty());

    // Deleting the active account: the first remaining EVM account becomes active.
    f.store.deleteAccount(s1.info());
    w = f.record();
    EXPECT_TRUE(w.nonEVM.empty());
    EXPECT_EQ(w.ACTIVE, e1);

    // E1 and U1 share one key and one address: deleting one leaves the other as it was.
    ASSERT_EQ(e1.publicKey, u1.publicKey);
    f.store.toggleHidden(u1.info());
    f.store.activate(u1.info());
    f.store.deleteAccount(e1.info());
    w = f.record();
    EXPECT_TRUE(w.EVM.empty());
    EXPECT_EQ(w.Ulvar, (std::vector<WalletAccount>{u1}));
    EXPECT_EQ(w.ACTIVE, u1);
    EXPECT_EQ(f.store.hiddenWallets(), (std::vector<std::string>{u1.publicKey}));

    // The only account left is refused: the wallet would have no account to be active. Nothing
    // changes, its hidden entry included.
    const std::string before = f.rawWallets();
    EXPECT_EQ(errorOf([&] { f.store.deleteAccount(u1.info()); }), "This is the only account on this device, so it cannot be deleted.");
    EXPECT_EQ(f.rawWallets(), before);
    EXPECT_EQ(f.record().ACTIVE, u1);
    EXPECT_EQ(f.store.hiddenWallets(), (std::vector<std::string>{u1.publicKey}));
    // An account that is not there is not the only one: nothing to delete, nothing refused.
    f.store.deleteAccount(e1.info());
    EXPECT_EQ(f.record().Ulvar, (std::vector<WalletAccount>{u1}));
}

// What screens are given of the lists: every field of each entry but the key, in stored order,
// marked when hidden.
TEST(AccountStore, ScreensSeeTheListsWithoutKeysAndWhichAreHidden)
{
    StoreFixture f;
    EXPECT_EQ(f.store.infos(), std::nullopt);
    EXPECT_EQ(f.store.readableInfos(), std::nullopt);

    f.storePhrase();
    f.store.createAccount("EVM", "E1");
    f.store.createAccount("NON-EVM", "S1");
    f.store.createAccount("EVM", "E2");
    f.store.createAccount("Ulvar", "U1");
    const Wallets w = f.record();
    f.store.toggleHidden(w.nonEVM[0].info());
    f.store.toggleHidden(w.EVM[1].info());

    const auto shown = f.store.infos();
    ASSERT_TRUE(shown);
    EXPECT_EQ(f.store.readableInfos(), shown);
    const auto expect = [](const WalletAccount& account, bool hidden) {
        AccountInfo info;
        info.publicKey = account.publicKey;
        info.accountName = account.accountName;
        info.type = account.type;
        info.createdAt = account.createdAt;
        info.icon = account.icon;
        info.createdFromSeed = account.createdFromSeed;
        info.hidden = hidden;
        return info;
    };
    EXPECT_EQ(shown->EVM, (std::vector<AccountInfo>{expect(w.EVM[0], false), expect(w.EVM[1], true)}));
    EXPECT_EQ(shown->nonEVM, (std::vector<AccountInfo>{expect(w.nonEVM[0], true)}));
    // The hidden list holds addresses: U1 shares E1's, which is not hidden.
    EXPECT_EQ(shown->Ulvar, (std::vector<AccountInfo>{expect(w.Ulvar[0], false)}));
    EXPECT_EQ(shown->ACTIVE, expect(*w.ACTIVE, false));
    EXPECT_EQ(shown->all().size(), 4u);
    EXPECT_EQ(shown->list("NON-EVM"), shown->nonEVM);
}

TEST(AccountStore, ChangesFromSeveralThreadsAllLand)
{
    // Screens run the store on worker threads: hiding accounts side by side loses none.
    StoreFixture f;
    f.storePhrase();
    f.store.createAccount("EVM", "E1");
    std::vector<WalletAccount> accounts;
    for (int i = 0; i < 24; ++i) {
        WalletAccount account;
        account.type = "EVM";
        account.publicKey = "0x" + std::to_string(i);
        accounts.push_back(account);
    }
    std::vector<std::thread> threads;
    for (const auto& account : accounts) threads.emplace_back([&f, account] { f.store.toggleHidden(account.info()); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(f.store.hiddenWallets().size(), accounts.size());
}

TEST(AccountStore, TwinAccountsOfOneKeyStayApartOnRename)
{
    StoreFixture f;
    f.storePhrase();
    f.store.createAccount("EVM", "Main");
    f.store.createAccount("Ulvar", "Main");
    Wallets w = f.record();
    ASSERT_EQ(w.EVM[0].publicKey, w.Ulvar[0].publicKey);
    EXPECT_EQ(w.ACTIVE, w.Ulvar[0]);
    f.store.rename(w.EVM[0].info(), "Renamed");
    w = f.record();
    EXPECT_EQ(w.EVM[0].accountName, "Renamed");
    EXPECT_EQ(w.Ulvar[0].accountName, "Main");
    EXPECT_EQ(w.ACTIVE, w.Ulvar[0]);
}

TEST(AccountStore, NativeRowsFollowTheUsersNetworks)
{
    const Sequence& s = sequence();
    const std::string& owner = s.otherEVM.second;
    StoreFixture f;
    // An override for Polygon, a custom network, a custom network without a native flag.
    f.setText("networkRpcOverrides", R"({"137":{"rpc":"https://polygon.example.test","exploreruri":"https://ps.example.test/tx/"}})");
    f.setText("customNetworks", R"([
      {"name":"Mine","symbol":"MINE","rpc":"https://mine.example.test","chainId":31337,
       "nativeToken":{"name":"Mine","symbol":"MN","decimals":18,"isNative":true},
       "environment":{"Mainnet":{"rpc":"https://mine.example.test"},"Local":{"rpc":"http://127.0.0.1:8545"},"Odd":{"rpc":5}}},
      {"name":"Flagless","symbol":"FL","nativeToken":{"symbol":"FL","isNative":1},"environment":{"Mainnet":{"rpc":"https://fl.example.test"}}},
      {"name":"Broken","symbol":"BR","nativeToken":{"symbol":"BR","isNative":true},"environment":{"Mainnet":{"rpc":"https://br.example.test"},"x":1}}
    ])");
    // Tables already there: one holding a token with the native ticker, one unreadable (left as it
    // is, the account still added).
    const std::string ethKey = TokenTables::key(owner, "ETH", bundleRpc("EVM", "1"));
    const std::string arbKey = TokenTables::key(owner, "ARB", bundleRpc("EVM", "42161"));
    const std::string baseKey = TokenTables::key(owner, "BASE", bundleRpc("EVM", "8453"));
    const Json lookalike = Json::parse(R"({"name":"Wrapped","symbol":"ETH","tokenAddress":"0xabc","isNative":false})");
    const Json other = Json::parse(R"({"name":"USD","symbol":"USDC","tokenAddress":"0xdef","isNative":false})");
    TokenTables::write(f.storage, ethKey, {lookalike});
    TokenTables::write(f.storage, baseKey, {other});
    f.storage.app().setObject(arbKey, Json::parse(R"({"not":"a table"})"));

    f.importKey("EVM", s.otherEVM.first, "Owner");

    EXPECT_EQ(Json(TokenTables::read(f.storage, ethKey)), Json(JsonArray{lookalike}));
    EXPECT_EQ(f.storage.app().object(arbKey), Json::parse(R"({"not":"a table"})"));
    EXPECT_EQ(Json(TokenTables::read(f.storage, baseKey)), Json(JsonArray{nativeTokenOf("EVM", 7), other}));
    // The override's endpoint, not the built-in one.
    EXPECT_EQ(TokenTables::read(f.storage, TokenTables::key(owner, "MATIC", "https://polygon.example.test")).size(), 1u);
    EXPECT_TRUE(TokenTables::read(f.storage, TokenTables::key(owner, "MATIC", bundleRpc("EVM", "137"))).empty());
    // The custom network's own native object, once per environment with a text RPC.
    const Json mineNative = Json::parse(R"({"name":"Mine","symbol":"MN","decimals":18,"isNative":true})");
    EXPECT_EQ(Json(TokenTables::read(f.storage, TokenTables::key(owner, "MINE", "https://mine.example.test"))), Json(JsonArray{mineNative}));
    EXPECT_EQ(Json(TokenTables::read(f.storage, TokenTables::key(owner, "MINE", "http://127.0.0.1:8545"))), Json(JsonArray{mineNative}));
    EXPECT_TRUE(TokenTables::read(f.storage, TokenTables::key(owner, "FL", "https://fl.example.test")).empty());
    EXPECT_TRUE(TokenTables::read(f.storage, TokenTables::key(owner, "BR", "https://br.example.test")).empty());
    EXPECT_EQ(f.tableKeys(owner).size(), 17u + 2u);

    // Asked again (the engine does so when it finds a table empty), nothing is doubled.
    const std::string before = kovra::test::readFile(f.dir / LegacyStorage::settingsFileName);
    f.store.saveNativeTokens(owner, "EVM");
    for (const auto& key : f.tableKeys(owner)) {
        JsonArray rows = TokenTables::read(f.storage, key);
        EXPECT_TRUE(key == arbKey || (!rows.empty() && rows.size() <= 2)) << key;
    }
    EXPECT_EQ(kovra::test::readFile(f.dir / LegacyStorage::settingsFileName), before);
    // Other types take the catalogue's list; a type it lacks has no networks.
    f.store.saveNativeTokens("0xNobody", "Solana");
    EXPECT_TRUE(f.tableKeys("0xNobody").empty());
}

TEST(AccountStore, AFailedSaveAddsNoAccount)
{
    const Sequence& s = sequence();
    // The keychain alone, without the fallback file that would take a refused write.
    auto keychain = std::make_shared<kovra::test::ScriptedSecretStore>();
    StoreFixture f(keychain, false);
    f.storePhrase();
    f.store.createAccount("EVM", "Account 1");
    const std::string before = f.rawWallets();
    const auto lastUnlocked = f.storage.app().object("lastWalletUnlocked");

    keychain->always("write", kovra::test::ScriptedSecretStore::Answer::error);
    f.clock.advance(std::chrono::seconds(5));
    std::string error = errorOf([&] { f.importKey("EVM", s.otherEVM.first, "Imported"); });
    EXPECT_NE(error, "<no error>");
    EXPECT_EQ(error.find(s.otherEVM.first.substr(2)), std::string::npos);
    EXPECT_EQ(f.rawWallets(), before);
    EXPECT_EQ(f.storage.app().object("lastWalletUnlocked"), lastUnlocked);
    // Token tables written before the failure stay.
    EXPECT_EQ(f.tableKeys(s.otherEVM.second).size(), 17u);

    // The marking save of a phrase that meets an imported key may fail: the error stays the same.
    EXPECT_EQ(errorOf([&] { f.store.createAccount("EVM", "Account 1"); }),
              "Account name already exist. Please try with different account name.");
    keychain->always("write", kovra::test::ScriptedSecretStore::Answer::normal);
    f.importKey("EVM", s.evm[1].first, "Imported");
    keychain->always("write", kovra::test::ScriptedSecretStore::Answer::error);
    EXPECT_EQ(errorOf([&] { f.store.createAccount("EVM", "Account 2"); }),
              "Account already exist. Please try with different private key.");
    EXPECT_FALSE(f.record().EVM[1].createdFromSeed);
    // Activation passes the storage's failure on.
    EXPECT_NE(errorOf([&] { f.store.activate(f.record().EVM[0].info()); }), "<no error>");
}

TEST(AccountStore, StoredAccountsThatCannotBeReadAreNeverReplaced)
{
    const Sequence& s = sequence();
    const std::string unreadable = "Your saved accounts could not be read, so nothing was changed.";
    const char* stored[] = {
        R"({"Ulvar":[],"EVM":[{"privateKey":"0x01","publicKey":"0xA","accountName":"Old","type":"EVM","createdAt":"1","icon":"","createdFromSeed":true}],"NON-EVM":[]})",
        R"({"EVM":[]})",
        R"(not json)",
    };
    for (const char* text : stored) {
        SCOPED_TRACE(text);
        StoreFixture f;
        f.storePhrase();
        f.storage.setJSON("wallets", asBytes(text));
        EXPECT_EQ(f.store.wallets(), std::nullopt);
        // Screens are told, or shown nothing; never an empty wallet.
        EXPECT_EQ(f.store.infos(), std::nullopt);
        EXPECT_EQ(errorOf([&] { (void)f.store.readableInfos(); }), unreadable);
        EXPECT_EQ(errorOf([&] { f.store.createAccount("EVM", "Account 1"); }), unreadable);
        EXPECT_EQ(errorOf([&] { f.importKey("NON-EVM", s.otherSolana.first, "Imported"); }), unreadable);
        EXPECT_EQ(f.rawWallets(), text);
        EXPECT_TRUE(f.storage.app().keys().empty());
    }
}

// The keychain refuses one save of the lists: it goes to the fallback file, and the next change
// builds on it, so an account added meanwhile is never lost.
TEST(AccountStore, AnAccountSavedWhileTheKeychainRefusedWritesIsKept)
{
    const Sequence& s = sequence();
    using Answer = kovra::test::ScriptedSecretStore::Answer;
    auto keychain = std::make_shared<kovra::test::ScriptedSecretStore>();
    StoreFixture f(keychain, true);
    f.storePhrase();
    f.store.createAccount("EVM", "One");

    keychain->always("write", Answer::error);
    f.importKey("EVM", s.otherEVM.first, "Two");
    keychain->always("write", Answer::normal);
    f.store.createAccount("EVM", "Three");

    std::vector<std::string> names;
    for (const auto& account : f.record().EVM) names.push_back(account.accountName);
    EXPECT_EQ(names, (std::vector<std::string>{"One", "Two", "Three"}));
    EXPECT_EQ(kovra::test::readFile(f.dir / LegacyStorage::keychainFallbackFileName).find("wallets"), std::string::npos)
        << "the accepted write took the entry out of the file";
}

// A keychain that cannot answer is not an empty record: nothing is created over the stored one.
TEST(AccountStore, AKeychainThatCannotAnswerChangesNothing)
{
    const Sequence& s = sequence();
    using Answer = kovra::test::ScriptedSecretStore::Answer;
    for (Answer answer : {Answer::locked, Answer::error}) {
        auto keychain = std::make_shared<kovra::test::ScriptedSecretStore>();
        StoreFixture f(keychain, false);
        f.storePhrase();
        f.store.createAccount("EVM", "One");
        const std::string before = f.rawWallets();
        keychain->script("read", answer);
        EXPECT_THROW(f.store.createAccount("EVM", "Two"), KeychainError);
        keychain->script("read", answer);
        EXPECT_THROW(f.importKey("EVM", s.otherEVM.first, "Imported"), KeychainError);
        EXPECT_EQ(f.rawWallets(), before);
    }
}
