#pragma once
// What the user reads before a deposit's transactions are signed, as data the screen renders: the
// wallet that signs them, one row per transaction with what it moves in the token's units and
// symbol, the native coin sent with it, every address in full with its role, the network fee, and
// a mark on a row whose amount is not the one the user confirmed. Approvals and transfers are read from the call data signed,
// never taken from the flow's word. text() gives the same as plain text (logs, plain questions).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Vantri/VantriLocalWallet.hpp"
#include "Vantri/VantriNetworkFee.hpp"

namespace kovra::VantriNewPosition {

// A transaction as a flow hands it to the review, with what the flow knows of it.
struct ReviewStep {
    ReviewStep() = default;
    // A transaction of which nothing is known beyond its bytes.
    explicit ReviewStep(TxParams transaction) : tx(std::move(transaction)) {}

    TxParams tx;
    std::string action; // a call the engine does not decode: what it does ("Deposit into Ultra Safe", "Swap")
    std::string target; // that call's contract: its role ("router", "swap contract", "bridge")
    std::string party;  // an approval's spender or a transfer's recipient: its role ("router", "treasury", "custody")
    std::string symbol; // the token the row's amount is in (the native coin's for a native deposit)
    int decimals = 18;
    std::optional<BigUInt> moves; // what an undecoded call takes of that token, as its quote says
    bool movesValue = false;      // the row moves the native value it sends (a deposit of the coin)
    std::optional<BigUInt> confirmed; // the row's amount the user confirmed; another one is marked
};

struct ReviewAddress {
    std::string role;    // "token", "spender (router)", "treasury", "custody", "router", "bridge", "swap contract"
    std::string address; // EIP-55, whole
    bool operator==(const ReviewAddress&) const = default;
};

struct ReviewRow {
    std::string label;     // "Approve", "Reset approval", "Transfer", or the flow's action
    std::string amount;    // "60 USDT", "unlimited USDT"; empty when the row moves nothing known
    std::string value;     // the native coin sent with it, "0.0167 BNB"; empty for none
    std::vector<ReviewAddress> addresses;
    std::string function;  // the selector of a call the engine does not decode; empty otherwise
    std::string fee;       // the network fee line
    std::string confirmed; // the amount the user confirmed for it, when known
    bool differs = false;  // the amount is not the confirmed one
    bool operator==(const ReviewRow&) const = default;
};

struct DepositReview {
    std::string title; // "Review 2 transactions on BNB Chain (chain 56) before signing:"
    std::vector<ReviewRow> rows;
    std::string wallet; // the account that signs every row, EIP-55, whole; set by the run that asks
    std::string text() const;
    bool operator==(const DepositReview&) const = default;
};

// "60 USDT"; "unlimited USDT" for 2^256 − 1; exact decimals.
std::string amountText(const BigUInt& units, int decimals, const std::string& symbol);
// "BNB Chain (chain 56)", or "chain 56" for a chain the catalogue does not name.
std::string chainText(int64_t chainId);
// The wei a transaction's value sends (0 when absent or unreadable, as the signer reads it).
BigUInt valueUnits(const std::optional<Json>& value);

// The review of a batch before its first signature; fees by position, a missing one is priced
// again before that transaction is signed.
DepositReview reviewOf(int64_t chainId, const std::vector<ReviewStep>& steps,
                       const std::vector<std::optional<NetworkFee>>& fees = {});
// Asked right before signing a transaction whose fee the review did not show, or which has risen.
DepositReview feeReview(int64_t chainId, const ReviewStep& step, const NetworkFee& fee);

} // namespace kovra::VantriNewPosition
