/*
 * Finds an icon text by trying sources from the most specific to the most general and returning
 * the first hit. Symbols are upper-cased before a lookup because the table keys are upper case and
 * matched exactly. Native coins and other tokens take separate paths: a native coin never uses the
 * record's own "icon", while another token tries it first. No image is loaded or checked here, so
 * a repository address may be returned for a logo that does not exist.
 */
#include "Wallet/TokenIcons.hpp"

#include "Accounts/ChainCatalog.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Settings/BundleSettings.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::TokenIcons {
namespace {

std::string text(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    const std::string* string = value ? value->string() : nullptr;
    return string ? *string : std::string();
}

std::optional<std::string> lookup(const Table& table, std::string_view key)
{
    auto found = table.find(key);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The catalogue's account-type pictures ("EVM", "Ulvar", the Solana mark) stand in for a token
// the engines seed or read without a logo of its own: they label an account, not the token.
bool isAccountIcon(std::string_view icon)
{
    // The comparison is by exact text, so an icon that merely resembles a catalogue picture still
    // counts as the token's own.
    for (const JsonMember& member : ChainCatalog::accountIcons())
        if (member.value.string() && *member.value.string() == icon) return true;
    return false;
}

} // namespace

const Table& chainIcons()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid; the other tables work the same way.
    static const Table table{
        {"ETH", "ethereum.svg"},  {"BNB", "binance.svg"},  {"MATIC", "matic.svg"},      {"AVAX", "avalanche.svg"},
        {"OP", "optimism.svg"},   {"ARB", "arbitrum.png"}, {"BASE", "base.svg"},        {"SOL", "solana.png"},
        {"NON-EVM", "solana.png"}, {"ULVAR", "Ulvar_icon.png"}, {"WULVAR", "Ulvar_icon.png"}, {"EVM", "ethereum.svg"},
    };
    return table;
}

const Table& generic()
{
    static const Table table{
        {"BNB", "binance.svg"}, {"BUSD", "binance.svg"},   {"ETH", "ethereum.svg"},
        {"ULVAR", "Ulvar_icon.png"}, {"MATIC", "matic.svg"}, {"WULVAR", "Ulvar_icon.png"},
    };
    return table;
}

const std::map<std::string, Table, std::less<>>& byNetwork()
{
    static const std::map<std::string, Table, std::less<>> table{
        {"BNB", Table{{"BUSD", "binance.svg"}, {"BNB", "binance.svg"}}},
    };
    return table;
}

const Table& trustWallet()
{
    static const Table table{
        {"ARB", "arbitrum"}, {"AVAX", "avalanchec"}, {"BASE", "base"}, {"BNB", "smartchain"},
        {"ETH", "ethereum"}, {"MATIC", "polygon"},   {"OP", "optimism"},
    };
    return table;
}

std::optional<std::string> chain(std::string_view networkSymbol)
{
    return lookup(chainIcons(), TextCase::upper(networkSymbol));
}

std::optional<std::string> token(const Json& token, std::optional<std::string_view> networkSymbol)
{
    return TokenIcons::token(token, networkSymbol, BundleSettings::string(logoRootSetting).value_or(""));
}

std::optional<std::string> token(const Json& token, std::optional<std::string_view> networkSymbol, std::string_view logoRoot)
{
    const std::string net = networkSymbol ? TextCase::upper(*networkSymbol) : std::string();
    const std::string sym = TextCase::upper(text(token, "symbol"));
    const Json* tokenAddress = token.find("tokenAddress");
    // "tokenAddress" wins whenever it is a text, even an empty one; "address" is read only when it
    // is missing or of another type.
    const std::string addr = tokenAddress && tokenAddress->isString() ? *tokenAddress->string() : text(token, "address");
    const std::optional<std::string> chainImage = networkSymbol ? chain(*networkSymbol) : std::nullopt;

    const Json* native = token.find("isNative");
    // This branch always returns. Native ETH on "ARB" gets "ethereum.svg" from the generic table,
    // not the network's picture; native SOL is not in that table, so it gets the network's image.
    if (native && native->boolean() == true) {
        if (auto image = lookup(generic(), sym)) return image;
        if (chainImage) return chainImage;
        return chain(sym);
    }

    std::string icon = text(token, "icon");
    if (!icon.empty() && !isAccountIcon(icon)) return icon;
    if (auto network = byNetwork().find(net); network != byNetwork().end())
        if (auto image = lookup(network->second, sym)) return image;
    // Needs a known chain folder and a web root. On "BNB" the result is the root followed by
    // "blockchains/smartchain/assets/", the checksummed address and "/logo.png". An address that
    // is not an EVM one falls through to the symbol tables.
    if (auto folder = lookup(trustWallet(), net); folder && WalletTokens::isWebLink(logoRoot)) {
        if (Accounts::isEVMAddress(addr)) {
            std::string root(logoRoot);
            // The setting may be given with or without the closing slash; the path needs exactly
            // one there.
            if (!root.ends_with('/')) root += '/';
            return root + "blockchains/" + *folder + "/assets/" + Accounts::checksum(addr) + "/logo.png";
        }
    }
    if (auto image = lookup(generic(), sym)) return image;
    if (sym.empty()) return std::nullopt;
    // Last resort, the symbol read as a network's: an "ARB" token on "SOL" without an icon ends
    // with "arbitrum.png", and an unlisted symbol with none.
    return chain(sym);
}

} // namespace kovra::TokenIcons
