// The Solana engine against a real Solana runtime (the `solana` fixture's node): transfers move
// exactly the amounts reviewed and cost exactly the fee the engine estimated; an SPL transfer to an
// owner without a token account creates it; what the chain refuses fails before anything is
// recorded; a transfer that never lands is pending, never a success, and one whose answer was lost
// is never a failure; the token list, token import and details, and the receipt read back what
// happened.
#include <gtest/gtest.h>

#include <cmath>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/URLSession.hpp"
#include "Network/WebAddress.hpp"
#include "DiagnosticLines.hpp"
#include "KeySigner.hpp"
#include "RPCProxy.hpp"
#include "SendAnswers.hpp"
#include "Signing/Solana.hpp"
#include "SolanaNode.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "Wallet/PendingTransfers.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaCluster.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletError.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::freshSolanaAccount;

namespace {

constexpr uint64_t solLamports = 1'000'000'000;
constexpr uint64_t tokenAccountRent = 2'039'280;

const Json* path(const Json& value, std::initializer_list<std::string_view> keys)
{
    const Json* at = &value;
    for (auto key : keys) at = at && at->isObject() ? at->find(key) : nullptr;
    return at;
}

uint64_t number(const Json* value)
{
    return value && value->exactUInt64() ? *value->exactUInt64() : UINT64_MAX;
}

class SolanaWalletNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(node.url().empty()) << "run through ctest (peer solana)";
        TokenTables::addNativeRow(*stack.storage, engine->tokenTableName(), engine->nativeToken());
        prices->set({{"SOL", 150.0}});
    }

    std::shared_ptr<SolanaWallet> engineOf(const Accounts::SolanaAccount& account, const Clock& on)
    {
        return std::make_shared<SolanaWallet>(stack.storage, account.publicKey, "3", std::make_shared<URLSession>(), prices, on,
                                              node.url());
    }
    std::string tokenAccount(const std::string& mint, const std::string& holder)
    {
        return Base58::encode(Solana::associatedTokenAddress(*Base58::decode(mint), *Base58::decode(holder)));
    }
    std::string estimate(const std::optional<FeeRequest>& request) { return engine->estimate(request).value_or("<none>"); }
    JsonArray history() const { return TransactionStore(stack.storage).all(); }
    Json recordOf(const std::string& hash) const
    {
        for (const Json& record : history())
            if (*record.find("hash") == Json(hash)) return record;
        return Json();
    }
    Json balanceOf(const JsonArray& rows, const std::string& tokenAddress)
    {
        for (const Json& row : rows)
            if (*row.find("tokenAddress") == Json(tokenAddress)) return *row.find("balance");
        return Json();
    }

    test::TempDir dir;
    test::Stack stack = test::openStack(dir.path(), std::make_shared<MemorySecretStore>());
    std::shared_ptr<PriceCache> prices = std::make_shared<PriceCache>();
    test::SolanaNode node;
    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(1'700'000'000'000))};
    Accounts::SolanaAccount owner = freshSolanaAccount();
    Accounts::SolanaAccount recipient = freshSolanaAccount();
    std::shared_ptr<SolanaWallet> engine = engineOf(owner, clock);
};

} // namespace

TEST_F(SolanaWalletNode, SendNativeMovesTheReviewedLamportsForTheEstimatedFee)
{
    node.airdrop(owner.publicKey, 2 * solLamports);
    const std::string fee = estimate(FeeRequest::transfer(recipient.publicKey, "1250000000"));
    EXPECT_EQ(fee, "5000");

    SentTransfer sent = engine->sendNative(recipient.publicKey, TransferAmount{"1.25", 9}, test::signerOf(owner.privateKey.reveal()));
    EXPECT_FALSE(sent.pending);
    EXPECT_EQ(sent.historyError, std::nullopt);
    EXPECT_EQ(node.balance(recipient.publicKey), 1'250'000'000u);
    EXPECT_EQ(node.balance(owner.publicKey), 2 * solLamports - 1'250'000'000 - 5000);

    JsonArray records = history();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(*records[0].find("hash"), Json(sent.hash));
    EXPECT_EQ(*records[0].find("amount"), Json("1250000000"));
    EXPECT_EQ(*records[0].find("txStatus"), Json("confirmed"));
    EXPECT_EQ(*records[0].find("rpc"), Json(node.url()));
    // The fee the chain charged, as its transaction tells it: with the amount, what the sender lost.
    EXPECT_EQ(records[0].find("fee") ? *records[0].find("fee") : Json(), Json("5000"));
    EXPECT_EQ(records[0].find("feeSymbol") ? *records[0].find("feeSymbol") : Json(), Json("SOL"));
    EXPECT_EQ(records[0].find("feeDecimals") ? *records[0].find("feeDecimals") : Json(), Json(9));

    // The receipt is the node's record of what happened.
    std::optional<Json> receipt = engine->receipt(sent.hash);
    ASSERT_TRUE(receipt);
    EXPECT_EQ(*path(*receipt, {"meta", "err"}), Json());
    EXPECT_EQ(number(path(*receipt, {"meta", "fee"})), 5000u);
    const Json& instruction = *path(*receipt, {"transaction", "message"})->find("instructions")->at(0);
    EXPECT_EQ(*path(instruction, {"parsed", "type"}), Json("transfer"));
    EXPECT_EQ(*path(instruction, {"parsed", "info", "source"}), Json(owner.publicKey));
    EXPECT_EQ(*path(instruction, {"parsed", "info", "destination"}), Json(recipient.publicKey));
    EXPECT_EQ(number(path(instruction, {"parsed", "info", "lamports"})), 1'250'000'000u);
    const JsonArray& pre = *path(*receipt, {"meta"})->find("preBalances")->array();
    const JsonArray& post = *path(*receipt, {"meta"})->find("postBalances")->array();
    EXPECT_EQ(number(&pre[0]) - number(&post[0]), 1'250'000'000u + 5000);
    EXPECT_EQ(number(&post[1]) - number(&pre[1]), 1'250'000'000u);
    EXPECT_EQ(engine->receipt(Base58::encode(Bytes(64, 3))), std::nullopt);

    // The token list reads the balance the chain now holds.
    JsonArray rows = engine->listToken();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(*rows[0].find("balance")->number(), 0.749995);
    EXPECT_EQ(*rows[0].find("usdRate"), Json(150.0));
    EXPECT_DOUBLE_EQ(engineOf(recipient, clock)->nativeBalance(), 1.25);
}

// A token of 0 and one of 9 decimals, imported into the table and sent to an owner without a token
// account: the account is made in the same transaction, the amount arrives exactly, and the fee is
// the one estimated (the account's rent is the sender's on top).
TEST_F(SolanaWalletNode, SendTokenCreatesTheRecipientsAccountAndMovesTheExactAmount)
{
    node.airdrop(owner.publicKey, solLamports);
    struct Case {
        int decimals;
        TransferAmount amount;
        uint64_t units;
        double left; // whole tokens the owner keeps
    } cases[] = {{0, {"7", 0}, 7, 93}, {9, {"2.000000001", 9}, 2'000'000'001, 97.999999999}};
    uint64_t spent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimals);
        const std::string mint = node.createMint(c.decimals);
        node.mintTo(mint, owner.publicKey, 100 * static_cast<uint64_t>(std::pow(10, c.decimals)));
        engine->importToken(" " + mint + "\n");
        const std::string fee = estimate(FeeRequest::token(mint, recipient.publicKey, std::to_string(c.units)));
        EXPECT_EQ(fee, "5000");

        SentTransfer sent = engine->sendToken(mint, recipient.publicKey, c.amount, test::signerOf(owner.privateKey.reveal()));
        EXPECT_FALSE(sent.pending);
        spent += tokenAccountRent + 5000;
        EXPECT_EQ(node.tokenUnits(tokenAccount(mint, recipient.publicKey)), std::optional<uint64_t>(c.units));
        EXPECT_EQ(node.balance(owner.publicKey), solLamports - spent);
        EXPECT_EQ(node.balance(recipient.publicKey), 0u);
        const Json record = recordOf(sent.hash);
        ASSERT_TRUE(record.isObject());
        EXPECT_EQ(*record.find("amount"), Json(std::to_string(c.units)));
        EXPECT_EQ(*record.find("decimals"), Json(c.decimals));
        EXPECT_EQ(*record.find("tokenAddress"), Json(mint));
        EXPECT_EQ(record.find("fee") ? *record.find("fee") : Json(), Json("5000")); // the fee alone, without the rent
        EXPECT_EQ(record.find("feeSymbol") ? *record.find("feeSymbol") : Json(), Json("SOL"));

        // The list and the receipt read back the move.
        EXPECT_EQ(balanceOf(engine->listToken(), mint), Json(c.left));
        EXPECT_DOUBLE_EQ(engineOf(recipient, clock)->tokenBalance(mint), static_cast<double>(c.units) / std::pow(10, c.decimals));
        std::optional<Json> receipt = engine->receipt(sent.hash);
        ASSERT_TRUE(receipt);
        EXPECT_EQ(number(path(*receipt, {"meta", "fee"})), 5000u);
        const JsonArray& instructions = *path(*receipt, {"transaction", "message"})->find("instructions")->array();
        ASSERT_EQ(instructions.size(), 2u);
        EXPECT_EQ(*path(instructions[0], {"parsed", "type"}), Json("create"));
        EXPECT_EQ(*path(instructions[0], {"parsed", "info", "wallet"}), Json(recipient.publicKey));
        EXPECT_EQ(*path(instructions[1], {"parsed", "info", "amount"}), Json(std::to_string(c.units)));
        const JsonArray& post = *path(*receipt, {"meta"})->find("postTokenBalances")->array();
        ASSERT_EQ(post.size(), 2u);
        for (const Json& balance : post) {
            const bool toRecipient = *balance.find("owner") == Json(recipient.publicKey);
            EXPECT_EQ(*path(balance, {"uiTokenAmount", "amount"}),
                      Json(toRecipient ? std::to_string(c.units) : std::to_string(100 * static_cast<uint64_t>(std::pow(10, c.decimals)) - c.units)));
        }

        // A second transfer finds the account and sends only the transfer, for the same fee.
        EXPECT_EQ(estimate(FeeRequest::token(mint, recipient.publicKey, "1")), "5000");
    }
    JsonArray table = engine->storedTokens();
    ASSERT_EQ(table.size(), 3u); // SOL and the two imported mints
}

TEST_F(SolanaWalletNode, TransfersTheChainRefusesFailBeforeAnythingIsRecorded)
{
    node.airdrop(owner.publicKey, solLamports);
    const std::string mint = node.createMint(6);
    node.mintTo(mint, owner.publicKey, 5'000'000);
    const WalletsSigner key = test::signerOf(owner.privateKey.reveal());
    EXPECT_EQ(errorOf([&] { engine->sendNative(recipient.publicKey, {"1", 9}, key); }), SolanaWallet::solTransferFailed);
    EXPECT_EQ(errorOf([&] { engine->sendToken(mint, recipient.publicKey, {"5.000001", 6}, key); }), SolanaWallet::tokenTransferFailed);
    // A sender without lamports cannot pay the fee.
    EXPECT_EQ(errorOf([&] { engineOf(recipient, clock)->sendNative(owner.publicKey, {"0.1", 9}, test::signerOf(recipient.privateKey.reveal())); }),
              SolanaWallet::solTransferFailed);
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(node.balance(owner.publicKey), solLamports);
    EXPECT_EQ(node.tokenUnits(tokenAccount(mint, owner.publicKey)), std::optional<uint64_t>(5'000'000));
    EXPECT_EQ(node.tokenUnits(tokenAccount(mint, recipient.publicKey)), std::nullopt);
}

// Taken by the node but never landed: the chain moves on while the engine polls, the blockhash
// runs out, and the transfer comes back pending with its signature, recorded as pending.
TEST_F(SolanaWalletNode, ATransferWhoseBlockhashExpiredIsPending)
{
    node.airdrop(owner.publicKey, solLamports);
    test::ChainClock chainClock(node);
    auto polling = engineOf(owner, chainClock);
    node.dropSends(true);
    SentTransfer sent = polling->sendNative(recipient.publicKey, {"0.5", 9}, test::signerOf(owner.privateKey.reveal()));
    node.dropSends(false);
    EXPECT_TRUE(sent.pending);
    EXPECT_EQ(Base58::decode(sent.hash)->size(), 64u);
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(*history()[0].find("txStatus"), Json("pending"));
    EXPECT_EQ(node.balance(owner.publicKey), solLamports);
    EXPECT_EQ(node.balance(recipient.publicKey), 0u);
    EXPECT_EQ(engine->receipt(sent.hash), std::nullopt);

    // Looked up again, past its blockhash's last valid height, it has lapsed; a later round that
    // finds the same stores it as failed.
    const JsonArray sentHistory = history();
    const Json* lastValid = sentHistory[0].find("lastValidBlockHeight");
    ASSERT_TRUE(lastValid && lastValid->exactUInt64());
    EXPECT_GT(node.blockHeight(), *lastValid->exactUInt64());
    const auto first = PendingTransfers::settle(*engine, TransactionStore(stack.storage), chainClock);
    EXPECT_EQ(first.outcome, (PendingTransfers::Outcome{.settled = 0, .pending = 1, .unanswered = 0}));
    EXPECT_EQ(*history()[0].find("txStatus"), Json("pending"));
    EXPECT_EQ(PendingTransfers::settle(*engine, TransactionStore(stack.storage), chainClock, first.lapsed).outcome,
              (PendingTransfers::Outcome{.settled = 1, .pending = 0, .unanswered = 0}));
    EXPECT_EQ(*history()[0].find("txStatus"), Json("failed"));
}

// Looked up again later, a pending transfer that landed is confirmed by its signature's status;
// one that never landed stays pending while its blockhash may still be accepted, and has failed
// once the chain is past the blockhash's last valid height.
TEST_F(SolanaWalletNode, APendingTransferSettlesByItsSignatureAndBlockhash)
{
    using Outcome = PendingTransfers::Outcome;
    node.airdrop(owner.publicKey, solLamports);
    const TransactionStore store(stack.storage);

    // Landed, but the network went with the answer.
    test::RPCProxy proxy(node.url(), test::RPCProxy::Chain::solana);
    proxy.loseSendAnswers = 1;
    proxy.offlineAfterLostSend = true;
    SolanaWallet throughProxy(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, clock, proxy.url());
    const SentTransfer landed = throughProxy.sendNative(recipient.publicKey, {"0.25", 9}, test::signerOf(owner.privateKey.reveal()));
    ASSERT_TRUE(landed.pending);
    // The node that lost the answer cannot be asked: the record stays pending for a later round.
    EXPECT_EQ(PendingTransfers::settle(throughProxy, store, clock).outcome, (Outcome{.settled = 0, .pending = 1, .unanswered = 1}));
    EXPECT_EQ(*recordOf(landed.hash).find("txStatus"), Json("pending"));
    EXPECT_EQ(recordOf(landed.hash).find("fee"), nullptr); // unknown while it is pending
    EXPECT_EQ(PendingTransfers::settle(*engine, store, clock).outcome, (Outcome{.settled = 1, .pending = 0, .unanswered = 0}));
    EXPECT_EQ(*recordOf(landed.hash).find("txStatus"), Json("confirmed"));
    // Settled, it learns the fee the chain charged.
    const Json settled = recordOf(landed.hash);
    EXPECT_EQ(settled.find("fee") ? *settled.find("fee") : Json(), Json("5000"));
    EXPECT_EQ(settled.find("feeSymbol") ? *settled.find("feeSymbol") : Json(), Json("SOL"));
    EXPECT_EQ(settled.find("feeDecimals") ? *settled.find("feeDecimals") : Json(), Json(9));

    // Never landed: pending while the chain may still accept its blockhash, lapsed once it is past
    // the last valid height and failed when a later round finds the same; a record without that
    // height is never given up.
    const struct {
        const char* name;
        std::optional<int64_t> lastValidFromNow;
        const char* status;
    } cases[] = {{"the blockhash still valid", 100'000, "pending"}, {"no height recorded", std::nullopt, "pending"},
                 {"past the last valid height", -1, "failed"}};
    const Json sample = recordOf(landed.hash);
    ASSERT_TRUE(sample.isObject());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json record = sample;
        record.object()->erase("lastValidBlockHeight");
        if (c.lastValidFromNow) record.set("lastValidBlockHeight", Json(static_cast<long long>(node.blockHeight()) + *c.lastValidFromNow));
        record.set("txStatus", "pending");
        const std::string unknown = Base58::encode(Primitives::randomBytes(64));
        record.set("id", unknown);
        record.set("hash", unknown);
        store.update([&](JsonArray& list) { list = JsonArray{record}; }); // this case's record alone
        const bool settles = std::string_view(c.status) != "pending";
        const auto first = PendingTransfers::settle(*engine, store, clock);
        EXPECT_EQ(first.outcome, (Outcome{.settled = 0, .pending = 1, .unanswered = 0}));
        EXPECT_EQ(first.lapsed.size(), settles ? 1u : 0u);
        EXPECT_EQ(*recordOf(unknown).find("txStatus"), Json("pending"));
        EXPECT_EQ(PendingTransfers::settle(*engine, store, clock, first.lapsed).outcome,
                  (Outcome{.settled = settles ? 1u : 0u, .pending = settles ? 0u : 1u, .unanswered = 0}));
        EXPECT_EQ(*recordOf(unknown).find("txStatus"), Json(c.status));
    }

    // Two such records in one round: the finalized height is asked once.
    test::RPCProxy counting(node.url(), test::RPCProxy::Chain::solana);
    SolanaWallet counted(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, clock, counting.url());
    JsonArray both;
    for (int i = 0; i < 2; ++i) {
        Json record = sample;
        record.set("lastValidBlockHeight", Json(static_cast<long long>(node.blockHeight()) - 1));
        record.set("txStatus", "pending");
        const std::string unknown = Base58::encode(Primitives::randomBytes(64));
        record.set("id", unknown);
        record.set("hash", unknown);
        both.push_back(std::move(record));
    }
    stack.storage->setObject(TransactionStore::key, Json(std::move(both)));
    EXPECT_EQ(PendingTransfers::settle(counted, store, clock).lapsed.size(), 2u);
    EXPECT_EQ(counting.calls("getBlockHeight").size(), 1u);
    // Their statuses in one request, asked once more together in the ledger; the cluster once.
    EXPECT_EQ(counting.calls("getSignatureStatuses").size(), 2u);
    EXPECT_EQ(counting.calls("getGenesisHash").size(), 1u);
}

// Many pending transfers: their statuses asked in requests of at most 256 signatures, each answer
// in its place (the one that landed is last, in the second request). The node's cluster is
// learned at the first round and held to: an address that served another cluster before decides
// nothing.
TEST_F(SolanaWalletNode, ManyPendingTransfersAreAskedInChunksOnTheLearnedCluster)
{
    using Outcome = PendingTransfers::Outcome;
    node.airdrop(owner.publicKey, solLamports);
    const SentTransfer landed = engine->sendNative(recipient.publicKey, {"0.25", 9}, test::signerOf(owner.privateKey.reveal()));
    ASSERT_FALSE(landed.pending);
    Json sample = recordOf(landed.hash);
    sample.set("txStatus", "pending");
    JsonArray records;
    for (int i = 0; i < 299; ++i) {
        Json record = sample;
        const std::string unknown = Base58::encode(Primitives::randomBytes(64));
        record.set("id", unknown);
        record.set("hash", unknown);
        record.set("lastValidBlockHeight", Json(static_cast<long long>(node.blockHeight()) + 1'000));
        records.push_back(std::move(record));
    }
    records.push_back(sample);
    stack.storage->setObject(TransactionStore::key, Json(std::move(records)));

    test::RPCProxy counting(node.url(), test::RPCProxy::Chain::solana);
    SolanaWallet counted(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, clock, counting.url());
    const TransactionStore store(stack.storage);
    EXPECT_EQ(PendingTransfers::settle(counted, store, clock).outcome, (Outcome{.settled = 1, .pending = 299}));
    EXPECT_EQ(*recordOf(landed.hash).find("txStatus"), Json("confirmed"));
    std::vector<std::size_t> sizes;
    for (const auto& call : counting.calls("getSignatureStatuses")) sizes.push_back(call["params"][0].size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 44}));
    EXPECT_EQ(counting.calls("getGenesisHash").size(), 1u);
    const Json genesis = node.call("getGenesisHash", {});
    ASSERT_TRUE(genesis.string());
    EXPECT_EQ(stack.storage->object(SolanaCluster::learnedKey), Json::objectOf({{counting.url(), genesis}}));

    // The same address, once known for another cluster (devnet).
    const std::string devnet = "EtWTRABZaYq6iMfeYKouRu166VU2xqa1wcaWoxPkrZBG";
    stack.storage->setObject(SolanaCluster::learnedKey, Json::objectOf({{counting.url(), Json(devnet)}}));
    counting.clear();
    test::DiagnosticLines lines;
    EXPECT_EQ(PendingTransfers::settle(counted, store, clock).outcome, (Outcome{.pending = 299, .unanswered = 299}));
    EXPECT_EQ(counting.methods(), std::vector<std::string>{"getGenesisHash"});
    EXPECT_EQ(lines.take(), std::vector<std::string>{"Pending transfers stay pending this round: the node reports genesis hash " +
                                                     *genesis.string() + ", " + WebAddress::hostOf(counting.url()) + " served " +
                                                     devnet + " before"});
}

// The node takes the transfer and the answer is lost on the way back: the transfer comes back with
// the transaction's signature, never as failed; confirmed when the node can still be asked,
// pending when the network went with the answer. Either way it is on the chain under that
// signature, sent once and recorded once.
TEST_F(SolanaWalletNode, ALostSendAnswerIsNoFailure)
{
    node.airdrop(owner.publicKey, solLamports);
    struct Case {
        const char* name;
        bool offlineAfterLostSend;
        bool pending;
    } cases[] = {{"the node still answers", false, false}, {"the network went with the answer", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::RPCProxy proxy(node.url(), test::RPCProxy::Chain::solana);
        proxy.loseSendAnswers = 1;
        proxy.offlineAfterLostSend = c.offlineAfterLostSend;
        SolanaWallet throughProxy(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, clock, proxy.url());
        const uint64_t before = node.balance(recipient.publicKey);
        SentTransfer sent;
        std::string error;
        try {
            sent = throughProxy.sendNative(recipient.publicKey, {"0.25", 9}, test::signerOf(owner.privateKey.reveal()));
        } catch (const std::exception& e) {
            error = e.what();
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(sent.pending, c.pending);
        EXPECT_EQ(sent.historyError, std::nullopt);
        EXPECT_EQ(proxy.calls("sendTransaction").size(), 1u);
        EXPECT_EQ(node.balance(recipient.publicKey) - before, 250'000'000u);
        std::optional<Json> receipt = engine->receipt(sent.hash);
        ASSERT_TRUE(receipt);
        EXPECT_EQ(*path(*receipt, {"meta", "err"}), Json());
        EXPECT_EQ(*path(*receipt, {"transaction", "signatures"})->at(0), Json(sent.hash));
        int records = 0;
        for (const Json& record : history()) records += *record.find("hash") == Json(sent.hash);
        EXPECT_EQ(records, 1);
        EXPECT_EQ(*recordOf(sent.hash).find("txStatus"), Json(c.pending ? "pending" : "confirmed"));
    }
    EXPECT_EQ(history().size(), 2u);
    EXPECT_EQ(node.balance(owner.publicKey), solLamports - 2 * (250'000'000 + 5000));
}

// Whatever the send's answer, short of the node's own refusal, the node may have the transaction:
// the transfer comes back under the transaction's own signature, recorded once, and the
// confirmation poll settles it — confirmed when it landed, pending once the blockhash ran out when
// the node never got it. The refusal fails and records nothing. The bytes sent go once.
TEST_F(SolanaWalletNode, EveryAnswerButARefusalLeavesTheTransferUnderItsSignature)
{
    node.airdrop(owner.publicKey, 3 * solLamports);
    test::ChainClock chainClock(node);
    test::RPCProxy proxy(node.url(), test::RPCProxy::Chain::solana);
    SolanaWallet throughProxy(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, chainClock, proxy.url());
    const auto cases = test::sendAnswerCases(
        R"({"code":-32002,"message":"Transaction simulation failed: Attempt to debit an account but found no record of a prior credit."})",
        Base58::encode(Bytes(64, 0x11)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t recorded = history().size();
        const uint64_t before = node.balance(recipient.publicKey);
        proxy.clear();
        if (c.answer) proxy.answerNextSend(*c.answer);

        SentTransfer sent;
        std::string error;
        try {
            sent = throughProxy.sendNative(recipient.publicKey, {"0.25", 9}, test::signerOf(owner.privateKey.reveal()));
        } catch (const WalletError& e) {
            error = e.what();
        }
        const auto sends = proxy.calls("sendTransaction");
        ASSERT_EQ(sends.size(), 1u);
        const Bytes wire = *solanaBase64Decode(sends[0]["params"][0].get<std::string>());
        const std::string signature = Base58::encode(BytesView(wire).subspan(1, 64));
        if (c.refused) {
            EXPECT_EQ(error, SolanaWallet::solTransferFailed);
            EXPECT_EQ(history().size(), recorded);
            EXPECT_EQ(node.balance(recipient.publicKey), before);
            continue;
        }
        ASSERT_EQ(error, "");
        EXPECT_EQ(sent.hash, signature);
        EXPECT_EQ(sent.pending, !c.landed());
        ASSERT_EQ(history().size(), recorded + 1);
        EXPECT_EQ(*history()[0].find("hash"), Json(signature));
        EXPECT_EQ(*history()[0].find("txStatus"), Json(c.landed() ? "confirmed" : "pending"));
        EXPECT_EQ(node.balance(recipient.publicKey) - before, c.landed() ? 250'000'000u : 0u);
    }
}

// No node answers: nothing left, so the transfer fails and nothing is recorded.
TEST_F(SolanaWalletNode, AnUnreachableNodeFailsAndRecordsNothing)
{
    node.airdrop(owner.publicKey, solLamports);
    SolanaWallet unreachable(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, clock,
                             std::string(SolanaWallet::placeholderRPC));
    EXPECT_EQ(errorOf([&] { unreachable.sendNative(recipient.publicKey, {"0.25", 9}, test::signerOf(owner.privateKey.reveal())); }),
              SolanaWallet::solTransferFailed);
    EXPECT_TRUE(history().empty());
    EXPECT_EQ(node.balance(owner.publicKey), solLamports);
    EXPECT_EQ(node.balance(recipient.publicKey), 0u);
}

TEST_F(SolanaWalletNode, TokenImportAndDetailsReadTheMint)
{
    const std::string mint = node.createMint(6);
    node.mintTo(mint, owner.publicKey, 250'000);
    node.mintTo(mint, recipient.publicKey, 750'000);

    // The record of the mint's supply (base units) and decimals; the name and symbol come from
    // the address's first four characters, the balance from the account's token account.
    Json details = engine->tokenDetails(mint);
    const std::string symbol = TextCase::upper(mint.substr(0, 4));
    Json expected = Json::parse(R"({"name":"Solana Token )" + symbol + R"(","symbol":")" + symbol + R"(","decimals":6,
      "total_supply":1000000.0,"balance":0.25,"tokenAddress":")" + mint + R"(","icon":"","isNative":false,"usdRate":0})");
    expected.set("icon", ChainCatalog::accountIcon("NON-EVM"));
    EXPECT_EQ(details.dump(), expected.dump());
    EXPECT_TRUE(details.find("decimals")->exactInt64());
    EXPECT_EQ(engine->mint(mint), (SolanaWallet::Mint{6, 1'000'000}));

    // Imported once, in its canonical form, also when the table has it in other letter case.
    engine->importToken("\t" + mint + " \r\n");
    engine->importToken(mint);
    JsonArray table = engine->storedTokens();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(*table[1].find("tokenAddress"), Json(mint));
    EXPECT_EQ(*table[1].find("symbol"), Json(symbol));
    table[1].set("tokenAddress", TextCase::lower(mint));
    TokenTables::write(*stack.storage, engine->tokenTableName(), table);
    engine->importToken(mint);
    EXPECT_EQ(engine->storedTokens(), table);

    // What is no mint, or no address, is refused with the import sentence and nothing is written;
    // so is any mint when the node cannot be reached.
    node.airdrop(recipient.publicKey, solLamports);
    for (const std::string& notAMint : {recipient.publicKey, freshSolanaAccount().publicKey, Base58::encode(Bytes(33, 1)),
                                        std::string("0OIl"), std::string()}) {
        EXPECT_EQ(errorOf([&] { engine->importToken(notAMint); }), SolanaWallet::importFailed) << notAMint;
    }
    SolanaWallet unreachable(stack.storage, owner.publicKey, "3", std::make_shared<URLSession>(), prices, clock,
                             std::string(SolanaWallet::placeholderRPC));
    EXPECT_EQ(errorOf([&] { unreachable.importToken(node.createMint(2)); }), SolanaWallet::importFailed);
    EXPECT_EQ(errorOf([&] { engine->mint(recipient.publicKey); }), "TokenInvalidAccountOwnerError");
    EXPECT_EQ(errorOf([&] { engine->mint(freshSolanaAccount().publicKey); }), "TokenAccountNotFoundError");
    EXPECT_EQ(engine->storedTokens(), table);
    EXPECT_TRUE(unreachable.storedTokens().empty());

    // The token list shows each row's balance on the chain, the SOL row first.
    TokenTables::write(*stack.storage, engine->tokenTableName(), JsonArray{table[0], details});
    node.airdrop(owner.publicKey, 1'500'000'000);
    JsonArray rows = engine->listToken();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(*rows[0].find("balance"), Json(1.5));
    EXPECT_EQ(*rows[1].find("balance"), Json(0.25));
}
