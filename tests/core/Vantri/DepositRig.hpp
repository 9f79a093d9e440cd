#pragma once
// The deposit flows' test rig: the stand-in's portal (single routes replaced per case), a scripted
// node per chain, an in-memory store, the run's environment that records every question and
// progress line, and the inputs and review lines the tests compare with.
#include <gtest/gtest.h>

#include <mutex>

#include "DepositMemoryStore.hpp"
#include "FakeNode.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionCatalogue.hpp"
#include "Vantri/VantriNewPositionEncoding.hpp"

namespace kovra::test {

using namespace kovra::VantriNewPosition;


inline const std::string usdc = "0xaf88d065e77c8cc2239327c5edb3a432268e5831";
inline const std::string usdt = "0xfd086bc7cd5c481dcc9c85ebe478a1c0b69fcbb9";
inline const std::string bscUsdt = "0x55d398326f99059ff775485246999027b3197955";
inline const std::string wsteth = "0x7f39c581f595b53c5cb19bd0b3f8da6c935e2ca0";
inline const std::string tolk = "0x5fbdb2315678afecb367f032d93f642f64180aa3";
inline const std::string treasury = "0x1000000000000000000000000000000000000001";
inline const std::string custody = "0x2000000000000000000000000000000000000002";
inline const std::string bridge = "0x3000000000000000000000000000000000000003";
inline const std::string swapRouter = "0x4000000000000000000000000000000000000004";
inline const std::string swapSpender = "0x5000000000000000000000000000000000000005";
inline const std::string zero = "0x0000000000000000000000000000000000000000";
inline const std::string prefix = "/api/v2/portal/";

inline std::string hexOf(uint64_t value)
{
    return Quantity::encode(UIntBytes(value));
}

inline int64_t ulvarChain()
{
    return ulvarChainId() != 0 ? ulvarChainId() : 4242424242;
}

// A scripted node of one chain: it takes every raw transaction; each "allowance" and "balanceOf"
// read answers the next of its values (the last one stays); each sent transaction's receipt has the
// status the test gives it ("0x1" by default, "none" for not mined yet, "error" for a receipt read
// that fails).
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
            const std::string& value = values[std::min(reads - 1, values.size() - 1)];
            if (value == "error") return std::string(R"("error":{"code":-32000,"message":"header not found"})");
            return "\"result\":\"" + value + "\"";
        });
        node.on("eth_getTransactionReceipt", [this](const nlohmann::json& params) {
            const std::string state = statusOf(params[0].get<std::string>());
            if (state == "error") return std::string(R"("error":{"code":-32000,"message":"header not found"})");
            return state.empty() || state == "none" ? std::string("\"result\":null")
                                                     : "\"result\":{\"status\":\"" + state + "\"}";
        });
        node.on("eth_getTransactionByHash", [this](const nlohmann::json& params) {
            const std::string hash = params[0].get<std::string>();
            return statusOf(hash).empty() ? std::string("\"result\":null") : "\"result\":{\"hash\":\"" + hash + "\"}";
        });
    }

    FakeNode node;
    std::mutex mutex;
    std::vector<std::string> allowance{"0x0"}; // by read; "error" fails that read
    std::vector<std::string> balance{"0x0"};   // by read; "error" fails that read
    std::map<std::size_t, std::string> status;

    std::vector<std::string> sent() const
    {
        std::vector<std::string> hashes;
        for (const auto& call : node.calls("eth_sendRawTransaction"))
            hashes.push_back(FakeNode::transactionHash(call["params"][0].get<std::string>()));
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

inline std::string transferData(const std::string& to, const BigUInt& amount)
{
    return encodeCall("transfer(address,uint256)", {Json(to), amount});
}

class DepositRig : public ::testing::Test {
protected:
    PortalRig rig;
    DevAccount key = devAccount(0);
    std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
    ChainNode arbitrum{42161};
    ChainNode bsc{56};
    ChainNode eth{1};
    ChainNode ulvar{ulvarChain()};
    std::vector<std::string> questions;
    std::vector<Progress> published;
    Environment env;

    // The line under a review's title that names the wallet signing it: the key's.
    std::string signedBy() const { return "Signing wallet: " + Accounts::checksum(key.address) + "\n"; }

    void SetUp() override
    {
        env.client = rig.makeClient()->forWallet(key.address); // the key's requests
        env.wallet = key.address;
        env.signer = std::make_shared<WalletsSigner>(signerOf(key.privateKey));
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

    std::size_t forgotten = 0;
    std::vector<FakeServer::Logged> requests() const
    {
        auto all = rig.portal.requests();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(forgotten, all.size())), all.end()};
    }

    void answer(const std::string& method, const std::string& path, const std::string& body, int status = 200)
    {
        rig.portal.reply(method, prefix + path, status, body);
    }
    static std::string order(const std::string& tx)
    {
        return R"({"ok":true,"data":{"order_id":"ord-7","tx":)" + tx + "}}";
    }
    // The swap quote with fields replaced ("to", "chain_id", "value", "spender", "amount_raw", "swap_required").
    static std::string swapQuote(std::map<std::string, std::string> change)
    {
        auto field = [&](const std::string& name, const std::string& given) {
            return change.contains(name) ? change.at(name) : given;
        };
        return R"({"ok":true,"data":{"swap_required":)" + field("swap_required", "true") + R"(,"amount_raw":)" +
               field("amount_raw", "\"25000000\"") + R"(,"swap_tx":{"to":)" + field("to", "\"" + swapRouter + "\"") +
               R"(,"data":"0x12345678","chain_id":)" + field("chain_id", "42161") + R"(,"value":)" + field("value", "\"0x0\"") +
               R"(},"approve":{"spender":)" +
               field("spender", "\"" + swapSpender + "\"") + R"(},"canonical_token":{"address":")" + usdc + R"(","decimals":6}}})";
    }

    // Bodies the portal received on a path, in order (since forgetRequests()).
    std::vector<Json> bodies(const std::string& path) const
    {
        std::vector<Json> out;
        for (const auto& request : requests())
            if (request.path == prefix + path) out.push_back(request.body.empty() ? Json() : Json::parse(request.body));
        return out;
    }
    std::vector<std::string> targets(const std::string& path) const
    {
        std::vector<std::string> out;
        for (const auto& request : requests())
            if (request.path == prefix + path) out.push_back(request.target);
        return out;
    }
    // Later bodies() and targets() leave out the requests so far.
    void forgetRequests() { forgotten = rig.portal.requests().size(); }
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

inline const std::string hubMessage = "Deposit received on Arbitrum — your Brisel shares mint on Ulvar shortly.";

// A review row's lines (without its fee): a transfer or an approval of `amount` ("25.5 USDC"), an
// undecoded call; each address in full with its role.
inline std::string transferLine(const std::string& amount, const std::string& token, const std::string& to,
                                const std::string& role)
{
    return "Transfer: " + amount + "\n   " + role + ": " + Accounts::checksum(to) + "\n   Token: " + Accounts::checksum(token);
}
// The fee line a review gives under a transaction on a scripted node (base fee 1 gwei, tip 1 wei):
// `gas` is the limit signed, the node's 21,000 estimate buffered to 75,200 unless a limit is given.
inline std::string feeOf(int64_t chainId, uint64_t gas = 75'200)
{
    return "\n   " + feeLine(chainId, NetworkFee{UIntBytes(gas), UIntBytes(2'000'000'001)}) + ".";
}
inline std::string approveLine(const std::string& spender, const std::string& amount, const std::string& token,
                               const std::string& role)
{
    return std::string(amount.starts_with("0 ") ? "Reset approval: " : "Approve: ") + amount + "\n   Spender (" + role +
           "): " + Accounts::checksum(spender) + "\n   Token: " + Accounts::checksum(token);
}
inline std::string callLine(const std::string& action, const std::string& amount, const std::string& role,
                            const std::string& contract, const std::string& function)
{
    return action + ": " + amount + "\n   " + role + ": " + Accounts::checksum(contract) + "\n   Function: " + function;
}

} // namespace kovra::test
