// The Pyrin pool quote on anvil, standing in for the Ulvar chain (the bundle names its chain id):
// our own test pool, factory and fee manager (tests/fixtures/evm/PyrinTestPools.sol), whose swap
// rounds every step in the pool's favour, against the engine's quote from the pool's state.
#include <gtest/gtest.h>

#include "Anvil.hpp"
#include "AnvilTokens.hpp"
#include "Encoding/Hex.hpp"
#include "FakeServer.hpp"
#include "KeySigner.hpp"
#include "Network/JSONRPCClient.hpp"
#include "RPCProxy.hpp"
#include "Session/SessionError.hpp"
#include "SessionWallet.hpp"
#include "StandinServer.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The key of anvilDeveloper, the node's first development account.
const std::string kDeveloperKey = "0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80";

// A number as one 32-byte call argument in hex, without 0x so that it can be joined to a selector:
// \"1\" becomes 63 zeros and a 1. The text must be a decimal that fits 256 bits, as both results
// are used unchecked.
std::string wordHex(const std::string& decimal) { return hex(*UIntBytes::fromText(decimal)->word()); }
// An address is 20 bytes; the 24 zero digits are the 12 bytes that pad it on the left to a 32-byte
// word.
std::string addressHex(const std::string& address) { return std::string(24, '0') + hex(Ethereum::addressBytes(address)); }

// Sends from anvil's development account and mines; the receipt.
Json sent(EVMClient& node, const std::string& to, const std::string& data)
{
    JsonObject tx;
    tx.set("from", anvilDeveloper);
    // A transaction without a recipient creates a contract, which is how deployed() uses this
    // function.
    if (!to.empty()) tx.set("to", to);
    tx.set("data", data);
    // Ten million gas, fixed, so no estimate is needed for deployments or calls.
    tx.set("gas", "0x989680");
    Json hash = anvilCall(node, "eth_sendTransaction", {Json(std::move(tx))});
    // The receipt is read on the next line, so the block has to exist by then.
    anvilCall(node, "evm_mine");
    Json receipt = anvilCall(node, "eth_getTransactionReceipt", {hash});
    // A reverted transaction is mined too and has a receipt, so the status has to be checked. The
    // message shows the first ten characters of the data, which for a call are 0x and the
    // four-byte selector.
    EXPECT_EQ(*receipt.find("status")->string(), "0x1") << data.substr(0, 10);
    return receipt;
}

std::string deployed(EVMClient& node, const std::string& bytecode)
{
    // The node works out the new contract's address and reports it in the receipt of a creation
    // transaction.
    return *sent(node, "", bytecode).find("contractAddress")->string();
}

// Two mock tokens in one pool of price 1 (Q96) and liquidity 1e18, fee 3000, with the factory and
// fee manager that find and charge it.
struct PyrinChain {
    // Declared before the node client, whose initialiser uses it.
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<EVMClient> node = EVMClient::connect(anvilURL(), session);
    nlohmann::json pyrin = fixture("evm/pyrin.json");
    std::string tokenA, tokenB, factory, feeManager, pool, router;

    // The order matters, since later steps need addresses from earlier ones: the pool needs both
    // tokens and the factory, its holdings need the pool's address, and the router takes the
    // factory in its constructor. Each step is mined before the next starts.
    PyrinChain()
    {
        const auto contracts = fixture("evm/contracts.json");
        const std::string token = contracts["contracts"]["MockToken"]["bytecode"];
        // The same bytecode deployed twice gives two contracts, because the address depends on the
        // sender's nonce. Which of the two the pool takes as its first token is not assumed;
        // poolOutput asks the pool.
        tokenA = deployed(*node, token);
        tokenB = deployed(*node, token);
        for (const std::string& t : {tokenA, tokenB})
            sent(*node, t, "0x40c10f19" + addressHex(anvilDeveloper) + wordHex("1000000000000000000000")); // mint
        factory = deployed(*node, pyrin["contracts"]["PyrinTestFactory"]["bytecode"]);
        feeManager = deployed(*node, pyrin["contracts"]["PyrinTestFeeManager"]["bytecode"]);
        // Five arguments follow the selector: the two tokens, the fee, the starting square-root
        // price and the liquidity.
        sent(*node, factory,
             pyrin["selectors"]["createPool"].get<std::string>() + addressHex(tokenA) + addressHex(tokenB) +
                 wordHex("3000") + wordHex(SwapQuotes::q96().description()) + wordHex("1000000000000000000"));
        // The address is looked up through the factory, the same way a pool is found by pair and
        // fee. A read takes raw bytes, so the selector loses its 0x here, while sent() takes hex
        // text with it.
        pool = SwapQuotes::addressWord(node->call(factory, *fromHex(pyrin["selectors"]["getPool"].get<std::string>().substr(2) +
                                                                     addressHex(tokenA) + addressHex(tokenB) + wordHex("3000"))));
        for (const std::string& t : {tokenA, tokenB}) // the pool's holdings, which it pays out from
            sent(*node, t, "0x40c10f19" + addressHex(pool) + wordHex("1000000000000000000000"));
        // Constructor arguments are encoded after the bytecode, so the factory's address is
        // appended as one word.
        router = deployed(*node, pyrin["contracts"]["PyrinTestRouter"]["bytecode"].get<std::string>() + addressHex(factory));
    }

    // The data is hex without 0x, and the result is the first 32-byte word of the answer.
    BigUInt read(const std::string& contract, const std::string& data) const
    {
        return SwapQuotes::word(node->call(contract, *fromHex(data)), 0);
    }
    BigUInt balanceOf(const std::string& token, const std::string& owner) const
    {
        return read(token, "70a08231" + addressHex(owner));
    }
    BigUInt allowance(const std::string& token) const
    {
        // What the developer account lets the router spend. The allowance that poolOutput gives
        // goes to the pool and does not count here.
        return read(token, "dd62ed3e" + addressHex(anvilDeveloper) + addressHex(router));
    }
    BigUInt routerRead(const char* selector) const
    {
        // The name must be in the fixture's selector table, as a lookup in a const object does not
        // cater for a missing key.
        return read(router, pyrin["selectors"][selector].get<std::string>().substr(2));
    }
    uint64_t nonce() const
    {
        // At \"latest\" this counts mined transactions of the account, so the difference between
        // two readings is the number sent in between. The rig's own setup sends from the same
        // account, so a test takes its first reading after the setup.
        return Quantity::decodeUInt64(anvilCall(*node, "eth_getTransactionCount", {Json(anvilDeveloper), Json("latest")}));
    }

    void setRouterFee(const std::string& fee)
    {
        sent(*node, feeManager, pyrin["selectors"]["setRouterFee"].get<std::string>() + wordHex(fee));
    }

    // What the pool itself pays for `amountIn` of `tokenIn` (its swap, read without mining it).
    BigUInt poolOutput(const std::string& tokenIn, const std::string& amountIn)
    {
        // The read below runs on the chain's current state, where the pool collects the input from
        // the caller, so the approval has to be mined first.
        sent(*node, tokenIn, "0x095ea7b3" + addressHex(pool) + wordHex(amountIn)); // approve
        // Selector 0dfe1681 is token0(). The direction is true when the input is the pool's first
        // token. The addresses are compared as text, so both must be in the same letter case.
        const bool zeroForOne = tokenIn == SwapQuotes::addressWord(node->call(pool, *fromHex("0dfe1681")));
        const Bytes data = *fromHex(pyrin["selectors"]["swap"].get<std::string>().substr(2) + addressHex(anvilDeveloper) +
                                    wordHex(zeroForOne ? "1" : "0") + wordHex(amountIn));
        // The call is made as the developer account, because that is whose tokens and allowance
        // the swap draws on. As nothing is mined, the pool's price stays put for the next case.
        return SwapQuotes::word(node->call(pool, data, anvilDeveloper), 0);
    }

    std::string bundle() const
    {
        // The node's own chain id is named as the Ulvar chain, which is what lets the engine
        // accept this node; see the test that refuses another.
        return R"({"ulvarChainId":)" + std::to_string(node->chainId()) + R"(,"pyrinDexFallback":{"router":")" + router +
               R"(","poolFactory":")" + factory + R"(","feeManager":")" + feeManager + R"("}})";
    }
};

// The chain comes first because the bundle's text holds the addresses it deployed, and the service
// comes last because it needs the bundle, the maker and the clock in place.
struct PyrinAnvilRig {
    PyrinChain chain;
    SwapBundle bundle{chain.bundle()};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    FakeServer maker; // no configuration from the backend: the bundle's contracts serve
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<SwapService> swap = [this] {
        // Set before the service is made, so no request for the configuration can get a different
        // answer.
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
    // The second fee is a thousandth of the amount: 1e12 out of 1e15.
    for (const char* fee : {"0", "1000000000000"})
        for (bool forward : {true, false}) {
            // The quote reads the router fee from the chain, so it has to be set there before
            // quoting.
            rig.chain.setRouterFee(fee);
            const std::string& in = forward ? rig.chain.tokenA : rig.chain.tokenB;
            const std::string& out = forward ? rig.chain.tokenB : rig.chain.tokenA;
            const std::string amount = "1000000000000000";
            const BigUInt quoted = rig.swap->quotes().pyrinQuote(in, out, amount, 3000).amountOut;
            // The pool knows nothing of the router's flat fee, so the test takes it off by hand:
            // with a fee of 1e12 the pool is asked about 999000000000000. The pool's own 0.3
            // percent is charged inside its swap.
            const BigUInt paid = rig.chain.poolOutput(in, (*BigUInt::fromText(amount) - *BigUInt::fromText(fee)).description());
            const std::string where = std::string(forward ? "A to B" : "B to A") + ", router fee " + fee;
            // The quote may be above what the pool pays, by at most three units, but not below it.
            EXPECT_GE(quoted, paid) << where;
            EXPECT_LE(quoted, paid + BigUInt(roundingSteps)) << where << ": " << quoted.description() << " against "
                                                          << paid.description();
            // Keeps two results that agree on nothing from passing. At price 1, 1e15 less 0.3
            // percent is 997e12; the router fee and the price's own movement take about 0.1
            // percent each, which still leaves more than 990e12.
            EXPECT_GT(quoted, BigUInt(990'000'000'000'000)) << where;
        }
}

TEST(SwapPyrinOnAnvil, UnknownPairsAndFeesThatTakeTheWholeAmount)
{
    PyrinAnvilRig rig;
    const std::string stranger = "0x00000000000000000000000000000000005a9e01";
    EXPECT_EQ(errorOf([&] { rig.swap->quotes().pyrinQuote(rig.chain.tokenA, stranger, "1000", 3000); }), "No pool for this pair");
    // The tokens are right but the fee tier is not: a pool is found by pair and fee together, and
    // this one was made with 3000.
    EXPECT_EQ(errorOf([&] { rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1000", 500); }),
              "No pool for this pair");
    rig.chain.setRouterFee("1000");
    // A fee equal to the amount is refused as well: 1000 less 1000 leaves nothing to swap. With
    // 1001 a single unit is left and the quote goes through.
    EXPECT_EQ(errorOf([&] { rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1000", 3000); }),
              "Amount is too small to cover the swap fee");
    EXPECT_EQ(rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1001", 3000).amountOut.description(), "1");
}

TEST(SwapPyrinOnAnvil, TheUlvarClientRefusesANodeOfAnotherChain)
{
    PyrinChain chain;
    {
        // The bundle lives in this inner block, so it is gone before the one naming another chain
        // is made below.
        SwapBundle bundle{chain.bundle()};
        SwapService swap(SwapEndpoints{"http://127.0.0.1:9", {}}, nullptr, chain.session);
        EXPECT_EQ(swap.quotes().checkedUlvarClient(anvilURL())->chainId(), chain.node->chainId());
    }
    SwapBundle other{R"({"ulvarChainId":4242424242})"};
    SwapService swap(SwapEndpoints{"http://127.0.0.1:9", {}}, nullptr, chain.session);
    // The message names both ids, the one the node reports and the one the bundle expects, so a
    // wrong node can be told from a wrong setting.
    EXPECT_EQ(errorOf([&] { swap.quotes().checkedUlvarClient(anvilURL()); }),
              "The Ulvar RPC reports chain " + std::to_string(chain.node->chainId()) + ", not the Ulvar chain 4242424242");
}

namespace {

// The router swap through the engine's execute, over a proxy that mines each transaction.
struct PyrinSwapRig {
    PyrinChain chain;
    SwapBundle bundle{chain.bundle()};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    FakeServer maker;
    // Declared before the service, which needs its address.
    RPCProxy proxy{anvilURL()};
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<SwapService> swap = [this] {
        maker.reply("GET", "/api/v2/pyrin-pools/ulvar_fetchConfig", 503, "");
        SwapEndpoints endpoints{maker.url(), {}};
        // The service reaches the node through the proxy while the rig's own reads go to anvil
        // directly, so the proxy's log holds the engine's calls alone.
        endpoints.pyrinRPC = proxy.url();
        auto service = std::make_shared<SwapService>(endpoints, nullptr, session, clock);
        service->execution().setUlvarGasHooks({}, {});
        return service;
    }();

    // Both chain ids are the node's, which makes this a swap within the Ulvar chain, routed to the
    // Pyrin pool. The amount is in whole tokens, so \"0.001\" with 18 decimals is 1e15 units,
    // while the confirmed output is already in the smallest unit.
    SwapExecution::Params params(const std::string& amount, std::optional<std::string> confirmed)
    {
        const int64_t ulvar = static_cast<int64_t>(chain.node->chainId());
        SwapExecution::Params p(ulvar, ulvar, SwapToken{18, false, std::nullopt, "Token A", "TKA", chain.tokenA},
                              SwapToken{18, false, std::nullopt, "Token B", "TKB", chain.tokenB}, amount, anvilDeveloper,
                              std::make_shared<WalletsSigner>(signerOf(kDeveloperKey)));
        p.estimatedOutputWei = std::move(confirmed);
        return p;
    }
};

// The session's signer as a run meets it, with the user locking the wallet as soon as a
// transaction of the run has left: every key is the session's to lend, and it refuses once locked.
class LockAfterFirstSend final : public AccountSigner {
public:
    // Keeps a reference to the proxy, which must outlive this signer; the session is shared
    // instead.
    LockAfterFirstSend(std::shared_ptr<AuthSession> session, const RPCProxy& proxy)
        : session_(std::move(session)), proxy_(proxy)
    {
    }
    bool holds(std::string_view address) const override { return session_->holds(address); }
    void lendEVMKey(std::string_view address, const std::function<void(BytesView key)>& use) const override
    {
        session_->lendEVMKey(address, use);
        // Read after the lend has returned. The session locks at the end of the first lend by
        // which a raw transaction has left, and the session itself refuses the next one. Checking
        // the log before lending would not lock in time for a send made during the lend.
        if (!proxy_.calls("eth_sendRawTransaction").empty()) session_->lock();
    }
    void lendSolanaKey(std::string_view publicKey, const std::function<void(std::string_view key)>& use) const override
    {
        session_->lendSolanaKey(publicKey, use);
    }

private:
    std::shared_ptr<AuthSession> session_;
    const RPCProxy& proxy_;
};

// A stored wallet of anvil's development account, unlocked.
Wallets developerWallet()
{
    WalletAccount account;
    account.publicKey = anvilDeveloper;
    // The key has to belong to the address above, since the account is looked up by address and
    // signs with this key.
    account.privateKey = SecretString(kDeveloperKey);
    account.accountName = "Account 1";
    account.type = "EVM";
    Wallets lists;
    lists.EVM = {account};
    lists.ACTIVE = account;
    return lists;
}

} // namespace

TEST(SwapPyrinOnAnvil, AFirstRunApprovesExactlyAndSwapsAndAnAllowanceInPlaceSendsOneTransaction)
{
    PyrinSwapRig rig;
    // Without a router fee the whole amount reaches the pool.
    rig.chain.setRouterFee("0");
    const std::string amount = "1000000000000000"; // 0.001
    // This quote plays the output the user confirmed; execute takes a new one of its own and holds
    // it against this.
    const BigUInt quoted = rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, amount, 3000).amountOut;
    const BigUInt before = rig.chain.balanceOf(rig.chain.tokenB, anvilDeveloper);
    // Read after the fee was set, because that transaction came from the same account.
    const uint64_t nonce = rig.chain.nonce();

    const auto result = rig.swap->execution().execute(rig.params("0.001", quoted.description()));
    EXPECT_EQ(result.swapType, SwapType::ulvarPyrinDex);
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(rig.chain.nonce(), nonce + 2); // the approval and the swap
    EXPECT_TRUE(rig.chain.allowance(rig.chain.tokenA).isZero()); // exactly the amount, all used
    // The run keeps its default slippage and the expected minimum is worked out at 1 percent, so
    // this also pins the default: a confirmed 1000000 would give 990000.
    const BigUInt minimum = *BigUInt::fromText(SwapExecution::minimumOutput(quoted.uintBytes(), 1.0).description());
    // The router records the minimum it was called with, so this checks what was sent and not just
    // what was computed.
    EXPECT_EQ(rig.chain.routerRead("lastMinimum"), minimum);
    EXPECT_GE(rig.chain.balanceOf(rig.chain.tokenB, anvilDeveloper), before + minimum);
    EXPECT_EQ(rig.chain.routerRead("swaps"), BigUInt(1));
    // The deadline is the latest block's time and 300 s, not the manual clock's.
    EXPECT_LT(rig.chain.routerRead("lastDeadline"), BigUInt(1'800'000'000));

    // An allowance already in place: the swap alone.
    sent(*rig.chain.node, rig.chain.tokenA, "0x095ea7b3" + addressHex(rig.chain.router) + wordHex(amount));
    const uint64_t second = rig.chain.nonce();
    // The first swap moved the pool's price, so the earlier quote no longer describes what this
    // one pays.
    const BigUInt again = rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, amount, 3000).amountOut;
    rig.swap->execution().execute(rig.params("0.001", again.description()));
    EXPECT_EQ(rig.chain.nonce(), second + 1);
    EXPECT_EQ(rig.chain.routerRead("swaps"), BigUInt(2));
}

// Every signature of the run is the session's: locked before the run, nothing is asked of the chain;
// locked once the approval has left, the approval is mined and the swap is never signed.
TEST(SwapPyrinOnAnvil, ALockedSessionSignsNothingMoreAndTheRunEndsWithItsSentence)
{
    PyrinSwapRig rig;
    rig.chain.setRouterFee("0");
    // Starts unlocked; the test then locks and unlocks it around the runs.
    SessionWallet wallet(developerWallet());
    const std::string amount = "1000000000000000"; // 0.001
    const BigUInt quoted = rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, amount, 3000).amountOut;
    // Made once and used for all three runs; just the signer is exchanged between them.
    SwapExecution::Params p = rig.params("0.001", quoted.description());
    const uint64_t nonce = rig.chain.nonce();

    wallet.lock();
    p.signer = wallet.session();
    // The quote above went through the proxy too, so its calls are cleared before the log is
    // expected to be empty.
    rig.proxy.clear();
    EXPECT_EQ(errorOf([&] { rig.swap->execution().execute(p); }), SessionError::locked);
    // Not even a read went out: the lock is noticed before the run asks the chain for anything.
    EXPECT_TRUE(rig.proxy.methods().empty());
    EXPECT_EQ(rig.chain.nonce(), nonce);

    wallet.unlock();
    // This signer decides by the proxy's log, which must hold no earlier send. It does not: the
    // log was cleared and the refused run added nothing.
    p.signer = std::make_shared<LockAfterFirstSend>(wallet.session(), rig.proxy);
    EXPECT_EQ(errorOf([&] { rig.swap->execution().execute(p); }), SessionError::locked);
    EXPECT_EQ(wallet.session()->state(), AuthSession::State::locked);
    EXPECT_EQ(rig.proxy.calls("eth_sendRawTransaction").size(), 1u);
    EXPECT_EQ(rig.chain.nonce(), nonce + 1); // the approval, mined
    // The full amount is still approved, since no swap has used it. The last run relies on that.
    EXPECT_EQ(rig.chain.allowance(rig.chain.tokenA), *BigUInt::fromText(amount));
    EXPECT_EQ(rig.chain.routerRead("swaps"), BigUInt(0));

    // Unlocked again, the same run goes through: the approval in place, the swap alone.
    wallet.unlock();
    p.signer = wallet.session();
    // The confirmed output still holds, because no swap has moved the pool's price since the
    // quote.
    rig.swap->execution().execute(p);
    // Two in all since the first reading: the approval of the interrupted run and the swap of this
    // one.
    EXPECT_EQ(rig.chain.nonce(), nonce + 2);
    EXPECT_EQ(rig.chain.routerRead("swaps"), BigUInt(1));
}

TEST(SwapPyrinOnAnvil, AFreshQuoteBelowTheConfirmedMinimumIsRefusedWithNothingSent)
{
    PyrinSwapRig rig;
    rig.chain.setRouterFee("0");
    const BigUInt quoted = rig.swap->quotes().pyrinQuote(rig.chain.tokenA, rig.chain.tokenB, "1000000000000000", 3000).amountOut;
    const uint64_t nonce = rig.chain.nonce();
    // The price moved after the confirmation: the confirmed output was twice what the pool gives now.
    const std::string confirmed = (quoted * BigUInt(2)).description();
    EXPECT_EQ(errorOf([&] { rig.swap->execution().execute(rig.params("0.001", confirmed)); }), SwapConstants::quoteExpired);
    EXPECT_EQ(rig.chain.nonce(), nonce);
    // The quote is checked before the approval, so a refused run leaves no allowance behind.
    EXPECT_TRUE(rig.chain.allowance(rig.chain.tokenA).isZero());
    // A slippage outside 0–100 is refused before anything is read.
    auto p = rig.params("0.001", quoted.description());
    // One above the top of the range. The confirmed output is the true quote here, so the slippage
    // alone is at fault.
    p.slippage = 101;
    EXPECT_EQ(errorOf([&] { rig.swap->execution().execute(p); }), SwapExecution::badSlippage);
    EXPECT_EQ(rig.chain.nonce(), nonce);
}

TEST(SwapWUlvarOnAnvil, AnUlvarSourceTransferGoesToTheCustodyWalletAndTheBackendIsTold)
{
    PyrinChain chain;
    const std::string custody = "0x00000000000000000000000000000000000c0570";
    // The custody wallet is also listed as a deposit address, so the recipient the run picks
    // appears in both settings.
    SwapBundle bundle(R"({"ulvarChainId":)" + std::to_string(chain.node->chainId()) + R"(,"dexCustodyWallet":")" + custody +
                      R"(","wulvarDepositAddresses":[")" + custody + R"("]})");
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    // Declared before the server that works on it. The test reads the recorded requests from this
    // state directly.
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    RPCProxy proxy{anvilURL()};
    auto session = std::make_shared<URLSession>();
    SwapService swap(SwapEndpoints{maker.url(), {}}, nullptr, session, clock);
    swap.execution().setUlvarGasHooks({}, {});
    std::atomic<int> delays{0};
    // Counts the waits and returns at once, so the retries take no real time.
    swap.setDelay([&](double) { ++delays; });
    const int64_t ulvar = static_cast<int64_t>(chain.node->chainId());
    // The source is the chain's native coin, marked native and without a token address, so this is
    // a plain transfer with no approval. The destination is chain 1.
    SwapExecution::Params p(ulvar, 1, SwapToken{18, true, std::nullopt, "Ulvar", "ULVAR", ""},
                          SwapToken{18, false, std::nullopt, "Ulvar on Ethereum", "ULVAR", ""}, "0.25", anvilDeveloper,
                          std::make_shared<WalletsSigner>(signerOf(kDeveloperKey)));
    // This route takes its RPC address from the run's parameters, where the Pyrin rig sets it in
    // the service's endpoints.
    p.rpc = proxy.url();
    WUlvarQuote quote;
    quote.quoteId = "q-41";
    quote.expectedOutput = 0.24;
    p.wulvarQuote = quote;
    auto balance = [&](const std::string& who) { return BigUInt(chain.node->balance(who)); };
    // The custody balance is compared by difference, so coins left on a node that is used again do
    // not matter.
    const BigUInt before = balance(custody);

    const auto result = swap.execution().execute(p);
    EXPECT_EQ(result.swapType, SwapType::wulvarSwap);
    EXPECT_EQ(result.quoteId, "q-41");
    EXPECT_FALSE(result.notice);
    // 0.25 with 18 decimals is 25e16. The match is exact because the sender pays the gas, not the
    // custody wallet.
    EXPECT_EQ(balance(custody), before + BigUInt(250'000'000'000'000'000));
    const JsonArray requests = state.records("swap.requests");
    ASSERT_EQ(requests.size(), 1u);
    const Json& request = *requests[0].find("body");
    EXPECT_EQ(*request.find("srcNetwork")->string(), "UlvarEVM");
    EXPECT_EQ(*request.find("txQuote")->string(), "q-41");
    const JsonArray executions = state.records("swap.executions");
    ASSERT_EQ(executions.size(), 1u);
    // The whole body is compared as text, so an extra field or a different order would fail as
    // well.
    EXPECT_EQ(executions[0].find("body")->dump(), R"({"quoteId":"q-41","txHash":")" + result.hash + R"("})");

    // A backend that never confirms: the swap stands with its hash and the notice, after retries.
    const std::string initiate = "/api/v2/wulvar-swap/ulvar_initiateSwapExecution";
    // Just this route fails; the rest of the maker goes on answering, so the run gets as far as
    // sending its transfer.
    maker.reply("POST", initiate, 503, R"({"status":"error","message":"busy"})");
    // The first run has already used this route, so its requests are taken off below.
    const int asked = requestsTo(maker, initiate);
    const auto unconfirmed = swap.execution().execute(p);
    EXPECT_FALSE(unconfirmed.hash.empty());
    EXPECT_EQ(unconfirmed.notice, std::string(SwapExecution::payoutUnconfirmed));
    EXPECT_EQ(requestsTo(maker, initiate) - asked, SwapExecution::initiateAttempts);
    // There is one wait fewer than attempts, as none follows the last. The counter is not reset
    // between the runs, so this also shows that the first one did not wait.
    EXPECT_EQ(delays.load(), SwapExecution::initiateAttempts - 1);
    // Two transfers of 0.25: the coins had already moved when the confirmation failed, which is
    // why the run returns a hash with a notice and not an error.
    EXPECT_EQ(balance(custody), before + BigUInt(500'000'000'000'000'000));
}
