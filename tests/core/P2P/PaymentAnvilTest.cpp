// The guarded Tolk payment on the local Ulvar chain: every row is checked by reading the chain
// itself (balances, nonces, receipts), never through the payment code.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "Crypto/Hashes.hpp"
#include "MarketChainRig.hpp"
#include "P2P/P2PPayment.hpp"
#include "P2P/P2PService.hpp"
#include "Session/SessionError.hpp"

using namespace kovra;
using namespace kovra::test;
using P2PPayment::Pending;

namespace {

// The records are stored under this id. Calls that use it again are further attempts at one
// payment, not new payments.
const std::string kUuid = "pay-1";

// A clock that cancels the calling thread's token at its first sleep: a user leaving the page
// while the payment waits for the chain.
class LeavingClock final : public Clock {
public:
    explicit LeavingClock(CancelToken token) : token_(std::move(token)) {}
    WallTime now() const override { return manual_.now(); }
    MonotonicTime monotonic() const override { return manual_.monotonic(); }
    // Cancels before passing the time on, so the waiting code finds the token cancelled when its
    // first sleep returns.
    void sleepFor(std::chrono::nanoseconds duration) const override
    {
        token_.cancel();
        manual_.sleepFor(duration);
    }

private:
    CancelToken token_;
    ManualClock manual_;
};

class PaymentOnAnvil : public ::testing::Test {
protected:
    // Must be declared before rpc, whose initializer asks the proxy for its URL.
    MarketChain chain;
    Trader buyer = trader(0);
    std::shared_ptr<P2PPayment::Store> store = P2PPayment::Store::memory();
    // The payment code reaches the node through the proxy, which is where the tests count calls
    // and lose, drop or replace answers.
    JSONRPCClient rpc{chain.proxy->url(), std::make_shared<URLSession>()};
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    P2PPayment::Confirm confirm{30, 2};

    // The default gross of 2000007 lies below the ceiling of 2999999, so an unchanged request
    // passes the guards. Tests change one thing at a time from there.
    P2PPayment::Request request(const std::string& gross = "2000007", const std::string& most = "2999999")
    {
        P2PPayment::Request r;
        r.signer = std::make_shared<WalletsSigner>(keysOf(buyer));
        r.paymentUuid = kUuid;
        r.buyer = buyer.address;
        r.payTo = kCollection;
        r.token = chain.tolk;
        r.chainId = kUlvarChainId;
        r.grossWei = gross;
        r.maxGrossWei = most;
        // In lower case while payTo keeps its written form, so the recipient check has to ignore
        // letter case.
        r.collection = TextCase::lower(kCollection);
        return r;
    }
    P2PPayment::Paid pay(const P2PPayment::Request& r) { return P2PPayment::pay(r, rpc, *store, confirm, clock); }
    // The payment's transfer signed here with this nonce, as pay would sign it.
    Ethereum::SignedTransaction transfer(uint64_t nonce, const std::string& to = kCollection, uint64_t amount = 2000007)
    {
        // Signs directly with the raw key, without the signer, the store or the node. Nothing is
        // recorded or sent until the test does so itself.
        return P2PPayment::signTransfer(buyer.key, chain.tolk, to, BigUInt(amount), nonce, UIntBytes(100000),
                                        UIntBytes(2'000'000'000), kUlvarChainId);
    }
    // Stores the signed transfer as the payment's record, not sent.
    Pending storeSigned(const Ethereum::SignedTransaction& signedTx)
    {
        Pending record;
        record.paymentUuid = kUuid;
        record.buyer = TextCase::lower(buyer.address);
        record.token = TextCase::lower(chain.tolk);
        record.payTo = TextCase::lower(kCollection);
        record.chainId = static_cast<int64_t>(kUlvarChainId);
        // Fixed to the default amount, so the transfer passed in must have been signed for 2000007
        // as well, or the record would not describe its own transaction.
        record.grossWei = "2000007";
        record.txHash = signedTx.hash;
        record.signedTx = signedTx.raw;
        EXPECT_TRUE(store->put(record));
        return record;
    }
    int sends() const { return static_cast<int>(chain.proxy->calls("eth_sendRawTransaction").size()); }
    std::string keccakOf(const std::string& raw)
    {
        // A transaction's hash is the Keccak-256 of its signed bytes, so it can be recomputed
        // without asking the payment code. The text must start with "0x" and hold valid hex, since
        // the decoded result is used unchecked.
        return "0x" + hex(Hashes::keccak256(*fromHex(std::string_view(raw).substr(2))));
    }
};

} // namespace

TEST_F(PaymentOnAnvil, PaysTheCollectionWalletTheGrossOnce)
{
    const BigUInt before = chain.tolkOf(kCollection);
    const BigUInt buyerBefore = chain.tolkOf(buyer.address);
    const uint64_t nonce = chain.nonceOf(buyer.address);
    P2PPayment::Paid paid = pay(request());
    EXPECT_FALSE(paid.alreadySigned);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
    // Written as a sum, so a wrong balance shows as a mismatch and no subtraction can go below
    // zero.
    EXPECT_EQ(chain.tolkOf(buyer.address) + BigUInt(2000007), buyerBefore);
    // The nonce goes up by exactly one, so the buyer sent a single transaction, with no separate
    // approval before it.
    EXPECT_EQ(chain.nonceOf(buyer.address), nonce + 1);

    auto record = store->get(kUuid);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->broadcast);
    EXPECT_EQ(paid.txHash, record->txHash);
    // Ties the saved bytes to the reported hash: what a retry would send again is the very
    // transaction that was mined.
    EXPECT_EQ(paid.txHash, keccakOf(record->signedTx));
    const Json receipt = chain.call("eth_getTransactionReceipt", {Json(paid.txHash)});
    EXPECT_EQ(*receipt.find("status"), Json("0x1"));
    EXPECT_EQ(TextCase::lower(*receipt.find("to")->string()), TextCase::lower(chain.tolk));
    // Legacy, at the node's gas price, on the Ulvar chain id.
    const Json sent = chain.call("eth_getTransactionByHash", {Json(paid.txHash)});
    EXPECT_EQ(*sent.find("chainId"), Json("0xfcde41b2"));
    EXPECT_EQ(*sent.find("type"), Json("0x0"));
    EXPECT_NE(*sent.find("gasPrice"), Json("0x1"));
    EXPECT_EQ(chain.proxy->calls("eth_gasPrice").size(), 1u);

    // Paying again finds the mined transfer and sends nothing new.
    const int sent1 = sends();
    EXPECT_EQ(pay(request()).txHash, paid.txHash);
    EXPECT_EQ(sends(), sent1);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
}

TEST_F(PaymentOnAnvil, RefusesAGuardedPaymentWithoutAnyCallOrRecord)
{
    struct Row {
        std::string name;
        std::function<void(P2PPayment::Request&)> change;
        std::string error;
    };
    // Each row spoils one thing in a valid request. The ceiling row uses 3000000, one unit above
    // the allowed 2999999.
    const std::vector<Row> rows = {
        {"a recipient the market chose", [](auto& r) { r.payTo = "0x000000000000000000000000000000000000dead"; },
         "The recipient does not match the P2P collection wallet."},
        {"no collection wallet set", [](auto& r) { r.collection = ""; },
         "No P2P collection wallet is configured, so nothing was sent."},
        {"more than the ceiling", [](auto& r) { r.grossWei = "3000000"; },
         "The amount to pay is more than you approved. Nothing was sent."},
        {"another token", [](auto& r) { r.token = "0x000000000000000000000000000000000000beef"; },
         "This payment is not in Tolk. Nothing was sent."},
        {"another chain", [](auto& r) { r.chainId = 1; }, "This payment is not on the Ulvar network. Nothing was sent."},
        {"a chain that is no whole number", [](auto& r) { r.chainId.reset(); },
         "This payment is not on the Ulvar network. Nothing was sent."},
        {"a signer without the buyer's account", [&](auto& r) { r.signer = std::make_shared<WalletsSigner>(keysOf(trader(1))); },
         std::string(SessionError::noSuchAccount)},
        {"another key stored for the buyer", [&](auto& r) {
             // The buyer's account exists here but holds trader 1's key. This gives a different
             // error from the row above, where the account is missing altogether.
             r.signer = std::make_shared<WalletsSigner>(signerWith(buyer.address, "0x" + hex(trader(1).key)));
         },
         std::string(SessionError::foreignKey)},
        {"a gross that is no integer", [](auto& r) { r.grossWei = "1e6"; }, "grossWei is not a non-negative integer: 1e6"},
        {"a zero gross", [](auto& r) { r.grossWei = "0"; }, "The payment amount must be positive."},
    };
    for (const Row& row : rows) {
        P2PPayment::Request r = request();
        row.change(r);
        // Drops what the proxy has seen so far, so the check below covers this row's call alone.
        chain.proxy->clear();
        EXPECT_EQ(errorOf([&] { pay(r); }), row.error) << row.name;
        // Not even a read reached the node: these guards work from the request and the signer
        // alone.
        EXPECT_TRUE(chain.proxy->methods().empty()) << row.name;
        EXPECT_EQ(sends(), 0) << row.name;
        EXPECT_TRUE(store->all().empty()) << row.name;
    }
}

TEST_F(PaymentOnAnvil, StopsBeforeSigningWhenTheTransferWouldRevert)
{
    chain.transfersRevert(true);
    const uint64_t nonce = chain.nonceOf(buyer.address);
    // The revert is noticed before anything is signed, so no record is left behind and the nonce
    // stays free for a later attempt.
    EXPECT_EQ(errorOf([&] { pay(request()); }),
              "The Tolk transfer would fail; check your Tolk and Ulvar balances. Nothing was sent.");
    EXPECT_EQ(sends(), 0);
    EXPECT_TRUE(store->all().empty());
    EXPECT_EQ(chain.nonceOf(buyer.address), nonce);
}

TEST_F(PaymentOnAnvil, NeverSendsARecordThatWasNotSaved)
{
    // Loads as an empty store and throws on each save. The record has to be saved before the send,
    // because a transfer sent without one could not be recognised on a retry and might be paid
    // twice.
    P2PPayment::Store failing([] { return std::nullopt; }, [](const Bytes&) { throw std::runtime_error("disk full"); });
    EXPECT_EQ(errorOf([&] { P2PPayment::pay(request(), rpc, failing, confirm, clock); }),
              "The payment could not be saved before sending, so nothing was sent.");
    EXPECT_EQ(sends(), 0);
}

TEST_F(PaymentOnAnvil, ResendsTheSameTransferAfterALostReplyAndRefusesAnotherAmount)
{
    const BigUInt before = chain.tolkOf(kCollection);
    std::string first;
    {
        // Automatic mining and the proxy's mining after a send both have to be off, or the
        // transfer would be mined at once and found despite the lost answer.
        NoAutomine off(*chain.node);
        chain.proxy->mineAfterSend = false;
        chain.proxy->loseSendAnswers = 1;
        EXPECT_EQ(errorOf([&] { pay(request()); }), P2PPayment::mayStillArriveText);
        // The record outlives the error. Its hash lets the retry recognise the same transfer.
        first = store->get(kUuid)->txHash;
        EXPECT_EQ(store->get(kUuid)->lastError, std::string(P2PPayment::mayStillArriveText));
    }
    // Mined now; the retry finds it, sends the same signed transaction and signs nothing new.
    chain.proxy->mineAfterSend = true;
    P2PPayment::Paid again = pay(request());
    EXPECT_EQ(again.txHash, first);
    // Tells the caller that this call reused a stored transfer and did not sign one.
    EXPECT_TRUE(again.alreadySigned);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
    // Differs from the stored amount by a single unit and is still refused. Signing it would pay a
    // second time for the same payment.
    EXPECT_EQ(errorOf([&] { pay(request("2000008")); }),
              "An earlier transfer for this payment, of another amount, may still arrive, so nothing more was sent.");
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
}

TEST_F(PaymentOnAnvil, NeverSignsAgainWhileAnUnseenTransfersNonceIsUnused)
{
    const BigUInt before = chain.tolkOf(kCollection);
    // This send never reaches the chain, unlike a lost answer, but the payment code cannot tell
    // the two apart and has to report that the transfer may still arrive.
    chain.proxy->dropSends = 1;
    EXPECT_EQ(errorOf([&] { pay(request()); }), P2PPayment::mayStillArriveText);
    const Pending stored = *store->get(kUuid);
    EXPECT_FALSE(stored.broadcast);
    EXPECT_EQ(chain.tolkOf(kCollection), before);

    // Another amount is refused while that transfer could still be mined.
    EXPECT_EQ(errorOf([&] { pay(request("2000008")); }),
              "An earlier transfer for this payment, of another amount, may still arrive, so nothing more was sent.");
    // The same amount sends the stored transaction again.
    P2PPayment::Paid paid = pay(request());
    // Same hash and same signed bytes, so the nonce is the same too. The chain can mine that
    // transaction only once, however often it is sent.
    EXPECT_EQ(paid.txHash, stored.txHash);
    EXPECT_EQ(store->get(kUuid)->signedTx, stored.signedTx);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
}

TEST_F(PaymentOnAnvil, SignsANewTransferOnlyOnceTheOldOneCanNoLongerBeMined)
{
    // A stored transfer whose nonce another transaction took.
    const uint64_t nonce = chain.nonceOf(buyer.address);
    const auto old = transfer(nonce);
    storeSigned(old);
    // Another transaction of the buyer takes that nonce.
    const auto other = transfer(nonce, buyer.address, 1);
    // Sent by the test itself, so the store still holds only the old transfer and knows nothing of
    // this one.
    chain.call("eth_sendRawTransaction", {Json(other.raw)});
    chain.call("evm_mine");

    // Read after the other transaction was mined. That one paid the buyer's own address, so the
    // difference below comes from the new payment alone.
    const BigUInt before = chain.tolkOf(kCollection);
    P2PPayment::Paid paid = pay(request());
    // An account's nonce can be used by only one mined transaction. With the old nonce taken, the
    // stored transfer can never arrive, and signing a new one cannot pay twice.
    EXPECT_NE(paid.txHash, old.hash);
    EXPECT_FALSE(paid.alreadySigned);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
}

TEST_F(PaymentOnAnvil, ARevertedTransferIsAFailureAndIsReplacedByTheNextPay)
{
    // Signed while the token still took transfers, mined after it stopped.
    const uint64_t nonce = chain.nonceOf(buyer.address);
    // Signed by hand because pay would notice the revert and stop before signing.
    const auto doomed = transfer(nonce);
    const Pending record = storeSigned(doomed);
    chain.transfersRevert(true);
    const BigUInt before = chain.tolkOf(kCollection);
    // Sends the stored bytes as they are, so the transfer is mined and fails on the chain.
    EXPECT_EQ(errorOf([&] { P2PPayment::ensureBroadcast(rpc, *store, record, confirm, clock); }),
              P2PPayment::revertedText);
    EXPECT_EQ(*chain.call("eth_getTransactionReceipt", {Json(doomed.hash)}).find("status"), Json("0x0"));
    EXPECT_FALSE(store->get(kUuid)->broadcast);
    // A reverted transaction has a receipt but moved no tokens, so chainHas must look at the
    // status and not only at whether a receipt exists.
    EXPECT_FALSE(P2PPayment::chainHas(rpc, doomed.hash));

    chain.transfersRevert(false);
    // The reverted transfer used up its nonce, so it cannot succeed later and a newly signed one
    // may take its place.
    P2PPayment::Paid paid = pay(request());
    EXPECT_NE(paid.txHash, doomed.hash);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
}

TEST_F(PaymentOnAnvil, TakesAnAlreadyKnownAnswerForATransferTheChainHolds)
{
    // With true as the first field the transfer still reaches the node and only the answer is
    // replaced. With false, further down, the node never gets it.
    chain.proxy->answerNextSend({true, 200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Already Known"}})"});
    const BigUInt before = chain.tolkOf(kCollection);
    P2PPayment::Paid paid = pay(request());
    EXPECT_TRUE(store->get(kUuid)->broadcast);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));

    // The same answer for a transfer the chain does not hold is the node's refusal.
    Pending unknown = *store->get(kUuid);
    unknown.paymentUuid = "pay-2";
    unknown.broadcast = false;
    // A made-up hash that the chain does not know. The copied record still carries the first
    // payment's signed bytes, so it is the lookup by hash that has to decide.
    unknown.txHash = "0x" + std::string(64, '7');
    ASSERT_TRUE(store->put(unknown));
    chain.proxy->answerNextSend({false, 200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"Already Known"}})"});
    EXPECT_EQ(errorOf([&] { P2PPayment::ensureBroadcast(rpc, *store, unknown, confirm, clock); }),
              "The Ulvar network refused the payment: Already Known");
    // The refusal of "pay-2" must leave the first payment's record alone.
    EXPECT_EQ(paid.txHash, store->get(kUuid)->txHash);
}

TEST_F(PaymentOnAnvil, TwoConcurrentPaysMakeOneTransfer)
{
    const BigUInt before = chain.tolkOf(kCollection);
    std::string hashes[2];
    // Both threads share one store and one client. If each signed its own transfer, the collection
    // wallet would receive 4000014 instead of 2000007. The second to run has to find the first
    // one's record and return the same hash.
    std::thread a([&] { hashes[0] = pay(request()).txHash; });
    std::thread b([&] { hashes[1] = pay(request()).txHash; });
    a.join();
    b.join();
    EXPECT_EQ(hashes[0], hashes[1]);
    EXPECT_EQ(chain.tolkOf(kCollection), before + BigUInt(2000007));
    EXPECT_EQ(sends(), 1);
}

TEST_F(PaymentOnAnvil, ACancelWhileWaitingLeavesTheRecordAsItWas)
{
    // With nothing mined, pay has to wait for the chain, and that wait calls the clock that
    // cancels.
    NoAutomine off(*chain.node);
    chain.proxy->mineAfterSend = false;
    CancelToken token;
    LeavingClock leaving(token);
    {
        // Makes the token current for this thread only while pay runs, so the checks after the
        // block are not cancelled too.
        CancelScope scope(token);
        EXPECT_THROW(P2PPayment::pay(request(), rpc, *store, confirm, leaving), CancelledError);
    }
    const Pending record = *store->get(kUuid);
    EXPECT_FALSE(record.broadcast);
    // Leaving the page is not a failure of the payment, so no error text is stored, unlike when
    // the wait runs out.
    EXPECT_EQ(record.lastError, std::nullopt);
    // The transfer had already been sent when the cancel came. The kept record lets a later pay
    // pick it up without signing another.
    EXPECT_EQ(sends(), 1);
}

TEST_F(PaymentOnAnvil, ReadsTheBuyersBalancesFromTheChain)
{
    EXPECT_EQ(P2PPayment::tolkBalance(rpc, buyer.address), chain.tolkOf(buyer.address));
    // The address is accepted without its "0x" prefix too.
    EXPECT_EQ(P2PPayment::tolkBalance(rpc, buyer.address.substr(2)), chain.tolkOf(buyer.address));
    const Json native = chain.call("eth_getBalance", {Json(TextCase::lower(buyer.address)), Json("latest")});
    EXPECT_EQ(P2PPayment::nativeBalance(rpc, buyer.address), *BigUInt::fromHex(native.string()->substr(2)));
    chain.proxy->clear();
    // Cuts the address to "0x" and 39 digits, one too few. It is refused before any call, so a
    // malformed address is never sent to the node.
    EXPECT_THROW(P2PPayment::tolkBalance(rpc, buyer.address.substr(0, 41)), Ethereum::SigningError);
    EXPECT_TRUE(chain.proxy->methods().empty());
}
