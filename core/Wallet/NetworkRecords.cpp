/*
 * Checks and stores the user's changes to the EVM network list. A network the user adds is kept as
 * a whole record in the list under customKey, while a change to a catalogue network is kept as an
 * entry by chain id in the object under overridesKey. The save path normalizes the form, checks
 * its addresses, then adds, edits or overrides, and gives back a problem to show, a new active
 * record, or neither. Both stores are read whole, changed in memory and written back whole; when
 * the read yields nothing that can be changed, nothing is written.
 */
#include "Wallet/NetworkRecords.hpp"

#include <charconv>
#include <limits>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Base/Error.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/WebAddress.hpp"
#include "Storage/WalletStorage.hpp"
#include "Wallet/EVMWallet.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::NetworkRecords {

namespace {

std::string trimmed(std::string_view text) { return std::string(Graphemes::trimWhitespace(text)); }

// The member as an object to change: the one stored, or a new empty one in its place.
JsonObject& objectMember(Json& record, std::string_view key)
{
    // A text or number stored under the key gives way to an empty object, so callers can set
    // fields without checking. The reference points into the record, which is why callers finish
    // with one member before they add the next.
    Json* member = record.find(key);
    if (!member || !member->isObject()) member = &record.set(std::string(key), Json::emptyObject());
    return *member->object();
}

// The record's "environment"."Mainnet" entry, made when missing or not an object.
JsonObject& mainnetOf(Json& record)
{
    // An environment that is already an object keeps its other entries; only a missing or
    // misshapen one is replaced.
    Json* environment = record.find("environment");
    return objectMember(environment && environment->isObject() ? *environment
                                                               : record.set("environment", Json::emptyObject()),
                        "Mainnet");
}

bool isOverrideEntry(const Json& value) { return value.isObject(); }

// The stored overrides to change: empty when none is stored, none when what is stored is no object.
std::optional<JsonObject> overridesToChange(const WalletStorage& storage)
{
    auto stored = storage.app().object(overridesKey);
    if (!stored) {
        // No value can mean an absent key or one that is there but could not be read. Only the
        // absent key may start from an empty object; otherwise the next write would replace
        // whatever is still stored.
        if (storage.app().contains(overridesKey)) return std::nullopt;
        return JsonObject();
    }
    if (stored->isNull()) return JsonObject();
    if (!stored->isObject()) return std::nullopt;
    return std::move(*stored->object());
}

std::optional<JsonArray> customToChange(const WalletStorage& storage)
{
    return storage.app().listToChange(customKey, [](const Json& record) { return record.isObject(); });
}

std::optional<int64_t> positiveChainId(std::string_view text)
{
    // The whole text must be the number: "10" gives 10, while "+10", "10 ", "0x0a", "0", an empty
    // text and a value beyond 64 bits all give none.
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value <= 0) return std::nullopt;
    return value;
}

} // namespace

std::string explorerTx(std::string_view address)
{
    // An empty base stays empty instead of becoming "/tx/", so callers can test for a missing
    // explorer with empty().
    std::string base = WalletTokens::stripExplorerPublic(address);
    return base.empty() ? std::string() : base + "/tx/";
}

// A chain id stored as the number 10 and one stored as the text "10" both become "10", so the
// comparisons here work on text. A record without one gives "".
std::string idOf(const Json& record) { return EVMWallet::text(record.find("chainId")); }

const std::set<std::string, std::less<>>& builtInIds()
{
    // Built from the catalogue on the first call and kept for the life of the process. The
    // transparent comparison lets isBuiltIn look up a string_view without making a string.
    static const std::set<std::string, std::less<>> ids = [] {
        std::set<std::string, std::less<>> found;
        for (const Json& record : ChainCatalog::chains(AccountTypes::EVM)) found.insert(idOf(record));
        return found;
    }();
    return ids;
}

bool isBuiltIn(std::string_view id) { return builtInIds().contains(id); }

Groups group(const JsonArray& chains)
{
    Groups groups;
    for (const Json& record : chains) (isBuiltIn(idOf(record)) ? groups.builtIn : groups.custom).push_back(record);
    return groups;
}

std::set<std::string, std::less<>> overrideKeys(const WalletStorage* storage)
{
    std::set<std::string, std::less<>> keys;
    auto stored = storage ? storage->object(overridesKey) : std::nullopt;
    if (stored && stored->isObject())
        for (const auto& member : *stored->object()) keys.insert(member.key);
    return keys;
}

std::optional<Json> overrideOf(const WalletStorage* storage, std::string_view id)
{
    auto stored = storage ? storage->object(overridesKey) : std::nullopt;
    const Json* entry = stored && stored->isObject() ? stored->find(id) : nullptr;
    if (!entry || !isOverrideEntry(*entry)) return std::nullopt;
    return *entry;
}

bool isWebAddress(std::string_view address) { return WalletTokens::isWebLink(address); }

bool isPrivateAddress(std::string_view address)
{
    if (!isWebAddress(address)) return false;
    // A web address starts with its scheme and "://".
    const std::size_t rest = address.find("://");
    return WebAddress::isHTTPSOrLoopback(TextCase::lower(address.substr(0, rest)) + std::string(address.substr(rest)));
}

bool mayUse(std::string_view typed, std::string_view stored)
{
    // An address equal to the stored one passes even when it is plain HTTP, so a network that
    // already uses it can still be renamed. An empty stored address excuses nothing.
    return isPrivateAddress(typed) || (!stored.empty() && typed == stored);
}

bool sendsInClear(const Json& record)
{
    for (std::string_view key : {"rpc", "exploreruri"}) {
        const Json* value = record.find(key);
        if (value && value->string() && isWebAddress(*value->string()) && !isPrivateAddress(*value->string())) return true;
    }
    return false;
}

std::optional<std::string> chainIdProblem(uint64_t chainId)
{
    // Records hold chain ids as signed 64-bit numbers, so 9223372036854775807 is the largest
    // accepted and the next one up is refused, as is 0.
    if (chainId != 0 && chainId <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return "The endpoint reports chain ID " + std::to_string(chainId) + ", which no network can use.";
}

Form normalized(const Form& form)
{
    return {trimmed(form.name), TextCase::upper(trimmed(form.symbol)), trimmed(form.rpc),
            explorerTx(trimmed(form.explorer))};
}

Json newRecord(const Form& form, int64_t chainId)
{
    Json token = Json::objectOf({{"name", form.name},
                                 {"symbol", form.symbol},
                                 {"decimals", 18},
                                 {"total_supply", 0},
                                 {"balance", 0},
                                 {"tokenAddress", ""},
                                 {"icon", ""},
                                 {"isNative", true},
                                 {"usdRate", 0}});
    // The RPC and explorer addresses stand both at the top of the record and under
    // "environment"."Mainnet". Later edits must write both places, or the two would disagree.
    Json mainnet = Json::objectOf({{"rpc", form.rpc}, {"exploreruri", form.explorer}});
    return Json::objectOf({{"name", form.name},
                           {"symbol", form.symbol},
                           {"icon", ""},
                           {"rpc", form.rpc},
                           {"chainId", Json(static_cast<long long>(chainId))},
                           {"exploreruri", form.explorer},
                           {"nativeToken", std::move(token)},
                           {"environment", Json::objectOf({{"Mainnet", std::move(mainnet)}})}});
}

JsonObject withOverride(JsonObject overrides, const std::string& id, const Form& form, std::string_view defaultRPC)
{
    // Going back to the default RPC with no explorer removes the entry, so the catalogue's own
    // values apply again. Any other form replaces the entry whole, even if its explorer is empty.
    if (form.rpc == defaultRPC && form.explorer.empty()) overrides.erase(id);
    else overrides.set(id, Json::objectOf({{"rpc", form.rpc}, {"exploreruri", form.explorer}}));
    return overrides;
}

JsonArray withCustomEdit(JsonArray networks, std::string_view id, const Form& form)
{
    for (Json& record : networks) {
        // Fields not set below, such as the chain id and the icon, stay as stored. An id that
        // matches no record leaves the list as it was.
        if (!record.isObject() || idOf(record) != id) continue;
        record.set("name", form.name);
        record.set("symbol", form.symbol);
        record.set("rpc", form.rpc);
        record.set("exploreruri", form.explorer);
        JsonObject& token = objectMember(record, "nativeToken");
        token.set("name", form.name);
        token.set("symbol", form.symbol);
        JsonObject& mainnet = mainnetOf(record);
        mainnet.set("rpc", form.rpc);
        mainnet.set("exploreruri", form.explorer);
    }
    return networks;
}

JsonArray withoutNetwork(JsonArray networks, std::string_view id)
{
    std::erase_if(networks, [id](const Json& record) { return idOf(record) == id; });
    return networks;
}

Json updatedActive(const Json& existing, bool custom, const Form& form)
{
    Json record = existing.isObject() ? existing : Json::emptyObject();
    // A catalogue network keeps its own name and symbol, since an override carries just the two
    // addresses.
    if (custom) {
        record.set("name", form.name);
        record.set("symbol", form.symbol);
    }
    record.set("rpc", form.rpc);
    if (!form.explorer.empty()) record.set("exploreruri", form.explorer);
    JsonObject& token = objectMember(record, "nativeToken");
    if (custom) {
        token.set("name", form.name);
        token.set("symbol", form.symbol);
    }
    JsonObject& mainnet = mainnetOf(record);
    mainnet.set("rpc", form.rpc);
    if (!form.explorer.empty()) mainnet.set("exploreruri", form.explorer);
    return record;
}

Saved save(const WalletStorage* storage, const Form& typed, const std::optional<Json>& existing, std::string_view id,
           std::string_view detectedChainId, std::string_view defaultRPC, std::string_view activeId)
{
    // Everything below uses the normalized form, so the checks see exactly the text that gets
    // stored.
    const Form form = normalized(typed);
    if (!isWebAddress(form.rpc))
        return {Problem{"Invalid RPC URL", "Only http and https RPC addresses are supported."}, std::nullopt};
    // The explorer becomes the base of every transaction link the wallet opens.
    if (!form.explorer.empty() && !isWebAddress(form.explorer))
        return {Problem{"Invalid Explorer URL", "Enter an http or https block explorer address, or leave it empty."},
                std::nullopt};
    const std::string storedRPC = existing ? EVMWallet::text(existing->find("rpc")) : std::string();
    // The typed explorer has been through explorerTx, so the stored one must go through it too, or
    // an unchanged address could look different to mayUse.
    const std::string storedExplorer = existing ? explorerTx(EVMWallet::text(existing->find("exploreruri"))) : std::string();
    if (!mayUse(form.rpc, storedRPC)) return {Problem{"Unencrypted RPC URL", std::string(plainHTTPText)}, std::nullopt};
    if (!form.explorer.empty() && !mayUse(form.explorer, storedExplorer))
        return {Problem{"Unencrypted Explorer URL", std::string(plainHTTPText)}, std::nullopt};
    if (!storage) return {};
    try {
        if (!existing) {
            auto chainId = positiveChainId(detectedChainId);
            if (form.name.empty() || form.symbol.empty() || !chainId) return {Problem{"Missing Fields", "Please complete all required network fields."}, std::nullopt};
            const std::string text = std::to_string(*chainId);
            // The comparison uses the parsed number written out again, so a detected "010" is
            // matched as "10". It covers the catalogue and the user's own networks, because an id
            // must lead to one record.
            for (const Json& record : EVMWallet::allChains(*storage))
                if (idOf(record) == text)
                    return {Problem{"Duplicate Chain ID", "Chain ID " + text + " already exists."}, std::nullopt};
            auto networks = customToChange(*storage);
            if (!networks) return {saveFailed, std::nullopt};
            networks->push_back(newRecord(form, *chainId));
            storage->setObject(customKey, Json(std::move(*networks)));
            return {};
        }
        const bool builtIn = isBuiltIn(id);
        if (builtIn) {
            auto overrides = overridesToChange(*storage);
            if (!overrides) return {saveFailed, std::nullopt};
            storage->setObject(overridesKey, Json(withOverride(std::move(*overrides), std::string(id), form, defaultRPC)));
        } else {
            auto networks = customToChange(*storage);
            if (!networks) return {saveFailed, std::nullopt};
            storage->setObject(customKey, Json(withCustomEdit(std::move(*networks), id, form)));
        }
        // Only an edit of the network in use yields a record for the caller to apply. The existing
        // record is certain to be present here, as the branch for a new network has already
        // returned.
        if (activeId.empty() || activeId != id) return {};
        return {std::nullopt, updatedActive(*existing, !builtIn, form)};
    } catch (const std::exception&) {
        return {saveFailed, std::nullopt};
    }
}

void remove(const WalletStorage& storage, std::string_view id)
{
    // Failure is thrown here, unlike in save, which returns it as a problem. The throw comes
    // before the write, so the stored list stays untouched.
    auto networks = customToChange(storage);
    if (!networks) throw Error(saveFailed.message);
    storage.setObject(customKey, Json(withoutNetwork(std::move(*networks), id)));
}

} // namespace kovra::NetworkRecords
