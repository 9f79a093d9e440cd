/*
 * Lays an rpc and explorer pair over a copy of a target network record, giving the record an
 * engine works on. The pair starts as the network's own addresses and gives way to an environment
 * that matches the stored URL. apply and select share this path, but apply also writes the result
 * back, so the URL it stores steers the next call of either. find works on the passed records
 * alone and reads no storage.
 */
#include "Wallet/NetworkSwitch.hpp"

#include "Storage/WalletStorage.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra::NetworkSwitch {
namespace {

const std::string* textMember(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    return value ? value->string() : nullptr;
}

std::string rememberedEnvironment(const WalletStorage& storage)
{
    if (auto stored = storage.object("activeEnvironment"); stored && stored->string()) return *stored->string();
    return {};
}

Json withEndpoints(const Json& target, Endpoints chosen)
{
    Json active = target;
    if (JsonObject* record = active.object()) {
        record->set("rpc", Json(std::move(chosen.rpc)));
        record->set("exploreruri", Json(std::move(chosen.explorer)));
    }
    return active;
}

} // namespace

Endpoints endpoints(const Json& network, std::string_view remembered)
{
    Endpoints chosen;
    if (const std::string* rpc = textMember(network, "rpc")) chosen.rpc = *rpc;
    if (const std::string* explorer = textMember(network, "exploreruri")) chosen.explorer = *explorer;
    if (remembered.empty()) return chosen;
    const Json* environments = network.find("environment");
    const JsonObject* list = environments ? environments->object() : nullptr;
    if (!list) return chosen;
    // A URL remembered from another network matches nothing here, so the network's own pair stays.
    for (const auto& member : list->members()) {
        const std::string* rpc = textMember(member.value, "rpc");
        if (!rpc || *rpc != remembered) continue;
        chosen.rpc = *rpc;
        // Without a text explorer, the environment's rpc is paired with the network's own
        // explorer.
        if (const std::string* explorer = textMember(member.value, "exploreruri")) chosen.explorer = *explorer;
        break;
    }
    return chosen;
}

Json apply(const WalletStorage& storage, const Json& target)
{
    // Read before the writes below, which replace the remembered URL.
    Endpoints chosen = endpoints(target, rememberedEnvironment(storage));
    storage.setObject("activeNetwork", target);
    storage.setObject("activeEnvironment", Json(chosen.rpc));
    return withEndpoints(target, std::move(chosen));
}

Json select(const WalletStorage& storage, const Json& target)
{
    return withEndpoints(target, endpoints(target, rememberedEnvironment(storage)));
}

// The result points into chains and is valid only while that array is left unchanged.
const Json* find(const JsonArray& chains, const Json& network)
{
    if (const Json* wanted = network.find("chainId")) {
        const std::string wantedText = WalletEngine::chainIdText(wanted);
        for (const Json& candidate : chains)
            if (WalletEngine::chainIdText(candidate.find("chainId")) == wantedText) return &candidate;
    }
    auto symbolOf = [](const Json& record) {
        const Json* value = record.find("symbol");
        return value ? value->string() : nullptr;
    };
    const std::string* wanted = symbolOf(network);
    for (const Json& candidate : chains) {
        const std::string* symbol = symbolOf(candidate);
        // Letter case counts here, so "eth" does not match "ETH".
        if ((!symbol && !wanted) || (symbol && wanted && *symbol == *wanted)) return &candidate;
    }
    return nullptr;
}

} // namespace kovra::NetworkSwitch
