// The EVM engine against a real node: the anvil of the `anvil` fixture behind a counting proxy,
// with our Multicall3-compatible contract placed at the public Multicall3 address and freshly
// deployed test tokens, so each test stands on its own.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Accounts/TokenTables.hpp"
#include "Anvil.hpp"
#include "AnvilAutomine.hpp"
#include "AnvilTokens.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/BigUInt.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Fixtures.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/EVMClient.hpp"
#include "Network/URLSession.hpp"
#include "DiagnosticLines.hpp"
#include "PendingTransfer.hpp"
#include "RPCProxy.hpp"
#include "SendAnswers.hpp"
#include "Signing/Ethereum.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/EVMWalletEngine.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/TransactionStore.hpp"

using namespace kovra;
using kovra::test::anvilURL;
using kovra::test::errorOf;

namespace {

// anvil's first development account: unlocked, it deploys the test tokens and owns their supply.
const std::string& devAddress = test::anvilDeveloper;

struct Key {
    SecretString privateKey;
    Bytes secret;
    std::string address; // EIP-55
};

using Token = test::TestToken;

class EVMWalletAnvil : public ::testing::Test {
protected:
    void SetUp() override
    {
        url = anvilURL();
        ASSERT_FALSE(url.empty()) << "no anvil: run the tests through ctest";
        node = std::make_unique<EVMClient>(url, 31337, std::make_shared<URLSession>(), clock);
        proxy = std::make_unique<test::RPCProxy>(url);
        placeMulticall(true);
        EVMWallet::clearListTokenCache();
        EVMWallet::clearMulticallUnsupported();
        JsonArray networks{Json::parse(R"({"name": "Anvil", "symbol": "ETH", "chainId": 31337,
            "nativeToken": {"name": "Ether", "symbol": "ETH", "decimals": 18, "isNative": true}})")};
        networks[0].object()->set("rpc", Json(proxy->url()));
        stack.storage->setObject("customNetworks", Json(networks));
    }
    void TearDown() override { placeMulticall(true); }

    Json rpc(const std::string& method, JsonArray params = {}) { return node->rpc().call(method, Json(std::move(params))); }

    // Runs the step with automining off, then mines what it sent: the step's error as `describe`
    // writes it, "" when it returned.
    std::string withoutAutomine(const std::function<void()>& step,
                                const std::function<std::string(const std::exception&)>& describe =
                                    [](const std::exception& e) { return std::string(e.what()); })
    {
        test::NoAutomine paused(node->rpc());
        try {
            step();
        } catch (const std::exception& e) {
            return describe(e);
        }
        return "";
    }

    void placeMulticall(bool present)
    {
        static const std::string code = test::fixture("evm/multicall-contract.json")["deployedBytecode"].get<std::string>();
        rpc("anvil_setCode", {Json(std::string(EVMWallet::multicall3)), Json(present ? code : "0x")});
    }

    Key funded(bool withEther = true)
    {
        Bytes secret = Primitives::randomBytes(32);
        while (!Secp256k1::isValidPrivateKey(secret)) secret = Primitives::randomBytes(32);
        Key key{SecretString("0x" + hex(secret)), secret, Accounts::address(Secp256k1::publicKey(secret, false))};
        if (withEther) rpc("anvil_setBalance", {Json(key.address), Json("0x56bc75e2d63100000")}); // 100 ether
        return key;
    }

    std::vector<Token> deployTokens() { return test::deployTestTokens(*node); }
    void give(const Token& token, const std::string& to, const UIntBytes& amount) { test::giveTokens(*node, token, to, amount); }

    EVMWallet engine(const std::string& account) { return EVMWallet(stack.storage, account, "31337", session, prices, clock); }

    static Json row(const Token& token)
    {
        return TokenTables::row({.name = token.name, .symbol = token.symbol, .decimals = token.decimals, .tokenAddress = token.address});
    }
    static Json nativeRow() { return TokenTables::row({.name = "Ether", .symbol = "ETH", .decimals = 18, .isNative = true}); }

    double whole(const std::string& raw, int decimals) { return *Units::readDouble(Units::format(raw, decimals)); }
    std::string tokenBalance(const Token& token, const std::string& owner) { return node->tokenBalance(token.address, owner).description(); }

    std::string url;
    ManualClock clock{Clock::WallTime{} + std::chrono::hours(500000)};
    std::unique_ptr<EVMClient> node; // straight to anvil, for the tests' own setup and checks
    std::unique_ptr<test::RPCProxy> proxy;
    test::TempDir dir;
    test::Stack stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();
};

using Outcome = PendingTransfers::Outcome;

} // namespace

TEST_F(EVMWalletAnvil, SixTokensAreListedWithOneEthCall)
{
    const std::vector<Token> tokens = deployTokens();
    EVMWallet wallet = engine(devAddress);
    JsonArray table{nativeRow()};
    for (const Token& token : tokens) table.push_back(row(token));
    TokenTables::write(*stack.storage, wallet.tokenTableName(), table);
    prices->set({{"ETH", 3000.0}, {"ALD", 1.0}});

    const std::string ether = node->balance(devAddress).description();
    proxy->clear();
    const JsonArray rows = wallet.listToken();
    EXPECT_EQ(proxy->methods(), std::vector<std::string>{"eth_call"});
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(*rows[0].find("balance"), Json(whole(ether, 18)));
    EXPECT_EQ(*rows[0].find("usdRate"), Json(3000.0));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(*rows[i + 1].find("balance"), Json(whole(tokens[i].supply, tokens[i].decimals))) << tokens[i].symbol;
        EXPECT_EQ(*rows[i + 1].find("usdRate"), Json(i == 0 ? 1.0 : 0.0)) << tokens[i].symbol;
    }
    EXPECT_EQ(*rows[1].find("balance"), Json(5000.0));
    EXPECT_EQ(*rows[4].find("balance"), Json(777.0));
}

TEST_F(EVMWalletAnvil, WithoutMulticall3EachRowIsReadAlone)
{
    const std::vector<Token> tokens = deployTokens();
    placeMulticall(false);
    for (std::size_t count : {4u, 5u}) { // 4 rows read per row; 5 split into 2 + 3, each read per row
        EVMWallet::clearListTokenCache();
        EVMWallet::clearMulticallUnsupported();
        EVMWallet wallet = engine(devAddress);
        JsonArray table{nativeRow()};
        for (std::size_t i = 0; i + 1 < count; ++i) table.push_back(row(tokens[i]));
        TokenTables::write(*stack.storage, wallet.tokenTableName(), table);

        proxy->clear();
        const JsonArray rows = wallet.listToken();
        const auto calls = proxy->calls("eth_call");
        ASSERT_EQ(calls.size(), count) << count; // the one failed aggregate3, then a balanceOf per token
        EXPECT_EQ(calls[0]["params"][0]["to"], TextCase::lower(EVMWallet::multicall3));
        for (std::size_t i = 1; i < calls.size(); ++i)
            EXPECT_EQ(calls[i]["params"][0]["data"].get<std::string>().substr(0, 10), "0x70a08231") << count;
        EXPECT_EQ(proxy->calls("eth_getBalance").size(), 1u) << count;
        EXPECT_EQ(proxy->methods().size(), count + 1) << count;
        ASSERT_EQ(rows.size(), count);
        for (std::size_t i = 1; i < count; ++i)
            EXPECT_EQ(*rows[i].find("balance"), Json(whole(tokens[i - 1].supply, tokens[i - 1].decimals))) << count;
        EXPECT_EQ(*rows[0].find("balance"), Json(whole(node->balance(devAddress).description(), 18))) << count;
    }
}

TEST_F(EVMWalletAnvil, ImportPutsTheTokenAtPositionTwo)
{
    const std::vector<Token> tokens = deployTokens();
    EVMWallet wallet = engine(devAddress);
    TokenTables::write(*stack.storage, wallet.tokenTableName(), {nativeRow(), row(tokens[0])});
    wallet.importToken(tokens[2].address);
    const JsonArray rows = wallet.storedTokens();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(*rows[1].find("name"), Json("Gamma"));
    EXPECT_EQ(*rows[1].find("symbol"), Json("GAM"));
    EXPECT_EQ(*rows[1].find("decimals"), Json(18));
    EXPECT_EQ(*rows[1].find("total_supply"), Json(1.5e21));
    EXPECT_EQ(*rows[1].find("tokenAddress"), Json(tokens[2].address));
    EXPECT_EQ(*rows[2].find("symbol"), Json("ALD"));

    const Json details = wallet.tokenDetails(TextCase::lower(tokens[2].address));
    EXPECT_EQ(*details.find("balance"), Json(1500.0));
    EXPECT_EQ(wallet.tokenDetails(devAddress).dump(),
              R"({"name":"","symbol":"","decimals":0,"total_supply":0,"balance":0,"tokenAddress":"","icon":"","isNative":false,"usdRate":0})");
    EXPECT_EQ(errorOf([&] { wallet.importToken(devAddress); }), "Failed to import token. Please enter valid token address.");
}

TEST_F(EVMWalletAnvil, EstimatesAreTheNodesWithAFifthAdded)
{
    const std::vector<Token> tokens = deployTokens();
    const Key recipient = funded(false);
    EVMWallet wallet = engine(devAddress);
    EXPECT_EQ(wallet.estimateFee(FeeRequest::transfer(recipient.address, "1000000000000000000")), "25200");
    const UIntBytes direct = node->estimateGas(devAddress, tokens[0].address, UIntBytes(), Ethereum::erc20TransferData(recipient.address, UIntBytes(1000)),
                                               std::nullopt, false);
    EXPECT_EQ(wallet.estimateFee(FeeRequest::token(tokens[0].address, recipient.address, "1000")), EVMClient::withBuffer(direct).description());
    // More than the account holds: estimated for 1 base unit instead.
    const std::string estimate = wallet.estimateFee(FeeRequest::token(tokens[0].address, recipient.address, "5000000000000"));
    EXPECT_NE(estimate, "65000");
}

TEST_F(EVMWalletAnvil, TransfersAreMinedRecordedAndReadBack)
{
    const std::vector<Token> tokens = deployTokens();
    const Key sender = funded();
    const Key recipient = funded(false);
    give(tokens[0], sender.address, UIntBytes(100'000'000)); // 100 ALD
    EVMWallet wallet = engine(sender.address);
    TokenTables::write(*stack.storage, wallet.tokenTableName(), {nativeRow(), row(tokens[0])});
    const BigUInt before(node->balance(sender.address));

    const SentTransfer native = wallet.transferNative(recipient.address, {"1.5", 18}, test::signerOf(sender.privateKey.reveal()));
    EXPECT_FALSE(native.pending);
    EXPECT_EQ(native.historyError, std::nullopt);
    EXPECT_EQ(node->balance(recipient.address).description(), "1500000000000000000");

    const SentTransfer token = wallet.transferToken(tokens[0].address, TextCase::lower(recipient.address), {"12.5", 6}, test::signerOf(sender.privateKey.reveal()));
    EXPECT_FALSE(token.pending);
    EXPECT_EQ(tokenBalance(tokens[0], recipient.address), "12500000");

    const JsonArray history = TransactionStore(stack.storage).all();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(*history[0].find("hash"), Json(token.hash));
    EXPECT_EQ(*history[0].find("type"), Json("transfer-token"));
    EXPECT_EQ(*history[0].find("amount"), Json("12500000"));
    EXPECT_EQ(*history[0].find("txStatus"), Json("confirmed"));
    EXPECT_EQ(*history[1].find("hash"), Json(native.hash));
    EXPECT_EQ(*history[1].find("type"), Json("transfer-native-token"));
    EXPECT_EQ(*history[1].find("amount"), Json("1500000000000000000"));
    EXPECT_EQ(*history[1].find("symbol"), Json("ETH"));
    EXPECT_EQ(*history[1].find("chainId"), Json("31337"));
    // Each record holds the fee the chain charged, in the coin: with the 1.5 ETH sent, exactly what
    // the sender lost.
    BigUInt fees;
    for (const Json& record : history) {
        EXPECT_EQ(*record.find("feeSymbol"), Json("ETH"));
        EXPECT_EQ(*record.find("feeDecimals"), Json(18));
        ASSERT_NE(record.find("fee"), nullptr);
        const auto fee = BigUInt::fromText(JS::string(record.find("fee")));
        ASSERT_TRUE(fee);
        EXPECT_FALSE(fee->isZero());
        fees = fees + *fee;
    }
    EXPECT_EQ(before - BigUInt(node->balance(sender.address)), fees + BigUInt::fromText("1500000000000000000").value());

    const std::optional<Json> coin = wallet.receipt(native.hash);
    ASSERT_TRUE(coin);
    EXPECT_EQ(*coin->find("amount"), Json("1.5"));
    EXPECT_EQ(*coin->find("isNative"), Json(true));
    EXPECT_EQ(*coin->find("symbol"), Json("ETH"));
    EXPECT_EQ(*coin->find("tokenAddress"), Json(nullptr));
    EXPECT_EQ(*coin->find("from"), Json(sender.address));
    EXPECT_EQ(*coin->find("to"), Json(recipient.address));
    EXPECT_EQ(*coin->find("status"), Json(1u));

    const std::optional<Json> moved = wallet.receipt(token.hash);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved->find("amount"), Json("12.5"));
    EXPECT_EQ(*moved->find("isNative"), Json(false));
    EXPECT_EQ(*moved->find("symbol"), Json("ALD"));
    EXPECT_EQ(*moved->find("decimals"), Json(6));
    EXPECT_EQ(*moved->find("tokenAddress"), Json(tokens[0].address));
    EXPECT_EQ(*moved->find("from"), Json(sender.address));
    EXPECT_EQ(*moved->find("to"), Json(recipient.address));
    EXPECT_GT(moved->find("timestamp")->number().value_or(0), 0);

    // A whole balance passes; a unit more does not, and nothing is sent.
    EXPECT_EQ(errorOf([&] { wallet.transferToken(tokens[0].address, recipient.address, {"87.500001", 6}, test::signerOf(sender.privateKey.reveal())); }),
              "Insufficient balance.");
    wallet.transferToken(tokens[0].address, recipient.address, {"87.5", 6}, test::signerOf(sender.privateKey.reveal()));
    EXPECT_EQ(tokenBalance(tokens[0], sender.address), "0");
    EXPECT_EQ(wallet.receipt("0x" + std::string(64, '7')), std::nullopt);
}

TEST_F(EVMWalletAnvil, RealNodeErrorsGetTheirSentences)
{
    const std::vector<Token> tokens = deployTokens();
    const Key poor = funded(false);
    const Key sender = funded();
    const Key recipient = funded(false);
    give(tokens[0], sender.address, UIntBytes(1'000'000));

    // No ether for the gas: the engine's own sentence, and no history.
    EXPECT_EQ(errorOf([&] { engine(poor.address).transferNative(recipient.address, {"1", 18}, test::signerOf(poor.privateKey.reveal())); }),
              "Insufficient balance.");

    // A nonce already used.
    EVMWallet wallet = engine(sender.address);
    wallet.transferNative(recipient.address, {"0.1", 18}, test::signerOf(sender.privateKey.reveal()));
    EXPECT_EQ(errorOf([&] { wallet.transferToken(tokens[0].address, recipient.address, {"1", 6}, test::signerOf(sender.privateKey.reveal()), std::nullopt, "0"); }),
              "Transaction nonce conflict. Please try again.");
    EXPECT_EQ(wallet.currentNonce(), "1");

    // The same nonce again while the first waits in the pool: the replacement is underpriced.
    const std::string underpriced = withoutAutomine(
        [&] {
            node->send(sender.secret, recipient.address, {}, UIntBytes(1));
            node->sendToken(sender.secret, tokens[0].address, recipient.address, UIntBytes(1), UIntBytes(100000), 1);
        },
        [](const std::exception& e) { return EVMWallet::parseRpcError(&e, "fallback"); });
    EXPECT_EQ(underpriced, "Gas fee too low. Please try again with higher gas.");
    EXPECT_EQ(TransactionStore(stack.storage).all().size(), 1u);
}

// The transfer went out but is not mined within the wait: the hash comes back as pending and the
// history holds it as pending; it is mined later all the same.
TEST_F(EVMWalletAnvil, ATransferNotMinedInTimeIsPendingNotFailed)
{
    const Key sender = funded();
    const Key recipient = funded(false);
    EVMWallet wallet = engine(sender.address);
    proxy->mineAfterSend = false;
    SentTransfer sent;
    const std::string error =
        withoutAutomine([&] { sent = wallet.transferNative(recipient.address, {"0.25", 18}, test::signerOf(sender.privateKey.reveal())); });
    ASSERT_EQ(error, "");
    EXPECT_TRUE(sent.pending);
    EXPECT_EQ(sent.hash.size(), 66u);
    const JsonArray history = TransactionStore(stack.storage).all();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(*history[0].find("hash"), Json(sent.hash));
    EXPECT_EQ(*history[0].find("txStatus"), Json("pending"));
    EXPECT_EQ(node->balance(recipient.address).description(), "250000000000000000");
    EXPECT_EQ(*wallet.receipt(sent.hash)->find("status"), Json(1u));
}

// Looked up again later, a pending transfer stays pending while the node holds it (its nonce
// learned at the send), and is confirmed once mined.
TEST_F(EVMWalletAnvil, APendingTransferIsConfirmedOnceMined)
{
    const Key sender = funded();
    const Key recipient = funded(false);
    EVMWalletEngine wallet(engine(sender.address));
    const TransactionStore store(stack.storage);
    const BigUInt before(node->balance(sender.address));
    proxy->mineAfterSend = false;
    SentTransfer sent;
    const std::string error = withoutAutomine([&] {
        sent = wallet.sendNative(recipient.address, {"0.25", 18}, test::signerOf(sender.privateKey.reveal()));
        EXPECT_EQ(PendingTransfers::settle(wallet, store, clock).outcome, (Outcome{.settled = 0, .pending = 1, .unanswered = 0}));
    });
    ASSERT_EQ(error, "");
    ASSERT_TRUE(sent.pending);
    ASSERT_EQ(store.all().size(), 1u);
    EXPECT_EQ(*store.all()[0].find("nonce"), Json(0u));
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("pending"));
    EXPECT_EQ(store.all()[0].find("fee"), nullptr); // not known before it is mined

    EXPECT_EQ(PendingTransfers::settle(wallet, store, clock).outcome, (Outcome{.settled = 1, .pending = 0, .unanswered = 0}));
    const Json settled = store.all()[0];
    EXPECT_EQ(*settled.find("txStatus"), Json("confirmed"));
    EXPECT_EQ(*settled.find("hash"), Json(sent.hash));
    // The fee the receipt tells, in the coin: with the 0.25 ETH sent, exactly what the sender lost.
    ASSERT_NE(settled.find("fee"), nullptr);
    EXPECT_EQ(*settled.find("feeSymbol"), Json("ETH"));
    EXPECT_EQ(*settled.find("feeDecimals"), Json(18));
    const auto fee = BigUInt::fromText(JS::string(settled.find("fee")));
    ASSERT_TRUE(fee);
    EXPECT_FALSE(fee->isZero());
    EXPECT_EQ(before - BigUInt(node->balance(sender.address)), *fee + BigUInt::fromText("250000000000000000").value());
    EXPECT_EQ(PendingTransfers::settle(wallet, store, clock).outcome, Outcome{});
}

// A transaction the node does not know (a pool that dropped it) may still be mined while its
// nonce is free; once another transaction took the nonce it never can be: it has lapsed, and
// fails when a later round finds the same. Without a recorded nonce nothing tells, so it stays
// pending. A mined revert has failed at once.
TEST_F(EVMWalletAnvil, APendingTransferFailsOnlyOnceItCanNoLongerBeMined)
{
    const Key sender = funded();
    const Key recipient = funded(false);
    EVMWalletEngine wallet(engine(sender.address));
    const TransactionStore store(stack.storage);
    const auto recordPending = [&](const std::string& hash, std::optional<uint64_t> nonce) {
        TransferRecord record = test::pendingTransfer(hash, sender.address, "31337");
        record.timestamp = clock.nowMilliseconds();
        record.nonce = nonce;
        store.add(record.json(), proxy->url());
    };
    const auto unknownHash = [] { return "0x" + hex(Primitives::randomBytes(32)); };

    recordPending(unknownHash(), node->nonce(sender.address, "latest"));
    // Its nonce is still free: it may yet be mined, so it has not lapsed (a lapse now would fail it
    // in the next round and invite a second payment).
    const auto free = PendingTransfers::settle(wallet, store, clock);
    EXPECT_EQ(free.outcome, (Outcome{.settled = 0, .pending = 1, .unanswered = 0}));
    EXPECT_TRUE(free.lapsed.empty());
    EXPECT_EQ(PendingTransfers::settle(wallet, store, clock, free.lapsed).outcome,
              (Outcome{.settled = 0, .pending = 1, .unanswered = 0}));
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("pending"));

    // The same nonce, mined for another transaction: lapsed in one round, failed in the next.
    node->sendNative(sender.secret, recipient.address, UIntBytes(1));
    rpc("evm_mine");
    const auto first = PendingTransfers::settle(wallet, store, clock);
    EXPECT_EQ(first.outcome, (Outcome{.settled = 0, .pending = 1, .unanswered = 0}));
    EXPECT_EQ(first.lapsed.size(), 1u);
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("pending"));
    EXPECT_EQ(PendingTransfers::settle(wallet, store, clock, first.lapsed).outcome, (Outcome{.settled = 1, .pending = 0, .unanswered = 0}));
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("failed"));

    // The same, sent longer ago than a node surely keeps its transactions indexed: had it been
    // mined then, a pruned node would not know it either, so it stays pending.
    {
        TransferRecord record = test::pendingTransfer(unknownHash(), sender.address, "31337");
        record.timestamp = clock.nowMilliseconds() - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                         PendingTransfers::judgeWindow + std::chrono::hours(1)).count();
        record.nonce = 0;
        store.add(record.json(), proxy->url());
        const PendingTransfers::Lapsed earlier{{record.hash, record.hash}};
        for (int round = 0; round < 2; ++round) {
            const auto old = PendingTransfers::settle(wallet, store, clock, earlier);
            EXPECT_EQ(old.outcome, (Outcome{.pending = 1, .undecided = 1}));
            EXPECT_TRUE(old.lapsed.empty());
        }
        EXPECT_EQ(*store.all()[0].find("txStatus"), Json("pending"));
        store.update([](JsonArray& records) { records.erase(records.begin()); });
    }

    recordPending(unknownHash(), std::nullopt);
    EXPECT_EQ(PendingTransfers::settle(wallet, store, clock).outcome, (Outcome{.settled = 0, .pending = 1, .unanswered = 0}));

    // Mined and reverted: a token transfer of more than the sender holds, with its own gas limit.
    const std::vector<Token> tokens = deployTokens();
    const std::string reverted =
        node->sendToken(sender.secret, tokens[0].address, recipient.address, UIntBytes(5), UIntBytes(100'000)).hash;
    rpc("evm_mine");
    const Json receipt = rpc("eth_getTransactionReceipt", {Json(reverted)});
    ASSERT_TRUE(receipt.isObject());
    EXPECT_EQ(*receipt.find("status"), Json("0x0"));
    recordPending(reverted, std::nullopt);
    EXPECT_EQ(PendingTransfers::settle(wallet, store, clock).outcome, (Outcome{.settled = 1, .pending = 1, .unanswered = 0}));
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("failed"));
    EXPECT_EQ(*store.all()[1].find("txStatus"), Json("pending"));
}

// Each round asks the node's chain id once per network before it decides anything, and the
// sender's mined count once however many records need it. A node that serves another chain than
// the network's (a switched or mistyped RPC address) decides nothing, not even a receipt it
// holds: every record stays pending and one line goes to the log.
TEST_F(EVMWalletAnvil, ARoundDecidesOnlyOnTheNetworksOwnChain)
{
    const Key sender = funded();
    const Key recipient = funded(false);
    const std::string mined = node->sendNative(sender.secret, recipient.address, UIntBytes(1)).hash;
    node->sendNative(sender.secret, recipient.address, UIntBytes(1));
    rpc("evm_mine");
    JsonArray networks = *stack.storage->object("customNetworks")->array();
    Json elsewhere = networks[0];
    elsewhere.set("name", "Elsewhere");
    elsewhere.set("chainId", Json(31338));
    networks.push_back(elsewhere);
    stack.storage->setObject("customNetworks", Json(networks));

    const struct {
        const char* name;
        const char* chainId;
        bool decides;
    } cases[] = {{"the node on the network's chain", "31337", true}, {"the node on another chain", "31338", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TransactionStore store(stack.storage);
        store.update([](JsonArray& list) { list.clear(); }); // this case's records alone
        std::vector<std::string> unknown;
        for (uint64_t nonce : {0u, 1u}) {
            unknown.push_back("0x" + hex(Primitives::randomBytes(32)));
            TransferRecord record = test::pendingTransfer(unknown.back(), sender.address, c.chainId);
            record.timestamp = clock.nowMilliseconds();
            record.nonce = nonce;
            store.add(record.json(), proxy->url());
        }
        store.add(test::pendingTransfer(mined, sender.address, c.chainId).json(), proxy->url());
        EVMWalletEngine wallet(EVMWallet(stack.storage, sender.address, c.chainId, session, prices, clock));
        ASSERT_EQ(wallet.chainId(), c.chainId);
        test::DiagnosticLines lines;
        proxy->clear();

        const auto first = PendingTransfers::settle(wallet, store, clock);
        EXPECT_EQ(proxy->calls("eth_chainId").size(), 1u);
        if (c.decides) {
            EXPECT_EQ(first.outcome, (Outcome{.settled = 1, .pending = 2, .unanswered = 0}));
            EXPECT_EQ(first.lapsed.size(), 2u);
            EXPECT_EQ(proxy->calls("eth_getTransactionCount").size(), 1u);
            EXPECT_TRUE(lines.take().empty());
        } else {
            EXPECT_EQ(first.outcome, (Outcome{.settled = 0, .pending = 3, .unanswered = 3}));
            EXPECT_TRUE(first.lapsed.empty());
            EXPECT_EQ(proxy->methods(), std::vector<std::string>{"eth_chainId"});
            EXPECT_EQ(lines.take(), std::vector<std::string>{
                                        "Pending transfers stay pending this round: the node reports chain 31337, the network is chain 31338"});
        }
        const auto second = PendingTransfers::settle(wallet, store, clock, first.lapsed);
        EXPECT_EQ(second.outcome.settled, c.decides ? 2u : 0u);
        for (const Json& record : store.all())
            EXPECT_EQ(*record.find("txStatus"), Json(!c.decides ? "pending" : *record.find("hash") == Json(mined) ? "confirmed" : "failed"));
    }
}

TEST_F(EVMWalletAnvil, ALostBroadcastAnswerIsPendingWithTheSignedHash)
{
    const Key sender = funded();
    const Key recipient = funded(false);
    EVMWallet wallet = engine(sender.address);
    // The node takes the transaction, the answer never comes back, and it is not mined yet.
    proxy->mineAfterSend = false;
    proxy->loseSendAnswers = 1;
    SentTransfer sent;
    const std::string error = withoutAutomine(
        [&] { sent = wallet.transferNative(recipient.address, {"0.123456789012345678", 18}, test::signerOf(sender.privateKey.reveal())); });
    ASSERT_EQ(error, "");
    EXPECT_TRUE(sent.pending);
    EXPECT_EQ(proxy->calls("eth_sendRawTransaction").size(), 1u);
    // The hash is the one the node mined, and the money arrived to the wei.
    EXPECT_EQ(*rpc("eth_getTransactionReceipt", {Json(sent.hash)}).find("status")->string(), "0x1");
    EXPECT_EQ(node->balance(recipient.address).description(), "123456789012345678");
    const JsonArray history = TransactionStore(stack.storage).all();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(*history[0].find("hash"), Json(sent.hash));
    EXPECT_EQ(*history[0].find("txStatus"), Json("pending"));
}

// Whatever the send's answer, short of the node's own refusal, the node may have the transaction:
// the transfer comes back under the signed hash, recorded once, and the receipt wait settles it —
// confirmed when it was mined, pending when the node never got it. The refusal fails and records
// nothing. The bytes sent are the signed transaction's, once.
TEST_F(EVMWalletAnvil, EveryAnswerButARefusalLeavesTheTransferUnderItsSignedHash)
{
    const Key recipient = funded(false);
    for (const auto& c : test::sendAnswerCases(R"({"code":-32000,"message":"nonce too low"})", "0x" + std::string(64, 'e'))) {
        SCOPED_TRACE(c.name);
        const Key sender = funded();
        EVMWallet wallet = engine(sender.address);
        const std::size_t recorded = TransactionStore(stack.storage).all().size();
        const UIntBytes before = node->balance(recipient.address);
        proxy->clear();
        if (c.answer) proxy->answerNextSend(*c.answer);

        SentTransfer sent;
        std::string error;
        try {
            sent = wallet.transferNative(recipient.address, {"0.5", 18}, test::signerOf(sender.privateKey.reveal()));
        } catch (const WalletError& e) {
            error = e.what();
        }
        const auto sends = proxy->calls("eth_sendRawTransaction");
        ASSERT_EQ(sends.size(), 1u);
        const std::string raw = sends[0]["params"][0].get<std::string>();
        const std::string signedHash = "0x" + hex(Hashes::keccak256(*fromHex(std::string_view(raw).substr(2))));
        const JsonArray history = TransactionStore(stack.storage).all();
        if (c.refused) {
            EXPECT_EQ(error, "Transaction nonce conflict. Please try again.");
            EXPECT_EQ(history.size(), recorded);
            EXPECT_EQ(node->nonce(sender.address, "pending"), 0u);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(sent.hash, signedHash);
        EXPECT_EQ(sent.pending, !c.landed());
        ASSERT_EQ(history.size(), recorded + 1);
        EXPECT_EQ(*history[0].find("hash"), Json(signedHash));
        EXPECT_EQ(*history[0].find("txStatus"), Json(c.landed() ? "confirmed" : "pending"));
        EXPECT_EQ(rpc("eth_getTransactionByHash", {Json(signedHash)}).isNull(), !c.landed());
        // A pending one keeps the nonce it was signed with, though the node never saw it.
        const Json* nonce = history[0].find("nonce");
        ASSERT_EQ(nonce != nullptr, !c.landed());
        if (nonce) {
            EXPECT_EQ(nonce->number(), std::optional<double>(double(node->nonce(sender.address, "latest"))));
        }
        const BigUInt moved(c.landed() ? 500'000'000'000'000'000ull : 0);
        EXPECT_EQ(node->balance(recipient.address).description(), (BigUInt(before) + moved).uintBytes().description());
    }
}

TEST_F(EVMWalletAnvil, AnUnreachableNodeFailsAndRecordsNothing)
{
    const Key sender = funded();
    const Key recipient = funded(false);
    JsonArray networks{Json::parse(R"({"name": "Anvil", "symbol": "ETH", "chainId": 31337, "rpc": "http://127.0.0.1:9/",
        "nativeToken": {"name": "Ether", "symbol": "ETH", "decimals": 18, "isNative": true}})")};
    stack.storage->setObject("customNetworks", Json(networks));
    EVMWallet wallet = engine(sender.address);
    EXPECT_THROW(wallet.transferNative(recipient.address, {"0.25", 18}, test::signerOf(sender.privateKey.reveal())), WalletError);
    EXPECT_TRUE(TransactionStore(stack.storage).all().empty());
    EXPECT_EQ(node->balance(recipient.address).description(), "0");
}

TEST_F(EVMWalletAnvil, ASendSignsNothingAboveTheReviewedFee)
{
    const Key owner = funded();
    const std::string to = funded(false).address;
    const std::vector<Token> tokens = deployTokens();
    give(tokens[0], owner.address, UIntBytes(1'000'000));
    EVMWalletEngine engine(this->engine(owner.address));
    TokenTables::write(*stack.storage, engine.wallet().tokenTableName(), {nativeRow(), row(tokens[0])});
    const auto signer = test::signerOf(owner.privateKey.reveal());

    // As reviewed: sent, at no more than the reviewed fee.
    const TransferCost cost = engine.transferCost(FeeRequest::transfer(to, "1000"));
    ASSERT_TRUE(cost.networkFee && cost.gasPrice);
    const SentTransfer sent = engine.sendNative(to, TransferAmount{"0.000000000000001", 18, cost.networkFee, cost.gasPrice}, signer);
    const Json mined = rpc("eth_getTransactionByHash", {Json(sent.hash)});
    const BigUInt maxFee(Quantity::decode(*mined.find("maxFeePerGas")));
    EXPECT_LE(maxFee * BigUInt(Quantity::decode(*mined.find("gas"))), *BigUInt::fromText(*cost.networkFee));

    // The node's tip rises a hundredfold after the review: no coin or token transfer is signed.
    const TransferCost coinCost = engine.transferCost(FeeRequest::transfer(to, "1000"));
    const TransferCost tokenCost = engine.transferCost(FeeRequest::token(tokens[0].address, to, "5"));
    const UIntBytes tip = Quantity::decode(rpc("eth_maxPriorityFeePerGas"));
    proxy->answerAlways("eth_maxPriorityFeePerGas", Quantity::encode((BigUInt(tip) * BigUInt(100)).uintBytes()));
    proxy->clear();
    const uint64_t before = node->nonce(owner.address, "latest");
    EXPECT_EQ(errorOf([&] {
                  engine.sendNative(to, TransferAmount{"0.000000000000001", 18, coinCost.networkFee, coinCost.gasPrice}, signer);
              }),
              FeeRiseError::sentence);
    EXPECT_EQ(errorOf([&] {
                  engine.sendToken(tokens[0].address, to,
                                   TransferAmount{"0.00005", tokens[0].decimals, tokenCost.networkFee, tokenCost.gasPrice}, signer);
              }),
              FeeRiseError::sentence);
    EXPECT_TRUE(proxy->calls("eth_sendRawTransaction").empty());
    EXPECT_EQ(node->nonce(owner.address, "pending"), before);
}
