#pragma once
// A withdrawal intent as the portal returns it: the portal's record of one request to take
// capital out of the user's positions and deliver it as USDT on BNB Chain, carried out in legs
// (a source chain each, with bridge, payout and claim transactions). Readers of the loose records
// (status, display phase, amounts, legs, explorer links, chain names, short texts) and the one
// operation that creates an intent. The readers are total and safe from any thread.
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {
class VantriClient;
}

namespace kovra::VantriWithdraw {

// Where a withdrawal stands for the pages. `failed` covers failed, failed_terminal, cancelled and
// expired; `review` is needs_review: both final, neither is still "processing".
enum class Phase { idle, processing, delivered, partial, failed, review };

// The statuses after which an intent never changes again; every loop that follows an intent ends
// at one of them.
const std::set<std::string, std::less<>>& terminalStatuses();
constexpr int pollIntervalSeconds = 5;

// The lower-cased String() of a truthy value, else "".
std::string statusText(const Json* value);
bool isTerminal(const Json* status);
// idle for no intent, else by the lower-cased "status".
Phase phase(const Json* intent);
// "actual_payout_usdt" ?? "final_payout_usdt" ?? "expected_payout_usdt" as a number; 0 when not finite.
double paid(const Json* intent);
// "bridged_amount_usdt" ?? "expected_payout_source_usdt"; 0 when not finite.
double legAmount(const Json* leg);
bool legSettled(const Json* leg);

// A transaction hash that may become a link: 64 hex digits, with or without "0x".
bool isTxHash(std::string_view hash);
// The explorer page of a transaction on a chain (arbitrum, base, bsc, ethereum, optimism, polygon;
// any other takes BNB Chain's). "" unless the hash is a transaction hash and the chain's explorer
// is configured as an https address: text from the portal never becomes a link of its own.
std::string explorerURL(const Json* chain, std::string_view hash);
// The explorer base (no trailing "/") of exactly that chain key; none when it is not configured.
std::optional<std::string> explorerBase(std::string_view key);
// The first truthy of "bridge_tx_hash", "payout_tx_hash", "claim_tx_hash" on "source_chain".
std::string legExplorerURL(const Json* leg);
// "BNB Chain" for bsc, "—" for nothing, else the name with its first letter upper-cased.
std::string chainName(const Json* chain);
// "$" and the grouped amount: 2 decimals, or when precise 6 below 0.01 and 4 below 1.
std::string money(double amount, bool precise);
// "0x1234…abcd" for more than 9 characters; "—" for "".
std::string shortAddress(std::string_view text);
// The first 10 characters, "…" and the last 8 for more than 20 characters.
std::string shortHash(std::string_view text);

// Creates an intent of `amount` USDT to BNB Chain: the fast route first, the best-outcome route
// when the fast one fails or hands over. Nothing for an amount not above 0. Blocking.
std::optional<JsonObject> create(VantriClient& client, double amount);

} // namespace kovra::VantriWithdraw
