// Stored account lists, custom networks, RPC overrides and token tables come from files the user
// (or the earlier application) left behind. Reading them must never crash; an account record
// that reads must write and read back to itself, and folding any stored networks and overrides
// into the EVM list must keep the built-in records first and the custom ones after them, unchanged.
#include <cstdlib>
#include <string_view>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Accounts/WalletAccount.hpp"
#include "Encoding/Json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kovra::Json value;
    try {
        value = kovra::Json::parse(text, {.allowFragments = true, .maxDepth = 64});
    } catch (const kovra::JsonError&) {
        return 0;
    }
    try {
        kovra::Wallets wallets = kovra::Wallets::fromJson(value);
        if (kovra::Wallets::fromJson(kovra::Json::parse(wallets.toJson().dump())) != wallets) std::abort();
    } catch (const kovra::JsonError&) {
    }

    const kovra::JsonArray custom = kovra::ChainCatalog::customNetworks(&value);
    const auto overrides = kovra::ChainCatalog::rpcOverrides(&value);
    const kovra::JsonArray& builtIn = kovra::ChainCatalog::chains("EVM");
    const kovra::JsonArray chains = kovra::ChainCatalog::evmChains(custom, overrides);
    if (chains.size() != builtIn.size() + custom.size()) std::abort();
    for (std::size_t i = 0; i < custom.size(); ++i)
        if (chains[builtIn.size() + i] != custom[i]) std::abort();
    for (std::size_t i = 0; i < builtIn.size(); ++i)
        if (chains[i].find("name") == nullptr || *chains[i].find("name") != *builtIn[i].find("name")) std::abort();

    for (const kovra::Json& row : kovra::TokenTables::rows(&value)) {
        if (!row.isObject()) std::abort();
        (void)kovra::TokenTables::balanceKey(row);
    }
    return 0;
}
