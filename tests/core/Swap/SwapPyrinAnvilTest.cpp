// The Pyrin pool quote on anvil, standing in for the Ulvar chain (the bundle names its chain id):
// our own test pool, factory and fee manager (tests/fixtures/evm/PyrinTestPools.sol), whose swap
// rounds every step in the pool's favour, against the engine's quote from the pool's state.
#include <gtest/gtest.h>

#include "Anvil.hpp"
#include "AnvilTokens.hpp"
#include "Encoding/Hex.hpp"
#include "FakeServer.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

std::string wordHex(const std::string& decimal) { return hex(*UIntBytes::fromText(decimal)->word()); }
std::string addressHex(const std::string& address) { return std::string(24, '0') + hex(Ethereum::addressBytes(address)); }

// Sends from anvil's development account and mines; the receipt.
Json sent(EVMClient& node, const std::string& to, const std::string& data)
{
    JsonObject tx;
    tx.set("from", anvilDeveloper);
    if (!to.empty()) tx.set("to", to);
    tx.set("data", data);
    tx.set("gas", "0x989680");
    Json hash = anvilCall(node, "eth_sendTransaction", {Json(std::move(tx))});
    anvilCall(node, "evm_mine");
    Json receipt = anvilCall(node, "eth_getTransactionReceipt", {hash});
    EXPECT_EQ(*receipt.find("status")->string(), "0x1") << data.substr(0, 10);
    return receipt;
}

std::string deployed(EVMClient& node, const std::string& bytecode)
{
    return *sent(node, "", bytecode).find("contractAddress")->string();
}

// Two mock tokens in one pool of price 1 (Q96) and liquidity 1e18, fee 3000, with the factory and
// fee manager that find and charge it.
struct PyrinChain {
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<EVMClient> node = EVMClient::connect(anvilURL(), session);
    nlohmann::json pyrin = fixture("evm/pyrin.json");
    std::string tokenA, tokenB, factory, feeManager, pool;

    PyrinChain()
    {
        const auto contracts = fixture("evm/contracts.json");
        const std::string token = contracts["contracts"]["MockToken"]["bytecode"];
        tokenA = deployed(*node, token);
        tokenB = deployed(*node, token);
        for (const std::string& t : {tokenA, tokenB})
            sent(*node, t, "0x40c10f19" + addressHex(anvilDeveloper) + wordHex("1000000000000000000000")); // mint
        factory = deployed(*node, pyrin["contracts"]["PyrinTestFactory"]["bytecode"]);
        feeManager = deployed(*node, pyrin["contracts"]["PyrinTestFeeManager"]["bytecode"]);
        sent(*node, factory,
             pyrin["selectors"]["createPool"].get<std::string>() + addressHex(tokenA) + addressHex(tokenB) +
                 wordHex("3000") + wordHex(SwapService::q96().description()) + wordHex("1000000000000000000"));
        pool = SwapService::addressWord(node->call(factory, *fromHex(pyrin["selectors"]["getPool"].get<std::string>().substr(2) +
                                                                     addressHex(tokenA) + addressHex(tokenB) + wordHex("3000"))));
        for (const std::string& t : {tokenA, tokenB}) // the pool's holdings, which it pays out from
            sent(*node, t, "0x40c10f19" + addressHex(pool) + wordHex("1000000000000000000000"));
    }

    void setRouterFee(const std::string& fee)
    {
        sent(*node, feeManager, pyrin["selectors"]["setRouterFee"].get<std::string>() + wordHex(fee));
    }

    // What the pool itself pays for `amountIn` of `tokenIn` (its swap, read without mining it).
    BigUInt poolOutput(const std::string& tokenIn, const std::string& amountIn)
    {
        sent(*node, tokenIn, "0x095ea7b3" + addressHex(pool) + wordHex(amountIn)); // approve
        const bool zeroForOne = tokenIn == SwapService::addressWord(node->call(pool, *fromHex("0dfe1681")));
        const Bytes data = *fromHex(pyrin["selectors"]["swap"].get<std::string>().substr(2) + addressHex(anvilDeveloper) +
                                    wordHex(zeroForOne ? "1" : "0") + wordHex(amountIn));
        return SwapService::word(node->call(pool, data, anvilDeveloper), 0);
    }

    std::string bundle() const
    {
        return R"({"ulvarChainId":)" + std::to_string(node->chainId()) + R"(,"pyrinDexFallback":{"router":")" + factory +
               R"(","poolFactory":")" + factory + R"(","feeManager":")" + feeManager + R"("}})";
    }
};

struct PyrinAnvilRig {
    PyrinChain chain;
    SwapBundle bundle{chain.bundle()};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    FakeServer maker; // no configuration from the backend: the bundle's contracts serve
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<SwapService> swap = [this] {
        maker.reply("GET", "/api/v2/pyrin-pools/ulvar_fetchConfig", 503, "");
        SwapEndpoints endpoints{maker.url(), {}};
        endpoints.pyrinRPC = anvilURL();
        return std::make_shared<SwapService>(endpoints, nullptr, session, clock);
    }();
};

} // namespace

TEST(SwapPyrinOnAnvil, TheQuoteAgreesWithThePoolsOwnSwapInBothDirections)
{
    PyrinAnvilRig rig;
    // Fee, next price and output: the engine rounds each step down where the pool rounds for itself.
    constexpr uint64_t roundingSteps = 3;
    for (const char* fee : {"0", "1000000000000"})
        for (bool forward : {true, false}) {
            rig.chain.setRouterFee(fee);
            const std::string& in = forward ? rig.chain.tokenA : rig.chain.tokenB;
            const std::string& out = forward ? rig.chain.tokenB : rig.chain.tokenA;
            const std::string amount = "1000000000000000";
            const BigUInt quoted = rig.swap->pyrinQuote(in, out, amount, 3000).amountOut;
            const BigUInt paid = rig.chain.poolOutput(in, (*BigUInt::fromText(amount) - *BigUInt::fromText(fee)).description());
            const std::string where = std::string(forward ? "A to B" : "B to A") + ", router fee " + fee;
            EXPECT_GE(quoted, paid) << where;
            EXPECT_LE(quoted, paid + BigUInt(roundingSteps)) << where << ": " << quoted.description() << " against "
                                                          << paid.description();
            EXPECT_GT(quoted, BigUInt(990'000'000'000'000)) << where;
        }
}

TEST(SwapPyrinOnAnvil, UnknownPairsAndFeesThatTakeTheWholeAmount)
{
    PyrinAnvilRig rig;
    const std::string stranger = "0x00000000000000000000000000000000005a9e01";
    EXPECT_EQ(errorOf([&] { rig.swap->pyrinQuote(rig.chain.tokenA, stranger, "1000", 3000); }), "No pool for this pair");
    EXPECT_EQ(errorOf([&] { rig.swap->pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1000", 500); }),
              "No pool for this pair");
    rig.chain.setRouterFee("1000");
    EXPECT_EQ(errorOf([&] { rig.swap->pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1000", 3000); }),
              "Amount is too small to cover the swap fee");
    EXPECT_EQ(rig.swap->pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1001", 3000).amountOut.description(), "1");
}

TEST(SwapPyrinOnAnvil, TheUlvarClientRefusesANodeOfAnotherChain)
{
    PyrinChain chain;
    {
        SwapBundle bundle{chain.bundle()};
        SwapService swap(SwapEndpoints{"http://127.0.0.1:9", {}}, nullptr, chain.session);
        EXPECT_EQ(swap.checkedUlvarClient(anvilURL())->chainId(), chain.node->chainId());
    }
    SwapBundle other{R"({"ulvarChainId":4242424242})"};
    SwapService swap(SwapEndpoints{"http://127.0.0.1:9", {}}, nullptr, chain.session);
    EXPECT_EQ(errorOf([&] { swap.checkedUlvarClient(anvilURL()); }),
              "The Ulvar RPC reports chain " + std::to_string(chain.node->chainId()) + ", not the Ulvar chain 4242424242");
}
