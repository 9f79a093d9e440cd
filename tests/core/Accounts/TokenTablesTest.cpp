#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "Accounts/TokenTables.hpp"
#include "Storage/FileError.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

using Fixture = kovra::test::MemoryStack;

Json native(std::string_view symbol)
{
    return TokenTables::row({.name = "Coin", .symbol = std::string(symbol), .decimals = 18, .isNative = true});
}

Json token(std::string_view symbol, std::string_view address)
{
    return TokenTables::row({.name = "Token", .symbol = std::string(symbol), .decimals = 6,
                             .tokenAddress = std::string(address)});
}

} // namespace

TEST(TokenTables, KeysAreExactConcatenations)
{
    struct Case {
        const char* publicKey;
        const char* symbol;
        const char* rpc;
        const char* key;
    };
    const Case cases[] = {
        {"0xAbC", "ETH", "https://rpc.example/v1", "token-0xAbC-ETH-https://rpc.example/v1"},
        {"0xAbC", "ARB", "https://rpc.example/v1/", "token-0xAbC-ARB-https://rpc.example/v1/"},
        {"0xabc", "ETH", "https://rpc.example/v1", "token-0xabc-ETH-https://rpc.example/v1"},
        {"0xAbC", "", "", "token-0xAbC--"},
        {"", "", "", "token---"},
    };
    for (const auto& c : cases) EXPECT_EQ(TokenTables::key(c.publicKey, c.symbol, c.rpc), c.key);
}

TEST(TokenTables, RowsHaveNineMembersInOrder)
{
    Json row = TokenTables::row({.name = "Tolk", .symbol = "TOLK", .decimals = 18, .totalSupply = 1e6,
                                 .tokenAddress = "0xToLk", .icon = "https://i.example/t.png", .usdRate = 1});
    EXPECT_EQ(row.dump(), R"({"name":"Tolk","symbol":"TOLK","decimals":18,"total_supply":1000000,"balance":0,)"
                          R"("tokenAddress":"0xToLk","icon":"https://i.example/t.png","isNative":false,"usdRate":1})");
}

TEST(TokenTables, WhatCountsAsATable)
{
    struct Case {
        const char* stored; // nullptr: nothing stored
        std::size_t rows;
    };
    const Case cases[] = {
        {nullptr, 0},
        {R"([])", 0},
        {R"([{"symbol":"ETH"},{}])", 2},
        {R"({"symbol":"ETH"})", 0},
        {R"([{"symbol":"ETH"},"USDC"])", 0},
        {R"([{"symbol":"ETH"},null])", 0},
        {R"("[]")", 0},
        {R"([{"symbol")", 0},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.stored) f.storage.setJSON("token-0xA-ETH-https://rpc.example", asBytes(c.stored));
        EXPECT_EQ(TokenTables::read(f.storage, "token-0xA-ETH-https://rpc.example").size(), c.rows)
            << (c.stored ? c.stored : "-");
    }
}

TEST(TokenTables, DottedKeysNestAndReadBackInOrder)
{
    Fixture f;
    const std::string key = TokenTables::key("0xAbC", "ETH", "https://rpc.example.org/v1");
    const std::string slash = TokenTables::key("0xAbC", "ETH", "https://rpc.example.org/v1/");
    const JsonArray rows{native("ETH"), token("USDC", "0xA0b8"), token("DAI", "0x6B17")};
    TokenTables::write(f.storage, key, rows);
    EXPECT_EQ(Json(TokenTables::read(f.storage, key)), Json(rows));
    EXPECT_TRUE(TokenTables::read(f.storage, slash).empty());
    EXPECT_TRUE(TokenTables::read(f.storage, TokenTables::key("0xabc", "ETH", "https://rpc.example.org/v1")).empty());

    TokenTables::write(f.storage, slash, {native("ETH")});
    EXPECT_EQ(TokenTables::read(f.storage, key).size(), 3u);
    EXPECT_EQ(TokenTables::read(f.storage, slash).size(), 1u);
}

TEST(TokenTables, RowIdentityAndBalanceKeys)
{
    struct Case {
        const char* row;
        bool native;
        const char* balanceKey;
    };
    const Case cases[] = {
        {R"({"isNative":true,"tokenAddress":""})", true, "__native__"},
        {R"({"isNative":true,"tokenAddress":"0xAB"})", true, "__native__"},
        {R"({"isNative":1,"tokenAddress":"0xAB"})", false, "0xab"},
        {R"({"isNative":"true","tokenAddress":"0xAbCd"})", false, "0xabcd"},
        {R"({"isNative":false})", false, ""},
        {R"({"tokenAddress":7})", false, ""},
        {R"({"tokenAddress":""})", false, ""},
    };
    for (const auto& c : cases) {
        Json row = Json::parse(c.row);
        EXPECT_EQ(TokenTables::isNative(row), c.native) << c.row;
        EXPECT_EQ(TokenTables::balanceKey(row), c.balanceKey) << c.row;
    }
    const JsonArray rows{native("ETH"), token("USDC", "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48")};
    EXPECT_TRUE(TokenTables::hasTokenAddress(rows, "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"));
    EXPECT_TRUE(TokenTables::hasTokenAddress(rows, "0XA0B86991C6218B36C1D19D4A2E9EB0CE3606EB48"));
    EXPECT_FALSE(TokenTables::hasTokenAddress(rows, "0xA0b8"));
    // The native row's empty address is not a token address.
    EXPECT_FALSE(TokenTables::hasTokenAddress(rows, ""));
}

TEST(TokenTables, NativeRowGoesFirstUnlessItsSymbolIsThere)
{
    const std::string key = "token-0xA-ARB-https://arb.example/rpc";
    const Json eth = native("ETH");
    struct Case {
        const char* stored; // nullptr: nothing stored
        bool written;
        std::function<JsonArray(const JsonArray&)> expected; // from the rows that were there
    };
    const Case cases[] = {
        {nullptr, true, [&](const JsonArray&) { return JsonArray{eth}; }},
        {"null", true, [&](const JsonArray&) { return JsonArray{eth}; }},
        {R"([{"symbol":"USDC","tokenAddress":"0x1"},{"symbol":"DAI"}])", true,
         [&](const JsonArray& old) { JsonArray rows{eth}; rows.insert(rows.end(), old.begin(), old.end()); return rows; }},
        // A token with the native ticker (exact case) keeps the table as it is.
        {R"([{"symbol":"ETH","tokenAddress":"0xWETH","isNative":false}])", false, [](const JsonArray& old) { return old; }},
        {R"([{"symbol":"eth","tokenAddress":"0x2"}])", true,
         [&](const JsonArray& old) { JsonArray rows{eth}; rows.insert(rows.end(), old.begin(), old.end()); return rows; }},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.stored) f.storage.setJSON(key, asBytes(c.stored));
        const JsonArray old = TokenTables::read(f.storage, key);
        EXPECT_EQ(TokenTables::addNativeRow(f.storage, key, eth), c.written) << (c.stored ? c.stored : "-");
        EXPECT_EQ(Json(TokenTables::read(f.storage, key)), Json(c.expected(old))) << (c.stored ? c.stored : "-");
    }
    // Unreadable tables are left as they are: the caller hears why (UnreadableListsTest).
    for (const char* stored : {R"({"symbol":"USDC"})", R"([{"symbol":"USDC"},3])", "[{"}) {
        Fixture f;
        f.storage.setJSON(key, asBytes(stored));
        EXPECT_THROW(TokenTables::addNativeRow(f.storage, key, eth), TokenTableError) << stored;
        EXPECT_EQ(kovra::test::text(f.storage.json(key)), stored);
        EXPECT_TRUE(TokenTables::read(f.storage, key).empty()) << "shown as empty";
    }
}

namespace {

const std::string movedKey = TokenTables::key("0xAbC", "ETH", "https://rpc.example.org/v1");
const std::string brokenKey = TokenTables::key("0xAbC", "ARB", "https://arb.example/rpc");
const std::string tablesFile(LegacyStorage::tokenTablesFileName);

// A data folder as the earlier application left it: tables in the settings file (one of them
// unreadable), beside another setting.
void earlierSettings(WalletStorage& storage)
{
    storage.setJSON(movedKey, asBytes(R"([{"symbol":"ETH","isNative":true},{"symbol":"USDC","tokenAddress":"0xA0b8"}])"));
    storage.setJSON(brokenKey, asBytes("[{"));
    storage.setObject("activeNetwork", Json("ethereum"));
}

} // namespace

// At first use each readable table of the settings file moves into the tables' file, and leaves the
// settings file only once that file holds it; an unreadable one stays as it is. A table the earlier
// application writes there later is taken over the moved one, and moves in at the next change.
TEST(TokenTables, TheSettingsFileTablesMoveIntoTheirOwnFile)
{
    kovra::test::TempDir dir;
    auto keychain = std::make_shared<MemorySecretStore>();
    const JsonArray moved = *Json::parse(R"([{"symbol":"ETH","isNative":true},{"symbol":"USDC","tokenAddress":"0xA0b8"}])").array();
    {
        auto stack = kovra::test::openStack(dir.path(), keychain);
        earlierSettings(*stack.storage);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / tablesFile));
        EXPECT_EQ(Json(TokenTables::read(*stack.storage, movedKey)), Json(moved));
        EXPECT_TRUE(std::filesystem::exists(dir.path() / tablesFile));
        EXPECT_FALSE(stack.app->contains(movedKey));
        EXPECT_EQ(kovra::test::text(stack.storage->json(brokenKey)), "[{");
        EXPECT_EQ(stack.app->object("activeNetwork"), Json("ethereum"));
        EXPECT_EQ(TokenTables::keys(*stack.storage), (std::vector<std::string>{brokenKey, movedKey}));
        EXPECT_THROW(TokenTables::readToChange(*stack.storage, brokenKey), TokenTableError);
    }
    // Opened again, the tables' file holds it; the settings file does not.
    auto stack = kovra::test::openStack(dir.path(), keychain);
    EXPECT_FALSE(stack.app->contains(movedKey));
    EXPECT_EQ(Json(TokenTables::read(*stack.storage, movedKey)), Json(moved));
    EXPECT_EQ(kovra::test::text(stack.storage->json(brokenKey)), "[{");

    // The earlier application, run again, writes the table in the settings file.
    stack.storage->setJSON(movedKey, asBytes(R"([{"symbol":"DAI"}])"));
    EXPECT_EQ(Json(TokenTables::read(*stack.storage, movedKey)), Json::parse(R"([{"symbol":"DAI"}])"));
    EXPECT_TRUE(TokenTables::addNativeRow(*stack.storage, movedKey, native("ETH")));
    EXPECT_FALSE(stack.app->contains(movedKey));
    EXPECT_EQ(Json(TokenTables::read(*stack.storage, movedKey)), Json(JsonArray{native("ETH"), Json::parse(R"({"symbol":"DAI"})")}));
}

// A tables' file that cannot be read is never written, and the tables of the settings file then
// stay where they are: nothing is lost, and once the file can be read the move happens.
TEST(TokenTables, ATablesFileThatCannotBeReadLosesNothing)
{
    kovra::test::TempDir dir;
    auto keychain = std::make_shared<MemorySecretStore>();
    auto stack = kovra::test::openStack(dir.path(), keychain);
    earlierSettings(*stack.storage);
    // A folder where the file must be: it can be neither read nor written.
    std::filesystem::create_directory(dir.path() / tablesFile);
    const std::string settingsBefore = kovra::test::readFile(dir.path() / LegacyStorage::settingsFileName);

    EXPECT_EQ(TokenTables::read(*stack.storage, movedKey).size(), 2u);
    EXPECT_EQ(TokenTables::readToChange(*stack.storage, movedKey).size(), 2u);
    EXPECT_THROW(TokenTables::write(*stack.storage, movedKey, {native("ETH")}), FileError);
    EXPECT_THROW(TokenTables::addNativeRow(*stack.storage, movedKey, native("BNB")), FileError);
    // A table stored nowhere yet may be in the file that cannot be read: none is made in its place.
    const std::string other = TokenTables::key("0xAbC", "BASE", "https://base.example");
    EXPECT_TRUE(TokenTables::read(*stack.storage, other).empty());
    EXPECT_THROW(TokenTables::readToChange(*stack.storage, other), TokenTableError);
    EXPECT_EQ(TokenTables::addNativeRows(*stack.storage, {{other, native("ETH")}}), 0u);
    EXPECT_EQ(kovra::test::readFile(dir.path() / LegacyStorage::settingsFileName), settingsBefore);

    std::filesystem::remove(dir.path() / tablesFile);
    EXPECT_EQ(TokenTables::addNativeRows(*stack.storage, {{other, native("ETH")}}), 1u);
    EXPECT_FALSE(stack.app->contains(movedKey));
    EXPECT_EQ(TokenTables::read(*stack.storage, movedKey).size(), 2u);
    EXPECT_EQ(TokenTables::keys(*stack.storage), (std::vector<std::string>{brokenKey, other, movedKey}));
}
