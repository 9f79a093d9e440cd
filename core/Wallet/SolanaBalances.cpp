// The Solana engine's balance reads: the coin's and a token's (through the account's associated
// token account), and the token table listed with them and their USD rates.
#include <exception>

#include "Accounts/TokenTables.hpp"
#include "Encoding/Base58.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Signing/Solana.hpp"
#include "Wallet/PriceCache.hpp"
#include "Wallet/SolanaWallet.hpp"

namespace kovra {

// An unreadable own address, a missing value and a failed call all give 0, so a caller cannot tell
// an empty account from an unanswered question.
double SolanaWallet::nativeBalance()
{
    if (!publicKeyBytes(publicKey_)) return 0;
    try {
        Json result = connection()->call("getBalance", JsonArray{Json(publicKey_)});
        const Json* lamports = field(&result, "value");
        auto number = lamports ? lamports->number() : std::nullopt;
        // The node counts in lamports, 1e9 to a coin: 2500000000 becomes 2.5.
        return number ? *number / 1e9 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

double SolanaWallet::tokenBalance(std::string_view mint)
{
    auto owner = publicKeyBytes(publicKey_);
    // Without an owner the mint is not parsed either, so the one check below covers both keys.
    auto mintKey = owner ? publicKeyBytes(mint) : std::nullopt;
    if (!mintKey) return 0;
    try {
        Bytes account = Solana::associatedTokenAddress(*mintKey, *owner);
        JsonObject options;
        options.set("encoding", "jsonParsed");
        Json result = connection()->call("getAccountInfo", JsonArray{Json(Base58::encode(account)), Json(std::move(options))});
        const Json* value = &result;
        // Once a key is missing, value is null and the remaining rounds pass null on to field; the
        // balance then ends as 0. uiAmount already counts whole tokens, hence no division here.
        for (std::string_view key : {"value", "data", "parsed", "info", "tokenAmount", "uiAmount"}) value = field(value, key);
        auto number = value ? value->number() : std::nullopt;
        return number ? *number : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

JsonArray SolanaWallet::listToken()
{
    JsonArray rows = storedTokens();
    for (Json& row : rows) {
        double balance = 0;
        // Rows are asked one after another; a failed call leaves 0 in its row and the rest go on.
        if (TokenTables::isNative(row)) balance = nativeBalance();
        else balance = tokenBalance(textOf(row, "tokenAddress"));
        row.set("balance", balance);
        row.set("usdRate", prices_ ? prices_->rate(textOf(row, "symbol")) : 0.0);
    }
    return rows;
}

} // namespace kovra
