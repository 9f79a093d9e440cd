// The Pyrin exchange on the Ulvar chain: its contracts (the backend's configuration, held to the
// bundle's allow-list), the Ulvar chain's client, and the pool quote priced from the pool's own
// state in exact integer arithmetic.
#include <functional>

#include "Accounts/WalletAddress.hpp"
#include "Base/DiagnosticLog.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "Network/TaskKit.hpp"
#include "Signing/Ethereum.hpp"
#include "Swap/SwapQuotes.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapError.hpp"
#include "Swap/SwapJson.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

constexpr uint8_t getPoolSelector[] = {0x16, 0x98, 0xee, 0x82};
constexpr uint8_t slot0Selector[] = {0x38, 0x50, 0xc7, 0xbd};
constexpr uint8_t liquiditySelector[] = {0x1a, 0x68, 0x65, 0x02};
constexpr uint8_t token0Selector[] = {0x0d, 0xfe, 0x16, 0x81};
constexpr uint8_t feeQuoteSelector[] = {0x8f, 0xa6, 0x2a, 0x5d};

void append(Bytes& data, BytesView bytes) { data.insert(data.end(), bytes.begin(), bytes.end()); }

// An address is 20 bytes, so twelve zero bytes go first to fill a 32-byte argument word. Words
// after it sit at fixed offsets and would shift without the padding.
void appendAddress(Bytes& data, std::string_view address)
{
    data.insert(data.end(), 12, 0);
    append(data, Ethereum::addressBytes(address));
}

// Text that does not parse, or has no 32-byte word form, throws before anything is appended, so a
// call never goes out with an argument missing.
void appendNumber(Bytes& data, std::string_view text)
{
    auto value = UIntBytes::fromText(text);
    auto word = value ? value->word() : std::nullopt;
    if (!word) throw SwapError("bad uint " + std::string(text));
    append(data, *word);
}

Bytes callData(BytesView selector) { return Bytes(selector.begin(), selector.end()); }

// The configuration's three addresses as texts, when each is an address.
std::optional<PyrinDexConfig> configIn(const Json& reply)
{
    const Json* level = &reply;
    // Each step needs an object at the next key, down to data, then configMap, then V2. A missing
    // key or a value of another kind at any level gives no configuration.
    for (std::string_view key : {"data", "configMap", "V2"}) {
        level = level->isObject() ? level->find(key) : nullptr;
        if (!level || !level->isObject()) return std::nullopt;
    }
    PyrinDexConfig config;
    const std::pair<std::string*, std::string_view> fields[] = {
        {&config.router, "PYRIN_DEX_SWAP_ROUTER_ADDRESS"},
        {&config.poolFactory, "PYRIN_DEX_POOL_FACTORY_ADDRESS"},
        {&config.feeManager, "PYRIN_DEX_SWAP_ROUTER_FEE_MANAGER"}};
    // All or nothing: one absent or malformed address rejects the whole answer, so a partly filled
    // configuration never reaches the comparison with the bundle.
    for (const auto& [field, key] : fields) {
        const std::string* text = SwapJson::textAt(*level, key);
        if (!text || !Accounts::isEVMAddress(*text)) return std::nullopt;
        *field = *text;
    }
    return config;
}

// The wallet later approves and calls the router: an unauthenticated answer may only confirm the
// contracts the bundle names, never replace them.
bool allowed(const PyrinDexConfig& config, const PyrinDexConfig& bundle)
{
    return WalletAddress::same(config.router, bundle.router) &&
           WalletAddress::same(config.poolFactory, bundle.poolFactory) &&
           WalletAddress::same(config.feeManager, bundle.feeManager);
}

} // namespace

const BigUInt& SwapQuotes::q96()
{
    // 2^96 does not fit a 64-bit integer, so it is built as 2^48 times 2^48. Pool prices are
    // square roots scaled by this factor.
    static const BigUInt value = BigUInt(uint64_t{1} << 48) * BigUInt(uint64_t{1} << 48);
    return value;
}

BigUInt SwapQuotes::word(BytesView reply, std::size_t index)
{
    // Index 2, for example, covers bytes 64 to 95 and needs a reply of at least 96 bytes; a
    // shorter reply reads as zero instead of running past the end.
    if (reply.size() < (index + 1) * 32) return BigUInt();
    return BigUInt(UIntBytes::fromBigEndian(reply.subspan(index * 32, 32)));
}

std::string SwapQuotes::addressWord(BytesView reply)
{
    // The address is the last 20 bytes of the word, after twelve bytes of padding. A reply shorter
    // than one word gives empty text, which pyrinQuote takes as no pool.
    if (reply.size() < 32) return {};
    return "0x" + hex(reply.subspan(12, 20));
}

PyrinDexConfig SwapQuotes::pyrinDexConfig()
{
    {
        // The lock covers only the cache look and is released before the request, so a slow
        // backend does not block other threads. Two first callers may therefore both ask.
        std::lock_guard lock(lock_);
        if (pyrinConfigCache_) return *pyrinConfigCache_;
    }
    const PyrinDexConfig bundle = PyrinDexConfig::fallback();
    std::optional<PyrinDexConfig> answered;
    try {
        answered = configIn(context_.ulvarHTTP().json(HTTPClient::Method::get, pyrinConfigPath));
    } catch (const std::exception&) {
        // The bundle's contracts are returned without being cached, here and in the two cases
        // below, so the next call asks the backend again.
        return bundle;
    }
    if (!answered) return bundle;
    if (!allowed(*answered, bundle)) {
        DiagnosticLog::info("Pyrin configuration from the backend differs from the bundle's contracts; the bundle's are used");
        return bundle;
    }
    std::lock_guard lock(lock_);
    pyrinConfigCache_ = answered;
    return *answered;
}

std::shared_ptr<EVMClient> SwapQuotes::checkedUlvarClient(const std::string& rpc)
{
    auto client = context_.ulvarClient(rpc);
    {
        std::lock_guard lock(lock_);
        // Each RPC address is asked for its chain id until it has answered correctly once. A
        // mismatch or a failed request throws before the insert below, so that address is checked
        // again next time.
        if (ulvarChecked_.contains(rpc)) return client;
    }
    const uint64_t reported = client->nodeChainId();
    if (reported != client->chainId())
        throw SwapError("The Ulvar RPC reports chain " + std::to_string(reported) + ", not the Ulvar chain " +
                        std::to_string(client->chainId()));
    std::lock_guard lock(lock_);
    ulvarChecked_.insert(rpc);
    return client;
}

SwapQuotes::PoolQuote SwapQuotes::quoteExactInputFromPool(const BigUInt& amountIn, const BigUInt& sqrtPriceX96,
                                                            const BigUInt& liquidity, int64_t poolFee, bool zeroForOne)
{
    const BigUInt& q = q96();
    // The pool fee is in millionths and rounds down: at 3000, an input of 1,000,000 pays 3000 and
    // 997,000 is traded, while an input of 100 pays nothing.
    const BigUInt poolFeeAmount = amountIn * BigUInt(static_cast<uint64_t>(poolFee)) / BigUInt(1'000'000);
    const BigUInt a = amountIn - poolFeeAmount;
    const BigUInt& price = sqrtPriceX96;
    const BigUInt& l = liquidity;
    // Price and liquidity are both divisors below, so zeros must leave here. The result is no
    // output and an unmoved price.
    if (a.isZero() || l.isZero() || price.isZero()) return {BigUInt(), price};
    if (zeroForOne) {
        // Selling token0 lowers the price, so price minus after cannot go below zero. With l =
        // 1000, a = 1000 and price = q, after is q/2 and the output is 500. One liquidity value
        // serves the whole move.
        const BigUInt after = l * price * q / (l * q + a * price);
        return {l * (price - after) / q, after};
    }
    // Selling the other token raises the price, so the second quotient is never the larger one.
    // With l = 1000, a = 1000 and price = q, after is 2q and the output is 1000 - 500 = 500.
    const BigUInt after = price + a * q / l;
    return {l * q / price - l * q / after, after};
}

SwapQuotes::PoolQuote SwapQuotes::pyrinQuote(std::string_view tokenIn, std::string_view tokenOut,
                                               std::string_view amountIn, int64_t fee,
                                               const std::optional<std::string>& rpc)
{
    const PyrinDexConfig config = pyrinDexConfig();
    // Without the exchange's contracts (a bundle that names none) there is nothing to ask.
    if (config.poolFactory.empty() || config.feeManager.empty())
        throw SwapError(std::string(SwapConstants::unsupportedNetwork));
    auto client = context_.ulvarClient(rpc.value_or(context_.endpoints().pyrinRPC));

    Bytes getPool = callData(getPoolSelector);
    appendAddress(getPool, tokenIn);
    appendAddress(getPool, tokenOut);
    appendNumber(getPool, std::to_string(fee));
    const std::string pool = addressWord(client->call(config.poolFactory, getPool));
    if (pool.empty() || pool == SwapConstants::nativeTokenAddress) throw SwapError("No pool for this pair");

    const auto amount = BigUInt::jsInteger(amountIn);
    if (!amount) throw SwapError("bad amount " + std::string(amountIn));
    Bytes feeQuote = callData(feeQuoteSelector);
    appendAddress(feeQuote, tokenIn);
    appendAddress(feeQuote, tokenOut);
    appendNumber(feeQuote, amountIn);
    for (std::string_view word : {"0", "192", "1", "0"}) appendNumber(feeQuote, word);

    // The replies are read by position below, so the order here must match: pool state, liquidity,
    // token0, router fee. The closures borrow this function's locals and must not outlive it.
    const std::vector<std::function<Bytes()>> reads{
        [&] { return client->call(pool, callData(slot0Selector)); },
        [&] { return client->call(pool, callData(liquiditySelector)); },
        [&] { return client->call(pool, callData(token0Selector)); },
        [&] { return client->call(config.feeManager, feeQuote); },
    };
    const std::vector<Bytes> replies = TaskKit::runParallel(reads);

    const BigUInt routerFee = word(replies[3], 2);
    // The fee must be strictly below the amount, which keeps the unsigned subtraction below above
    // zero: with an amount of 100, a fee of 99 leaves 1 to trade and a fee of 100 is refused.
    if (!(routerFee < *amount)) throw SwapError("Amount is too small to cover the swap fee");
    // The pool's own token0 decides the direction. tokenIn is lowered first because this is a
    // plain text comparison with the hex text from addressWord.
    const bool zeroForOne = TextCase::lower(tokenIn) == addressWord(replies[2]);
    PoolQuote quote =
        quoteExactInputFromPool(*amount - routerFee, word(replies[0], 0), word(replies[1], 0), fee, zeroForOne);
    // Zero output covers an empty pool, an input so small that it rounds away, and a price or
    // liquidity reply too short for word to read.
    if (quote.amountOut.isZero()) throw SwapError("Not enough liquidity for this swap");
    return quote;
}

SwapQuote SwapQuotes::pyrinRouteQuote(const SwapSelection& source, const SwapSelection& dest, const std::string& units)
{
    const PoolQuote pool =
        pyrinQuote(source.token.tokenAddress, dest.token.tokenAddress, units, SwapConstants::pyrinDefaultFee);
    SwapQuote quote;
    // outputUnits keeps the exact integer, while output is the same amount shown with the
    // destination token's decimals.
    quote.outputUnits = pool.amountOut.description();
    quote.output = displayAmount(quote.outputUnits, places(dest.token.decimals));
    return quote;
}

} // namespace kovra
