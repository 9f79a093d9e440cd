// The five route flows of the deposit run over the stand-in's portal (single routes replaced with
// the answers of each case) and scripted nodes: what is reviewed and signed (exact approvals, a
// reset to 0 before a short non-zero allowance, the amounts), the waits between the steps, every
// target check before the first signature, the records and their keeping, and the Parts' texts.
#include <gtest/gtest.h>

#include <mutex>

#include "DepositMemoryStore.hpp"
#include "FakeNode.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriDepositFlows.hpp"
#include "Vantri/VantriDepositRecords.hpp"
#include "Vantri/VantriNewPositionPortal.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

const std::string usdc = "0xaf88d065e77c8cc2239327c5edb3a432268e5831";
const std::string usdt = "0xfd086bc7cd5c481dcc9c85ebe478a1c0b69fcbb9";
const std::string bscUsdt = "0x55d398326f99059ff775485246999027b3197955";
const std::string wsteth = "0x7f39c581f595b53c5cb19bd0b3f8da6c935e2ca0";
const std::string tolk = "0x5fbdb2315678afecb367f032d93f642f64180aa3";
const std::string treasury = "0x1000000000000000000000000000000000000001";
const std::string custody = "0x2000000000000000000000000000000000000002";
const std::string bridge = "0x3000000000000000000000000000000000000003";
const std::string swapRouter = "0x4000000000000000000000000000000000000004";
const std::string swapSpender = "0x5000000000000000000000000000000000000005";
const std::string zero = "0x0000000000000000000000000000000000000000";
const std::string prefix = "/api/v2/portal/";

std::string hexOf(uint64_t value)
{
    return Quantity::encode(UIntBytes(value));
}

int64_t ulvarChain()
{
    return ulvarChainId() != 0 ? ulvarChainId() : 4242424242;
}

// A scripted node of one chain: it takes every raw transaction; each "allowance" and "balanceOf"
// read answers the next of its values (the last one stays); each sent transaction's receipt has the
// status the test gives it ("0x1" by default, "none" for not mined yet).
class ChainNode {
public:
    explicit ChainNode(int64_t chainId)
    {
        node.result("eth_chainId", "\"" + hexOf(static_cast<uint64_t>(chainId)) + "\"");
        node.result("eth_getTransactionCount", R"("0x0")");
        node.result("eth_estimateGas", R"("0x5208")");
        node.result("eth_gasPrice", R"("0x3b9aca00")");
        node.result("eth_maxPriorityFeePerGas", R"("0x1")");
        node.result("eth_getBlockByNumber", R"({"number":"0x1","baseFeePerGas":"0x3b9aca00"})");
        node.acceptRawTransactions();
        node.on("eth_call", [this](const nlohmann::json& params) {
            const std::string selector = params[0]["data"].get<std::string>().substr(0, 10);
            std::size_t reads = 0; // this one included: the node logs a call before it answers
            for (const auto& call : node.calls("eth_call"))
                if (call["params"][0]["data"].get<std::string>().substr(0, 10) == selector) ++reads;
            std::lock_guard lock(mutex);
            const auto& values = selector == "0xdd62ed3e" ? allowance : balance;
            return "\"result\":\"" + values[std::min(reads - 1, values.size() - 1)] + "\"";
        });
        node.on("eth_getTransactionReceipt", [this](const nlohmann::json& params) {
            const std::string state = statusOf(params[0].get<std::string>());
            return state.empty() || state == "none" ? std::string("\"result\":null")
                                                     : "\"result\":{\"status\":\"" + state + "\"}";
        });
        node.on("eth_getTransactionByHash", [this](const nlohmann::json& params) {
            const std::string hash = params[0].get<std::string>();
            return statusOf(hash).empty() ? std::string("\"result\":null") : "\"result\":{\"hash\":\"" + hash + "\"}";
        });
    }

    test::FakeNode node;
    std::mutex mutex;
    std::vector<std::string> allowance{"0x0"}; // by read
    std::vector<std::string> balance{"0x0"};   // by read
    std::map<std::size_t, std::string> status;

    std::vector<std::string> sent() const
    {
        std::vector<std::string> hashes;
        for (const auto& call : node.calls("eth_sendRawTransaction"))
            hashes.push_back(test::FakeNode::transactionHash(call["params"][0].get<std::string>()));
        return hashes;
    }
    // The call data of each transaction estimated (every send estimates first), in order.
    std::vector<std::string> estimated() const
    {
        std::vector<std::string> out;
        for (const auto& call : node.calls("eth_estimateGas")) out.push_back(call["params"][0].value("data", ""));
        return out;
    }

private:
    // "" for a hash never sent.
    std::string statusOf(const std::string& hash)
    {
        const auto hashes = sent();
        for (std::size_t i = 0; i < hashes.size(); ++i) {
            if (hashes[i] != hash) continue;
            std::lock_guard lock(mutex);
            auto given = status.find(i);
            return given == status.end() ? "0x1" : given->second;
        }
        return "";
    }
};

std::string transferData(const std::string& to, const BigUInt& amount)
{
    return encodeCall("transfer(address,uint256)", {Json(to), amount});
}

class DepositFlows : public ::testing::Test {
protected:
    test::PortalRig rig;
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<test::MemoryStore> store = std::make_shared<test::MemoryStore>();
    ChainNode arbitrum{42161};
    ChainNode bsc{56};
    ChainNode eth{1};
    ChainNode ulvar{ulvarChain()};
    std::vector<std::string> questions;
    std::vector<Progress> published;
    Environment env;

    void SetUp() override
    {
        env.client = rig.makeClient();
        env.wallet = key.address;
        env.signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
        env.store = store;
        env.confirm = [this](const std::string& text) {
            questions.push_back(text);
            return true;
        };
        env.rpcDefaults = {{42161, arbitrum.node.url()}, {56, bsc.node.url()}, {1, eth.node.url()},
                           {ulvarChain(), ulvar.node.url()}};
        env.session = std::make_shared<URLSession>();
        env.clock = &rig.clock;
        env.sleep = [](double) {};
        env.progress = [this](const Progress& progress) { published.push_back(progress); };
        env.limits = SendLimits{UIntBytes(10'000'000), *UIntBytes::fromText("1000000000000")};
        env.contracts = {};
        answer("GET", "brisel/direct-target",
               R"({"ok":true,"data":{"treasury":")" + treasury + R"(","chain_id":42161}})");
        answer("POST", "brisel/record-direct-deposit", R"({"ok":true,"data":{"status":"recorded"}})");
        answer("POST", "brisel/record-bridge-order", R"({"ok":true,"data":{"status":"recorded"}})");
        answer("POST", "wallet/collateral/record-deposit", R"({"ok":true,"data":{"status":"recorded","claim_usd":1234.5}})");
        answer("POST", "brisel/bridge-order", order(R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":56,"value":"0"})"));
        answer("POST", "deposit-swap-quote", swapQuote({}));
    }
    void TearDown() override { env.session.reset(); }

    void answer(const std::string& method, const std::string& path, const std::string& body, int status = 200)
    {
        rig.portal.reply(method, prefix + path, status, body);
    }
    static std::string order(const std::string& tx)
    {
        return R"({"ok":true,"data":{"order_id":"ord-7","tx":)" + tx + "}}";
    }
    // The swap quote with fields replaced ("to", "chain_id", "spender", "amount_raw", "swap_required").
    static std::string swapQuote(std::map<std::string, std::string> change)
    {
        auto field = [&](const std::string& name, const std::string& given) {
            return change.contains(name) ? change.at(name) : given;
        };
        return R"({"ok":true,"data":{"swap_required":)" + field("swap_required", "true") + R"(,"amount_raw":)" +
               field("amount_raw", "\"25000000\"") + R"(,"swap_tx":{"to":)" + field("to", "\"" + swapRouter + "\"") +
               R"(,"data":"0x12345678","chain_id":)" + field("chain_id", "42161") + R"(,"value":"0x0"},"approve":{"spender":)" +
               field("spender", "\"" + swapSpender + "\"") + R"(},"canonical_token":{"address":")" + usdc + R"(","decimals":6}}})";
    }

    // Bodies the portal received on a path, in order.
    std::vector<Json> bodies(const std::string& path) const
    {
        std::vector<Json> out;
        for (const auto& request : rig.portal.requests())
            if (request.path == prefix + path) out.push_back(request.body.empty() ? Json() : Json::parse(request.body));
        return out;
    }
    std::vector<std::string> targets(const std::string& path) const
    {
        std::vector<std::string> out;
        for (const auto& request : rig.portal.requests())
            if (request.path == prefix + path) out.push_back(request.target);
        return out;
    }
    int signatures() const
    {
        return static_cast<int>(arbitrum.sent().size() + bsc.sent().size() + eth.sent().size() + ulvar.sent().size());
    }

    DepositInput input(Asset asset, double total) const
    {
        DepositInput in;
        in.asset = std::move(asset);
        in.total = total;
        in.allocations = {{"brisel", 100}};
        in.briselDebridgeBefore = true;
        return in;
    }
    static Asset token(const std::string& address, const std::string& symbol, const std::string& network, int64_t chainId,
                       double decimals)
    {
        Asset asset;
        asset.address = address;
        asset.symbol = symbol;
        asset.decimals = decimals;
        asset.isStable = true;
        asset.networkId = network;
        asset.chainId = chainId;
        for (const auto& known : networks())
            if (known.id == network) asset.network = known;
        asset.network.id = network;
        return asset;
    }
    DepositInput hubDirect(double total = 25.5) const { return input(token(usdc, "USDC", "arbitrum", 42161, 6), total); }
    DepositInput hubSwap(double total = 25) const { return input(token(usdt, "USDT", "arbitrum", 42161, 6), total); }
    DepositInput bridged(double total = 30) const { return input(token(bscUsdt, "USDT", "bsc", 56, 18), total); }
    DepositInput collateral(const std::string& raw = "50000000000000000", double quotedUsd = 120) const
    {
        Asset asset = token(wsteth, "wstETH", "eth", 1, 18);
        asset.isStable = false;
        asset.isCollateral = true;
        asset.depositMethod = "transfer";
        asset.custodyAddress = custody;
        DepositInput in = input(asset, 120);
        in.allocations = {{"ultra", 100}};
        in.unitPrice = 2400;
        CollateralQuote quote;
        quote.data = *Json::parse(R"({"amount":0.05,"amount_raw":)" + raw + "}").object();
        quote.forUsd = quotedUsd;
        in.collateralQuote = quote;
        return in;
    }
    // The review questions after the first (the run's own question).
    std::vector<std::string> reviews() const { return {questions.begin() + (questions.empty() ? 0 : 1), questions.end()}; }
};

const std::string hubMessage = "Deposit received on Arbitrum — your Brisel shares mint on Ulvar shortly.";

std::string transferLine(const std::string& amount, const std::string& token, const std::string& to)
{
    return "Transfer " + amount + " units of token " + token + " to " + Accounts::checksum(to) + ", native value 0 wei.";
}
std::string approveLine(const std::string& spender, const std::string& amount, const std::string& token)
{
    return "Approve " + Accounts::checksum(spender) + " to spend exactly " + amount + " units of token " + token +
           ", native value 0 wei.";
}

} // namespace

TEST_F(DepositFlows, CollateralWithAQuoteThatDoesNotPriceTheAmountFailsBeforeAnything)
{
    struct Case {
        std::string name;
        DepositInput in;
        std::string symbolSaid;
    };
    DepositInput noQuote = collateral();
    noQuote.collateralQuote.reset();
    DepositInput noSymbol = collateral("\"0\"");
    noSymbol.asset.symbol = "";
    const Case cases[] = {
        {"asked for 100 against 120", collateral("\"50000000000000000\"", 100), "wstETH"},
        {"zero units", collateral("\"0\""), "wstETH"},
        {"zeros", collateral("\"000\""), "wstETH"},
        {"empty units", collateral("\"\""), "wstETH"},
        {"no units", collateral("null"), "wstETH"},
        {"a fraction", collateral("\"1.5\""), "wstETH"},
        {"negative", collateral("\"-5\""), "wstETH"},
        {"no quote", noQuote, "wstETH"},
        {"no symbol", noSymbol, "the collateral"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outcome::failed("Could not price " + c.symbolSaid + " right now. Try again in a moment."), deposit(c.in, env));
    }
    EXPECT_TRUE(published.empty());
    EXPECT_EQ(0, signatures());
    EXPECT_TRUE(eth.node.calls().empty());
    EXPECT_TRUE(bodies("wallet/collateral/record-deposit").empty());
}

TEST_F(DepositFlows, CollateralGoesToCustodyAtTheQuotedUnitsAndTheRecordChoosesTheMessage)
{
    const std::string sent = "wstETH sent. Your position appears once the transfer confirms.";
    struct Case {
        std::string name;
        std::string record;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"recorded", R"({"ok":true,"data":{"status":"recorded","claim_usd":1234.5}})", 200,
         "Received. Your position of $1,234.50 is open."},
        {"recorded without a claim", R"({"ok":true,"data":{"status":"recorded","claim_usd":"n/a"}})", 200,
         "Received. Your position of $0.00 is open."},
        {"pending", R"({"ok":true,"data":{"status":"pending","claim_usd":1234.5}})", 200, sent},
        {"not ok", R"({"ok":false,"data":{"status":"recorded"}})", 200, sent},
        {"a failed request", R"({"ok":false,"error":{"message":"down"}})", 503, sent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        questions.clear();
        store->values.clear();
        answer("POST", "wallet/collateral/record-deposit", c.record, c.status);
        const auto before = bodies("wallet/collateral/record-deposit").size();
        EXPECT_EQ(Outcome::done(c.message, 3.5), deposit(collateral(), env));
        const std::string hash = eth.sent().back();
        ASSERT_EQ(2u, questions.size());
        EXPECT_EQ("Review 1 transaction on chain 1 before signing:\n1. " +
                      transferLine("50000000000000000", wsteth, custody),
                  questions[1]);
        EXPECT_EQ(transferData(custody, BigUInt(50'000'000'000'000'000ULL)), eth.estimated().back());
        const auto records = bodies("wallet/collateral/record-deposit");
        ASSERT_EQ(before + 1, records.size());
        EXPECT_EQ(Json::objectOf({{"chain", "eth"}, {"tx_hash", hash}}), records.back());
        const std::string line = "Confirm the wstETH transfer in your wallet…";
        EXPECT_EQ((std::vector<Progress>{{"sign", line, ""}, {"sign", line, hash}, {"sign", line, hash}, {"broadcast", line, hash}}),
                  published);
    }
}

TEST_F(DepositFlows, CollateralWithoutCustodyOrChainStopsAfterTheSignLineWithItsSentence)
{
    struct Case {
        std::string name;
        std::function<void(DepositInput&)> change;
        std::string sentence;
        std::string line;
    };
    const Case cases[] = {
        {"no custody", [](DepositInput& in) { in.asset.custodyAddress.reset(); },
         "No custody address configured for collateral deposits.", "Confirm the wstETH transfer in your wallet…"},
        {"empty custody", [](DepositInput& in) { in.asset.custodyAddress = ""; },
         "No custody address configured for collateral deposits.", "Confirm the wstETH transfer in your wallet…"},
        {"no chain", [](DepositInput& in) { in.asset.chainId.reset(); }, "No chain_id configured for wstETH deposits.",
         "Confirm the wstETH transfer in your wallet…"},
        {"no chain nor symbol",
         [](DepositInput& in) {
             in.asset.chainId = 0;
             in.asset.symbol = "";
             in.collateralQuote->forUsd = 120;
         },
         "No chain_id configured for collateral deposits.", "Confirm the wstETH transfer in your wallet…"},
        {"zero custody", [](DepositInput& in) { in.asset.custodyAddress = zero; },
         "The portal named an invalid custody address, so nothing was signed.", "Confirm the wstETH transfer in your wallet…"},
        {"short custody", [](DepositInput& in) { in.asset.custodyAddress = "0x1234"; },
         "The portal named an invalid custody address, so nothing was signed.", "Confirm the wstETH transfer in your wallet…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        DepositInput in = collateral();
        c.change(in);
        EXPECT_EQ(Outcome::failed(c.sentence), deposit(in, env));
        EXPECT_EQ((std::vector<Progress>{{"sign", c.line, ""}}), published);
    }
    EXPECT_EQ(0, signatures());
}

TEST_F(DepositFlows, DirectOnArbitrumTransfersTheDollarsInSixDecimalsToTheTreasuryAndRecordsIt)
{
    DepositInput in = hubDirect(25.5);
    in.asset.decimals = 0;
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(in, env));
    ASSERT_EQ(1u, arbitrum.sent().size());
    const std::string hash = arbitrum.sent()[0];
    EXPECT_EQ((std::vector<std::string>{prefix + "brisel/direct-target?source_chain=arbitrum"}),
              targets("brisel/direct-target"));
    ASSERT_EQ(2u, questions.size());
    EXPECT_EQ("Review 1 transaction on chain 42161 before signing:\n1. " + transferLine("25500000", usdc, treasury), questions[1]);
    EXPECT_EQ((std::vector<Json>{Json::objectOf(
                  {{"amount_raw", "25500000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", hash}})}),
              bodies("brisel/record-direct-deposit"));
    const std::string line = "Confirm the deposit transfer in your wallet…";
    EXPECT_EQ((std::vector<Progress>{{"sign", line, ""}, {"sign", line, hash}, {"sign", line, hash}, {"broadcast", line, hash}}),
              published);
    EXPECT_TRUE(store->values.contains(std::string(depositPendingKey)));
}

TEST_F(DepositFlows, DirectOnUlvarUsesItsChainKeyEighteenDecimalsAndTheFixedPrice)
{
    answer("GET", "brisel/direct-target",
           R"({"ok":true,"data":{"treasury":")" + treasury + R"(","chain_id":)" + std::to_string(ulvarChain()) + "}}");
    DepositInput in = input(token(tolk, "TOLK", "ulvar", ulvarChain(), 0), 12);
    in.asset.networkId = "tolk-network";
    EXPECT_EQ(Outcome::done("Deposit received on Ulvar — your Brisel shares mint shortly.", 3.5), deposit(in, env));
    EXPECT_EQ((std::vector<std::string>{prefix + "brisel/direct-target?source_chain=ulvar"}), targets("brisel/direct-target"));
    EXPECT_EQ(transferData(treasury, *BigUInt::jsInteger("12000000000000000000")), ulvar.estimated().at(0));
    if (ulvarChainId() != 0) {
        const auto estimate = ulvar.node.calls("eth_estimateGas").at(0)["params"][0];
        EXPECT_EQ("0x4c4b40", estimate.value("gasPrice", ""));
    }
    EXPECT_EQ(Json("ulvar"), *bodies("brisel/record-direct-deposit").at(0).find("source_chain"));
    EXPECT_EQ("Confirm the Tolk deposit in your wallet…", published.at(0).sub);
}

TEST_F(DepositFlows, EveryTargetIsCheckedBeforeAnySignature)
{
    const std::string other = "0x6000000000000000000000000000000000000006";
    struct Case {
        std::string name;
        std::function<DepositInput()> setUp;
        std::string sentence;
    };
    auto withTarget = [this](const std::string& data) {
        answer("GET", "brisel/direct-target", R"({"ok":true,"data":)" + data + "}");
        return hubDirect();
    };
    auto withOrder = [this](const std::string& tx) {
        answer("POST", "brisel/bridge-order", order(tx));
        return bridged();
    };
    auto withQuote = [this](std::map<std::string, std::string> change) {
        answer("POST", "deposit-swap-quote", swapQuote(std::move(change)));
        return hubSwap();
    };
    auto listing = [this](const std::string& settings) { env.contracts = DepositContracts::from(Json::parse(settings)); };
    const std::string bridgeTx = R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":56,"value":"0"})";
    const Case cases[] = {
        {"no treasury", [&] { return withTarget(R"({"chain_id":42161})"); }, "No treasury target for a same-chain deposit."},
        {"empty treasury", [&] { return withTarget(R"({"treasury":"","chain_id":42161})"); },
         "No treasury target for a same-chain deposit."},
        {"zero treasury", [&] { return withTarget(R"({"treasury":")" + zero + R"(","chain_id":42161})"); },
         "The portal named an invalid treasury address, so nothing was signed."},
        {"treasury of 19 bytes", [&] { return withTarget(R"({"treasury":")" + treasury.substr(0, 40) + R"(","chain_id":42161})"); },
         "The portal named an invalid treasury address, so nothing was signed."},
        {"treasury on another chain", [&] { return withTarget(R"({"treasury":")" + treasury + R"(","chain_id":"0x1"})"); },
         "The portal named chain 0x1 for a deposit on chain 42161, so nothing was signed."},
        {"target refused",
         [&] {
             answer("GET", "brisel/direct-target", R"({"ok":false,"error":{"message":"Vault paused"}})", 409);
             return hubDirect();
         },
         "Vault paused"},
        {"target refused without a message",
         [&] {
             answer("GET", "brisel/direct-target", R"({"ok":false})");
             return hubDirect();
         },
         "Could not resolve the deposit target."},
        {"treasury outside the list",
         [&] {
             listing(R"({"depositContracts":{"42161":{"treasury":[")" + other + R"("]}}})");
             return hubDirect();
         },
         "The portal named a treasury Kovra does not know on chain 42161, so nothing was signed."},
        {"a malformed list", [&] {
             listing(R"({"depositContracts":{"42161":{"treasury":[")" + treasury + R"("]},"1":{"bridges":[]}}})");
             return hubDirect();
         },
         "The portal named a treasury Kovra does not know on chain 42161, so nothing was signed."},
        {"direct with a volatile token",
         [&] {
             DepositInput in = hubDirect();
             in.asset.isStable = false;
             return in;
         },
         "Only dollar stable coins can be deposited this way, so nothing was signed."},
        {"direct amount below one unit", [&] { return hubDirect(0.0000001); },
         "The deposit amount is too small for this token, so nothing was signed."},
        {"bridge of the native coin",
         [&] {
             DepositInput in = bridged();
             in.asset.isNative = true;
             return in;
         },
         "Only dollar stable coins can be deposited this way, so nothing was signed."},
        {"bridge of a volatile token",
         [&] {
             DepositInput in = bridged();
             in.asset.isStable = false;
             return in;
         },
         "Only dollar stable coins can be deposited this way, so nothing was signed."},
        {"bridge without decimals",
         [&] {
             DepositInput in = bridged();
             in.asset.decimals = 0;
             return in;
         },
         "The decimals of USDT are unknown, so nothing was signed."},
        {"order without data", [&] { return withOrder(R"({"to":")" + bridge + R"(","chain_id":56})"); },
         "deBridge returned an incomplete order."},
        {"order without a target", [&] { return withOrder(R"({"data":"0xdeadbeef","chain_id":56})"); },
         "deBridge returned an incomplete order."},
        {"order on another chain", [&] { return withOrder(R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":1})"); },
         "The portal named chain 1 for a deposit on chain 56, so nothing was signed."},
        {"order with a native value",
         [&] { return withOrder(R"({"to":")" + bridge + R"(","data":"0xdeadbeef","chain_id":56,"value":"0x1"})"); },
         "The bridge order asks for a native value with a token deposit, so nothing was signed."},
        {"order to the zero address", [&] { return withOrder(R"({"to":")" + zero + R"(","data":"0xdeadbeef"})"); },
         "The portal named an invalid bridge contract address, so nothing was signed."},
        {"bridge outside the list",
         [&] {
             listing(R"({"depositContracts":{"56":{"bridge":[")" + other + R"("]}}})");
             return withOrder(bridgeTx);
         },
         "The portal named a bridge contract Kovra does not know on chain 56, so nothing was signed."},
        {"order refused",
         [&] {
             answer("POST", "brisel/bridge-order", R"({"ok":false})", 400);
             return bridged();
         },
         "Could not build the bridge order."},
        {"swap on another chain", [&] { return withQuote({{"chain_id", "1"}}); },
         "The portal named chain 1 for a deposit on chain 42161, so nothing was signed."},
        {"swap without a chain", [&] { return withQuote({{"chain_id", "null"}}); },
         "No network endpoint is configured for chain null. Please try again later."},
        {"swap spender of zeros", [&] { return withQuote({{"spender", "\"" + zero + "\""}}); },
         "The portal named an invalid swap spender address, so nothing was signed."},
        {"swap to nowhere", [&] { return withQuote({{"to", "\"0xabc\""}}); },
         "The portal named an invalid swap contract address, so nothing was signed."},
        {"swap outside the list",
         [&] {
             listing(R"({"depositContracts":{"42161":{"swap":[")" + swapRouter + R"("]}}})");
             return withQuote({});
         },
         "The portal named a swap spender Kovra does not know on chain 42161, so nothing was signed."},
        {"swap of nothing", [&] { return withQuote({{"amount_raw", "\"0\""}}); },
         "The deposit amount is too small for this token, so nothing was signed."},
        {"swap without an amount", [&] { return withQuote({{"amount_raw", "\"\""}}); },
         "The swap quote has no amount, so nothing was signed."},
        {"no swap route", [&] { return withQuote({{"swap_required", "false"}}); }, "No swap route available for this token."},
        {"swap quote refused",
         [&] {
             answer("POST", "deposit-swap-quote", R"({"ok":false,"error":{"message":"No liquidity"}})", 400);
             return hubSwap();
         },
         "No liquidity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        questions.clear();
        for (ChainNode* chain : {&arbitrum, &bsc, &eth, &ulvar}) chain->node.clearCalls();
        const DepositInput in = c.setUp();
        EXPECT_EQ(Outcome::failed(c.sentence), deposit(in, env));
        EXPECT_EQ(0, signatures());
        EXPECT_EQ(1u, questions.size()) << "a review was shown";
    }
}

TEST_F(DepositFlows, ATargetWithoutAChainIdStaysOnTheAssetsChainWithoutAPrice)
{
    answer("GET", "brisel/direct-target", R"({"ok":true,"data":{"treasury":")" + treasury + R"("}})");
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(), env));
    ASSERT_EQ(1u, arbitrum.sent().size());
    EXPECT_FALSE(arbitrum.node.calls("eth_estimateGas").at(0)["params"][0].contains("gasPrice"));
}

TEST_F(DepositFlows, ARecordThatFailsKeepsItsBodyForTheNextRun)
{
    for (const auto& [status, body] : std::vector<std::pair<int, std::string>>{
             {500, R"({"ok":false,"error":{"message":"down"}})"}, {200, R"({"ok":false})"}}) {
        SCOPED_TRACE(body);
        store->values.clear();
        answer("POST", "brisel/record-direct-deposit", body, status);
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(), env));
        const std::string first = arbitrum.sent().back();
        const Json kept = Json::parse(store->values.at(keptRecordsKey(key.address)));
        const Json firstBody = Json::objectOf(
            {{"amount_raw", "25500000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", first}});
        EXPECT_EQ(Json::objectOf({{"records", Json(JsonArray{Json::objectOf({{"path", "brisel/record-direct-deposit"},
                                                                              {"body", firstBody}})})}}),
                  kept);

        // The next run posts it again before its own, and the store forgets it once taken.
        answer("POST", "brisel/record-direct-deposit", R"({"ok":true,"data":{}})");
        const auto before = bodies("brisel/record-direct-deposit").size();
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(30), env));
        const auto posted = bodies("brisel/record-direct-deposit");
        ASSERT_EQ(before + 2, posted.size());
        EXPECT_EQ(firstBody, posted[before]);
        EXPECT_EQ(Json(arbitrum.sent().back()), *posted[before + 1].find("tx_hash"));
        EXPECT_FALSE(store->values.contains(keptRecordsKey(key.address)));
    }
}

TEST_F(DepositFlows, KeptRecordsThatCannotBeReadAreLeftAsTheyAre)
{
    for (const std::string unreadable : {"{", R"({"records":{}})", R"({"records":[{"path":"wallet/withdraw","body":{}}]})"}) {
        SCOPED_TRACE(unreadable);
        store->values.clear();
        store->values[keptRecordsKey(key.address)] = unreadable;
        answer("POST", "brisel/record-direct-deposit", R"({"ok":false})", 500);
        EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubDirect(), env));
        EXPECT_EQ(unreadable, store->values.at(keptRecordsKey(key.address)));
        EXPECT_TRUE(bodies("wallet/withdraw").empty());
    }
}

TEST_F(DepositFlows, BridgeApprovesExactlyWaitsForTheAllowanceThenSendsAndRecordsTheOrder)
{
    const std::string raw = "30000000000000000000";
    const std::string units = Quantity::encode(*UIntBytes::fromText(raw));
    bsc.allowance = {"0x0", "0x0", units};
    EXPECT_EQ(Outcome::done("Bridging to Arbitrum — your Brisel shares mint on Ulvar once the bridge confirms (usually a few "
                            "minutes).",
                            3.5),
              deposit(bridged(), env));
    ASSERT_EQ(2u, bsc.sent().size());
    // The order is estimated and sent only once the allowance shows the approval mined.
    std::vector<std::string> steps;
    for (const auto& method : bsc.node.methods())
        if (method == "eth_call" || method == "eth_sendRawTransaction" || method == "eth_estimateGas") steps.push_back(method);
    EXPECT_EQ((std::vector<std::string>{"eth_call", "eth_sendRawTransaction", "eth_call", "eth_call", "eth_estimateGas",
                                        "eth_sendRawTransaction"}),
              steps);
    EXPECT_EQ((std::vector<std::string>{"0xdeadbeef"}), bsc.estimated());
    EXPECT_EQ("Review 2 transactions on chain 56 before signing:\n1. " + approveLine(bridge, raw, bscUsdt) +
                  "\n2. Call contract " + bridge + " (function 0xdeadbeef), native value 0 wei.",
              questions.at(1));
    EXPECT_EQ((std::vector<Json>{Json::objectOf({{"amount_raw", raw}, {"source_chain", "bsc"}, {"src_token", bscUsdt}})}),
              bodies("brisel/bridge-order"));
    EXPECT_EQ((std::vector<Json>{Json::objectOf({{"amount_raw", raw},
                                                 {"order_id", "ord-7"},
                                                 {"order_tx_hash", bsc.sent()[1]},
                                                 {"source_chain", "bsc"},
                                                 {"src_token", bscUsdt}})}),
              bodies("brisel/record-bridge-order"));
}

TEST_F(DepositFlows, ATokenHoldingAShortAllowanceIsResetToZeroBeforeTheExactAmount)
{
    const std::string raw = "30000000000000000000";
    bsc.allowance = {"0x5", Quantity::encode(*UIntBytes::fromText(raw))};
    EXPECT_EQ(Outcome::Kind::done, deposit(bridged(), env).kind);
    ASSERT_EQ(3u, bsc.sent().size());
    EXPECT_EQ("Review 3 transactions on chain 56 before signing:\n1. " + approveLine(bridge, "0", bscUsdt) + "\n2. " +
                  approveLine(bridge, raw, bscUsdt) + "\n3. Call contract " + bridge +
                  " (function 0xdeadbeef), native value 0 wei.",
              questions.at(1));
    // A covering allowance needs no approval at all.
    SetUp();
    bsc.node.clearCalls();
    bsc.allowance = {Quantity::encode(*UIntBytes::fromText(raw))};
    questions.clear();
    store->values.clear();
    EXPECT_EQ(Outcome::Kind::done, deposit(bridged(), env).kind);
    EXPECT_EQ(1u, bsc.sent().size());
    EXPECT_EQ("Review 1 transaction on chain 56 before signing:\n1. Call contract " + bridge +
                  " (function 0xdeadbeef), native value 0 wei.",
              questions.at(1));
}

TEST_F(DepositFlows, AnApprovalThatRevertsOrStaysUnminedStopsBeforeTheOrder)
{
    bsc.status[0] = "0x0";
    EXPECT_EQ(Outcome::failed("Approval transaction failed on-chain."), deposit(bridged(), env));
    EXPECT_EQ(1u, bsc.sent().size());

    // Not mined in 90 s: pending with the approval's hash, and the order is not sent.
    store->values.clear();
    bsc.node.clearCalls();
    bsc.status = {{0, "none"}};
    const Outcome outcome = deposit(bridged(), env);
    ASSERT_EQ(1u, bsc.sent().size());
    EXPECT_EQ(Outcome::pending(bsc.sent()[0]), outcome);
    EXPECT_TRUE(bodies("brisel/record-bridge-order").empty());
}

TEST_F(DepositFlows, HubSwapDepositsWhatArrivedAfterReviewingTheSwapAndThenTheTransfer)
{
    arbitrum.allowance = {"0x0", hexOf(25'000'000)};
    arbitrum.balance = {hexOf(7), hexOf(24'900'007)};
    EXPECT_EQ(Outcome::done(hubMessage, 3.5), deposit(hubSwap(), env));
    const auto sent = arbitrum.sent();
    ASSERT_EQ(3u, sent.size());
    ASSERT_EQ(3u, questions.size());
    EXPECT_EQ("Review 2 transactions on chain 42161 before signing:\n1. " + approveLine(swapSpender, "25000000", usdt) +
                  "\n2. Call contract " + swapRouter + " (function 0x12345678), native value 0 wei.",
              questions[1]);
    EXPECT_EQ("Review 1 transaction on chain 42161 before signing:\n1. " + transferLine("24900000", usdc, treasury),
              questions[2]);
    EXPECT_EQ(Json::objectOf({{"amount_raw", "24900000"}, {"source_chain", "arbitrum"}, {"src_token", usdc}, {"tx_hash", sent[2]}}),
              bodies("brisel/record-direct-deposit").at(0));
    std::vector<std::string> steps;
    for (const auto& progress : published) steps.push_back(progress.step + ": " + progress.sub);
    EXPECT_EQ((std::vector<std::string>{"quote: Preparing your deposit…", "approve: Approve USDT for the swap…",
                                        "approve: Approve USDT for the swap…", "sign: Swap USDT → USDC in your wallet…",
                                        "sign: Swap USDT → USDC in your wallet…", "broadcast: Confirming swap…",
                                        "sign: Confirm the deposit transfer in your wallet…",
                                        "sign: Confirm the deposit transfer in your wallet…",
                                        "sign: Confirm the deposit transfer in your wallet…",
                                        "broadcast: Confirm the deposit transfer in your wallet…"}),
              steps);
    EXPECT_EQ(Json::objectOf({{"amount", 25}, {"source_chain", "arbitrum"}, {"input_token", usdt}, {"strategy_name", "brisel_seeker"}}),
              bodies("deposit-swap-quote").at(0));
}

TEST_F(DepositFlows, ASwapThatDeliversNothingRevertsOrIsLateSaysSoAndNeverSwapsTwice)
{
    arbitrum.allowance = {hexOf(25'000'000)};
    arbitrum.balance = {hexOf(7)};
    EXPECT_EQ(Outcome::failed("Swap did not deliver USDC. Please retry."), deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());

    store->values.clear();
    arbitrum.node.clearCalls();
    arbitrum.status = {{0, "0x0"}};
    EXPECT_EQ(Outcome::failed("Swap transaction failed on-chain."), deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());

    // Not confirmed in time: pending, remembered, and the next run waits for it instead of swapping.
    store->values.clear();
    arbitrum.node.clearCalls();
    arbitrum.status = {{0, "none"}};
    const Outcome late = deposit(hubSwap(), env);
    ASSERT_EQ(1u, arbitrum.sent().size());
    const std::string swap = arbitrum.sent()[0];
    EXPECT_EQ(Outcome::pending(swap), late);
    EXPECT_EQ(Outcome::pending(swap), deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());
}

TEST_F(DepositFlows, AFailureAfterTheSwapSaysTheSwappedUsdcIsSafe)
{
    arbitrum.allowance = {hexOf(25'000'000)};
    arbitrum.balance = {hexOf(0), hexOf(24'900'000)};
    answer("GET", "brisel/direct-target", R"({"ok":false,"error":{"message":"Vault paused"}})", 409);
    EXPECT_EQ(Outcome::failed("Vault paused  Your funds were swapped to USDC and are safe in your wallet — reopen the deposit "
                              "to finish (no re-swap needed)."),
              deposit(hubSwap(), env));
    EXPECT_EQ(1u, arbitrum.sent().size());
}

TEST_F(DepositFlows, TheStandInNamesItsTreasuryOnTheChainOfTheSourceKey)
{
    rig.restore("GET", prefix + "brisel/direct-target");
    env.client->signAndConnect(key.address, "bsc", key.signer().sign);
    const std::string seeded = rig.state.seed().portal.brisel.treasury;
    struct Case {
        std::string key;
        std::string data; // empty for a refusal
    };
    const Case cases[] = {
        {"eth", R"({"treasury":")" + seeded + R"(","chain_id":1})"},
        {"ulvar", R"({"treasury":")" + seeded + R"(","chain_id":4242424242})"},
        {"arbitrum", R"({"treasury":")" + seeded + R"(","chain_id":42161})"},
        {"solana", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const JsonObject said = portalAnswer(*env.client, VantriDepositRequests::directTarget(c.key));
        EXPECT_EQ(!c.data.empty(), answerOk(said));
        if (c.data.empty()) {
            EXPECT_EQ("Unsupported source chain", VantriClient::errorMessage(said));
        } else {
            EXPECT_EQ(Json::parse(c.data), Json(payloadObject(said)));
        }
    }
}
