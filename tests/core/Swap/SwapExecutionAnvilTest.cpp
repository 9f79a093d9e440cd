// Swap execution end to end on a local chain: BNB Chain's seed on its own anvil, the stand-in's
// deBridge answering with transactions to our DLN source stub (tests/fixtures/evm/DlnSourceStub.sol),
// the stand-in's maker keeping the swap log, and the service on a manual clock. What the wallet
// signed is read back from the chain: the stub's log, the node's transactions and the raw bytes.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "AnvilAutomine.hpp"
#include "CallData.hpp"
#include "DeBridgeRoutes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Fixtures.hpp"
#include "KeySigner.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/JSONRPCClient.hpp"
#include "RPCProxy.hpp"
#include "Router.hpp"
#include "Encoding/Decimal.hpp"
#include "Swap/SwapHistoryRules.hpp"
#include "SwapRig.hpp"
#include "Wallet/TransactionStore.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The fixture runs one chain only, this one. Every swap here starts on it; chain 1 appears as a
// destination that has no node of its own.
constexpr int64_t kBsc = 56;
// The stub's address is in the bundle's contract list for chains 56 and 1, so swaps to it pass the
// contract check. It is compared without regard to case, because the node answers addresses in
// lower case.
const std::string kStub(standin::DeBridgeRoutes::dlnStub);
const std::string kUsdt = "0x55d398326f99059fF775485246999027B3197955";
// The decimals matter in the expected figures: both 0.25 BNB and 12 USDT scale by 10^18, giving
// 250000000000000000 and 12000000000000000000.
const SwapToken kBnb{18, true, std::nullopt, "BNB", "BNB", ""};
const SwapToken kUsdtToken{18, false, std::nullopt, "Binance-Peg BSC-USD", "USDT", kUsdt};
const SwapToken kEthNative{18, true, std::nullopt, "Ether", "ETH", ""};
const std::string kZeroAddress = "0x0000000000000000000000000000000000000000";

// The fields of a raw EIP-1559 transaction (0x02 ‖ RLP list), read as plain RLP.
struct RawFields {
    // Items stand in the order the EIP-1559 format fixes: chain id, nonce, priority fee, maximum
    // fee, gas limit, to, value, data, access list, then the three signature values. That makes
    // 12, and the tests index them by position.
    std::vector<Bytes> items;
};

// Reads one RLP header at `at`, moves `at` to the first payload byte and returns the payload's
// length. The caller must then advance by that length itself. There is no bounds check beyond what
// the container does, so the input has to be a complete encoding, as the committed fixture and the
// node's raw bytes are.
std::size_t lengthOf(BytesView data, std::size_t& at, bool& list)
{
    const uint8_t lead = data[at++];
    // For long payloads the lead byte says how many length bytes follow, and those are big-endian.
    // The bytes f8 73 mean one length byte, 0xf8 - 0xf7 = 1, and a list of 0x73 = 115 payload
    // bytes.
    auto longLength = [&](std::size_t bytes) {
        std::size_t n = 0;
        for (std::size_t i = 0; i < bytes; ++i) n = n * 256 + data[at++];
        return n;
    };
    // Set before the branches return, so the caller learns the kind for each form of header, short
    // or long.
    list = lead >= 0xc0;
    if (lead < 0x80) {
        // A byte below 0x80 is its own payload and has no header. Stepping back leaves `at` on
        // that byte, so the caller's slice of length 1 picks it up; without the step the slice
        // would hold the byte after it.
        --at;
        return 1;
    }
    // A short string carries its length in the lead byte: 0x94 gives 20, the size of an address,
    // and 0x80 gives 0, an empty item, which is how RLP writes the integer zero.
    if (lead <= 0xb7) return lead - 0x80;
    if (lead < 0xc0) return longLength(lead - 0xb7);
    if (lead <= 0xf7) return lead - 0xc0;
    return longLength(lead - 0xf7);
}

// The top-level items of a typed transaction; nested lists (the access list) are kept whole.
RawFields readTyped(const std::string& rawHex)
{
    // The hex must start with 0x, which is cut off here, and must decode; the result is
    // dereferenced without a check.
    const Bytes raw = *fromHex(rawHex.substr(2));
    EXPECT_EQ(raw.at(0), 0x02);
    // Starts behind the type byte, which lies outside the RLP list and would otherwise be read as
    // a header.
    std::size_t at = 1;
    bool list = false;
    const std::size_t total = lengthOf(raw, at, list);
    EXPECT_TRUE(list);
    RawFields fields;
    // The list header's length sets the end, so the loop stops exactly after the last top-level
    // item. `at` already stands behind that header when this sum is made.
    const std::size_t end = at + total;
    while (at < end) {
        bool nested = false;
        const std::size_t n = lengthOf(raw, at, nested);
        // Only the payload is kept, without its header. The access list therefore becomes one item
        // of raw bytes, and its inner items do not shift the positions of the signature values
        // behind it.
        fields.items.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return fields;
}

// Brings an RLP integer into the same decimal text that the fixture file and the wallet's amounts
// use, so that they compare as strings.
std::string decimal(const Bytes& bigEndian) { return UIntBytes::fromBigEndian(bigEndian).description(); }

// The wallet's service talks to the node through the proxy, while the helpers below ask the node
// directly. The proxy's record therefore holds the service's calls alone, and a test can count
// them exactly. Both servers share one state and one manual clock, so an order made by one can be
// read in the records of the other. Members are destroyed in reverse order, which keeps the clock,
// state and session alive longer than the service that uses them.
class SwapExecutionOnAnvil : public ::testing::Test {
protected:
    // Held by pointer because two tests drop it before they construct a bundle with another
    // contract list. It must exist before the first quote or run, as the contracts a swap may go
    // to come from it.
    std::unique_ptr<SwapBundle> bundle = std::make_unique<SwapBundle>(
        R"({"ulvarChainId":4242424242,"debridgeContracts":{"56":[")" + kStub + R"("],"1":[")" + kStub + R"("]}})");
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    StandinServer debridge{state, "debridge"};
    std::unique_ptr<standin::LocalChains> chains;
    std::unique_ptr<RPCProxy> proxy;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    MemoryStack store; // the wallet's history, where swaps are recorded and settled
    std::shared_ptr<SwapService> swap;
    Accounts::EVMAccount wallet = Accounts::evm(standin::publicTestPhrase, 0);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(signerOf(wallet.privateKey.reveal()));
    std::string node;

    // The order matters: the chain has to be prepared before its address can be read from the
    // state, the proxy needs that address, and the service needs the proxy's.
    void SetUp() override
    {
        chains = std::make_unique<standin::LocalChains>(
            KOVRA_SOURCE_DIR "/tests/peers/node_modules/@foundry-rs/anvil-linux-amd64/bin/anvil", std::vector<uint64_t>{56});
        chains->prepare(state.seed(), standin::ChainContracts::load(KOVRA_FIXTURES_DIR "/evm"), state);
        node = state.chain(56)->rpc;
        proxy = std::make_unique<RPCProxy>(node);
        proxy->mineAfterSend = false; // anvil mines each transaction itself
        // Chain 56 is the only entry in the node map. A test that pretends to swap from another
        // chain must name a node in its params.
        swap = std::make_shared<SwapService>(SwapEndpoints{maker.url(), {{kBsc, proxy->url()}}, debridge.url()},
                                             store.stack.storage, session, clock);
    }
    void TearDown() override
    {
        // The service goes first, so nothing of it is left to call a node that is already stopped.
        swap.reset();
        chains->stop();
    }

    // Goes to the node itself, not the proxy, so a test's own reads never show up in the counts it
    // makes of the service's calls.
    Json rpc(const std::string& method, JsonArray params = {}) const
    {
        return JSONRPCClient(node, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
    }
    // Counts mined transactions only, since it asks at "latest". A transaction that still waits in
    // the node's pool does not raise it, which is why the refusal check also looks for broadcasts
    // in the proxy's record.
    uint64_t nonce() const { return Quantity::decodeUInt64(rpc("eth_getTransactionCount", {Json(wallet.address), Json("latest")})); }
    uint64_t blockNumber() const { return Quantity::decodeUInt64(rpc("eth_blockNumber")); }
    // The wallet's mined transactions after a block, in order.
    std::vector<Json> sentSince(uint64_t block) const
    {
        // Callers take the block number just before the run, after any approval or switch they set
        // up themselves, so that only the run's own transactions are found. Transactions in the
        // pool are not in a block and do not appear.
        std::vector<Json> out;
        for (uint64_t number = block + 1; number <= blockNumber(); ++number) {
            const Json mined = rpc("eth_getBlockByNumber", {Json(Quantity::encode(UIntBytes(number))), Json(true)});
            for (const Json& tx : *mined.find("transactions")->array())
                if (TextCase::lower(JS::string(tx.find("from"))) == TextCase::lower(wallet.address)) out.push_back(tx);
        }
        return out;
    }
    BigUInt read(const std::string& contract, const std::string& data) const
    {
        // The whole answer is read as one hexadecimal integer. This fits functions that return a
        // single number, such as allowance or orders, and would garble one that returns several
        // words.
        const Json answer = rpc("eth_call", {Json::objectOf({{"to", contract}, {"data", data}}), Json("latest")});
        return *BigUInt::jsInteger(*answer.string());
    }
    BigUInt allowance() const
    {
        // The arguments are two 32-byte words in the order of the signature, owner and then
        // spender. Swapping them would ask for what the stub lets the wallet spend.
        Bytes words = standin::CallData::address(wallet.address);
        const Bytes spender = standin::CallData::address(kStub);
        words.insert(words.end(), spender.begin(), spender.end());
        return read(kUsdt, standin::CallData::encode("allowance(address,address)", words));
    }
    // A mined call from an unlocked account of the node (the wallet's own, or the deployer).
    void operate(const std::string& from, const std::string& to, const std::string& data) const
    {
        // The gas is fixed at 0x30d40, which is 200000. The node signs for the account, so the
        // wallet's own signer and the proxy take no part.
        const Json hash = rpc("eth_sendTransaction", {Json::objectOf({{"from", from}, {"to", to}, {"data", data}, {"gas", "0x30d40"}})});
        Json receipt = rpc("eth_getTransactionReceipt", {hash});
        // Waits up to 20 s of real time, 4000 looks 5 ms apart, for the receipt.
        for (int tries = 0; receipt.isNull() && tries < 4000; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            receipt = rpc("eth_getTransactionReceipt", {hash});
        }
        // A failed assertion here leaves only this helper, not the test that called it. The
        // message shows the first ten characters of the data, 0x and the four selector bytes,
        // which tell the calls apart.
        ASSERT_EQ(JS::string(receipt.find("status")), "0x1") << data.substr(0, 10);
    }
    // Sets the allowance from the wallet's own account, so it uses up a nonce and a block. Tests
    // call it before they note the block number; otherwise sentSince() would count it among the
    // run's transactions.
    void approveFromWallet(const BigUInt& amount) const
    {
        Bytes words = standin::CallData::address(kStub);
        const Bytes value = standin::CallData::uint(amount);
        words.insert(words.end(), value.begin(), value.end());
        operate(wallet.address, kUsdt, standin::CallData::encode("approve(address,uint256)", words));
    }
    // Counts from the start of the test, requests made for quotes included. Where a quote may ask
    // the same path, compare with an earlier count or use a counter of the test's own.
    int debridgeRequests(const std::string& path) const { return requestsTo(debridge, path); }
    // The test token's switches: USDT's approval rule, refused approvals, refused transfers.
    static std::string switches(bool usdtLike, bool approvalsRevert, bool transfersRevert)
    {
        // The three flags become three 32-byte words, each 0 or 1, in the order of the function's
        // parameters. Each call sets all three switches, so a flag passed as false turns off what
        // an earlier call had turned on.
        Bytes words;
        for (bool flag : {usdtLike, approvalsRevert, transfersRevert}) {
            const Bytes word = standin::CallData::uint(BigUInt(flag ? 1 : 0));
            words.insert(words.end(), word.begin(), word.end());
        }
        return standin::CallData::encode("setSwitches(bool,bool,bool)", words);
    }
    // Records a swap the engine answered, as the run does.
    void save(const SwapExecution::Result& result, std::optional<std::string> orderId)
    {
        // The order id comes as its own argument and not from the result, so a test can save a
        // swap as if the wallet had never learned the id. Chain and coin symbol are fixed, so this
        // suits swaps from chain 56 only.
        SwapHistory::SubmittedSwap record;
        record.hash = result.hash;
        record.swapType = result.swapType;
        record.fromChainId = kBsc;
        record.wallet = wallet.address;
        record.orderId = std::move(orderId);
        record.pending = result.pending;
        record.coinSymbol = "BNB";
        ASSERT_TRUE(swap->history().saveSwapTransaction(record));
    }
    Json stored(const std::string& hash) const
    {
        // Opens a new store over the same storage, so it sees what was written there and not what
        // the service holds in memory. A hash without a record gives a null value.
        for (const Json& record : TransactionStore(store.stack.storage).all())
            if (JS::string(record.find("hash")) == hash) return record;
        return Json();
    }
    // What a mined transaction cost, from the node's receipt.
    std::string paid(const std::string& hash) const
    {
        // Multiplies the gas used by the price really paid, not by the limit or the maximum fee
        // that was signed. For example, 21000 gas at 1000000000 wei is "21000000000000".
        const Json receipt = rpc("eth_getTransactionReceipt", {Json(hash)});
        return (*BigUInt::jsInteger(JS::string(receipt.find("gasUsed"))) *
                *BigUInt::jsInteger(JS::string(receipt.find("effectiveGasPrice"))))
            .description();
    }

    SwapSelection side(int64_t chainId, const SwapToken& token) const
    {
        // Fills in just the chain and the token; the network's name, node and symbol keep their
        // defaults, since the quotes asked for here do not depend on them.
        SwapSelection selection;
        selection.network.chainId = chainId;
        selection.token = token;
        return selection;
    }
    // Params as the screens build them: the sides, the amount, the wallet and its signer, and the
    // quote's figures.
    SwapExecution::Params confirmed(int64_t to, const SwapToken& sold, const SwapToken& bought, const std::string& amount)
    {
        // The quote goes through the same server as the run. A handler installed before this call
        // therefore also shapes the quote, while one installed afterwards makes the run differ
        // from what was confirmed. Tests choose the order with that in mind.
        const SwapQuote quote = swap->quotes().quote(side(kBsc, sold), side(to, bought), amount, wallet.address);
        EXPECT_EQ(quote.error, "");
        SwapExecution::Params params(kBsc, to, sold, bought, amount, wallet.address, signer);
        // These two figures are the limits the run is held to. The native value is copied only
        // when the quote has one, so an empty text does not pass for a confirmed amount.
        params.payAmountWei = quote.payAmountWei;
        if (!quote.nativeValueWei.empty()) params.nativeValueWei = quote.nativeValueWei;
        return params;
    }
    // What the stub logged for the transaction: {orderId, token, amount, value}.
    struct Taken {
        std::string orderId, token;
        BigUInt amount, value;
    };
    std::vector<Taken> takenIn(const std::string& hash) const
    {
        std::vector<Taken> out;
        // The receipt must exist, so the transaction has to be mined before this is called.
        const Json receipt = rpc("eth_getTransactionReceipt", {Json(hash)});
        for (const Json& log : *receipt.find("logs")->array()) {
            // The receipt also holds logs of other contracts, such as a sold token's transfers,
            // and their topics and data have another layout.
            if (TextCase::lower(JS::string(log.find("address"))) != TextCase::lower(kStub)) continue;
            const std::string data = JS::string(log.find("data"));
            // The order id is the log's first indexed value, behind the topic for the event
            // itself. The data holds token, amount and value as words 0, 1 and 2. The argument
            // readers expect call data with a four-byte selector in front, so four zero bytes are
            // put there; without them each word would be read four bytes too far on.
            out.push_back({JS::string(&(*log.find("topics")->array())[1]), *standin::CallData::addressArgument("0x00000000" + data.substr(2), 0),
                           *standin::CallData::uintArgument("0x00000000" + data.substr(2), 1),
                           *standin::CallData::uintArgument("0x00000000" + data.substr(2), 2)});
        }
        return out;
    }
    void expectRefusedBeforeSigning(const SwapExecution::Params& params, const std::string& error)
    {
        // Three things are checked: the exact message, an unchanged nonce and no broadcast. The
        // last looks at the proxy's whole record, not just at this call, so a test that has
        // already sent a swap must clear the record first. The nonce alone would miss a
        // transaction that was sent but not mined.
        const uint64_t before = nonce();
        try {
            swap->execution().execute(params);
            ADD_FAILURE() << "no refusal: " << error;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), error);
        }
        EXPECT_EQ(nonce(), before);
        EXPECT_TRUE(proxy->calls("eth_sendRawTransaction").empty());
    }
    // The stand-in's answer of a deBridge route, as a JSON value a test may change.
    Json standinAnswer(const httplib::Request& request)
    {
        // Calls the standard routes directly rather than over HTTP. A handler that replaced a
        // route can thus get the normal answer for it without ending up in itself again.
        httplib::Response response;
        standin::answer(standin::RouteSet::standard(), state, "debridge", request, response);
        return Json::parse(response.body);
    }
};

} // namespace

// Follows a coin sale from the single deBridge request to the stub's log, then through the maker's
// records into the wallet's history. A coin needs no approval, so one request, one transaction and
// no contract read are expected.
TEST_F(SwapExecutionOnAnvil, SellingTheNativeCoinOnOneChainIsOneRequestAndOneTransactionOfTheAnswersValue)
{
    auto params = confirmed(kBsc, kBnb, kUsdtToken, "0.25");
    // Set by hand, since confirmed() copies only the two amounts in wei. It leads to one of the 20
    // fields counted in the log below.
    params.estimatedOutputUsd = 149.0;
    const uint64_t block = blockNumber();
    const auto result = swap->execution().execute(params);

    EXPECT_EQ(debridgeRequests("/chain/transaction"), 1);
    EXPECT_TRUE(proxy->calls("eth_call").empty());
    // The whole text is compared, so a mined same-chain swap must not carry a pending flag or an
    // order id either.
    EXPECT_EQ(result.json().dump(), R"({"hash":")" + result.hash + R"(","swapType":"DEBRIDGE_SAME_CHAIN"})");
    const auto sent = sentSince(block);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(TextCase::lower(JS::string(sent[0].find("to"))), TextCase::lower(kStub));
    // 0.25 BNB times 10^18. The value is read from the mined transaction and again from the stub's
    // log, so what was signed and what the contract received are both covered.
    EXPECT_EQ(*BigUInt::jsInteger(JS::string(sent[0].find("value"))), BigUInt(250'000'000'000'000'000));
    const auto taken = takenIn(result.hash);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].value, BigUInt(250'000'000'000'000'000));

    // The maker hears of the swap at once and of its completion 5 s later on the service's clock.
    auto initiated = [&] { return state.records("swap.debridge.initiated"); };
    // The posts to the maker may arrive after execute() has returned, so the test looks up to 5000
    // times, 2 ms apart, about 10 s of real time. The manual clock is not touched here.
    for (int i = 0; i < 5000 && (initiated().empty() || state.records("swap.debridge.completed").empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(initiated().size(), 1u);
    const Json record = *initiated()[0].find("body");
    EXPECT_EQ(record.object()->size(), 20u); // 17, the quote's USD output and the answer's two fees
    // A same-chain swap has no order id in its result, so the transaction hash takes that place in
    // the log.
    EXPECT_EQ(JS::string(record.find("orderId")), result.hash);
    EXPECT_EQ(JS::string(record.find("txHash")), result.hash);
    EXPECT_EQ(JS::string(record.find("srcAmount")), "250000000000000000");
    EXPECT_EQ(JS::string(record.find("srcTokenAddress")), "0x0000000000000000000000000000000000000000");
    EXPECT_EQ(record.find("gasEstimateUsd")->dump(), "0.65");
    // Logged in smallest units with their decimals, the swap comes back in the history in whole
    // units, as every other row of it.
    const std::string estimated = JS::string(record.find("dstEstimatedAmount"));
    ASSERT_FALSE(estimated.empty());
    const auto history = swap->history().load(wallet.address, 1, 50);
    const auto listed = std::find_if(history.data.begin(), history.data.end(),
                                     [&](const Json& item) { return JS::string(item.find("TxHash")) == result.hash; });
    // Must stop the test when the row is absent, because the iterator is dereferenced in the next
    // lines.
    ASSERT_NE(listed, history.data.end());
    EXPECT_EQ(JS::string(listed->find("SrcAmount")), "0.25");
    EXPECT_EQ(JS::string(listed->find("DstEstimatedAmount")),
              Decimal::fromUnits(*BigUInt::fromText(estimated), 18).plainText());
    // The card shows four decimal places, so the history's "0.25" becomes "0.2500".
    EXPECT_EQ(SwapHistoryRules::card(*listed, [](int64_t) { return std::string("BNB Chain"); }, nullptr).source.amount,
              "0.2500");
    ASSERT_EQ(state.records("swap.debridge.completed").size(), 1u);
    const Json completed = *state.records("swap.debridge.completed")[0].find("body");
    EXPECT_EQ(JS::string(completed.find("fulfilledTxHash")), result.hash);
    // The clock starts at 1800000000, so a completion 5 s later is stamped 1800000005 at the
    // earliest. The bound is open upwards because other waits on the same clock may add to it.
    EXPECT_GE(*completed.find("fulfilledTimestamp")->exactInt64(), 1'800'000'005);
}

// The boundary case: an allowance equal to the amount is enough. A comparison that demanded more
// than the amount would send an approval and break the count of one transaction.
TEST_F(SwapExecutionOnAnvil, ATokenWithExactlyEnoughAllowanceIsSoldWithoutAnApproval)
{
    const BigUInt amount = BigUInt(12) * BigUInt::pow10(18);
    approveFromWallet(amount);
    auto params = confirmed(kBsc, kUsdtToken, kBnb, "12");
    const uint64_t block = blockNumber();
    const auto result = swap->execution().execute(params);

    // Selling a token asks deBridge twice, where selling the coin asks once. The single contract
    // read that follows in the checks is the service's look at the allowance; the helper's own
    // reads bypass the proxy.
    EXPECT_EQ(debridgeRequests("/chain/transaction"), 2);
    EXPECT_EQ(proxy->calls("eth_call").size(), 1u);
    const auto sent = sentSince(block);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(JS::string(sent[0].find("hash")), result.hash);
    const auto taken = takenIn(result.hash);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(taken[0].amount, amount);
    EXPECT_EQ(TextCase::lower(taken[0].token), TextCase::lower(kUsdt));
    // The stub pulled the full 12 * 10^18, so nothing remains of the allowance. An amount that
    // differed from the approved one would show here.
    EXPECT_EQ(allowance(), BigUInt());
}

// The other side of the boundary: 11999999999999999999 is allowed and 12000000000000000000 is
// needed. The run then approves the full amount, not the missing unit, because approve() replaces
// an allowance and does not add to it.
TEST_F(SwapExecutionOnAnvil, OneUnitShortIsApprovedForExactlyTheAmountAndMinedBeforeTheSwap)
{
    const BigUInt amount = BigUInt(12) * BigUInt::pow10(18);
    approveFromWallet(amount - BigUInt(1));
    auto params = confirmed(kBsc, kUsdtToken, kBnb, "12");
    const uint64_t block = blockNumber();
    const auto result = swap->execution().execute(params);

    // The short allowance goes to 0 first, then to exactly the amount, each mined before the next.
    const auto sent = sentSince(block);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(TextCase::lower(JS::string(sent[0].find("to"))), TextCase::lower(kUsdt));
    EXPECT_EQ(JS::string(sent[0].find("input")), "0x" + hex(SwapExecution::approveData(kStub, "0")));
    EXPECT_EQ(JS::string(sent[1].find("input")), "0x" + hex(SwapExecution::approveData(kStub, amount.description())));
    // The block numbers must rise strictly. If the swap shared a block with its approval, the run
    // would not have waited for the approval's receipt before it went on.
    EXPECT_LT(Quantity::decodeUInt64(*sent[0].find("blockNumber")), Quantity::decodeUInt64(*sent[1].find("blockNumber")));
    EXPECT_LT(Quantity::decodeUInt64(*sent[1].find("blockNumber")), Quantity::decodeUInt64(*sent[2].find("blockNumber")));
    EXPECT_EQ(JS::string(sent[2].find("hash")), result.hash);
    EXPECT_EQ(allowance(), BigUInt()); // the stub took exactly what was approved
}

TEST_F(SwapExecutionOnAnvil, AShortAllowanceOfATokenThatRefusesChangesIsResetToZeroFirst)
{
    // USDT's rule: a non-zero allowance may only be set to 0.
    operate(std::string(standin::LocalChains::deployer), kUsdt, switches(true, false, false));
    const BigUInt amount = BigUInt(12) * BigUInt::pow10(18);
    // This approval passes although the rule is already on, since the wallet's allowance is still
    // 0 at this point. It is the later change from a non-zero allowance that the token refuses.
    approveFromWallet(amount - BigUInt(1));
    auto params = confirmed(kBsc, kUsdtToken, kBnb, "12");
    // The review says so before the first signature, and its fee covers both approvals.
    const SwapReview review = swap->execution().review(params);
    EXPECT_TRUE(review.resetsApproval);
    EXPECT_FALSE(review.approvalFeeUnits.empty());
    // Binds the run to the review, so the reset, the approval and the swap all have to stay within
    // what was shown.
    params.reviewed = review;
    const uint64_t block = blockNumber();
    const auto result = swap->execution().execute(params);

    const auto sent = sentSince(block);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(JS::string(sent[0].find("input")), "0x" + hex(SwapExecution::approveData(kStub, "0")));
    EXPECT_EQ(JS::string(sent[1].find("input")), "0x" + hex(SwapExecution::approveData(kStub, amount.description())));
    EXPECT_EQ(JS::string(sent[2].find("hash")), result.hash);
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(allowance(), BigUInt()); // the stub took exactly what was approved

    // Without an allowance there is nothing to reset: one approval, then the swap.
    const SwapReview fresh = swap->execution().review(confirmed(kBsc, kUsdtToken, kBnb, "12"));
    // The swap above used up its allowance, so this review starts from 0 again and the token's
    // rule has nothing to object to.
    EXPECT_FALSE(fresh.resetsApproval);
}

TEST_F(SwapExecutionOnAnvil, ACrossChainOrderWithoutAnIdIsLookedUpThreeSecondsLater)
{
    debridge.on("GET", "/dln/order/create-tx", [&](const httplib::Request& request, httplib::Response& response) {
        Json answer = standinAnswer(request);
        if (answer.object()) answer.object()->erase("orderId");
        response.set_content(answer.dump(), "application/json");
    });
    // The handler is already in place, so the quote is made from answers without an order id too.
    auto params = confirmed(1, kBnb, kEthNative, "0.5");
    const int64_t start = std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count();
    std::vector<double> waits;
    // Replaces the real wait: it notes the seconds and moves the manual clock by as much, so the
    // test takes no real time while the clock still shows that the wait happened.
    swap->setDelay([&](double seconds) {
        waits.push_back(seconds);
        clock.advance(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
    });
    const auto result = swap->execution().execute(params);
    // Exactly one wait of 3 s. A second look-up, or a wait before the broadcast, would add an
    // entry to the list.
    EXPECT_EQ(waits, (std::vector<double>{3}));
    ASSERT_EQ(debridgeRequests("/dln/tx/" + result.hash + "/order-ids"), 1);
    EXPECT_GE(std::chrono::duration_cast<std::chrono::seconds>(clock.now().time_since_epoch()).count(), start + 3);

    // The stand-in follows the stub: the order it logged is the one found, and it is fulfilled.
    const auto taken = takenIn(result.hash);
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_EQ(result.orderId, taken[0].orderId);
    EXPECT_EQ(result.swapType, SwapType::debridgeCrossChain);
    const auto status = swap->execution().orderStatus(taken[0].orderId);
    ASSERT_TRUE(status);
    EXPECT_EQ(JS::string(status->find("status")), "Fulfilled");
    // An id deBridge has no order for gives no status at all, rather than an empty one.
    EXPECT_FALSE(swap->execution().orderStatus("0x" + std::string(64, '7')));
    // The order took the amount with the operating expense, and the value adds the fixed fee.
    EXPECT_EQ(taken[0].amount.description(), *params.payAmountWei);
    // The params' native value is therefore the fixed fee alone, not the transaction's whole
    // value: the expected value is the confirmed amount plus that fee.
    EXPECT_EQ(taken[0].value, taken[0].amount + *BigUInt::fromText(*params.nativeValueWei));
}

// Removes both sources of an order id, the answer that creates the order and the later look-up by
// transaction. The run must still succeed, with no id in its result, and the maker's log must
// still get a usable key.
TEST_F(SwapExecutionOnAnvil, WithoutAnOrderIdAnywhereTheLogUsesTheHash)
{
    debridge.on("GET", "/dln/order/create-tx", [&](const httplib::Request& request, httplib::Response& response) {
        Json answer = standinAnswer(request);
        if (answer.object()) answer.object()->erase("orderId");
        response.set_content(answer.dump(), "application/json");
    });
    // deBridge knows no order of the transaction either.
    debridge.fallback([&](const httplib::Request& request, httplib::Response& response) {
        // Only the look-up by transaction is emptied. Other paths without a handler go on to the
        // standard routes, so quotes and the swap itself work as usual.
        if (request.path.starts_with("/dln/tx/")) return response.set_content(R"({"orderIds":[]})", "application/json");
        standin::answer(standin::RouteSet::standard(), state, "debridge", request, response);
    });
    swap->setDelay([](double) {});
    const auto result = swap->execution().execute(confirmed(1, kBnb, kEthNative, "0.5"));
    EXPECT_FALSE(result.orderId);
    // The log post can reach the maker after the run has returned, so the test polls for up to 10
    // s. A missing id must not keep the post from being made.
    for (int i = 0; i < 5000 && state.records("swap.debridge.initiated").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(state.records("swap.debridge.initiated").size(), 1u);
    EXPECT_EQ(JS::string(state.records("swap.debridge.initiated")[0].find("body")->find("orderId")), result.hash);
    EXPECT_TRUE(state.records("swap.debridge.completed").empty()); // tracked by the order status instead
}

TEST_F(SwapExecutionOnAnvil, ASecondOrderAnswerWithoutATransactionIsAnExpiredQuote)
{
    int asked = 0;
    debridge.on("GET", "/dln/order/create-tx", [&](const httplib::Request& request, httplib::Response& response) {
        Json answer = standinAnswer(request);
        // The first answer the run gets is complete and the second lacks its transaction. The run
        // must not fall back on the first one, which may no longer hold.
        if (++asked == 2 && answer.object()) answer.object()->erase("tx");
        response.set_content(answer.dump(), "application/json");
    });
    auto params = confirmed(1, kBnb, kEthNative, "0.5");
    // Starts the count again after the quote, which goes through the same handler. Otherwise the
    // answer without a transaction could be handed out at the wrong step.
    asked = 0;
    expectRefusedBeforeSigning(params, std::string(SwapConstants::quoteExpired));
    EXPECT_EQ(asked, 2);
}

TEST_F(SwapExecutionOnAnvil, TheGasHintIsDoubledInTheSignedTransaction)
{
    // Our reading of a raw transaction first agrees with ethers' on the committed one.
    const auto committed = fixture("evm/dln-stub.json")["transaction"];
    // Checks the small RLP reader against a transaction whose fields are already known, before the
    // test relies on it. A mistake in the reader then fails here and not as a wrong gas limit
    // below.
    const RawFields reference = readTyped(committed["raw"].get<std::string>());
    ASSERT_EQ(reference.items.size(), 12u);
    EXPECT_EQ(decimal(reference.items[0]), committed["chainId"].get<std::string>());
    EXPECT_EQ(decimal(reference.items[1]), std::to_string(committed["nonce"].get<int>()));
    EXPECT_EQ(decimal(reference.items[2]), committed["maxPriorityFeePerGas"].get<std::string>());
    EXPECT_EQ(decimal(reference.items[3]), committed["maxFeePerGas"].get<std::string>());
    EXPECT_EQ(decimal(reference.items[4]), committed["gasLimit"].get<std::string>());
    EXPECT_EQ("0x" + hex(reference.items[5]), TextCase::lower(committed["to"].get<std::string>()));
    EXPECT_EQ(decimal(reference.items[6]), committed["value"].get<std::string>());
    EXPECT_EQ("0x" + hex(reference.items[7]), committed["data"].get<std::string>());

    const auto result = swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "0.1"));
    const Json raw = rpc("eth_getRawTransactionByHash", {Json(result.hash)});
    // Reads the bytes that were signed, as the node keeps them. Item 4 is the gas limit, 300000
    // with the doubling, and items 0 and 5 show that the chain and the contract are those of the
    // swap.
    const RawFields signed_ = readTyped(*raw.string());
    ASSERT_EQ(signed_.items.size(), 12u);
    EXPECT_EQ(decimal(signed_.items[4]), "300000");
    EXPECT_EQ(decimal(signed_.items[0]), "56");
    EXPECT_EQ("0x" + hex(signed_.items[5]), TextCase::lower(kStub));
}

TEST_F(SwapExecutionOnAnvil, AnApprovalThatFailsSendsNoSwap)
{
    // The shared token mock's switch: its approvals revert.
    Bytes switches = standin::CallData::uint(BigUInt(0));
    // Adds the second and third words, 1 and 0, to the first word of 0: USDT's rule off, approvals
    // refused, transfers allowed. The local variable hides the fixture's helper of the same name,
    // so the words are built by hand.
    for (uint64_t flag : {uint64_t{1}, uint64_t{0}}) {
        const Bytes word = standin::CallData::uint(BigUInt(flag));
        switches.insert(switches.end(), word.begin(), word.end());
    }
    operate(std::string(standin::LocalChains::deployer), kUsdt, standin::CallData::encode("setSwitches(bool,bool,bool)", switches));
    auto params = confirmed(kBsc, kUsdtToken, kBnb, "12");
    const uint64_t block = blockNumber();
    EXPECT_THROW(swap->execution().execute(params), std::exception);
    // The refused approval may itself be mined as a failed transaction. So the test does not ask
    // for an empty list, only that none of the wallet's transactions went to the stub.
    for (const Json& tx : sentSince(block)) EXPECT_NE(TextCase::lower(JS::string(tx.find("to"))), TextCase::lower(kStub));
    // Asks the stub as well: its count of orders is still 0, whichever account might have called
    // it.
    EXPECT_EQ(read(kStub, standin::CallData::encode("orders()", {})), BigUInt());
}

TEST_F(SwapExecutionOnAnvil, WhatTheQuoteDidNotShowIsRefusedBeforeAnySignature)
{
    // An approval above the confirmed amount.
    auto token = confirmed(kBsc, kUsdtToken, kBnb, "12");
    // One unit below the 12 * 10^18 that the answer asks for. The smallest possible excess must be
    // refused already, before an approval is sent.
    token.payAmountWei = (BigUInt(12) * BigUInt::pow10(18) - BigUInt(1)).description();
    expectRefusedBeforeSigning(token, std::string(SwapConstants::quoteExpired));
    // A value above it: the order's fixed fee was not shown.
    auto order = confirmed(1, kBnb, kEthNative, "0.5");
    // The amount itself still matches; only the fee on top of it is no longer confirmed. The value
    // the answer asks for then exceeds what the user was shown.
    order.nativeValueWei.reset();
    expectRefusedBeforeSigning(order, std::string(SwapConstants::quoteExpired));
    // No confirmed amounts at all.
    auto bare = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    bare.payAmountWei.reset();
    expectRefusedBeforeSigning(bare, std::string(SwapExecution::quoteAmountsMissing));
    // A node that serves another chain than the one the swap is from.
    auto elsewhere = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    // confirmed() quotes from chain 56 only, so the params are made there and then moved to chain
    // 1. The node has to be named as well, because the service knows none for chain 1. The proxy
    // still answers with chain 56, and signing for chain 1 over it must be refused.
    elsewhere.fromChainId = 1;
    elsewhere.toChainId = 1;
    elsewhere.from = kEthNative;
    elsewhere.to.tokenAddress = "0xdAC17F958D2ee523a2206206994597C13D831ec7";
    elsewhere.to.decimals = 6;
    elsewhere.rpc = proxy->url();
    expectRefusedBeforeSigning(elsewhere, "The RPC node reports chain 56, not chain 1; nothing was signed.");
    // A contract off the bundle's list.
    auto listed = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    // The old list is dropped before the new one is made, while the params were quoted under the
    // old one. Only the contract check can fail now, since the amounts are still the confirmed
    // ones.
    bundle.reset();
    SwapBundle other(R"({"ulvarChainId":4242424242,"debridgeContracts":{"56":["0x0000000000000000000000000000000000000001"]}})");
    expectRefusedBeforeSigning(listed, "deBridge named a contract that this wallet does not swap through on chain 56; nothing was signed.");
}

TEST_F(SwapExecutionOnAnvil, AnUnminedSwapComesBackPendingWithItsHash)
{
    JSONRPCClient control(node, std::make_shared<URLSession>());
    auto params = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    SwapExecution::Result result;
    {
        // The node accepts transactions inside this block but mines none. The run waits for a
        // receipt on the manual clock, gives up and must still hand back the hash, as the swap can
        // be mined at any later time.
        NoAutomine paused(control);
        result = swap->execution().execute(params);
        EXPECT_TRUE(result.pending);
        // The node knows the transaction but has no receipt for it. That is what separates a
        // pending swap from one that was never sent.
        EXPECT_FALSE(rpc("eth_getTransactionByHash", {Json(result.hash)}).isNull());
        EXPECT_TRUE(rpc("eth_getTransactionReceipt", {Json(result.hash)}).isNull());
    }
    EXPECT_EQ(result.json().find("pending")->dump(), "true");
    EXPECT_EQ(result.swapType, SwapType::debridgeSameChain);
}

TEST_F(SwapExecutionOnAnvil, ASlowStepBeforeTheBroadcastRunsOutAndSendsNothing)
{
    // The limit is 1 s, and the handler moves the clock by 2 s while deBridge is being asked. The
    // time is thus over before anything is signed, with no real waiting.
    swap->execution().setTimeout(1);
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        clock.advance(std::chrono::seconds(2));
        response.set_content(standinAnswer(request).dump(), "application/json");
    });
    expectRefusedBeforeSigning(confirmed(kBsc, kBnb, kUsdtToken, "0.1"), SwapExecution::timeoutMessage(1));
}

// The limit's watcher looks at the clock now and then; on a busy machine it may not have looked
// since the limit ran out when the broadcast is due. The broadcast goes by the clock, not by the
// watcher: here the watcher (any thread but the swap's own) finds the clock where it stood.
TEST_F(SwapExecutionOnAnvil, ALimitThatRanOutStopsTheBroadcastBeforeTheWatcherHasLooked)
{
    class UnwatchedClock final : public Clock {
    public:
        // The time the other threads see is taken once, at construction, and stays there. The
        // watcher can therefore never notice that the limit has passed, and only the check on the
        // swap's own thread can stop the broadcast.
        explicit UnwatchedClock(const ManualClock& clock) : clock_(clock), stood_(clock.monotonic()) {}
        WallTime now() const override { return clock_.now(); }
        MonotonicTime monotonic() const override
        {
            // Relies on the swap running on the thread that made this clock, which is the test's.
            // If execute() moved its work to another thread, that thread would see the frozen time
            // and the test would no longer show what it is for.
            return std::this_thread::get_id() == swapThread_ ? clock_.monotonic() : stood_;
        }
        void sleepFor(std::chrono::nanoseconds duration) const override { clock_.sleepFor(duration); }

    private:
        const ManualClock& clock_;
        const MonotonicTime stood_;
        const std::thread::id swapThread_ = std::this_thread::get_id();
    };
    const UnwatchedClock unwatched(clock);
    // Replaces the fixture's service by one that reads the clock above. It has no storage, as no
    // history is needed when nothing may be sent.
    swap = std::make_shared<SwapService>(SwapEndpoints{maker.url(), {{kBsc, proxy->url()}}, debridge.url()}, nullptr,
                                         session, unwatched);
    swap->execution().setTimeout(1);
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        clock.advance(std::chrono::seconds(2));
        response.set_content(standinAnswer(request).dump(), "application/json");
    });
    expectRefusedBeforeSigning(confirmed(kBsc, kBnb, kUsdtToken, "0.1"), SwapExecution::timeoutMessage(1));
    swap.reset(); // before the clock it reads
}

TEST_F(SwapExecutionOnAnvil, ASecondCallForTheSameWalletFailsAtOnceAndOneSwapIsSent)
{
    // Two promises put the two calls in a fixed order: `entered` says that the first run has
    // reached deBridge, and `release` lets it go on.
    std::promise<void> entered, release;
    auto released = release.get_future().share();
    std::atomic<int> calls{0};
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        // Only the first request is held. The guard also keeps the promise from being set twice,
        // which would throw. The wait ends after 30 s, so a failing test does not hang the server
        // for good.
        if (++calls == 1) {
            entered.set_value();
            released.wait_for(std::chrono::seconds(30));
        }
        response.set_content(standinAnswer(request).dump(), "application/json");
    });
    auto params = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    const uint64_t block = blockNumber();
    auto first = std::async(std::launch::async, [&] { return swap->execution().execute(params); });
    // From here on the first run is known to be under way and to hold the wallet. Without this
    // wait the second call could come first and the test would depend on chance.
    entered.get_future().wait();
    try {
        swap->execution().execute(params);
        ADD_FAILURE() << "a second execution ran";
    } catch (const SwapError& error) {
        EXPECT_EQ(std::string(error.what()), SwapExecution::alreadySwapping);
    }
    release.set_value();
    const auto result = first.get();
    EXPECT_EQ(sentSince(block).size(), 1u);
    // One request in all: the second call was turned away before it asked deBridge for anything,
    // not merely before it signed.
    EXPECT_EQ(calls.load(), 1);
    // The wallet is free again once the first has ended.
    EXPECT_NO_THROW(swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "0.1")));
}

TEST_F(SwapExecutionOnAnvil, AFailedLogPostLeavesTheResult)
{
    // Both posts to the maker fail with a server error. The swap is on the chain by then, so a
    // lost log entry must not turn a completed swap into an error for the user.
    maker.reply("POST", "/api/v2/debridge-swap/ulvar_postDeBridgeSwapInitiate", 500, "");
    maker.reply("POST", "/api/v2/debridge-swap/ulvar_postDeBridgeSwapComplete", 500, "");
    const auto result = swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "0.1"));
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(takenIn(result.hash).size(), 1u);
}

TEST_F(SwapExecutionOnAnvil, ASwapBroadcastBeforeTheLimitIsAnsweredWithItsHashHoweverLongItsReceiptTakes)
{
    // A limit of 1 s stands against a receipt wait of 120 s. If the limit still counted after the
    // broadcast, the call would end with the timeout message, and the user would not learn the
    // hash of a swap that was already sent.
    swap->execution().setTimeout(1);
    JSONRPCClient control(node, std::make_shared<URLSession>());
    SwapExecution::Result result;
    {
        NoAutomine paused(control);
        // The receipt wait runs 120 s on the manual clock, far past the limit.
        result = swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "0.1"));
    }
    EXPECT_TRUE(result.pending);
    EXPECT_FALSE(result.hash.empty());
    EXPECT_EQ(takenIn(result.hash).size(), 1u); // mined once the node mines again
}

TEST_F(SwapExecutionOnAnvil, OnlyTheChainClientsLowBalanceBecomesThePlainSentence)
{
    // The node refuses a value above the wallet's coin.
    try {
        // The quote succeeds, since it does not depend on the wallet's balance. It is the node
        // that refuses 10 BNB when the transaction is sent, and this error is the one turned into
        // the plain sentence.
        swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "10"));
        ADD_FAILURE() << "sent without the coin";
    } catch (const SwapError& error) {
        EXPECT_EQ(std::string(error.what()), SwapExecution::lowBalance);
    }
    // deBridge's own refusal is passed on as deBridge said it.
    debridge.reply("GET", "/chain/transaction", 400, R"({"errorCode":8,"errorMessage":"Insufficient funds in the pool"})");
    try {
        swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "0.1"));
        ADD_FAILURE() << "no refusal";
    } catch (const SwapError& error) {
        // The text contains "Insufficient funds", yet it speaks of the pool and not of the wallet.
        // It must come through word for word; matching on the words alone would wrongly tell the
        // user that the wallet is short of coin.
        EXPECT_EQ(std::string(error.what()),
                  "deBridge API request failed: Error invoking remote method 'system:fetchJson': Error: HTTP 400: "
                  R"({"errorCode":8,"errorMessage":"Insufficient funds in the pool"})");
    }
}

TEST_F(SwapExecutionOnAnvil, TheReviewNamesWhatTheRunWillSignAndSignsNothingItself)
{
    const uint64_t before = nonce();
    auto coin = confirmed(kBsc, kBnb, kUsdtToken, "0.25");
    const SwapReview sold = swap->execution().review(coin);
    EXPECT_EQ(sold.chainId, kBsc);
    EXPECT_TRUE(SwapReviewRules::sameAddress(sold.target, kStub));
    // Selling the coin needs no approval and makes no payment to a maker, and the review says so
    // with empty texts. A value that is zero is written as "0" instead, as in the token's review
    // below.
    EXPECT_EQ(sold.spender, "");
    EXPECT_EQ(sold.payee, "");
    EXPECT_EQ(sold.valueUnits, "250000000000000000");
    // The gas hint doubled, at the node's price.
    ASSERT_FALSE(sold.feeUnits.empty());
    EXPECT_GT(*BigUInt::fromText(sold.feeUnits), BigUInt());

    auto token = confirmed(kBsc, kUsdtToken, kBnb, "12");
    const SwapReview approving = swap->execution().review(token);
    EXPECT_TRUE(SwapReviewRules::sameAddress(approving.spender, kStub));
    // The approval is for exactly the sold amount, 12 * 10^18, and not for an unlimited one.
    EXPECT_EQ(approving.approvalUnits, "12000000000000000000");
    EXPECT_EQ(approving.valueUnits, "0");
    EXPECT_FALSE(approving.approvalFeeUnits.empty());
    EXPECT_GT(*BigUInt::fromText(approving.feeUnits), *BigUInt::fromText(approving.approvalFeeUnits));
    EXPECT_EQ(nonce(), before);
    EXPECT_TRUE(proxy->calls("eth_sendRawTransaction").empty());

    // The run bound to the review goes through and pays the reviewed contract.
    coin.reviewed = sold;
    // The same params with the review attached. It also shows that reviewing beforehand leaves
    // nothing behind that would block the run.
    const auto result = swap->execution().execute(coin);
    EXPECT_EQ(takenIn(result.hash).size(), 1u);
}

TEST_F(SwapExecutionOnAnvil, ARunWhoseContractIsNotTheReviewedOneSendsNothing)
{
    const std::string other = "0x00000000000000000000000000000000000D1e5e";
    // Both contracts are on the list now. A refusal can then only come from the comparison with
    // the review, not from the list check.
    bundle.reset();
    SwapBundle both(R"({"ulvarChainId":4242424242,"debridgeContracts":{"56":[")" + kStub + R"(",")" + other + R"("]}})");
    const std::string targetChanged(SwapReviewRules::targetChanged);

    // deBridge names another listed contract after the review.
    auto coin = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    coin.reviewed = swap->execution().review(coin);
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        Json answer = standinAnswer(request);
        Json tx = *answer.find("tx");
        tx.set("to", other);
        answer.set("tx", tx);
        response.set_content(answer.dump(), "application/json");
    });
    expectRefusedBeforeSigning(coin, targetChanged);
    // So does a token's approval: its spender is not the reviewed one, and nothing is approved.
    auto token = confirmed(kBsc, kUsdtToken, kBnb, "12");
    // Written by hand because the handler above is still active: a review asked for now would name
    // the other contract and agree with the run.
    token.reviewed = SwapReview{kBsc, kStub, "", kStub, "12000000000000000000", "0", "", ""};
    expectRefusedBeforeSigning(token, targetChanged);
    EXPECT_EQ(allowance(), BigUInt());

    // The screens' review named another address than the answer does.
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(standinAnswer(request).dump(), "application/json");
    });
    // The reverse case: deBridge answers normally again, and it is the review that names the other
    // contract. The two must agree in both directions.
    coin.reviewed->target = other;
    expectRefusedBeforeSigning(coin, targetChanged);
    // An approval above the reviewed amount, though within the quote.
    token.reviewed->approvalUnits = "11999999999999999999";
    // The run needs 12 * 10^18, which the quote allows, but the review showed one unit less. The
    // review's figure binds the run too, so the lower of the two limits decides.
    expectRefusedBeforeSigning(token, std::string(SwapConstants::quoteExpired));
}

TEST_F(SwapExecutionOnAnvil, AnOrderAskingMoreThanTheConfirmedQuoteOrAnsweringBadlySignsNothing)
{
    auto params = confirmed(1, kBnb, kEthNative, "0.5");
    // Applies one bad answer to both entry points, since a review that accepted it would show the
    // user wrong figures. Any exception will do here; the exact message is checked separately
    // where it is known.
    auto refused = [&](const std::string& name) {
        const uint64_t before = nonce();
        EXPECT_THROW(swap->execution().review(params), std::exception) << name;
        EXPECT_THROW(swap->execution().execute(params), std::exception) << name;
        EXPECT_EQ(nonce(), before) << name;
        EXPECT_TRUE(proxy->calls("eth_sendRawTransaction").empty()) << name;
    };
    // The order's value or amount one unit above what the quote showed.
    for (const char* field : {"value", "amount"}) {
        // The field's name is copied into the handler, because the handler stays installed after
        // this round of the loop has ended. The params were confirmed before it was installed, so
        // only the run sees the changed answer.
        debridge.on("GET", "/dln/order/create-tx", [&, field](const httplib::Request& request, httplib::Response& response) {
            Json answer = standinAnswer(request);
            if (std::string(field) == "value") {
                Json tx = *answer.find("tx");
                tx.set("value", (*BigUInt::fromText(JS::string(tx.find("value"))) + BigUInt(1)).description());
                answer.set("tx", tx);
            } else {
                Json estimation = *answer.find("estimation");
                Json in = *estimation.find("srcChainTokenIn");
                // One unit more than the quote showed. The figure lies two levels deep, so each
                // level is written back into the one above it for the answer to carry the change.
                in.set("amount", (*BigUInt::fromText(JS::string(in.find("amount"))) + BigUInt(1)).description());
                estimation.set("srcChainTokenIn", in);
                answer.set("estimation", estimation);
            }
            response.set_content(answer.dump(), "application/json");
        });
        try {
            swap->execution().execute(params);
            ADD_FAILURE() << field << ": sent";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), SwapConstants::quoteExpired) << field;
        }
        refused(field);
    }
    for (const HostileAnswer& answer : hostileAnswers()) {
        // Each malformed answer replaces the handler before it. None may lead to a signature,
        // whatever form the error takes.
        answerWith(debridge, "GET", "/dln/order/create-tx", answer);
        refused(answer.name);
    }
}

TEST_F(SwapExecutionOnAnvil, OtherCallDataForTheSameContractAndValueAfterTheReviewSignsNothing)
{
    using standin::DeBridgeRoutes::OrderCall;
    auto params = confirmed(1, kBnb, kEthNative, "0.5");
    params.reviewed = swap->execution().review(params);
    // The review shows what the order itself says.
    EXPECT_FALSE(params.reviewed->callUnread);
    EXPECT_TRUE(SwapReviewRules::sameAddress(params.reviewed->receiver, wallet.address));
    EXPECT_EQ(params.reviewed->receiverChainId, 1);
    EXPECT_GT(*BigUInt::fromText(params.reviewed->minimumOutputUnits), BigUInt());

    const std::string other = "0x5555555555555555555555555555555555555555";
    const std::string tail = "; nothing was signed. Review the swap again.";
    // Each case changes one field of an order that otherwise matches the review and names the
    // message that field must cause. A new check on the order's content needs a case here.
    struct Case {
        const char* name;
        std::function<void(OrderCall&)> change;
        std::string refusal;
    };
    const std::vector<Case> cases{
        {"destination chain 999", [](OrderCall& o) { o.takeChainId = 999; },
         "deBridge's transaction would deliver on chain 999, not on chain 1" + tail},
        {"another receiver", [&](OrderCall& o) { o.receiver = other; },
         "deBridge's transaction would deliver to " + other + ", not to " + TextCase::lower(wallet.address) + tail},
        {"another order authority", [&](OrderCall& o) { o.orderAuthority = other; },
         "deBridge's transaction would give control of the order to " + other + tail},
        {"less delivered than reviewed", [](OrderCall& o) { o.takeAmount = o.takeAmount - BigUInt(1); },
         std::string(SwapExecution::callChanged)},
    };
    for (const Case& c : cases) {
        debridge.on("GET", "/dln/order/create-tx", [&](const httplib::Request& request, httplib::Response& response) {
            Json answer = standinAnswer(request);
            // The order the stand-in would write, changed: the same contract and the same value.
            const BigUInt value = *BigUInt::fromText(JS::string(answer.find("tx")->find("value")));
            // Before the change this order agrees with the review in its amount, its minimum
            // output, its chain and the wallet's address. The refusal is thus caused by the one
            // changed field. It is built anew for each request, so changes such as one unit less
            // do not add up.
            OrderCall order{"0x0000000000000000000000000000000000000000",
                            *BigUInt::fromText(*params.payAmountWei),
                            "0x0000000000000000000000000000000000000000",
                            *BigUInt::fromText(params.reviewed->minimumOutputUnits),
                            1,
                            wallet.address,
                            wallet.address,
                            wallet.address};
            c.change(order);
            Json tx = *answer.find("tx");
            tx.set("data", standin::DeBridgeRoutes::createSaltedOrderData(order, 77));
            // The value has to stay the same; otherwise the value check could refuse the call and
            // hide whether its content was read at all.
            EXPECT_EQ(*BigUInt::fromText(JS::string(tx.find("value"))), value);
            answer.set("tx", tx);
            response.set_content(answer.dump(), "application/json");
        });
        expectRefusedBeforeSigning(params, c.refusal);
    }

    // A token's same-chain swap paying another receiver: neither its approval nor the swap is signed.
    debridge.on("GET", "/dln/order/create-tx", [&](const httplib::Request& request, httplib::Response& response) {
        response.set_content(standinAnswer(request).dump(), "application/json");
    });
    auto token = confirmed(kBsc, kUsdtToken, kBnb, "12");
    token.reviewed = swap->execution().review(token);
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        Json answer = standinAnswer(request);
        Json tx = *answer.find("tx");
        // The sold token and the amount are right and the wallet's address still appears in the
        // call, but the receiver is another one. The refusal must come before the approval, not
        // only before the swap, as the allowance check at the end shows.
        tx.set("data", standin::DeBridgeRoutes::swapAndPayData(kUsdt, BigUInt(12) * BigUInt::pow10(18), kZeroAddress,
                                                               BigUInt(1), wallet.address, other));
        answer.set("tx", tx);
        response.set_content(answer.dump(), "application/json");
    });
    expectRefusedBeforeSigning(token, "deBridge's transaction would deliver to " + other + ", not to " +
                                          TextCase::lower(wallet.address) + tail);
    EXPECT_EQ(allowance(), BigUInt());
}

TEST_F(SwapExecutionOnAnvil, ACallKovraCannotReadIsSignedOnlyWhenTheUserAcceptedThat)
{
    // deBridge answers the same contract and value with a call of a shape the wallet does not know.
    const std::string unknown = standin::CallData::encode("swapExactETHForTokens(uint256)", standin::CallData::uint(BigUInt(1)));
    debridge.on("GET", "/chain/transaction", [&](const httplib::Request& request, httplib::Response& response) {
        Json answer = standinAnswer(request);
        Json tx = *answer.find("tx");
        tx.set("data", unknown);
        answer.set("tx", tx);
        response.set_content(answer.dump(), "application/json");
    });
    auto params = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    // Without a review, and with a review the user did not accept it in, nothing is signed.
    expectRefusedBeforeSigning(params, std::string(DebridgeCall::unreadCall));
    // A review does not fail on a call it cannot read. It reports that through its flag and leaves
    // the receiver empty, so the user can decide.
    params.reviewed = swap->execution().review(params);
    EXPECT_TRUE(params.reviewed->callUnread);
    EXPECT_EQ(params.reviewed->receiver, "");
    expectRefusedBeforeSigning(params, std::string(DebridgeCall::unreadCall));
    // A review that read the call does not cover an unread one either.
    auto readable = *params.reviewed;
    // The user's consent is set here, but the review claims to have read the call. Both are
    // needed, the consent and a review that showed the call as unread; consent alone could
    // otherwise cover a call swapped in later.
    readable.callUnread = false;
    params.reviewed = readable;
    params.unreadCallAccepted = true;
    expectRefusedBeforeSigning(params, std::string(DebridgeCall::unreadCall));

    // Accepted in the review that said so: signed as reviewed (the stub knows no such call and reverts).
    params.reviewed->callUnread = true;
    const uint64_t before = nonce();
    EXPECT_THROW(swap->execution().execute(params), SwapReverted); // mined and reverted, with its hash and gas
    // A reverted transaction is still mined and uses up its nonce, so the count rises by one.
    EXPECT_EQ(nonce(), before + 1);
    const auto sent = proxy->calls("eth_sendRawTransaction");
    // One broadcast in the whole test, so the three refused attempts above sent nothing either.
    ASSERT_EQ(sent.size(), 1u);
}

TEST_F(SwapExecutionOnAnvil, ARunSignsNothingAboveTheReviewedFee)
{
    // As reviewed, the swap is signed at no more per gas than the review was priced at.
    auto coin = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    coin.reviewed = swap->execution().review(coin);
    ASSERT_FALSE(coin.reviewed->feePerGasUnits.empty());
    const auto result = swap->execution().execute(coin);
    const RawFields signed_ = readTyped(*rpc("eth_getRawTransactionByHash", {Json(result.hash)}).string());
    // Item 3 is the maximum fee per gas. It is the most the wallet can be charged per unit, so
    // this field, and not the price finally paid, is held against the review.
    EXPECT_LE(*BigUInt::fromText(decimal(signed_.items[3])), *BigUInt::fromText(coin.reviewed->feePerGasUnits));
    // The highest fee per gas times the gas limit is the most the swap can cost, and that product
    // must fit into the fee the review showed.
    EXPECT_LE(*BigUInt::fromText(decimal(signed_.items[3])) * *BigUInt::fromText(decimal(signed_.items[4])),
              *BigUInt::fromText(coin.reviewed->feeUnits));

    // The node's tip rises a hundredfold after the review: neither the swap nor an approval is signed.
    auto again = confirmed(kBsc, kBnb, kUsdtToken, "0.1");
    again.reviewed = swap->execution().review(again);
    auto token = confirmed(kBsc, kUsdtToken, kBnb, "12");
    token.reviewed = swap->execution().review(token);
    ASSERT_FALSE(token.reviewed->approvalFeeUnits.empty());
    // The tip is read from the node, and the proxy then reports a hundred times as much to the
    // service. Both reviews were made before this, at the old price. The chain itself does not
    // change.
    const UIntBytes tip = Quantity::decode(rpc("eth_maxPriorityFeePerGas"));
    proxy->answerAlways("eth_maxPriorityFeePerGas", Quantity::encode((BigUInt(tip) * BigUInt(100)).uintBytes()));
    // The first part of the test did broadcast a swap, and the refusal check accepts no broadcast
    // anywhere in the record, so the record is emptied first.
    proxy->clear();
    expectRefusedBeforeSigning(again, std::string(SwapExecution::feeRose));
    expectRefusedBeforeSigning(token, std::string(SwapExecution::feeRose));
    EXPECT_EQ(allowance(), BigUInt());
}

TEST_F(SwapExecutionOnAnvil, PendingSwapsSettleLaterByTheirReceiptOrTheirOrder)
{
    JSONRPCClient control(node, std::make_shared<URLSession>());
    SwapExecution::Result sameChain;
    {
        // Covers the run, the save and the first settling round. If the node mined in between, the
        // round would find a receipt and there would be no undecided case to check.
        NoAutomine paused(control);
        sameChain = swap->execution().execute(confirmed(kBsc, kBnb, kUsdtToken, "0.1"));
        ASSERT_TRUE(sameChain.pending);
        save(sameChain, std::nullopt);
        // Still in the node's pool: nothing is decided.
        const auto round = swap->history().settlePendingSwaps();
        EXPECT_EQ(round.settled, 0u);
        EXPECT_EQ(round.pending, 1u);
        EXPECT_EQ(JS::string(stored(sameChain.hash).find("txStatus")), "pending");
    }
    // A cross-chain order whose id the wallet did not learn when it was sent.
    swap->setDelay([](double) {});
    const auto order = swap->execution().execute(confirmed(1, kBnb, kEthNative, "0.5"));
    ASSERT_TRUE(order.orderId);
    // The result has the id, but the record is saved without it. Settling must then find the order
    // from the transaction's hash and write the id into the record, which is checked at the end.
    save(order, std::nullopt);
    ASSERT_EQ(JS::string(stored(order.hash).find("txStatus")), "pending");

    const auto round = swap->history().settlePendingSwaps();
    // The two swaps settle in different ways: the same-chain one through its receipt, now that the
    // node mines again, and the cross-chain one through the state of its order.
    EXPECT_EQ(round.settled, 2u);
    EXPECT_EQ(round.pending, 0u);
    const Json mined = stored(sameChain.hash);
    EXPECT_EQ(JS::string(mined.find("txStatus")), "confirmed");
    // The fee is filled in when the swap settles, since it was not known while the transaction
    // waited. It must equal the gas used times the price paid.
    EXPECT_EQ(JS::string(mined.find("fee")), paid(sameChain.hash));
    EXPECT_EQ(JS::string(mined.find("feeSymbol")), "BNB");
    const Json delivered = stored(order.hash);
    EXPECT_EQ(JS::string(delivered.find("txStatus")), "confirmed");
    EXPECT_EQ(JS::string(delivered.find("orderId")), *order.orderId);
    // A settled record is not asked about again.
    const int asked = debridgeRequests("/dln/order/" + *order.orderId + "/status");
    EXPECT_EQ(swap->history().settlePendingSwaps().settled, 0u);
    EXPECT_EQ(debridgeRequests("/dln/order/" + *order.orderId + "/status"), asked);
}

TEST_F(SwapExecutionOnAnvil, ASwapThatRevertsOnChainComesBackWithItsHashAndTheGasItPaid)
{
    const BigUInt amount = BigUInt(12) * BigUInt::pow10(18);
    // The allowance is exact, so the run needs no approval. The swap is then its only transaction,
    // and the revert can only be the swap's own.
    approveFromWallet(amount);
    // The token refuses transfers: the mined swap reverts when the stub pulls it.
    operate(std::string(standin::LocalChains::deployer), kUsdt, switches(false, false, true));
    const uint64_t block = blockNumber();
    try {
        swap->execution().execute(confirmed(kBsc, kUsdtToken, kBnb, "12"));
        ADD_FAILURE() << "no revert";
    } catch (const SwapReverted& reverted) {
        // The exception carries the hash because the transaction is on the chain and has cost gas.
        // The checks tie it to the one mined transaction, its failed status and the fee worked out
        // from its receipt.
        const auto sent = sentSince(block);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(JS::string(sent[0].find("hash")), reverted.hash());
        EXPECT_EQ(JS::string(rpc("eth_getTransactionReceipt", {Json(reverted.hash())}).find("status")), "0x0");
        EXPECT_EQ(reverted.feeWei(), paid(reverted.hash()));
    }
}
