// The activity list's records and row texts over a real history, and the CSV export read back by
// Python's csv module (an independent reader of the format).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Storage/AtomicFile.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletActivity.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::TempDir;

namespace {

constexpr const char* wallet = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";

struct History {
    TempDir dir;
    kovra::test::Stack stack = kovra::test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    TransactionStore store{stack.storage};

    void write(const char* records) { stack.storage->setObject(TransactionStore::key, Json::parse(records)); }
};

std::vector<std::string> ids(const JsonArray& records)
{
    std::vector<std::string> out;
    for (const Json& record : records) out.push_back(JS::string(record.find("id")));
    return out;
}

// The rows of a CSV file as Python's csv module reads them, as a JSON array of arrays.
Json pythonRows(const std::filesystem::path& file)
{
    const std::string command = "python3 -c 'import csv, json, sys\n"
                                "with open(sys.argv[1], newline=\"\", encoding=\"utf-8\") as f:\n"
                                "    print(json.dumps(list(csv.reader(f, strict=True))))' '" +
                                file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
    if (::pclose(pipe) != 0) return {};
    return Json::parse(out);
}

} // namespace

TEST(WalletActivity, TheAccountsRecordsNewestFirstOnOneNetworkOrAll)
{
    History h;
    h.write(R"([
      {"id": "a", "from": "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266", "chainId": 56, "timestamp": 100},
      {"id": "b", "from": "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266", "chainId": "56", "timestamp": 300},
      {"id": "c", "from": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8", "chainId": 56, "timestamp": 999},
      {"id": "d", "from": "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "chainId": 1, "timestamp": 200},
      {"id": "e", "from": "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "chainId": 56},
      {"id": "f", "from": "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "chainId": 56, "timestamp": 300},
      {"id": "g", "from": "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "chainId": 56, "timestamp": "400"}
    ])");
    // Equal times keep their stored order; a missing or text time counts as 0.
    EXPECT_EQ(ids(WalletActivity::read(h.store, wallet, "56", false)), (std::vector<std::string>{"b", "f", "a", "e", "g"}));
    EXPECT_EQ(ids(WalletActivity::read(h.store, wallet, "+56", false)), (std::vector<std::string>{"b", "f", "a", "e", "g"}));
    EXPECT_EQ(ids(WalletActivity::read(h.store, wallet, "", true)), (std::vector<std::string>{"b", "f", "d", "a", "e", "g"}));
    // A chain id that does not read as a whole number is 0, which no record has.
    EXPECT_TRUE(WalletActivity::read(h.store, wallet, "0x38", false).empty());
    EXPECT_TRUE(WalletActivity::read(h.store, "", "", true).empty());

    // An unreadable history lists nothing and fails nothing.
    h.write(R"({"not": "a list"})");
    EXPECT_TRUE(WalletActivity::read(h.store, wallet, "", true).empty());
}

TEST(WalletActivity, RowTexts)
{
    struct Case {
        const char* record;
        const char* status;
        const char* title;
        const char* counterparty;
        const char* rowId;
    };
    const Case cases[] = {
        {R"({"txStatus":"pending","type":"transfer-native-token","from":"0xa","to":"0xb","hash":"0xh","id":"i"})", "pending",
         "transfer native token", "0xb", "0xh"},
        // Nothing asked the chain about a record without a status.
        {R"({"type":"swap","from":"0xa","to":"","hash":"","id":"i"})", "unknown", "swap", "0xa", "i"},
        {R"({"txStatus":7,"from":5,"hash":9,"id":"i"})", "unknown", "", "", "i"},
        {R"({"txStatus":""})", "unknown", "", "", ""},
        {R"({"txStatus":"Confirmed"})", "Confirmed", "", "", ""},
    };
    for (const Case& c : cases) {
        const Json record = Json::parse(c.record);
        EXPECT_EQ(WalletActivity::status(record), c.status) << c.record;
        EXPECT_EQ(WalletActivity::title(record), c.title) << c.record;
        EXPECT_EQ(WalletActivity::counterparty(record), c.counterparty) << c.record;
        EXPECT_EQ(WalletActivity::rowId(record), c.rowId) << c.record;
    }
}

TEST(WalletActivity, WhatMovedAndWhatItCostInExactUnits)
{
    struct Case {
        const char* record;
        const char* headline;
        const char* amount;
        const char* fee;
        const char* total;
    };
    const Case cases[] = {
        // A coin transfer: the fee is in the same coin, so the two add up, to the last wei.
        {R"({"type":"transfer-native-token","amount":"1500000000000000000","decimals":18,"symbol":"ETH",
             "fee":"21000000000001","feeDecimals":18,"feeSymbol":"ETH"})",
         "Sent 1.5 ETH", "1.5 ETH", "0.000021000000000001 ETH", "1.500021000000000001 ETH"},
        // A token's amount and the coin's fee stay apart.
        {R"({"type":"transfer-token","amount":"12500000","decimals":6,"symbol":"USDC","tokenAddress":"0xA0b8",
             "fee":"52000","feeDecimals":18,"feeSymbol":"ETH"})",
         "Sent 12.5 USDC", "12.5 USDC", "0.000000000000052 ETH", ""},
        // A token that happens to share the coin's symbol is still a token.
        {R"({"type":"transfer-token","amount":"1","decimals":0,"symbol":"ETH","tokenAddress":"0xbad",
             "fee":"1","feeDecimals":0,"feeSymbol":"ETH"})",
         "Sent 1 ETH", "1 ETH", "1 ETH", ""},
        // Sent before fees were recorded, or still pending: no fee, no total, the amount all the same.
        {R"({"type":"transfer-native-token","amount":"5000","decimals":9,"symbol":"SOL"})", "Sent 0.000005 SOL", "0.000005 SOL", "", ""},
        {R"({"type":"transfer-native-token","amount":"0","decimals":18,"symbol":"ETH"})", "Sent 0 ETH", "0 ETH", "", ""},
        // Records that do not say what moved keep their type as the headline.
        {R"({"type":"swap","amount":"5","decimals":0,"symbol":"X"})", "swap", "5 X", "", ""},
        {R"({"type":"transfer-native-token","amount":"1.5","decimals":18,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"-1","decimals":18,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"0x10","decimals":18,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"1","decimals":-1,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"1","decimals":256,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"1","decimals":"18","symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":1000,"decimals":3,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"","decimals":3,"symbol":"ETH"})", "transfer native token", "", "", ""},
        {R"({"type":"transfer-native-token","amount":"2","decimals":0,"fee":"x","feeDecimals":0,"feeSymbol":"K"})", "Sent 2", "2", "", ""},
    };
    for (const Case& c : cases) {
        const Json record = Json::parse(c.record);
        EXPECT_EQ(WalletActivity::headline(record), c.headline) << c.record;
        EXPECT_EQ(WalletActivity::amountText(record), c.amount) << c.record;
        EXPECT_EQ(WalletActivity::feeText(record), c.fee) << c.record;
        EXPECT_EQ(WalletActivity::totalText(record), c.total) << c.record;
    }
}

TEST(WalletActivity, TheExportReadsBackAsTheRecords)
{
    const JsonArray records = *Json::parse(R"json([
      {"id": "0x01", "hash": "0x01", "type": "transfer-token", "txStatus": "confirmed",
       "from": "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266", "to": "0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
       "chainId": 56, "timestamp": 1797117402123, "amount": "5000000000000000001", "decimals": 18, "symbol": "USDT",
       "tokenAddress": "0x55d398326f99059fF775485246999027B3197955", "fee": "21000000000000", "feeDecimals": 18,
       "feeSymbol": "BNB"},
      {"id": 7, "type": "say \"hi\", then\nleave", "txStatus": null, "from": "=HYPERLINK(\"http://x\")",
       "to": "+1", "chainId": "0x38", "timestamp": "soon"},
      {"hash": "-2", "type": "@sum", "from": "Zoë ✓", "chainId": 1.5, "txStatus": true}
    ])json").array();
    TempDir dir;
    const auto file = dir.path() / std::string(WalletActivity::exportFileName);
    AtomicFile::replace(file, WalletActivity::csv(records), 0644);

    const Json rows = pythonRows(file);
    ASSERT_TRUE(rows.isArray()) << "python3 could not read the file";
    EXPECT_EQ(rows, Json::parse(R"json([
      ["id", "hash", "type", "status", "from", "to", "chainId", "timestamp", "amount", "token", "tokenAddress", "fee", "feeToken"],
      ["0x01", "0x01", "transfer-token", "confirmed", "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266",
       "0x70997970C51812dc3A010C7d01b50e0d17dc79C8", "56", "2026-12-12T23:16:42.123Z", "5.000000000000000001", "USDT",
       "0x55d398326f99059fF775485246999027B3197955", "0.000021", "BNB"],
      ["7", "", "say \"hi\", then\nleave", "", "'=HYPERLINK(\"http://x\")", "'+1", "0x38", "1970-01-01T00:00:00.000Z", "", "", "", "", ""],
      ["", "'-2", "'@sum", "true", "Zoë ✓", "", "1.5", "1970-01-01T00:00:00.000Z", "", "", "", "", ""]
    ])json"));
    // Every field quoted, inner quotes doubled, a line feed after each line.
    const std::string text = test::readFile(file);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "\"id\",\"hash\",\"type\",\"status\",\"from\",\"to\",\"chainId\",\"timestamp\",\"amount\",\"token\",\"tokenAddress\",\"fee\",\"feeToken\"\n");
    EXPECT_NE(text.find("\"say \"\"hi\"\", then\nleave\""), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(WalletActivity::csv({}), "\"id\",\"hash\",\"type\",\"status\",\"from\",\"to\",\"chainId\",\"timestamp\",\"amount\",\"token\",\"tokenAddress\",\"fee\",\"feeToken\"\n");
}

TEST(WalletActivity, AFailedExportWriteSaysWhyAndLeavesNoPartialFile)
{
    TempDir dir;
    // Running as root, a read-only folder does not stop a write: a folder where the file must go,
    // and a file where the folder must be, do.
    const auto taken = dir.path() / "transaction-history.csv";
    std::filesystem::create_directory(taken);
    EXPECT_EQ(errorOf([&] { AtomicFile::replace(taken, "x", 0644); }),
              "Could not save transaction-history.csv: Is a directory");
    const auto blocker = dir.path() / "plain-file";
    test::writeFile(blocker, "keep");
    EXPECT_EQ(errorOf([&] { AtomicFile::replace(blocker / "out.csv", "x", 0644); }), "Could not save out.csv: Not a directory");
    // Nothing but what was there before.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plain-file", "transaction-history.csv"}));
    EXPECT_EQ(test::readFile(blocker), "keep");

    // A file that is there is replaced whole.
    const auto existing = dir.path() / "old.csv";
    test::writeFile(existing, "old text that is longer than the new one");
    AtomicFile::replace(existing, "new", 0644);
    EXPECT_EQ(test::readFile(existing), "new");
}
