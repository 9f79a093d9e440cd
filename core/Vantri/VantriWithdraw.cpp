/*
 * Turns the portal's loosely typed withdrawal records into phases, amounts, links and short texts,
 * and creates new intents. The record readers look fields up through member, which passes a null
 * record on as a missing field, and statuses are compared only after statusText has lower-cased
 * them. Transaction links join a configured explorer base to a hash that has passed isTxHash. Only
 * create talks to the portal, and no function here keeps state of its own between calls.
 */
#include "Vantri/VantriWithdraw.hpp"

#include <cmath>
#include <map>
#include <vector>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/ExplorerFormat.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriDeposit.hpp"
#include "Vantri/VantriPortfolioFigures.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriWithdraw {
namespace {

const Json* member(const Json* object, std::string_view key)
{
    return object ? object->find(key) : nullptr;
}

double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0;
}

std::string trimmedText(const Json* value)
{
    return std::string(Graphemes::trimWhitespace(JS::truthy(value) ? JS::string(value) : std::string()));
}

// The explorer bases of the chains a withdrawal leg may come from, from the bundle's explorers
// (read each time: the settings may be reloaded).
std::map<std::string, std::string> explorerBases()
{
    std::map<std::string, std::string> out;
    {
        const auto prefixes = ExplorerFormat::explorers();
        const std::pair<const char*, const char*> keys[] = {{"arbitrum", "arbitrum"}, {"base", "base"}, {"bsc", "bsc"},
                                                            {"ethereum", "eth"},      {"optimism", "optimism"},
                                                            {"polygon", "polygon"}};
        for (const auto& [key, bundleKey] : keys) {
            auto found = prefixes.find(bundleKey);
            if (found == prefixes.end()) continue;
            // The bundle's prefixes end in "/tx/"; the bases here do not.
            out[key] = found->second.substr(0, found->second.size() - 4);
        }
    }
    return out;
}

// The first `head` and last `tail` characters around "…" when the text has more than `limit`.
std::string shortened(std::string_view text, std::size_t limit, std::size_t head, std::size_t tail)
{
    // Holds the byte offset at which each UTF-8 character starts; bytes of the form 10xxxxxx
    // continue a character and are skipped, so a cut never splits one. The indexing below needs
    // `head` and `tail` to be no larger than `limit` and `tail` to be at least 1, as in both
    // callers: 9, 6, 4 and 20, 10, 8.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    if (starts.size() <= limit) return std::string(text);
    return std::string(text.substr(0, starts[head])) + "…" + std::string(text.substr(starts[starts.size() - tail]));
}

} // namespace

const std::set<std::string, std::less<>>& terminalStatuses()
{
    return VantriClient::bestOutcomeTerminalStatuses();
}

std::string statusText(const Json* value)
{
    return JS::truthy(value) ? TextCase::lower(JS::string(value)) : std::string();
}

bool isTerminal(const Json* status)
{
    return terminalStatuses().count(statusText(status)) > 0;
}

Phase phase(const Json* intent)
{
    if (!intent) return Phase::idle;
    const std::string status = statusText(member(intent, "status"));
    if (status == "settled") return Phase::delivered;
    if (status == "partial_settled") return Phase::partial;
    if (status == "failed" || status == "failed_terminal" || status == "cancelled" || status == "expired")
        return Phase::failed;
    if (status == "needs_review") return Phase::review;
    // An empty or unknown status counts as processing, so a new final status of the portal needs
    // its own case above.
    return Phase::processing;
}

double paid(const Json* intent)
{
    if (!intent) return 0;
    // coalesce passes over missing and null fields but not over 0: an actual payout of 0 beside an
    // expected 50 gives 0.
    return finiteOr0(JS::number(JS::coalesce({member(intent, "actual_payout_usdt"), member(intent, "final_payout_usdt"),
                                              member(intent, "expected_payout_usdt")})));
}

double legAmount(const Json* leg)
{
    return finiteOr0(JS::number(JS::coalesce({member(leg, "bridged_amount_usdt"), member(leg, "expected_payout_source_usdt")})));
}

bool legSettled(const Json* leg)
{
    const std::string status = statusText(member(leg, "status"));
    return status == "leg_settled" || status == "settled";
}

bool isTxHash(std::string_view hash)
{
    if (hash.substr(0, 2) == "0x") hash.remove_prefix(2);
    if (hash.size() != 64) return false;
    // The cast matters because isxdigit is undefined for the negative values a plain char can
    // hold.
    for (char c : hash)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

std::string explorerURL(const Json* chain, std::string_view hash)
{
    if (hash.empty() || !isTxHash(hash)) return {};
    const auto bases = explorerBases();
    auto found = bases.find(TextCase::lower(trimmedText(chain)));
    // An unknown or missing chain falls back to the bsc explorer here, whereas explorerBase gives
    // none for it. The hash goes into the link as it came, with or without "0x".
    if (found == bases.end()) found = bases.find("bsc");
    if (found == bases.end()) return {};
    std::string link = found->second + "/tx/" + std::string(hash);
    return WalletTokens::isWebLink(link) ? link : std::string();
}

std::optional<std::string> explorerBase(std::string_view key)
{
    const auto bases = explorerBases();
    auto found = bases.find(std::string(key));
    if (found == bases.end()) return std::nullopt;
    return found->second;
}

std::string legExplorerURL(const Json* leg)
{
    // An empty hash is falsy and gives way to the next field. The choice ends at the first
    // non-empty one, though: if that is no transaction hash, explorerURL returns "" and the
    // remaining fields are not tried.
    const Json* hash = JS::logicalOr({member(leg, "bridge_tx_hash"), member(leg, "payout_tx_hash"), member(leg, "claim_tx_hash")});
    return explorerURL(member(leg, "source_chain"), JS::truthy(hash) ? JS::string(hash) : std::string());
}

std::string chainName(const Json* chain)
{
    const std::string text = trimmedText(chain);
    if (text.empty()) return "—";
    if (TextCase::lower(text) == "bsc") return "BNB Chain";
    std::string out = text;
    out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string money(double amount, bool precise)
{
    const Json value(std::isfinite(amount) ? amount : 0.0);
    return VantriPortfolio::money(&value, precise);
}

std::string shortAddress(std::string_view text)
{
    if (text.empty()) return "—";
    return shortened(text, 9, 6, 4);
}

std::string shortHash(std::string_view text)
{
    return shortened(text, 20, 10, 8);
}

std::optional<JsonObject> create(VantriClient& client, double amount)
{
    if (!(amount > 0)) return std::nullopt;
    Json fast;
    try {
        fast = client.createFastWithdrawal(amount, "bsc", "USDT");
    } catch (const std::exception&) {
        // The best-outcome route below takes over.
    }
    // The fast answer counts only when it is an object with an intent_id and does not name
    // "best_outcome" as its fallback. Otherwise the same amount, chain and token go to the second
    // route, whose exceptions reach the caller.
    if (fast.object() && JS::truthy(fast.find("intent_id")) && JS::string(fast.find("fallback")) != "best_outcome")
        return *fast.object();
    Json created = client.createBestOutcomeWithdrawal(amount, "bsc", "USDT");
    if (!created.object() || !JS::truthy(created.find("intent_id")))
        throw VantriDeposit::Failure("Withdrawal intent did not return an id.");
    return *created.object();
}

} // namespace kovra::VantriWithdraw
