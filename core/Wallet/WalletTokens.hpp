#pragma once
// The token lists of the wallet screens: the identity of a token across lists, the merge of the
// engine's own list with the portfolio and extra-chain tokens, the tokens that can be sent on a
// network, and the record of a portfolio token. Tokens are loose records (Json objects). Pure;
// safe from any thread. The money and link texts of the same namespace are in WalletTexts.hpp.
#include <map>
#include <string_view>
#include <string>
#include <vector>

#include "Encoding/Json.hpp"
#include "Wallet/PortfolioToken.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::WalletTokens {

// Set true on a row whose balance could not be read (its "balance" is then 0 and means nothing).
inline constexpr std::string_view balanceUnread = "balanceUnread";
bool isBalanceUnread(const Json& token);

// "native:" + SYMBOL + ":" + NETWORK for a native coin ("isNative" exactly true), else
// lower-cased "tokenAddress" + ":" + NETWORK. Missing texts count as empty.
std::string key(const Json& token);

// The primary list with the rates of positive-rate additional copies of its tokens, then the
// additional tokens of new keys with a positive balance (the first copy of a key wins), sorted
// stably by balance × usdRate, largest first.
JsonArray merge(const JsonArray& primary, const JsonArray& additional);

// merge(), keeping the tokens of that network (or of no network) that have a balance or a value.
JsonArray transferable(const JsonArray& primary, const JsonArray& additional, const std::string& networkSymbol);

// The engine's rows with the engine's network symbol where a row names none: the engines' token
// tables carry no "networkSymbol", and without it the same coin or contract from the portfolio or
// extra-chain lists would not meet it in merge() and would be listed (and counted) twice.
JsonArray onNetwork(JsonArray rows, const std::string& networkSymbol);

// Rows without a positive "usdRate" take the rate of their upper-case symbol in `rates`, when it is
// above 0: the engines price their rows from the price table as they read them, which may be before
// the price source that runs beside them has filled it.
JsonArray priced(JsonArray rows, const std::map<std::string, double>& rates);

// Native coin rows named as the network list names their coin: a row that is the coin ("nativeToken"
// symbol) of the network whose "symbol" is the row's "networkSymbol" takes the first non-empty name
// the list gives a coin of that symbol. The portfolio service, the engines and the networks
// themselves name one coin differently ("Ether", "Ethereum"), and a row must read the same whichever
// list or network brought it. Other rows pass unchanged.
JsonArray withNetworkCoinNames(JsonArray rows, const JsonArray& networks);

// The ten-key token record of a portfolio token ("total_supply" 0).
Json dictionary(const PortfolioToken& token);

// The sum of what a list's tokens are worth in USD, and the symbols of the tokens held whose worth
// is unknown (no price) or whose balance could not be read: those are left out of the sum, and a
// screen says so beside it.
struct PricedTotal {
    double usd = 0;
    std::vector<std::string> unpriced; // each symbol once, in list order
    std::vector<std::string> unread;   // likewise
    std::size_t priced = 0;            // the tokens the sum holds
};
PricedTotal pricedTotal(const JsonArray& tokens);

// A loose number: a number or Boolean as its double, a text read whole as Units::toDouble reads
// it, anything else (absent included) 0.
double toDouble(const Json* value);

} // namespace kovra::WalletTokens
