// The deposit engine's in-app signer against a scripted node: what it refuses before it signs
// (recipient, sender, call data, another chain's node, a failed estimate, the ceilings), the nonce
// memory, a send whose answer is lost, the RPC table a portal answer may extend, and the chains it
// switches between.
#include <gtest/gtest.h>

#include "DepositOutcome.hpp"
#include "FakeNode.hpp"
#include "KeySigner.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/URLSession.hpp"
#include "PortalRig.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriLocalWallet.hpp"

using namespace kovra;
using namespace kovra::VantriNewPosition;

namespace {

// The mixed letter case matters: the estimate test expects this address back in lower case. It
// also serves as an address the signer holds no key for, both as a false sender and as a wallet
// address.
const std::string recipient = "0x70997970C51812dc3A010C7d01b50e0d17dc79C8";

// Members are built in the order of declaration, so signer can read key. They go in reverse order,
// so the wallet is gone before the node whose URL it was given.
class LocalWalletOnFakeNode : public ::testing::Test {
protected:
    test::FakeNode node;
    test::DevAccount key = test::devAccount(0);
    std::shared_ptr<const AccountSigner> signer = std::make_shared<WalletsSigner>(test::signerOf(key.privateKey));
    std::unique_ptr<LocalWallet> wallet;

    // Chain 1, nonce 5 and 21,000 gas are the answers of a healthy node. A test changes one of
    // them by scripting the same method again, and the nonce tests count up from this 0x5.
    void SetUp() override
    {
        node.result("eth_chainId", R"("0x1")");
        node.result("eth_getTransactionCount", R"("0x5")");
        node.result("eth_estimateGas", R"("0x5208")");
        node.acceptRawTransactions();
        wallet = makeWallet({{1, node.url()}});
    }

    // The default ceilings are 10,000,000 gas and 1,000,000,000,000 wei per gas. The ceiling test
    // uses exactly these figures and one above each, so a change here must be made there too.
    std::unique_ptr<LocalWallet> makeWallet(RpcTable rpcs, SendLimits limits = {UIntBytes(10'000'000), UIntBytes(1'000'000'000'000)})
    {
        return std::make_unique<LocalWallet>(signer, key.address, 1, std::move(rpcs), std::make_shared<URLSession>(), limits);
    }

    // Passes each check as it stands, so a test that spoils one field knows what was refused. Gas
    // is left unset, which makes the wallet ask for an estimate. The price, 0x3b9aca00, is
    // 1,000,000,000 wei, a thousandth of the ceiling.
    TxParams transfer() const
    {
        TxParams tx;
        tx.from = key.address;
        tx.to = recipient;
        tx.gasPrice = "0x3b9aca00";
        tx.value = Json("1000");
        return tx;
    }

    template <typename F>
    static std::string outcome(F call)
    {
        return test::depositOutcome(call);
    }

    // The nonces the sends were estimated with, in order.
    std::vector<std::string> estimatedNonces() const
    {
        // The estimate carries the nonce as plain JSON, while in the raw transaction it is buried
        // in the signed bytes.
        std::vector<std::string> out;
        for (const auto& call : node.calls("eth_estimateGas")) out.push_back(call["params"][0]["nonce"].get<std::string>());
        return out;
    }
};

} // namespace

TEST_F(LocalWalletOnFakeNode, RefusesBeforeSigningWhatItCannotVouchFor)
{
    struct Case {
        std::string name;
        std::function<void(TxParams&)> change;
        std::string message;
    };
    const std::string sender = "Transaction sender does not match the active wallet.";
    const std::string badRecipient = "Transaction recipient is not a valid address.";
    const std::string badData = "Transaction data is not valid hex.";
    // Each case spoils one field of a valid transfer. The empty and the zero recipient matter
    // most: on Ethereum a transaction without a recipient creates a contract, and value sent to
    // the zero address is lost.
    const Case cases[] = {
        {"no sender", [](TxParams& tx) { tx.from.reset(); }, sender},
        {"another sender", [](TxParams& tx) { tx.from = recipient; }, sender},
        {"short recipient", [](TxParams& tx) { tx.to = "0x1234"; }, badRecipient},
        {"empty recipient", [](TxParams& tx) { tx.to = ""; }, badRecipient},
        {"undefined recipient", [](TxParams& tx) { tx.to = "undefined"; }, badRecipient},
        {"zero recipient", [](TxParams& tx) { tx.to = "0x" + std::string(40, '0'); }, badRecipient},
        {"recipient without 0x", [](TxParams& tx) { tx.to = recipient.substr(2); }, badRecipient},
        {"recipient not hex", [](TxParams& tx) { tx.to = "0x" + std::string(40, 'g'); }, badRecipient},
        {"data not hex", [](TxParams& tx) { tx.data = "0xzz"; }, badData},
        {"data without 0x", [](TxParams& tx) { tx.data = "a9059cbb"; }, badData},
        {"data of odd length", [](TxParams& tx) { tx.data = "0xa9059cb"; }, badData},
        {"data undefined", [](TxParams& tx) { tx.data = "undefined"; }, badData},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TxParams tx = transfer();
        c.change(tx);
        EXPECT_EQ(c.message, outcome([&] { wallet->sendTransaction(tx); }));
    }
    // Not even eth_chainId was asked: these checks come before the first request. The log gathers
    // over the whole loop, so one look at the end covers each case.
    EXPECT_TRUE(node.calls().empty());
}

TEST_F(LocalWalletOnFakeNode, ASenderInAnotherLetterCaseIsTheWallet)
{
    TxParams tx = transfer();
    // Letter case in a hex address is only a checksum, so comparing the texts exactly would refuse
    // the wallet's own account.
    tx.from = TextCase::lower(key.address);
    const std::string hash = wallet->sendTransaction(tx);
    EXPECT_EQ(node.sentHash(), hash);
}

TEST_F(LocalWalletOnFakeNode, ANodeOfAnotherChainIsNeverSentTo)
{
    node.result("eth_chainId", R"("0x38")");
    EXPECT_EQ("The network endpoint for chain 1 reports chain 56.", outcome([&] { wallet->sendTransaction(transfer()); }));
    // 0x38 is 56, and the mismatch ends the send at once: no nonce is fetched, nothing is
    // estimated and nothing is sent.
    EXPECT_EQ(std::vector<std::string>{"eth_chainId"}, node.methods());
}

TEST_F(LocalWalletOnFakeNode, AFailedOrNullEstimateStopsWithTheNodesReason)
{
    node.error("eth_estimateGas", R"({"code":3,"message":"execution reverted: paused"})");
    EXPECT_NE(std::string::npos, outcome([&] { wallet->sendTransaction(transfer()); }).find("execution reverted: paused"));
    // A null result is a successful JSON-RPC answer, so it does not take the error path above and
    // needs its own check. Only the refusal is fixed here, not its wording.
    node.result("eth_estimateGas", "null");
    EXPECT_NE("ok", outcome([&] { wallet->sendTransaction(transfer()); }));
    EXPECT_TRUE(node.calls("eth_sendRawTransaction").empty());
}

TEST_F(LocalWalletOnFakeNode, GasAndFeeAboveTheCeilingsAreRefused)
{
    TxParams heavy = transfer();
    heavy.gas = "10000001";
    EXPECT_EQ("The transaction needs 10000001 gas, more than the 10000000 allowed.",
              outcome([&] { wallet->sendTransaction(heavy); }));
    TxParams dear = transfer();
    dear.gasPrice = "1000000000001";
    EXPECT_EQ("The network fee of 1000000000001 wei per gas is above the 1000000000000 allowed.",
              outcome([&] { wallet->sendTransaction(dear); }));
    // The ceilings are inclusive: 10,000,000 gas at 1,000,000,000,000 wei passes, one more of
    // either does not. The count of one below also shows that the two refused sends never reached
    // the node.
    TxParams atCeilings = transfer();
    atCeilings.gas = "10000000";
    atCeilings.gasPrice = "1000000000000";
    EXPECT_EQ("ok", outcome([&] { wallet->sendTransaction(atCeilings); }));
    EXPECT_EQ(1u, node.calls("eth_sendRawTransaction").size());
}

TEST_F(LocalWalletOnFakeNode, NoncesFollowTheLastSendAndFallBackToTheNodeAfterARefusal)
{
    wallet->sendTransaction(transfer());
    wallet->sendTransaction(transfer());
    node.error("eth_sendRawTransaction", R"({"code":-32000,"message":"insufficient funds"})");
    EXPECT_EQ("RPC error -32000: insufficient funds", outcome([&] { wallet->sendTransaction(transfer()); }));
    node.acceptRawTransactions();
    wallet->sendTransaction(transfer());
    // The node answers 0x5 throughout, so 0x6 and 0x7 can only come from the wallet's memory. The
    // refused third send used up no nonce. Counting on to 0x8 would leave a gap that holds up
    // later transactions, so the memory is dropped and the node asked again.
    EXPECT_EQ((std::vector<std::string>{"0x5", "0x6", "0x7", "0x5"}), estimatedNonces());
}

TEST_F(LocalWalletOnFakeNode, ALostAnswerIsAskedAboutByTheHashAndNeverReportedFailed)
{
    // An unreadable answer: the node may hold the transaction.
    node.on("eth_sendRawTransaction", [](const nlohmann::json&) { return R"("result":0x)"; });
    // Echoes the hash it is asked for, as a node that did take the transaction would.
    node.on("eth_getTransactionByHash", [this](const nlohmann::json& params) {
        return "\"result\":{\"hash\":" + params[0].dump() + "}";
    });
    // The hash follows from the signed bytes, so it can be returned although the node's answer
    // could not be read.
    const std::string first = wallet->sendTransaction(transfer());
    EXPECT_EQ(node.sentHash(), first);
    EXPECT_EQ(first, node.calls("eth_getTransactionByHash").at(0)["params"][0].get<std::string>());

    // Unknown to the node: still the hash, and the next send asks the node's count again.
    node.result("eth_getTransactionByHash", "null");
    const std::string second = wallet->sendTransaction(transfer());
    EXPECT_EQ(node.sentHash(), second);
    wallet->sendTransaction(transfer());
    // The first send was found by its hash, so its nonce counts as used and the second takes 0x6.
    // The second was not found, so the third starts from the node's 0x5 again.
    EXPECT_EQ((std::vector<std::string>{"0x5", "0x6", "0x5"}), estimatedNonces());
    // Three sends for three calls: a lost answer leads to a lookup, not to sending again.
    EXPECT_EQ(3u, node.calls("eth_sendRawTransaction").size());
}

TEST_F(LocalWalletOnFakeNode, TheEstimateCarriesTheLegacyPriceAndType)
{
    TxParams tx = transfer();
    tx.value = Json("1000000000000000000");
    wallet->sendTransaction(tx);
    const auto estimate = node.calls("eth_estimateGas").at(0)["params"][0];
    EXPECT_EQ("0x3b9aca00", estimate["gasPrice"]);
    EXPECT_EQ("0x0", estimate["type"]);
    // This is 10^18 wei, or one ether, given as decimal text and sent as a hex quantity. The call
    // data that transfer() leaves unset goes out as "0x".
    EXPECT_EQ("0xde0b6b3a7640000", estimate["value"]);
    EXPECT_EQ("0x", estimate["data"]);
    EXPECT_EQ(TextCase::lower(key.address), estimate["from"]);
    EXPECT_EQ(TextCase::lower(recipient), estimate["to"]);
}

TEST(LocalWalletRpcs, APortalAddressOnlyFillsAChainWithoutOneAndOnlyOverHttps)
{
    const RpcTable defaults = {{1, "https://eth.example"}, {56, "https://bsc.example"}};
    // The entry for chain 1 loses to the default. The text id and the padded URL are accepted, the
    // URL trimmed but its capitals kept. Zero, negative and missing ids are dropped, as are an
    // empty URL, wss and plain http, except http to the loopback address. Of two entries for 324
    // the later wins.
    const JsonArray intake = *Json::parse(R"([
        {"chain_id": 1, "rpc_url": "https://portal-chosen.example"},
        {"chain_id": "42161", "rpc_url": " HTTPS://arb.example\n"},
        {"chain_id": 0, "rpc_url": "https://zero.example"},
        {"chain_id": -5, "rpc_url": "https://negative.example"},
        {"rpc_url": "https://no-id.example"},
        {"chain_id": 10, "rpc_url": ""},
        {"chain_id": 137, "rpc_url": "wss://polygon.example"},
        {"chain_id": 8453, "rpc_url": "http://base.example"},
        {"chain_id": 59144, "rpc_url": "http://127.0.0.1:8545"},
        {"chain_id": 324, "rpc_url": "https://one.example"},
        {"chain_id": 324, "rpc_url": "https://two.example"}
    ])").array();
    const RpcTable expected = {{1, "https://eth.example"},      {56, "https://bsc.example"},
                               {324, "https://two.example"},    {42161, "HTTPS://arb.example"},
                               {59144, "http://127.0.0.1:8545"}};
    EXPECT_EQ(expected, rpcMap(intake, defaults));
}

TEST_F(LocalWalletOnFakeNode, SwitchesOnlyToChainsItHasAnEndpointFor)
{
    EXPECT_EQ("0x1", wallet->chainIdHex());
    try {
        wallet->switchChain(42161);
        FAIL() << "switched to a chain without an endpoint";
    } catch (const ChainError& error) {
        // 4902 is the code wallets commonly give for a chain they do not know; a caller can answer
        // it by adding the chain. The current chain stays 1 after the refusal.
        EXPECT_EQ(4902, error.code);
        EXPECT_STREQ("Unrecognized chain 42161.", error.what());
    }
    EXPECT_EQ(1, wallet->currentChainId());
    wallet->addChain(42161, "https://arb.example");
    EXPECT_EQ("0xa4b1", wallet->chainIdHex());
    // Adding a known chain switches to it but keeps the endpoint it had, so the URL checked below
    // is still the node's.
    wallet->addChain(1, "https://other.example");
    EXPECT_EQ(1, wallet->currentChainId());
    EXPECT_EQ(node.url(), wallet->client(1)->rpc().url());
    EXPECT_THROW(wallet->client(56), ChainError);
    EXPECT_TRUE(node.calls().empty());
}

TEST_F(LocalWalletOnFakeNode, AnAccountTheSessionCannotSignForIsRefused)
{
    // The constructor itself refuses, before any endpoint is needed: the RPC table is empty. The
    // signer holds the first test key, and recipient is another account.
    EXPECT_EQ("invalid private key", outcome([&] {
                  LocalWallet(signer, recipient, 1, {}, std::make_shared<URLSession>(), SendLimits::fromSettings());
              }));
}
