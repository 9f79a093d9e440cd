// The Ulvar engine on a real chain: the stand-in's Ulvar node answers "ulvar_getAccountState" itself
// and passes every EVM method on to the anvil of the `anvil` fixture, as the real node serves both
// on one endpoint. A token mined on anvil is imported, read and sent through it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Accounts/TokenTables.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Anvil.hpp"
#include "Crypto/Primitives.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Units.hpp"
#include "Fixtures.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/EVMClient.hpp"
#include "Network/UlvarClient.hpp"
#include "PendingTransfer.hpp"
#include "Signing/Ethereum.hpp"
#include "StandinServer.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/UlvarWallet.hpp"
#include "Wallet/WalletTokens.hpp"

using namespace kovra;
using kovra::test::anvilURL;

namespace {

// anvil's first development account: unlocked, so it deploys the test token and hands it out.
const std::string devAddress = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";

// The stand-in's Ulvar node in front of anvil. Every method it saw is kept.
class UlvarNode {
public:
    explicit UlvarNode(const std::string& anvil) : anvil_(anvil)
    {
        standin::LocalChain chain;
        chain.chainId = 31337;
        chain.rpc = anvil;
        state_.addChain(std::move(chain));
        state_.setUlvarChainId(31337);
    }

    std::string url() const { return server_.url("/"); }
    std::vector<std::string> methods() const
    {
        std::vector<std::string> out;
        for (const auto& request : server_.requests()) out.push_back(nlohmann::json::parse(request.body)["method"]);
        return out;
    }
    Json call(const std::string& method, JsonArray params)
    {
        JSONRPCClient rpc(anvil_, std::make_shared<URLSession>());
        return rpc.call(method, Json(std::move(params)));
    }

private:
    std::string anvil_;
    ManualClock clock_;
    standin::State state_{test::standinSeed(), clock_};
    test::StandinServer server_{state_, "ulvar"};
};

class UlvarAnvil : public ::testing::Test {
protected:
    void SetUp() override
    {
        url = anvilURL();
        ASSERT_FALSE(url.empty()) << "no anvil: run the tests through ctest";
        node = std::make_unique<UlvarNode>(url);
    }

    // Deploys the committed 6-decimal test dollar from the development account.
    std::string deployDollar()
    {
        auto fixture = test::fixture("evm/contracts.json");
        JsonObject tx;
        tx.set("from", devAddress);
        tx.set("data", fixture["tokens"]["dollar"]["deployData"].get<std::string>());
        tx.set("gas", "0x2dc6c0");
        Json hash = node->call("eth_sendTransaction", {Json(std::move(tx))});
        node->call("evm_mine", {});
        Json receipt = node->call("eth_getTransactionReceipt", {hash});
        return Accounts::checksum(*receipt.find("contractAddress")->string());
    }

    // Hands `amount` base units of the token from the development account to `to`.
    void give(const std::string& token, const std::string& to, uint64_t amount)
    {
        JsonObject tx;
        tx.set("from", devAddress);
        tx.set("to", token);
        tx.set("data", "0x" + hex(Ethereum::erc20TransferData(to, UIntBytes(amount))));
        node->call("eth_sendTransaction", {Json(std::move(tx))});
        node->call("evm_mine", {});
    }

    std::string url;
    std::unique_ptr<UlvarNode> node;
    ManualClock clock;
};

} // namespace

TEST_F(UlvarAnvil, ImportsReadsAndSendsATokenThroughTheUlvarNode)
{
    // A fresh account with gas money and 5 test dollars.
    Bytes secret = Primitives::randomBytes(32);
    while (!Secp256k1::isValidPrivateKey(secret)) secret = Primitives::randomBytes(32);
    const std::string sender = Accounts::address(Secp256k1::publicKey(secret, false));
    const std::string recipient = Accounts::address(Secp256k1::publicKey(Primitives::randomBytes(32), false));
    node->call("anvil_setBalance", {Json(sender), Json("0x56bc75e2d63100000")});
    const std::string token = deployDollar();
    give(token, sender, 5'000'000);

    // Closed before the node stops (its idle connections would hold the stop up).
    auto session = std::make_shared<URLSession>();
    kovra::test::TempDir dir;
    auto stack = kovra::test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    Wallets wallets;
    wallets.Ulvar.push_back({SecretString("0x" + hex(secret)), sender, "Mine", "Ulvar", 1, "", false});
    wallets.ACTIVE = wallets.Ulvar.front();
    stack.storage->setObject("wallets", wallets.toJson());

    Json network = Json::parse(R"({"name":"Ulvar","symbol":"Ulvar","chainId":31337,"icon":"ulvar-icon","exploreruri":"",
        "nativeToken":{"name":"Ulvar","symbol":"Ulvar","decimals":18,"isNative":true,"tokenAddress":""}})");
    network.set("rpc", node->url());
    UlvarWallet engine(stack.storage, sender, "31337", session, std::make_shared<PriceCache>(),
                       {JsonArray{network}, std::string(), &clock, 31337});
    std::vector<double> pauses;
    engine.setDelay([&](double seconds) { pauses.push_back(seconds); });

    // The coin's own details: the 100 Ulvar the node holds for the account.
    Json coin = engine.nativeTokenDetails();
    EXPECT_EQ(*coin.find("balance"), Json(100.0));
    EXPECT_FALSE(WalletTokens::isBalanceUnread(coin));

    engine.importToken(token);
    JsonArray rows = engine.listToken();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows[0].find("tokenAddress"), Json(token));
    EXPECT_EQ(*rows[0].find("balance"), Json(5.0)); // read from the node, by the contract's decimals
    EXPECT_EQ(*rows[0].find("decimals"), Json(18)); // an imported row is never filled in

    Json details = engine.tokenDetails(token);
    EXPECT_EQ(*details.find("symbol"), Json("TUSD"));
    EXPECT_EQ(*details.find("name"), Json("Test Dollar"));
    EXPECT_EQ(*details.find("decimals"), Json(6));
    EXPECT_EQ(*details.find("balance"), Json(5.0));

    EXPECT_EQ(test::errorOf([&] { engine.transferToken(token, recipient, {"5.000001", 6}, test::signerOf("0x" + hex(secret))); }),
              "Insufficient balance.");

    // The amount is the text the user reviewed, in whole tokens by the contract's own decimals: an
    // imported row says 18, the contract says 6.
    SentTransfer sent = engine.transferToken(token, recipient, {"1.25", 18}, test::signerOf("0x" + hex(secret)));
    EXPECT_FALSE(sent.pending);
    const std::string hash = sent.hash;
    ASSERT_EQ(hash.size(), 66u);
    EXPECT_EQ(pauses, (std::vector<double>{5, 5}));

    EVMClient chain(url, 31337, session);
    auto receipt = chain.receipt(hash);
    ASSERT_TRUE(receipt);
    EXPECT_TRUE(receipt->succeeded);
    EXPECT_EQ(chain.tokenBalance(token, recipient).description(), "1250000");
    EXPECT_EQ(chain.tokenBalance(token, sender).description(), "3750000");
    EXPECT_EQ(*engine.tokenDetails(token).find("balance"), Json(3.75));
    EXPECT_EQ(*engine.listToken().at(0).find("balance"), Json(3.75));
    // The gas the transfer cost is gone from the coin's balance.
    const double left = engine.nativeTokenDetails().find("balance")->number().value_or(0);
    EXPECT_LT(left, 100.0);
    EXPECT_GT(left, 99.0);

    // Everything went through the Ulvar node's endpoint.
    auto methods = node->methods();
    EXPECT_EQ(std::count(methods.begin(), methods.end(), "eth_sendRawTransaction"), 1);

    // The same endpoint's own method: the node client sees the sender's one transaction.
    UlvarClient ulvar(node->url(), session);
    UlvarClient::AccountState state = ulvar.accountState(sender);
    EXPECT_EQ(state.nonce, 1u);
    EXPECT_EQ(state.balance, chain.balance(sender).description());
    EXPECT_EQ(state.balanceFormatted, Units::format(state.balance, 18));

    // A transfer of this account that the history holds as pending is looked up on the Ulvar node:
    // mined, it is confirmed; one the node never knew, with a nonce still free, stays pending.
    const TransactionStore store(stack.storage);
    const auto recordPending = [&](const std::string& recorded, uint64_t nonce) {
        TransferRecord record = test::pendingTransfer(recorded, sender, "31337", "Ulvar");
        record.timestamp = clock.nowMilliseconds();
        record.type = "transfer-token";
        record.nonce = nonce;
        store.add(record.json(), node->url());
    };
    for (const std::string& recorded : {hash, "0x" + std::string(64, 'a')}) recordPending(recorded, 5);
    EXPECT_EQ(PendingTransfers::settle(engine, store, clock).outcome, (PendingTransfers::Outcome{.settled = 1, .pending = 1, .unanswered = 0}));
    EXPECT_EQ(*store.all()[1].find("txStatus"), Json("confirmed"));
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("pending"));

    // One the node never knew whose nonce the mined transfer took has lapsed: failed only in a
    // later round that finds the same. A node on another chain than the configured one decides
    // nothing at all.
    recordPending("0x" + std::string(64, 'b'), 0);
    UlvarWallet elsewhere(stack.storage, sender, "31337", session, std::make_shared<PriceCache>(),
                          {JsonArray{network}, std::string(), &clock, 7});
    const auto refused = PendingTransfers::settle(elsewhere, store, clock);
    EXPECT_EQ(refused.outcome, (PendingTransfers::Outcome{.settled = 0, .pending = 2, .unanswered = 2}));
    EXPECT_TRUE(refused.lapsed.empty());
    const auto first = PendingTransfers::settle(engine, store, clock);
    EXPECT_EQ(first.outcome, (PendingTransfers::Outcome{.settled = 0, .pending = 2, .unanswered = 0}));
    EXPECT_EQ(first.lapsed.size(), 1u);
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("pending"));
    EXPECT_EQ(PendingTransfers::settle(engine, store, clock, first.lapsed).outcome,
              (PendingTransfers::Outcome{.settled = 1, .pending = 1, .unanswered = 0}));
    EXPECT_EQ(*store.all()[0].find("txStatus"), Json("failed"));
    EXPECT_EQ(*store.all()[1].find("txStatus"), Json("pending"));
}
