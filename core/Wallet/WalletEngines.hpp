#pragma once
// Builds the engine that fits an account when it is activated.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

class PriceCache;
class URLSession;
class WalletStorage;

namespace WalletEngines {

// The engine for the account type ("EVM", "Ulvar" or "NON-EVM", compared exactly) on the network
// whose chain id text is `chainId` ("" for none), or nullptr for any other type.
std::shared_ptr<WalletEngine> make(std::string_view type, std::shared_ptr<WalletStorage> storage, std::string publicKey,
                                   std::string chainId, std::shared_ptr<URLSession> session,
                                   std::shared_ptr<PriceCache> prices);

// Which network an engine starts on: the first whose chain id text equals `chainId`, else the
// first of the list (an empty or unknown chain id included). 0 for an empty list.
std::size_t networkIndex(const JsonArray& chains, std::string_view chainId);

} // namespace WalletEngines
} // namespace kovra
