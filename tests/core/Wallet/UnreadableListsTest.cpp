// Stored lists that cannot be read (token tables, the hidden accounts) are never written over: every
// writer reports that it could not read the list, and the settings file stays byte for byte as it
// was. Readers may show such a list as empty.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Accounts/AccountStore.hpp"
#include "Encoding/Hex.hpp"
#include "FakeNode.hpp"
#include "Keys/Accounts.hpp"
#include "Network/URLSession.hpp"
#include "SolanaEngineFixture.hpp"
#include "Storage/ElectronStoreFile.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SafeStorage.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Accounts/TokenTables.hpp"
#include "Wallet/UlvarWallet.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;

namespace {

constexpr std::string_view password = "peanuts";
const std::string evmKey = "0x4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const std::string otherKey = "0x8da4ef21b864d2cc526dbdb2a120bd2874c36c9d0a1fb7f8c63d7f7a8b41de8f";
constexpr const char* usdc = "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48";
// Any 32-byte key in Base58 serves as a Solana account or mint here.
constexpr const char* solanaOwner = "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T";
constexpr const char* solanaMint = "EPjFWdd5AufqSSqeM2qN1xzybapC8G4wEGGkZwyTDt1v";

std::string word(uint64_t value)
{
    return test::abiWord(hex(Bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)}));
}

std::string abiString(const std::string& text)
{
    std::string data = hex(asBytes(text));
    data.append((64 - data.size() % 64) % 64, '0');
    return word(32) + word(text.size()) + data;
}

WalletAccount account(const std::string& key, const char* name, const char* type)
{
    const std::string address = Accounts::evm(key).address;
    return WalletAccount{SecretString(key), address, name, type, 1, "", false};
}

// A data folder whose settings file the test spoils behind the stores' back, then opens again.
struct Bench {
    test::TempDir dir;
    std::shared_ptr<MemorySecretStore> keychain = [] {
        auto store = std::make_shared<MemorySecretStore>();
        store->write(LegacyStorage::safeStorageService, LegacyStorage::safeStorageAccount, asBytes(password));
        return store;
    }();
    test::Stack stack = test::openStack(dir.path(), keychain);
    test::FakeNode evm;
    test::FakeSolanaNode solana;
    ManualClock clock;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();

    std::filesystem::path settings() const { return dir / LegacyStorage::settingsFileName; }
    // Puts the text at the key of the settings file as it stands, and opens the stores again.
    void spoil(const std::string& key, const std::string& stored)
    {
        ElectronStoreFile file(settings());
        file.set(key, stored);
        file.save();
        stack = test::openStack(dir.path(), keychain);
    }
    void storeAccounts(std::vector<WalletAccount> evmAccounts, std::vector<WalletAccount> ulvarAccounts)
    {
        Wallets wallets;
        wallets.EVM = std::move(evmAccounts);
        wallets.Ulvar = std::move(ulvarAccounts);
        wallets.ACTIVE = wallets.Ulvar.empty() ? wallets.EVM.front() : wallets.Ulvar.front();
        stack.storage->setObject("wallets", wallets.toJson());
    }

    // The EVM engine's network, stored as the user's own.
    void evmNetwork()
    {
        JsonArray networks{Json::parse(R"({"name":"Fake","symbol":"FAKE","chainId":777001,"nativeToken":{"symbol":"FAK"}})")};
        networks[0].object()->set("rpc", Json(evm.url()));
        stack.storage->setObject("customNetworks", Json(networks));
    }
    EVMWallet evmEngine()
    {
        evm.on("eth_call", [](const nlohmann::json& params) -> std::string {
            const std::string selector = params[0]["data"].get<std::string>().substr(0, 10);
            if (selector == "0x06fdde03") return "\"result\":\"0x" + abiString("USD Coin") + "\"";
            if (selector == "0x95d89b41") return "\"result\":\"0x" + abiString("USDC") + "\"";
            return "\"result\":\"0x" + word(6) + "\"";
        });
        return EVMWallet(stack.storage, Accounts::evm(evmKey).address, "777001", session, prices, clock);
    }
    std::shared_ptr<UlvarWallet> ulvarEngine()
    {
        Json network = Json::parse(R"({"name":"Ulvar","symbol":"Ulvar","icon":"network-icon","chainId":4242,
            "nativeToken":{"name":"Ulvar","symbol":"Ulvar","decimals":18,"isNative":true}})");
        network.set("rpc", evm.url());
        // No maker origin: the row takes the network's icon without asking anyone.
        UlvarWallet::Environment environment{JsonArray{network}, std::string(), &clock, 4242};
        return std::make_shared<UlvarWallet>(stack.storage, Accounts::evm(evmKey).address, "4242", session, prices,
                                             environment);
    }
    std::shared_ptr<SolanaWallet> solanaEngine()
    {
        solana.fake.result("getAccountInfo", R"({"context":{"slot":1},"value":)" + test::mintAccount(1000, 6) + "}");
        return std::make_shared<SolanaWallet>(stack.storage, solanaOwner, "3", session, prices, clock, solana.url());
    }
};

std::string encrypted(std::string_view json)
{
    return SafeStorage(asBytes(password)).encodeValue(asBytes(json));
}

} // namespace

TEST(UnreadableLists, EveryWriterReportsThemAndLeavesThemAsStored)
{
    const std::string unreadableTokens = "The stored token list cannot be read, so it was not changed.";
    const std::string unreadableHidden = "The stored list of hidden accounts cannot be read, so it was not changed.";
    struct Writer {
        const char* name;
        // Stores what the writer needs and gives the key of the list it writes.
        std::function<std::string(Bench&)> prepare;
        std::function<void(Bench&)> write;
        const std::string& error;
        // A stored list that decodes but is not of this list's kind.
        const char* wrongShape;
    };
    const auto evmTable = [](Bench& b) {
        b.evmNetwork();
        return b.evmEngine().tokenTableName();
    };
    const Writer writers[] = {
        {"a table written whole", evmTable,
         [](Bench& b) { TokenTables::write(*b.stack.storage, b.evmEngine().tokenTableName(), {}); }, unreadableTokens,
         R"([{"symbol":"A"},3])"},
        {"the native row of a new account", evmTable,
         [](Bench& b) {
             TokenTables::addNativeRow(*b.stack.storage, b.evmEngine().tokenTableName(),
                                       Json::parse(R"({"symbol":"FAK","isNative":true})"));
         },
         unreadableTokens, R"([{"symbol":"A"},3])"},
        {"an EVM token import", evmTable, [](Bench& b) { b.evmEngine().importToken(usdc); }, unreadableTokens,
         R"({"symbol":"A"})"},
        {"a Ulvar token import",
         [](Bench& b) {
             b.storeAccounts({}, {account(evmKey, "U", "Ulvar")});
             return b.ulvarEngine()->tokenTableName();
         },
         [](Bench& b) { b.ulvarEngine()->importToken(usdc); }, unreadableTokens, R"([{"symbol":"A"},"B"])"},
        {"a Solana token import", [](Bench& b) { return b.solanaEngine()->tokenTableName(); },
         [](Bench& b) { b.solanaEngine()->importToken(solanaMint); }, unreadableTokens, R"("text")"},
        {"hiding an account",
         [](Bench& b) {
             b.storeAccounts({account(evmKey, "A", "EVM")}, {});
             return std::string("hiddenWallets");
         },
         [](Bench& b) { AccountStore(b.stack.storage, b.clock).toggleHidden(account(evmKey, "A", "EVM").info()); },
         unreadableHidden, R"(["0xabc",1])"},
        {"deleting an account",
         [](Bench& b) {
             b.storeAccounts({account(evmKey, "A", "EVM"), account(otherKey, "B", "EVM")}, {});
             return std::string("hiddenWallets");
         },
         [](Bench& b) { AccountStore(b.stack.storage, b.clock).deleteAccount(account(otherKey, "B", "EVM").info()); },
         unreadableHidden, R"({"0xabc":true})"},
    };
    for (const auto& writer : writers) {
        const std::pair<const char*, std::string> spoilt[] = {
            {"does not decode", "enc:763130" + std::string(32, 'a')},
            {"is not JSON", encrypted("[{\"symbol\":")},
            {"is not a list of its rows", encrypted(writer.wrongShape)},
        };
        for (const auto& [how, stored] : spoilt) {
            SCOPED_TRACE(std::string(writer.name) + ": the stored list " + how);
            Bench b;
            const std::string key = writer.prepare(b);
            b.spoil(key, stored);
            const std::string before = readFile(b.settings());
            const auto wallets = b.keychain->read("kovra-desktop", "wallets");

            EXPECT_EQ(errorOf([&] { writer.write(b); }), writer.error);
            EXPECT_TRUE(readFile(b.settings()) == before) << "the settings file changed";
            EXPECT_EQ(b.keychain->read("kovra-desktop", "wallets"), wallets) << "the accounts are as they were";
        }
    }
}

// A list stored as null holds nothing to lose: writers go ahead.
TEST(UnreadableLists, ANullListIsAnEmptyOneForWriters)
{
    Bench b;
    b.evmNetwork();
    const std::string key = b.evmEngine().tokenTableName();
    b.stack.storage->setObject(key, Json());
    TokenTables::addNativeRow(*b.stack.storage, key, Json::parse(R"({"symbol":"FAK","isNative":true})"));
    EXPECT_EQ(TokenTables::read(*b.stack.storage, key).size(), 1u);

    b.storeAccounts({account(evmKey, "A", "EVM")}, {});
    b.stack.storage->setObject("hiddenWallets", Json());
    AccountStore(b.stack.storage, b.clock).toggleHidden(account(evmKey, "A", "EVM").info());
    EXPECT_EQ(AccountStore(b.stack.storage, b.clock).hiddenWallets(), std::vector<std::string>{Accounts::evm(evmKey).address});
}
