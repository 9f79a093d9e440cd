/*
 * Decides whether a node may be believed by comparing the genesis hash it reports with one known
 * beforehand. The hash that expected reads from the network record is handed to refusal; if it is
 * empty, refusal compares with the hash stored for the same RPC address, or stores the reported
 * one when there is none. A returned text is the reason to refuse, and nullopt lets the node
 * through.
 */
#include "Wallet/SolanaCluster.hpp"

#include <exception>

#include "Base/CancelToken.hpp"
#include "Network/SolanaClient.hpp"
#include "Network/WebAddress.hpp"
#include "Storage/WalletStorage.hpp"

namespace kovra::SolanaCluster {
std::string expected(const Json& network)
{
    const Json* hash = network.isObject() ? network.find("genesisHash") : nullptr;
    return hash && hash->string() ? *hash->string() : std::string();
}

std::optional<std::string> refusal(SolanaClient& node, std::string_view expected, const WalletStorage& storage,
                                   const std::string& rpc)
{
    std::string reported;
    try {
        reported = node.genesisHash();
    } catch (const CancelledError&) {
        // Cancelling says nothing about the node, so it reaches the caller instead of becoming a
        // refusal.
        throw;
    } catch (const std::exception&) {
        return "the node's genesis hash could not be read";
    }
    if (!expected.empty()) {
        if (reported == expected) return std::nullopt;
        return "the node reports genesis hash " + reported + ", the network's is " + std::string(expected);
    }

    const std::optional<Json> stored = storage.object(learnedKey);
    // Starting afresh from an unreadable entry would drop the hashes learned for other addresses.
    if (stored && !stored->isObject()) return "the stored genesis hashes cannot be read";
    Json learned = stored ? *stored : Json::emptyObject();
    if (const Json* known = learned.find(rpc)) {
        // Named by its host only: a node's address may carry an access key in its path or query.
        const std::string host = WebAddress::hostOf(rpc);
        if (!known->string()) return "the stored genesis hash of " + host + " cannot be read";
        if (*known->string() == reported) return std::nullopt;
        return "the node reports genesis hash " + reported + ", " + host + " served " + *known->string() + " before";
    }
    // Reached only for an address without a stored hash; a mismatch returns above and leaves the
    // old hash in place.
    learned.set(rpc, reported);
    try {
        storage.setObject(learnedKey, learned);
    } catch (const std::exception&) {
        return "the node's genesis hash could not be stored";
    }
    return std::nullopt;
}

} // namespace kovra::SolanaCluster
