// The Pyrin pool quote: the pool arithmetic against a committed Node BigInt fixture, the exchange's
// configuration over the stand-in's maker routes (held to the bundle's allow-list), and the quote's
// calls and errors over a scripted Ulvar node.
#include <gtest/gtest.h>

#include <atomic>

#include "Accounts/WalletAddress.hpp"
#include "Swap/SwapContext.hpp"
#include "DiagnosticLines.hpp"
#include "FakeNode.hpp"
#include "Fixtures.hpp"
#include "Network/EVMClient.hpp"
#include "Signing/Ethereum.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kConfigPath = "/api/v2/pyrin-pools/ulvar_fetchConfig";
// The stand-in seed's Pyrin contracts, which the bundle below allows.
const std::string kRouter = "0x7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a";
const std::string kFactory = "0x7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b";
const std::string kFeeManager = "0x7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c";
// The router is spelled in capitals here and in small letters in kRouter, so a match between the
// two depends on comparing addresses without regard to letter case.
const std::string kPyrinBundle = R"({"ulvarChainId":4242424242,"pyrinDexFallback":{
    "router":"0x7A7A7A7A7A7A7A7A7A7A7A7A7A7A7A7A7A7A7A7A","poolFactory":"0x7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b7b",
    "feeManager":"0x7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c7c"}})";

const std::string kToken0 = "0x1111111111111111111111111111111111111111";
const std::string kToken1 = "0x2222222222222222222222222222222222222222";
const std::string kPool = "0x3333333333333333333333333333333333333333";

BigUInt big(const std::string& text) { return *BigUInt::fromText(text); }

// Pads to the 64 hex digits of one 32-byte ABI word: 3000 is bb8, so 61 zeros go in front. The
// value must fit in 256 bits; with more digits the unsigned subtraction wraps and the string
// constructor throws.
std::string word(const BigUInt& value)
{
    const std::string digits = value.hex();
    return std::string(64 - digits.size(), '0') + digits;
}
// An address is 20 bytes, or 40 digits, so 24 zeros fill the word. The first two characters are
// dropped unseen, so the argument must carry its 0x.
std::string addressWordHex(const std::string& address) { return std::string(24, '0') + address.substr(2); }

// Takes the three addresses as raw text and puts them between JSON quotes without escaping, which
// lets a test send a wrong or badly capitalised address in an otherwise well-formed answer.
std::string configAnswer(const std::string& router, const std::string& factory, const std::string& feeManager)
{
    return envelope(R"({"configMap":{"V2":{"PYRIN_DEX_SWAP_ROUTER_ADDRESS":")" + router +
                    R"(","PYRIN_DEX_POOL_FACTORY_ADDRESS":")" + factory + R"(","PYRIN_DEX_SWAP_ROUTER_FEE_MANAGER":")" +
                    feeManager + R"("}}})");
}

// A Ulvar node holding one pool of token0/token1 at fee 3000, its state and the router's fee.
struct PoolNode {
    FakeNode node;
    BigUInt price = SwapQuotes::q96();
    BigUInt liquidity = big("1000000000000000000");
    // Taken from the amount before the pool is priced. It starts at zero, so a test that leaves it
    // alone sees the pool fee only.
    BigUInt routerFee;
    std::string feeReplyWords = ""; // when set, the fee manager's whole answer

    PoolNode()
    {
        node.result("eth_chainId", R"("0xfcde41b2")"); // 4242424242
        // The handler keeps a pointer to this object, so a PoolNode must stay where it was built;
        // a copy would still answer from the first one's fields.
        node.on("eth_call", [this](const nlohmann::json& params) {
            const std::string to = params[0]["to"];
            // The 0x is cut off first, so the offsets below count hex digits from the selector: 8
            // digits of selector, then 64 for each argument.
            const std::string data = params[0]["data"].get<std::string>().substr(2);
            const std::string selector = data.substr(0, 8);
            auto answer = [](const std::string& words) { return "\"result\":\"0x" + words + "\""; };
            // Addresses are compared as text, so a call whose target is spelled in another letter
            // case matches no branch and gets the revert at the end.
            if (to == kFactory && selector == "1698ee82") {
                // Skips the 24 padding digits of each argument: the first address starts at digit
                // 32 and the second at digit 96.
                const std::string a = "0x" + data.substr(8 + 24, 40), b = "0x" + data.substr(8 + 64 + 24, 40);
                // The pair is known in either order, since a pool trades both ways. Any other pair
                // gets the native token address, which the quote reports as no pool.
                const bool known = (a == kToken0 && b == kToken1) || (a == kToken1 && b == kToken0);
                return answer(addressWordHex(known ? kPool : std::string(SwapConstants::nativeTokenAddress)));
            }
            // The price is the first word of seven; the six zero words only give the reply its
            // length.
            if (to == kPool && selector == "3850c7bd") return answer(word(price) + std::string(6 * 64, '0'));
            if (to == kPool && selector == "1a686502") return answer(word(liquidity));
            if (to == kPool && selector == "0dfe1681") return answer(addressWordHex(kToken0));
            // The router fee travels in the third of four words. A test sets feeReplyWords to
            // replace the whole reply, for instance with one too short to hold that word.
            if (to == kFeeManager && selector == "8fa62a5d")
                return answer(feeReplyWords.empty() ? word(0) + word(0) + word(routerFee) + word(0) : feeReplyWords);
            return std::string(R"("error":{"code":3,"message":"execution reverted"})");
        });
    }
};

// Members are built from top to bottom and use the ones above them: the state needs the clock, the
// maker needs the state, and the service needs the URLs of both servers. Reordering them would
// hand a constructor something not yet built.
struct PyrinRig {
    SwapBundle bundle{kPyrinBundle};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    PoolNode pool;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    // No wallet storage is passed, because quoting and configuration never touch the history in
    // these tests.
    std::shared_ptr<SwapService> swap = [this] {
        SwapEndpoints endpoints{maker.url(), {}};
        endpoints.pyrinRPC = pool.node.url();
        return std::make_shared<SwapService>(endpoints, nullptr, session, clock);
    }();
};

} // namespace

TEST(SwapPyrinPool, ArithmeticAgreesWithNodeBigInt)
{
    const auto fixture = test::fixture("swap/swap-pool.json");
    // Guards against a fixture that loads empty or cut short, where the loop would compare nothing
    // and still pass.
    ASSERT_GT(fixture["cases"].size(), 50u);
    for (const auto& c : fixture["cases"]) {
        // The formula takes the amount net of the router's fee, so the fee comes off here just as
        // a live quote takes it off before pricing.
        const BigUInt amount = big(c["amountIn"]) - big(c["routerFee"]);
        const auto quote = SwapQuotes::quoteExactInputFromPool(amount, big(c["sqrtPriceX96"]), big(c["liquidity"]),
                                                                c["fee"].get<int64_t>(), c["zeroForOne"].get<bool>());
        EXPECT_EQ(quote.amountOut.description(), c["amountOut"].get<std::string>()) << c["name"];
        EXPECT_EQ(quote.sqrtPriceAfter.description(), c["sqrtPriceAfter"].get<std::string>()) << c["name"];
    }
    // This is 2 to the power 96, the fixed-point form of a square-root price of 1.
    EXPECT_EQ(SwapQuotes::q96().description(), "79228162514264337593543950336");
}

TEST(SwapPyrinPool, ReplyWords)
{
    // Three 32-byte words. Numbers are big-endian, so the low byte of each word is at index 31, 63
    // or 95.
    Bytes reply(96, 0);
    reply[31] = 7;
    reply[63] = 1;
    reply[95] = 0xff;
    // An address fills the last 20 bytes of its word, indexes 12 to 31.
    for (int i = 12; i < 32; ++i) reply[i] = 0xab;
    EXPECT_EQ(SwapQuotes::word(reply, 1).description(), "1");
    EXPECT_EQ(SwapQuotes::word(reply, 2).description(), "255");
    // Reading past the end gives zero instead of failing, so callers that must tell a short reply
    // from a true zero have to check the length.
    EXPECT_EQ(SwapQuotes::word(reply, 3).description(), "0");
    std::string ab;
    for (int i = 0; i < 20; ++i) ab += "ab";
    EXPECT_EQ(SwapQuotes::addressWord(reply), "0x" + ab);
    // One byte short of a word gives an empty address, not a partly read one.
    EXPECT_EQ(SwapQuotes::addressWord(Bytes(31, 0)), "");
}

TEST(SwapPyrinConfig, OneRequestAfterAGoodAnswerAndOnePerCallAfterABadOne)
{
    PyrinRig rig;
    rig.maker.reply("GET", kConfigPath, 500, "");
    // A failed answer is not remembered, so the request count rises with each call: 1, then 2.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(rig.swap->quotes().pyrinDexConfig(), PyrinDexConfig::fallback());
        EXPECT_EQ(requestsTo(rig.maker, kConfigPath), i);
    }
    rig.maker.clearRoutes(); // the stand-in's own answer: the seed's contracts, which the bundle allows
    const PyrinDexConfig answered = rig.swap->quotes().pyrinDexConfig();
    EXPECT_TRUE(WalletAddress::same(answered.router, kRouter));
    EXPECT_TRUE(WalletAddress::same(answered.feeManager, kFeeManager));
    rig.swap->quotes().pyrinDexConfig();
    rig.swap->quotes().pyrinDexConfig();
    // Two failed requests and one good one make three; the last two calls were served from the
    // kept answer.
    EXPECT_EQ(requestsTo(rig.maker, kConfigPath), 3);
}

TEST(SwapPyrinConfig, AnythingButTheBundlesContractsGivesTheBundlesContracts)
{
    const std::string other = "0x9999999999999999999999999999999999999999";
    struct Case {
        const char* name;
        std::string answer;
        // Whether the refusal leaves a diagnostic line. Well-formed addresses that the bundle does
        // not allow are logged; malformed answers fall back silently.
        bool logged;
    };
    const Case cases[] = {
        {"a router off the allow-list", configAnswer(other, kFactory, kFeeManager), true},
        {"a fee manager off the allow-list", configAnswer(kRouter, kFactory, other), true},
        {"a key failing EIP-55", configAnswer("0x7A7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a7a", kFactory, kFeeManager), false},
        {"no fee manager",
         envelope(R"({"configMap":{"V2":{"PYRIN_DEX_SWAP_ROUTER_ADDRESS":")" + kRouter +
                  R"(","PYRIN_DEX_POOL_FACTORY_ADDRESS":")" + kFactory + R"("}}})"),
         false},
        {"a number for an address",
         envelope(R"({"configMap":{"V2":{"PYRIN_DEX_SWAP_ROUTER_ADDRESS":")" + kRouter +
                  R"(","PYRIN_DEX_POOL_FACTORY_ADDRESS":7,"PYRIN_DEX_SWAP_ROUTER_FEE_MANAGER":")" + kFeeManager + R"("}}})"),
         false},
        {"no V2", envelope(R"({"configMap":{}})"), false},
    };
    // A new rig per case starts the request count at zero and keeps nothing from the case before.
    for (const auto& c : cases) {
        PyrinRig rig;
        DiagnosticLines log;
        rig.maker.reply("GET", kConfigPath, 200, c.answer);
        EXPECT_EQ(rig.swap->quotes().pyrinDexConfig(), PyrinDexConfig::fallback()) << c.name;
        EXPECT_EQ(rig.swap->quotes().pyrinDexConfig(), PyrinDexConfig::fallback()) << c.name;
        EXPECT_EQ(requestsTo(rig.maker, kConfigPath), 2) << c.name; // never kept
        // Two calls were made, so a logged case has two lines, one for each refusal.
        EXPECT_EQ(log.take().size(), c.logged ? 2u : 0u) << c.name;
    }
    // One rig serves the whole list, which works only because a refused answer is never kept: the
    // next call asks the route again.
    PyrinRig rig;
    for (const HostileAnswer& answer : hostileAnswers()) {
        answerWith(rig.maker, "GET", kConfigPath, answer);
        EXPECT_EQ(rig.swap->quotes().pyrinDexConfig(), PyrinDexConfig::fallback()) << answer.name;
    }
}

TEST(SwapPyrinQuote, PricesThePoolFromItsStateInBothDirections)
{
    PyrinRig rig;
    // The 0.3% pool fee leaves 997000000000000 of the amount. At price 1 and liquidity 10^18 the
    // output is that figure divided by 1.000997, about 996006981039903.2, cut to a whole unit.
    const auto down = rig.swap->quotes().pyrinQuote(kToken0, kToken1, "1000000000000000", 3000);
    EXPECT_EQ(down.amountOut.description(), "996006981039903");
    // Selling token0 pushes the price down; the opposite direction below must push it up.
    EXPECT_LT(down.sqrtPriceAfter, SwapQuotes::q96());
    // The token is recognised as token0 whatever its letter case.
    const std::string upper = "0X1111111111111111111111111111111111111111";
    EXPECT_EQ(rig.swap->quotes().pyrinQuote(upper, kToken1, "1000000000000000", 3000).amountOut, down.amountOut);
    // The amount is 10^15 again, written in hex, so both notations are accepted. The result ends
    // in 904 instead of 903: the directions round differently in the last unit, and both are
    // pinned.
    const auto up = rig.swap->quotes().pyrinQuote(kToken1, kToken0, "0x38d7ea4c68000", 3000);
    EXPECT_EQ(up.amountOut.description(), "996006981039904");
    EXPECT_GT(up.sqrtPriceAfter, SwapQuotes::q96());

    // The router's fee comes off first: 10^15 less 10^12 leaves 999000000000000, and the pool's
    // 0.3% is taken from that remainder.
    rig.pool.routerFee = big("1000000000000");
    EXPECT_EQ(rig.swap->quotes().pyrinQuote(kToken0, kToken1, "1000000000000000", 3000).amountOut.description(),
              "995011965097726");
    // A fee manager's answer shorter than three words is no fee.
    rig.pool.feeReplyWords = word(0) + word(0);
    EXPECT_EQ(rig.swap->quotes().pyrinQuote(kToken0, kToken1, "1000000000000000", 3000).amountOut, down.amountOut);
    // An amount of 1 keeps its whole unit: the pool fee rounds to 0.
    EXPECT_EQ(rig.swap->quotes().pyrinQuote(kToken0, kToken1, "1", 3000).amountOut.description(), "1");
}

TEST(SwapPyrinQuote, CallsTheFactoryThenThePoolAndTheFeeManager)
{
    PyrinRig rig;
    rig.swap->quotes().pyrinQuote(kToken0, kToken1, "1000", 3000);
    const auto calls = rig.pool.node.calls("eth_call");
    // One factory call and four reads. A sixth would mean that something is asked twice.
    ASSERT_EQ(calls.size(), 5u);
    // The factory has to come first, since its reply is the pool address that three of the later
    // reads are sent to.
    EXPECT_EQ(calls[0]["params"][0]["to"], kFactory);
    EXPECT_EQ(calls[0]["params"][0]["data"], "0x1698ee82" + addressWordHex(kToken0) + addressWordHex(kToken1) + word(3000));
    // Gathered in a set because the four reads may reach the node in any order; only their content
    // is fixed.
    std::set<std::string> reads;
    for (std::size_t i = 1; i < calls.size(); ++i)
        reads.insert(calls[i]["params"][0]["to"].get<std::string>() + " " + calls[i]["params"][0]["data"].get<std::string>());
    // In the fee manager's arguments 192 is 6 times 32, the byte offset of the seventh word. That
    // word is 0, the length of an empty dynamic argument.
    EXPECT_EQ(reads, (std::set<std::string>{
                         kPool + " 0x3850c7bd", kPool + " 0x1a686502", kPool + " 0x0dfe1681",
                         kFeeManager + " 0x8fa62a5d" + addressWordHex(kToken0) + addressWordHex(kToken1) + word(1000) +
                             word(0) + word(192) + word(1) + word(0)}));
}

TEST(SwapPyrinQuote, Errors)
{
    struct Case {
        const char* name;
        std::string tokenIn;
        std::string tokenOut;
        std::string amount;
        // Changes the node before the quote; null leaves the working pool as it is.
        std::function<void(PoolNode&)> set;
        std::string error;
    };
    // The second case is wrong in two ways and so fixes the order: the pair is looked up before
    // the amount is parsed. A router fee equal to the amount is refused like a larger one, because
    // nothing would be left to swap.
    const Case cases[] = {
        {"an unknown pair", kToken0, "0x4444444444444444444444444444444444444444", "1000", nullptr,
         "No pool for this pair"},
        {"an unknown pair before a bad amount", kToken0, "0x4444444444444444444444444444444444444444", "x", nullptr,
         "No pool for this pair"},
        {"a bad amount", kToken0, kToken1, "1.5", nullptr, "bad amount 1.5"},
        {"a router fee equal to the amount", kToken0, kToken1, "1000", [](PoolNode& p) { p.routerFee = 1000; },
         "Amount is too small to cover the swap fee"},
        {"a router fee above the amount", kToken0, kToken1, "1000", [](PoolNode& p) { p.routerFee = 5000; },
         "Amount is too small to cover the swap fee"},
        {"no liquidity", kToken0, kToken1, "1000", [](PoolNode& p) { p.liquidity = 0; },
         "Not enough liquidity for this swap"},
        {"no price", kToken0, kToken1, "1000", [](PoolNode& p) { p.price = 0; }, "Not enough liquidity for this swap"},
        {"a token that is no address", "0x11", kToken1, "1000", nullptr, "invalid address: 0x11"},
        {"a reverted pool read", kToken0, kToken1, "1000",
         [](PoolNode& p) { p.node.error("eth_call", R"({"code":3,"message":"execution reverted"})"); },
         "RPC error 3: execution reverted"},
    };
    for (const auto& c : cases) {
        PyrinRig rig;
        if (c.set) c.set(rig.pool);
        EXPECT_EQ(errorOf([&] { rig.swap->quotes().pyrinQuote(c.tokenIn, c.tokenOut, c.amount, 3000); }), c.error) << c.name;
    }
    // A bundle without the exchange's contracts offers no Pyrin swaps.
    SwapBundle none;
    // This rig's bundle gives a chain id and an explorer prefix but no Pyrin contracts, so there
    // is no fallback to quote with.
    SwapRig rig;
    EXPECT_EQ(errorOf([&] { rig.swap->quotes().pyrinQuote(kToken0, kToken1, "1000", 3000); }), SwapConstants::unsupportedNetwork);
}

// With 18 decimals 0.001 is 10^15 units, the amount quoted directly above, so the same pool output
// must come back through the form's entry point.
TEST(SwapPyrinQuote, TheFormsQuoteOnTheUlvarChain)
{
    PyrinRig rig;
    const SwapNetwork ulvar{kUlvarChain, "", std::nullopt, "Ulvar", "", "ULVAR"};
    const SwapSelection from{ulvar, SwapToken{18, false, std::nullopt, "A", "A", kToken0}};
    const SwapSelection to{ulvar, SwapToken{18, false, std::nullopt, "B", "B", kToken1}};
    SwapQuote quote = rig.swap->quotes().quote(from, to, "0.001", "");
    EXPECT_EQ(quote.error, "");
    // Six decimals are for display; the exact figure is in outputUnits.
    EXPECT_EQ(quote.output, "0.000996");
    EXPECT_EQ(quote.outputUnits, "996006981039903");
    EXPECT_EQ(quote.outputUsd, 0);
    // The pool's result is kept out of the deBridge field, so later code can tell which route
    // produced the estimate.
    EXPECT_EQ(quote.debridgeEstOutputWei, "");
    rig.pool.liquidity = 0;
    quote = rig.swap->quotes().quote(from, to, "0.001", "");
    // The form gets a failure as text in the record, with no output, where the direct call throws.
    EXPECT_EQ(quote.error, "Not enough liquidity for this swap");
    EXPECT_EQ(quote.output, "");
}

TEST(SwapUlvarClient, SigningUseChecksTheNodesChainOnce)
{
    PyrinRig rig;
    EXPECT_EQ(errorOf([&] { rig.swap->context().ulvarClient("not a url"); }), "invalid RPC URL");
    // The chain id is known without asking the node, as the empty call list on the next line
    // shows.
    EXPECT_EQ(rig.swap->context().ulvarClient(rig.pool.node.url())->chainId(), 4242424242u);
    EXPECT_TRUE(rig.pool.node.calls("eth_chainId").empty());

    rig.swap->quotes().checkedUlvarClient(rig.pool.node.url());
    rig.swap->quotes().checkedUlvarClient(rig.pool.node.url());
    // A passed check is remembered for the URL: two uses, one request.
    EXPECT_EQ(rig.pool.node.calls("eth_chainId").size(), 1u);

    PoolNode other;
    other.node.result("eth_chainId", R"("0x1")");
    // Asked twice on purpose: a refused node must stay refused and not slip through on the second
    // use.
    EXPECT_EQ(errorOf([&] { rig.swap->quotes().checkedUlvarClient(other.node.url()); }),
              "The Ulvar RPC reports chain 1, not the Ulvar chain 4242424242");
    EXPECT_EQ(errorOf([&] { rig.swap->quotes().checkedUlvarClient(other.node.url()); }),
              "The Ulvar RPC reports chain 1, not the Ulvar chain 4242424242");
}
