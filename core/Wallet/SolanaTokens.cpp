// The Solana engine's single-token operations: a mint's supply and decimals, the details of one
// token or of the coin, and importing a mint into the account's table.
#include <exception>
#include <utility>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/SolanaClient.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaWallet.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

// Blanks and line breaks (a pasted address often ends with one).
std::string_view trimWhitespace(std::string_view text)
{
    auto lineBreakAtFront = [](std::string_view t) -> std::size_t {
        if (t.empty()) return 0;
        if (t[0] == '\n' || t[0] == '\r' || t[0] == '\v' || t[0] == '\f') return 1;
        // U+0085 takes two bytes in UTF-8, U+2028 and U+2029 three; the caller cuts off the
        // returned count, so no character is split.
        if (t.starts_with("\xC2\x85")) return 2;
        if (t.starts_with("\xE2\x80\xA8") || t.starts_with("\xE2\x80\xA9")) return 3;
        return 0;
    };
    auto lineBreakAtBack = [](std::string_view t) -> std::size_t {
        if (t.empty()) return 0;
        char last = t.back();
        if (last == '\n' || last == '\r' || last == '\v' || last == '\f') return 1;
        if (t.ends_with("\xC2\x85")) return 2;
        if (t.ends_with("\xE2\x80\xA8") || t.ends_with("\xE2\x80\xA9")) return 3;
        return 0;
    };
    // Removing a line break can bare a blank or another break, so passes repeat until one leaves
    // the size unchanged. Two breaks at the end take two passes, and a third ends the loop.
    for (;;) {
        std::string_view before = text;
        text = Blanks::trim(text);
        if (std::size_t n = lineBreakAtFront(text)) text.remove_prefix(n);
        if (std::size_t n = lineBreakAtBack(text)) text.remove_suffix(n);
        if (text.size() == before.size()) return text;
    }
}

// The record of a token that cannot be read; an empty "symbol" means no token.
Json emptyTokenRecord()
{
    JsonObject record;
    record.set("name", "");
    record.set("symbol", "");
    record.set("decimals", 0);
    record.set("total_supply", 0);
    record.set("balance", 0);
    record.set("tokenAddress", "");
    record.set("icon", "");
    record.set("isNative", false);
    record.set("usdRate", 0);
    return Json(std::move(record));
}

} // namespace

SolanaWallet::Mint SolanaWallet::mint(std::string_view address)
{
    JsonObject options;
    options.set("encoding", "base64");
    Json result = connection()->call("getAccountInfo", JsonArray{Json(address), Json(std::move(options))});
    const Json* value = field(&result, "value");
    if (!value || !value->isObject()) throw WalletError("TokenAccountNotFoundError");
    const Json* owner = value->find("owner");
    // Accounts of another program are refused first, as their bytes need not follow the layout
    // read below.
    if (!owner || !owner->string() || *owner->string() != tokenProgramAddress)
        throw WalletError("TokenInvalidAccountOwnerError");
    const Json* data = value->find("data");
    const Json* encoded = data && data->isArray() ? data->at(0) : nullptr;
    auto bytes = encoded && encoded->string() ? solanaBase64Decode(*encoded->string()) : std::nullopt;
    // The size check must come before the indexing below, which reaches byte 44.
    if (!bytes || bytes->size() < 82) throw WalletError("TokenInvalidAccountSizeError");
    Mint mint;
    // The supply is little-endian in bytes 36 to 43, so the loop starts at the highest byte. For
    // 40 42 0F 00 00 00 00 00 (hex) it holds 15, then 3906, then 1000000.
    for (int i = 7; i >= 0; --i) mint.supply = (mint.supply << 8) | (*bytes)[36 + static_cast<std::size_t>(i)];
    mint.decimals = (*bytes)[44];
    return mint;
}

// An unreadable address or a failed mint read gives the empty record instead of an exception;
// importToken and sendToken recognise it by its empty symbol.
Json SolanaWallet::tokenDetails(const std::string& address)
{
    auto key = publicKeyBytes(address);
    if (!key) return emptyTokenRecord();
    Mint found;
    try {
        found = mint(address);
    } catch (const std::exception&) {
        return emptyTokenRecord();
    }
    // The symbol is made from the address, not read from the chain: a key whose text starts with
    // Ab3d gets AB3D, so different mints can share one.
    std::string symbol = TextCase::upper(Base58::encode(*key).substr(0, 4));
    JsonObject record;
    record.set("name", "Solana Token " + symbol);
    record.set("symbol", symbol);
    record.set("decimals", static_cast<int>(found.decimals));
    record.set("total_supply", static_cast<double>(found.supply));
    record.set("balance", tokenBalance(address));
    record.set("tokenAddress", address);
    record.set("icon", ChainCatalog::accountIcon("NON-EVM"));
    record.set("isNative", false);
    record.set("usdRate", 0);
    return Json(std::move(record));
}

Json SolanaWallet::nativeTokenDetails()
{
    Json token = nativeToken();
    token.set("usdRate", prices_ ? prices_->rate(textOf(token, "symbol")) : 0.0);
    token.set("balance", nativeBalance());
    return token;
}

void SolanaWallet::importToken(const std::string& address)
{
    (void)TokenTables::readToChange(*storage_, tokenTableName());
    // An exception in this block, whether from the address, the node or the table, comes out as
    // importFailed. The table read above stays outside, so an error it throws reaches the caller
    // unchanged.
    try {
        auto key = publicKeyBytes(trimWhitespace(address));
        if (!key) throw WalletError(std::string(importFailed));
        // The re-encoded key, not the pasted text, is looked up, compared and stored.
        std::string canonical = Base58::encode(*key);
        Json details = tokenDetails(canonical);
        if (textOf(details, "symbol").empty()) throw WalletError(std::string(importFailed));
        const std::string wanted = TextCase::lower(canonical);
        // The node was asked before this update, so the callback only compares and appends.
        // Returning false means the mint is already listed, which ends the import without an
        // error; details is moved only on the path that adds it.
        TokenTables::update(*storage_, tokenTableName(), [&](JsonArray& table) {
            for (const Json& row : table)
                if (TextCase::lower(textOf(row, "tokenAddress")) == wanted) return false;
            table.push_back(std::move(details));
            return true;
        });
    } catch (const std::exception&) {
        throw WalletError(std::string(importFailed));
    }
}
} // namespace kovra
