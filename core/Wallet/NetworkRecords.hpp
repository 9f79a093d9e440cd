#pragma once
// The user's EVM networks as stored: "customNetworks", an array of catalogue-shaped network
// records in the order they were added, and "networkRpcOverrides", an object of {"rpc",
// "exploreruri"} text pairs keyed by the chain-id text of a built-in network. The network editor
// and the networks list change them here; ChainCatalog::evmChains folds them into the EVM list.
//
// A network is named by the text of its "chainId" (EVMWallet::text) and is built-in when that text
// is a chain id of the catalogue's EVM list. Explorer addresses are stored as a base with one
// trailing "/tx/". A stored value of another shape than expected is never written over: every
// change reads it first and refuses.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletStorage;

namespace NetworkRecords {

inline constexpr std::string_view customKey = "customNetworks";
inline constexpr std::string_view overridesKey = "networkRpcOverrides";

// A refused change: an alert's title and sentence.
struct Problem {
    std::string title;
    std::string message;
    bool operator==(const Problem&) const = default;
};

inline const Problem saveFailed{"Save Failed", "Failed to save network."};

// The stored form of an explorer address: its base (without "/tx", "/tx/" and trailing "/")
// followed by "/tx/"; "" for an empty base.
std::string explorerTx(std::string_view address);

// The chain-id text of a record ("" for a record without a usable "chainId").
std::string idOf(const Json& record);
// The chain-id texts of the catalogue's EVM list.
const std::set<std::string, std::less<>>& builtInIds();
bool isBuiltIn(std::string_view id);

// The networks of a merged list split by chain-id text, each in list order: a record whose id is a
// catalogue one is built-in wherever it came from.
struct Groups {
    JsonArray custom;
    JsonArray builtIn;
};
Groups group(const JsonArray& chains);

// The keys of the stored overrides object (whatever their values hold); none when it is no object.
std::set<std::string, std::less<>> overrideKeys(const WalletStorage* storage);
// The stored override of one network when the stored value and the entry are both objects.
std::optional<Json> overrideOf(const WalletStorage* storage, std::string_view id);

// Whether an RPC or explorer address may be used: http or https with a host (WalletTexts::isWebLink).
bool isWebAddress(std::string_view address);

// Balances, nonces, receipts and fees go to the RPC address, and the explorer opens on every
// transaction: a new address travels encrypted, or stays on this computer.
inline constexpr std::string_view plainHTTPText =
    "Use an https address. Plain http is only accepted for this computer's own addresses (localhost, "
    "127.0.0.1, [::1]): to any other host, balances and transactions would travel unencrypted.";
// A web address that is https, or http to a loopback host (WebAddress::isHTTPSOrLoopback, the
// scheme in any case).
bool isPrivateAddress(std::string_view address);
// Whether a typed address may be saved for a network whose stored address is `stored` (empty for a
// new network): a private one, or the stored one unchanged, which keeps working as it was.
bool mayUse(std::string_view typed, std::string_view stored);
// Whether a listed network's RPC or explorer address is plain http to another host: one stored
// before such addresses were refused, still used, and marked on the networks list.
bool sendsInClear(const Json& record);
// The status line for a reported chain id no network can sign for (0, or beyond a signed 64-bit
// integer); none for a usable one.
std::optional<std::string> chainIdProblem(uint64_t chainId);

// What the editor hands to a save, as typed; the fields are trimmed and put in stored form here.
struct Form {
    std::string name;
    std::string symbol;
    std::string rpc;
    std::string explorer;
};
// Name, symbol and RPC trimmed of white space and line breaks, the symbol upper-cased, the
// explorer trimmed and in stored form.
Form normalized(const Form& form);

// The record of a new network (a normalized form and its chain id): the form's fields, an empty
// icon, the native coin's token record and the one "Mainnet" environment.
Json newRecord(const Form& form, int64_t chainId);
// The overrides with the network's entry written, or removed when the RPC address is the listed
// one and the explorer is empty.
JsonObject withOverride(JsonObject overrides, const std::string& id, const Form& form, std::string_view defaultRPC);
// Every record of the chain id with the form's name, symbol, RPC and explorer (also in its
// "nativeToken" and its "Mainnet" environment); everything else kept as stored.
JsonArray withCustomEdit(JsonArray networks, std::string_view id, const Form& form);
// The list without any record of the chain id; the others as read, in order.
JsonArray withoutNetwork(JsonArray networks, std::string_view id);
// The loaded record of the active network with the saved addresses (and, for a custom network,
// name and symbol), for the engine to switch to.
Json updatedActive(const Json& existing, bool custom, const Form& form);

// What a save wrote, or why it wrote nothing.
struct Saved {
    std::optional<Problem> problem;
    // The record the active engine switches to, for an edit of `activeId`'s network.
    std::optional<Json> active;
};

// Adds a network (`existing` none) under the detected chain id, or writes the edit of `existing`
// (named `id`), whose RPC address was `defaultRPC` when loaded. `activeId` is the active engine's
// chain id. Refuses a duplicate chain id, a chain id no network can sign for, a stored value of
// the wrong shape and a failed write; an explorer address that is neither empty nor a web address,
// and an RPC or explorer address that is plain http to another host (other than the one `existing`
// already holds), are refused before anything is read. Without storage nothing is written.
Saved save(const WalletStorage* storage, const Form& form, const std::optional<Json>& existing, std::string_view id,
           std::string_view detectedChainId, std::string_view defaultRPC, std::string_view activeId);

// Rewrites "customNetworks" without the network's records; throws on a stored value of the wrong
// shape (nothing written) and on a failed write.
void remove(const WalletStorage& storage, std::string_view id);

} // namespace NetworkRecords
} // namespace kovra
