/*
 * Parses the built-in document, fills its records with configured hosts, endpoints and chain ids,
 * and serves the result as one shared constant. build walks the records and hands each to
 * complete, which turns the document's relative paths into full URLs; document keeps the outcome,
 * and the accessors return references into it. The user's overrides and own networks never enter
 * that shared copy: evmChains reads them afresh and applies them to copies of the EVM records.
 */
#include "Accounts/ChainCatalog.hpp"

#include <charconv>
#include <optional>
#include <vector>

#include "Accounts/WalletAccount.hpp"
#include "Encoding/JS.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra::ChainCatalog {
namespace {

constexpr std::string_view kDocument =
#include "Accounts/ChainCatalogDocument.inc"
    ;

// Null in gives null out, so lookups can be chained without checks: a missing "networks" makes
// every entry below it null, and textMember then yields empty text.
const Json* objectMember(const Json* object, std::string_view key)
{
    const Json* value = object ? object->find(key) : nullptr;
    return value && value->isObject() ? value : nullptr;
}

std::string textMember(const Json* object, std::string_view key)
{
    const Json* value = object ? object->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// Drops all trailing slashes, because the paths appended later begin with one: "host//" becomes
// "host", and with "/tx/" gives "host/tx/".
std::string origin(std::string text)
{
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The fixed path of the document on a configured host; nothing without a host.
std::string onHost(const std::string& host, const Json* path)
{
    if (host.empty() || !path || !path->string()) return {};
    return host + *path->string();
}

// Copies the names, so a loop can change members found by name without iterating over the object
// it edits.
std::vector<std::string> keys(const Json& object)
{
    std::vector<std::string> names;
    for (const auto& member : *object.object()) names.push_back(member.key);
    return names;
}

std::string decimal(int64_t value)
{
    // The longest int64_t text is 20 characters, 19 digits and a minus sign, so the conversion
    // always fits.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void placeIcon(Json& object, const std::string& iconHost)
{
    Json* icon = object.find("icon");
    if (icon && icon->string() && icon->string()->starts_with('/')) *icon = Json(iconHost + *icon->string());
}

// Runs once per record: explorer paths are read from the record and replaced by full URLs, so a
// second run would put the host in front twice. entry may be null, which leaves the URLs empty.
// The record must have an "environment" object whose members are objects.
void complete(Json& record, const Json* entry, const std::string& iconHost)
{
    placeIcon(record, iconHost);
    if (Json* native = record.find("nativeToken"); native && native->isObject()) placeIcon(*native, iconHost);

    const std::string networkHost = origin(textMember(entry, "explorer"));
    std::string mainnetHost;
    Json* environments = record.find("environment");
    for (const std::string& name : keys(*environments)) {
        const Json* settings = objectMember(entry, name);
        std::string host = origin(textMember(settings, "explorer"));
        if (host.empty()) host = networkHost;
        // Kept for the record's own explorer link below, after the fallback, so it may already be
        // the network's host.
        if (name == "Mainnet") mainnetHost = host;
        Json& environment = *environments->find(name);
        environment.set("rpc", textMember(settings, "rpc"));
        environment.set("exploreruri", onHost(host, environment.find("exploreruri")));
    }
    const Json* mainnet = environments->find("Mainnet");
    // Has to follow the loop, which sets the Mainnet rpc copied here. A record without a Mainnet
    // environment gets empty text.
    record.set("rpc", mainnet ? *mainnet->find("rpc") : Json(""));
    record.set("exploreruri", onHost(networkHost.empty() ? mainnetHost : networkHost, record.find("exploreruri")));
    // Only a text replaces the document's cluster: a mistyped value must not loosen the check.
    const Json* genesisHash = entry ? entry->find("genesisHash") : nullptr;
    // A record whose document entry has no "genesisHash" does not gain one from the settings.
    if (record.find("genesisHash") && genesisHash && genesisHash->string()) record.set("genesisHash", *genesisHash);
}

// Mirrors the stored "networkRpcOverrides" shape check: an object of objects of texts.
bool isOverrideMap(const Json& value)
{
    if (!value.isObject()) return false;
    for (const auto& entry : *value.object()) {
        if (!entry.value.isObject()) return false;
        for (const auto& member : *entry.value.object())
            if (!member.value.isString()) return false;
    }
    return true;
}

Json overridden(Json record, const RpcOverrides& overrides)
{
    const Json* chainId = record.find("chainId");
    if (!chainId || !chainId->isNumber()) return record;
    // Overrides are keyed by text, so the numeric chain id 137 is looked up as "137".
    auto entry = overrides.find(JS::string(chainId));
    if (entry == overrides.end()) return record;
    auto rpc = entry->second.find("rpc");
    // An entry without "rpc" changes nothing, even when it names an explorer.
    if (rpc == entry->second.end()) return record;
    std::optional<std::string> explorer;
    if (auto given = entry->second.find("exploreruri"); given != entry->second.end() && !given->second.empty())
        explorer = given->second;

    record.set("rpc", rpc->second);
    if (explorer) record.set("exploreruri", *explorer);

    Json environment = Json::emptyObject();
    if (const Json* old = record.find("environment"); old && old->isObject()) environment = *old;
    // Mainnet is rebuilt with just the new rpc and an explorer: the user's if given, else the old
    // one. Other members of the old Mainnet are dropped, and the other environments stay as they
    // were.
    JsonObject mainnet;
    mainnet.set("rpc", rpc->second);
    if (explorer) mainnet.set("exploreruri", *explorer);
    else if (const Json* old = objectMember(&environment, "Mainnet"); old && old->find("exploreruri"))
        mainnet.set("exploreruri", *old->find("exploreruri"));
    environment.set("Mainnet", std::move(mainnet));
    record.set("environment", std::move(environment));
    return record;
}

} // namespace

Json build(const Json& settings)
{
    Json catalogue = Json::parse(kDocument);
    const Json* chainIdSetting = settings.find("ulvarChainId");
    const int64_t ulvarChainId = chainIdSetting ? chainIdSetting->exactInt64().value_or(0) : 0;
    const std::string iconHost = origin(textMember(&settings, "chainIconHost"));
    const Json* networks = objectMember(&settings, "networks");

    Json& chains = *catalogue.find("chains");
    for (const std::string& type : keys(chains)) {
        const Json* configured = objectMember(networks, type);
        for (Json& record : *chains.find(type)->array()) {
            // The document's 0 stands for the configured Ulvar chain id.
            if (record.find("chainId")->exactInt64() == 0) record.set("chainId", Json(static_cast<long long>(ulvarChainId)));
            // Read again after the replacement, so the Ulvar record finds its settings under the
            // configured id and not under "0".
            int64_t chainId = record.find("chainId")->exactInt64().value_or(0);
            complete(record, objectMember(configured, decimal(chainId)), iconHost);
        }
    }
    return catalogue;
}

const Json& document()
{
    // Initialised once even when threads race, and never changed afterwards, so references handed
    // out by the accessors stay valid while the program runs. If build throws, the next call tries
    // again.
    static const Json built = build(BundleSettings::all());
    return built;
}

const JsonObject& chains()
{
    return *document().find("chains")->object();
}

const JsonArray& chains(std::string_view type)
{
    // Gives an unknown type something lasting to refer to, since the function returns a reference.
    static const JsonArray none;
    const Json* records = chains().find(type);
    return records && records->array() ? *records->array() : none;
}

const JsonObject& accountIcons()
{
    return *document().find("icons")->object();
}

std::string accountIcon(std::string_view type)
{
    const Json* icon = accountIcons().find(type);
    return icon && icon->string() ? *icon->string() : std::string();
}

JsonArray evmChains(const JsonArray& customNetworks, const RpcOverrides& overrides)
{
    const JsonArray& builtIn = chains(AccountTypes::EVM);
    JsonArray result;
    result.reserve(builtIn.size() + customNetworks.size());
    // overridden takes the record by value, so the shared catalogue stays untouched. Custom
    // networks are appended without overrides and without a check for a repeated chain id.
    for (const Json& record : builtIn) result.push_back(overridden(record, overrides));
    result.insert(result.end(), customNetworks.begin(), customNetworks.end());
    return result;
}

JsonArray customNetworks(const Json* stored)
{
    if (!stored || !stored->isArray()) return {};
    for (const Json& network : *stored->array())
        if (!network.isObject()) return {};
    return *stored->array();
}

RpcOverrides rpcOverrides(const Json* stored)
{
    // The shape check on the whole value comes first, which is why the loops below can dereference
    // members without testing them.
    if (!stored || !isOverrideMap(*stored)) return {};
    RpcOverrides overrides;
    for (const auto& entry : *stored->object()) {
        auto& members = overrides[entry.key];
        for (const auto& member : *entry.value.object()) members[member.key] = *member.value.string();
    }
    return overrides;
}

JsonArray customNetworks(const WalletStorage& storage)
{
    // Held in a local because the other overload only borrows a pointer; it returns a copy, so
    // nothing refers to stored afterwards.
    auto stored = storage.object("customNetworks");
    return customNetworks(stored ? &*stored : nullptr);
}

RpcOverrides rpcOverrides(const WalletStorage& storage)
{
    auto stored = storage.object("networkRpcOverrides");
    return rpcOverrides(stored ? &*stored : nullptr);
}

JsonArray evmChains(const WalletStorage& storage)
{
    return evmChains(customNetworks(storage), rpcOverrides(storage));
}

} // namespace kovra::ChainCatalog
