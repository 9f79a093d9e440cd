#include "Wallet/SolanaCluster.hpp"

#include <exception>

#include "Base/CancelToken.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/WebAddress.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra::SolanaCluster {
namespace {

const Json* member(const Json* object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

} // namespace

std::string expected(const Json& settings, std::string_view chainId)
{
    const Json* configured = member(member(member(&settings, "networks"), "NON-EVM"), chainId);
    // Only a text replaces the default: a mistyped value must not loosen the check.
    if (const Json* hash = member(configured, "genesisHash"); hash && hash->string()) return *hash->string();
    return chainId == "3" ? std::string(mainnetBeta) : std::string();
}

std::optional<std::string> refusal(SolanaClient& node, std::string_view expected, const WalletStorage& storage,
                                   const std::string& rpc)
{
    std::string reported;
    try {
        reported = node.genesisHash();
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception&) {
        return "the node's genesis hash could not be read";
    }
    if (!expected.empty()) {
        if (reported == expected) return std::nullopt;
        return "the node reports genesis hash " + reported + ", the network's is " + std::string(expected);
    }

    const std::optional<Json> stored = storage.object(learnedKey);
    if (stored && !stored->isObject()) return "the stored genesis hashes cannot be read";
    Json learned = stored ? *stored : Json::emptyObject();
    if (const Json* known = learned.find(rpc)) {
        // Named by its host only: a node's address may carry an access key in its path or query.
        const std::string host = WebAddress::hostOf(rpc);
        if (!known->string()) return "the stored genesis hash of " + host + " cannot be read";
        if (*known->string() == reported) return std::nullopt;
        return "the node reports genesis hash " + reported + ", " + host + " served " + *known->string() + " before";
    }
    learned.set(rpc, reported);
    try {
        storage.setObject(learnedKey, learned);
    } catch (const std::exception&) {
        return "the node's genesis hash could not be stored";
    }
    return std::nullopt;
}

} // namespace kovra::SolanaCluster
