#pragma once
// The guarded Tolk payment of a market payment: one ERC-20 transfer on the Ulvar chain from the
// buyer to the market's collection wallet (the bundle's "p2pCollectionWallet", never an address
// the market sends). Before anything is signed the guard checks token, chain, recipient, buyer
// and the ceiling the buyer signed; the buyer's key is lent by a signer for the transfer's
// signature alone. The signed transfer is stored before it is sent, and while
// it may still be mined it is only ever sent again, never replaced, so that one payment moves
// money once whatever crashes, time-outs or retries come between. Work on one payment is
// serialised (Store::hold). Calls block; waits sleep on the given clock and end with
// CancelledError when the thread's CancelToken is cancelled.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Base/Bytes.hpp"
#include "Base/Clock.hpp"
#include "Base/Error.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Ethereum.hpp"
#include "Storage/P2PPaymentStore.hpp"

namespace kovra {
class AccountSigner;
}

namespace kovra::P2PPayment {

inline constexpr uint64_t fallbackGasLimit = 120000;

enum class GuardCode { wrongToken, wrongChain, wrongRecipient, wrongBuyer, overMaxGross, badAmount };
std::string_view rawValue(GuardCode code);
// Exact, case-sensitive.
std::optional<GuardCode> guardCode(std::string_view raw);

// A payment refused before anything was signed or sent.
class GuardError : public Error {
public:
    GuardError(GuardCode code, std::string message) : Error(message), code_(code), message_(std::move(message)) {}
    GuardCode code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    bool operator==(const GuardError& other) const { return code_ == other.code_ && message_ == other.message_; }

private:
    GuardCode code_;
    std::string message_;
};

// The transfer could not be sent, or has not been confirmed; the sentence says which, and never
// invites a second payment while the first may still arrive.
class BroadcastError : public Error {
public:
    explicit BroadcastError(std::string message) : Error(message), message_(std::move(message)) {}
    const std::string& message() const noexcept { return message_; }
    bool operator==(const BroadcastError& other) const { return message_ == other.message_; }

private:
    std::string message_;
};

inline constexpr std::string_view mayStillArriveText =
    "The Ulvar network has not confirmed the payment yet. It may still arrive, so do not pay again; it is finished "
    "when you return to P2P.";
inline constexpr std::string_view wouldFailText =
    "The Tolk transfer would fail; check your Tolk and Ulvar balances. Nothing was sent.";
inline constexpr std::string_view revertedText =
    "The Tolk transfer failed on the Ulvar network, so nothing was paid. Only its network fee was spent.";
inline constexpr std::string_view refusedPrefix = "The Ulvar network refused the payment: ";

// How long a broadcast waits for the chain to show the transfer mined, and how often it looks.
struct Confirm {
    double timeout = 30; // seconds
    double poll = 2;     // seconds, finite and not negative
};

// What the guard checks.
struct Payable {
    std::string token;
    std::optional<uint64_t> chainId; // none when the market gave no whole number
    std::string payTo;
    std::string grossWei;
    std::string maxGrossWei; // the ceiling the buyer signed
    std::string collection;  // the bundle's collection wallet; empty refuses every payment
    std::string signingAddress;
    std::string buyer;
};

// The (gross, ceiling) of a payment that passes every check; else the first failure's GuardError.
std::pair<BigUInt, BigUInt> assertPayable(const Payable& payable);

struct Request {
    // Signs for the buyer (the session's signer in the application); a signer that would not sign
    // for the buyer now (a locked session) refuses with its own error before anything is asked.
    std::shared_ptr<const AccountSigner> signer;
    std::string paymentUuid;
    std::string buyer;
    std::string payTo;
    std::string token;
    std::optional<uint64_t> chainId;
    std::string grossWei;
    std::string maxGrossWei;
    std::string collection;
};

struct Paid {
    std::string txHash;
    bool alreadySigned = false; // the stored transfer was sent again instead of a new one
};

// Guards, then either finishes the stored transfer of the payment (same amount, still able to be
// mined) or signs a new one, stores it (nothing is sent unless it was saved) and sends it; returns
// once the chain shows it mined successfully.
Paid pay(const Request& request, JSONRPCClient& rpc, Store& store, const Confirm& confirm,
         const Clock& clock = Clock::system());

// Makes sure the payment's stored transfer reached the chain and succeeded, sending the stored
// signed transaction again when needed. Reads the record afresh under the payment's hold; the
// record passed names the payment and is used when the store has none.
Pending ensureBroadcast(JSONRPCClient& rpc, Store& store, const Pending& record, const Confirm& confirm,
                        const Clock& clock = Clock::system());

enum class TransferState { unknown, pending, succeeded, reverted };
// What the chain knows of the transaction; the node's errors are thrown.
TransferState transferState(JSONRPCClient& rpc, std::string_view hash);
// The chain holds the transaction and it has not reverted. Never throws (an error is false).
bool chainHas(JSONRPCClient& rpc, std::string_view hash);

// The legacy (EIP-155) Tolk transfer `pay` signs, from given values.
Ethereum::SignedTransaction signTransfer(BytesView key, std::string_view token, std::string_view payTo,
                                         const BigUInt& grossWei, uint64_t nonce, const UIntBytes& gasLimit,
                                         const UIntBytes& gasPrice, uint64_t chainId);

BigUInt nativeBalance(JSONRPCClient& rpc, std::string_view address);
// Throws Ethereum::SigningError(invalidAddress) before any call for an address that is not 40 hex
// digits; a result that is not an integer text is 0.
BigUInt tolkBalance(JSONRPCClient& rpc, std::string_view address);

} // namespace kovra::P2PPayment
