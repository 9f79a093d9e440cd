#pragma once
// The swap engine's quotes: the swap form's quote by route kind (deBridge on one chain and across
// chains, the Pyrin exchange on the Ulvar chain, the maker's WUlvar quote into or out of it), and
// the Pyrin exchange's contracts and its checked Ulvar-chain client, which the execution signs
// with. The exchange's configuration and the checked nodes are kept under the quotes' own lock,
// held only around a cache read or write, never across a request. Calls block; callers run them
// on workers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "Base/Bytes.hpp"
#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"
#include "Swap/SwapQuote.hpp"
#include "Swap/SwapRecords.hpp"

namespace kovra {

class AccountSigner;
class EVMClient;
class SwapCatalogue;
class SwapContext;

class SwapQuotes {
public:
    // The route kinds and the backend's network symbols come from the catalogue.
    SwapQuotes(SwapContext& context, const SwapCatalogue& catalogue);
    SwapQuotes(const SwapQuotes&) = delete;
    SwapQuotes& operator=(const SwapQuotes&) = delete;

    // The quote the swap form shows for `tokenAmount` whole source units ("" counts as "0"), by the
    // route between the two chains. Never throws: every failure is the empty quote with its error
    // text, and an unsupported pair the empty quote without one. `wallet` serves the WUlvar route.
    SwapQuote quote(const SwapSelection& source, const SwapSelection& dest, std::string_view tokenAmount,
                    std::string_view wallet);
    // A token's decimals as the amount readers take them, 0 to 255 (an ERC-20's are a uint8), so a
    // list's larger or negative figure cannot make the texts grow without bound.
    static int places(int64_t decimals);
    // A smallest-unit integer text as the form's amount: whole units with six fraction digits.
    // WalletError "Cannot convert <text> to a BigInt" for any text that is no integer.
    static std::string displayAmount(std::string_view units, int decimals);
    // A decimal amount in whole units as the integer text of smallest units; SwapError with
    // ethers' wording for any amount that cannot be read.
    static std::string parseUnits(std::string_view amount, int decimals);

    // The Pyrin exchange's contracts: the backend's configuration once it answered one that the
    // bundle allows, else the bundle's own. Never throws.
    PyrinDexConfig pyrinDexConfig();
    // A client of the Ulvar chain at `rpc`, once the node has said (once per address in the
    // engine's life) that it is the Ulvar chain: what every signing use takes. SwapError when it
    // names another chain.
    std::shared_ptr<EVMClient> checkedUlvarClient(const std::string& rpc);
    struct PoolQuote {
        BigUInt amountOut;      // destination smallest units
        BigUInt sqrtPriceAfter; // the pool's Q96 square-root price after the swap
    };
    // The output of an exact-input swap through the Pyrin pool of the pair, priced from the pool's
    // state on the chain (getPool, then slot0, liquidity, token0 and the router's fee side by
    // side). `amountIn` is an integer text in smallest units; `rpc` defaults to the Pyrin RPC.
    // Throws SwapError, Ethereum::SigningError for a token that is no address, or the call's error.
    PoolQuote pyrinQuote(std::string_view tokenIn, std::string_view tokenOut, std::string_view amountIn, int64_t fee,
                         const std::optional<std::string>& rpc = std::nullopt);
    // Exact in-range pool arithmetic, every division rounded down; the fee in millionths.
    static PoolQuote quoteExactInputFromPool(const BigUInt& amountIn, const BigUInt& sqrtPriceX96,
                                             const BigUInt& liquidity, int64_t poolFee, bool zeroForOne);
    // Word `index` of a call's reply as an integer; 0 when the reply is shorter.
    static BigUInt word(BytesView reply, std::size_t index);
    // "0x" and the lower-case address in the reply's first word; "" when the reply is shorter.
    static std::string addressWord(BytesView reply);
    static const BigUInt& q96();
    // Where the maker's backend gives the exchange's configuration.
    static constexpr std::string_view pyrinConfigPath = "api/v2/pyrin-pools/ulvar_fetchConfig";

    // The maker's quote of a swap into or out of the Ulvar chain for `amount` whole units as typed;
    // into the Ulvar chain deBridge's estimate into the Ulvar token serves first. A signer of the
    // wallet, when given, signs the backend's sign-in. None when no quote is to be had. Never throws.
    std::optional<WUlvarQuote> wulvarQuote(int64_t fromChainId, int64_t toChainId, const SwapToken& from,
                                           const SwapToken& to, std::string_view amount, std::string_view wallet,
                                           const AccountSigner* signer = nullptr);

private:
    SwapQuote debridgeSameChain(const SwapSelection& source, const SwapSelection& dest, const std::string& units);
    SwapQuote debridgeCrossChain(const SwapSelection& source, const SwapSelection& dest, const std::string& units);
    SwapQuote pyrinRouteQuote(const SwapSelection& source, const SwapSelection& dest, const std::string& units);
    SwapQuote wulvarRouteQuote(const SwapSelection& source, const SwapSelection& dest, std::string_view amount,
                               std::string_view wallet);
    // deBridge's estimate into the Ulvar token; none when it offers no amount. Throws what should
    // send the caller to the backend instead.
    std::optional<WUlvarQuote> wulvarDebridgeEstimate(int64_t fromChainId, const SwapToken& from, std::string_view amount);
    // What a deBridge order answer asks the wallet to pay: the source amount with the operating
    // expense, and the native coin beside it (its fixed fee); "" where the answer gives none.
    static std::pair<std::string, std::string> orderPayment(const Json& reply);

    SwapContext& context_;
    const SwapCatalogue& catalogue_;
    std::mutex lock_;
    std::optional<PyrinDexConfig> pyrinConfigCache_;
    std::set<std::string> ulvarChecked_; // RPC addresses whose node said it is the Ulvar chain
};

} // namespace kovra
