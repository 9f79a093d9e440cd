#include "BackendRoutes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/ISO8601.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Encoding/Units.hpp"
#include "Network/SolanaClient.hpp"
#include "DeBridgeRoutes.hpp"
#include "DeployerTransfer.hpp"
#include "Envelopes.hpp"
#include "Keys/Accounts.hpp"
#include "LocalChains.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Swap/SwapQuotes.hpp"
#include "PortalRoutes.hpp"
#include "StakeTransfer.hpp"
#include "State.hpp"

namespace kovra::standin::BackendRoutes {
namespace {

constexpr std::string_view messagePrefix = "Ulvar Wallet Auth: ";

std::string text(const std::optional<Json>& body, std::string_view key)
{
    const Json* value = body ? body->find(key) : nullptr;
    return value && value->string() ? *value->string() : std::string();
}

// The backend's failure envelope, which its clients read whatever the status.
void failure(Exchange& exchange, int status, const std::string& message)
{
    Json body = Json::emptyObject();
    body.set("status", "failure");
    body.set("data", Json());
    body.set("message", message);
    exchange.reply(status, body);
}

bool digitsOnly(std::string_view text)
{
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

void signIn(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string wallet = text(body, "walletAddress");
    const std::string signature = text(body, "signatureHash");
    const std::string message = text(body, "message");
    if (wallet.empty() || signature.empty() || message.empty())
        return failure(exchange, 400, "walletAddress, signatureHash and message are required");
    if (!Accounts::isEVMAddress(wallet)) return failure(exchange, 400, "Invalid wallet address");
    if (!message.starts_with(messagePrefix) || !digitsOnly(std::string_view(message).substr(messagePrefix.size())))
        return failure(exchange, 400, "Invalid sign-in message");
    auto recovered = PortalRoutes::signer(message, signature);
    if (!recovered) return failure(exchange, 401, "Invalid signature");
    if (*recovered != TextCase::lower(wallet)) return failure(exchange, 401, "Signature does not match wallet");
    Json data = Json::emptyObject();
    data.set("token", exchange.state.openSession(wallet));
    data.set("walletAddress", TextCase::lower(wallet));
    Envelopes::maker(exchange, data);
}

// The wallet of the request's bearer token; answers 401 and gives none when there is no live one.
std::optional<std::string> bearer(Exchange& exchange)
{
    const std::string header = exchange.header("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    std::optional<std::string> wallet;
    if (header.starts_with(scheme)) wallet = exchange.state.sessionWallet(header.substr(scheme.size()));
    if (!wallet) failure(exchange, 401, "Unauthorized");
    return wallet;
}

std::optional<int64_t> whole(const std::string& text)
{
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool sameWallet(const Json& row, std::string_view wallet)
{
    const Json* owner = row.find("userAddress");
    if (!owner) owner = row.find("walletAddress");
    return owner && owner->string() && TextCase::lower(*owner->string()) == TextCase::lower(wallet);
}

// One page of rows, newest first as the backend lists them: the rows, and their page's figures.
std::optional<std::pair<JsonArray, Json>> pageOf(Exchange& exchange, const JsonArray& rows)
{
    const auto number = whole(exchange.query("page"));
    const auto limit = whole(exchange.query("limit"));
    if (!number || !limit || *number < 1 || *limit < 1 || *limit > 100) {
        failure(exchange, 400, "page and limit are required");
        return std::nullopt;
    }
    JsonArray items;
    const auto first = static_cast<std::size_t>((*number - 1) * *limit);
    for (std::size_t i = first; i < rows.size() && items.size() < static_cast<std::size_t>(*limit); ++i)
        items.push_back(rows[rows.size() - 1 - i]);
    Json meta = Json::emptyObject();
    meta.set("total", rows.size());
    meta.set("last_page", std::max<int64_t>(1, (static_cast<int64_t>(rows.size()) + *limit - 1) / *limit));
    meta.set("page", *number);
    meta.set("limit", *limit);
    return std::make_pair(std::move(items), std::move(meta));
}

// The swap backend's page: {items, page, limit, total}.
void page(Exchange& exchange, const JsonArray& rows)
{
    auto one = pageOf(exchange, rows);
    if (!one) return;
    Json data = Json::emptyObject();
    data.set("items", Json(std::move(one->first)));
    for (const char* key : {"page", "limit", "total"}) data.set(key, *one->second.find(key));
    Envelopes::maker(exchange, data);
}

// The programme's history page: {"data": rows, "meta": {"total", "last_page", "page", "limit"}}.
void historyPage(Exchange& exchange, const JsonArray& rows)
{
    auto one = pageOf(exchange, rows);
    if (!one) return;
    Json data = Json::emptyObject();
    data.set("data", Json(std::move(one->first)));
    data.set("meta", std::move(one->second));
    Envelopes::maker(exchange, data);
}

JsonArray filtered(const JsonArray& rows, const std::string& wallet, const std::string& dex = {})
{
    JsonArray out;
    for (const Json& row : rows) {
        if (!wallet.empty() && !sameWallet(row, wallet)) continue;
        const Json* rowDex = row.find("dexName");
        if (!dex.empty() && !(rowDex && rowDex->string() && TextCase::upper(*rowDex->string()) == TextCase::upper(dex)))
            continue;
        out.push_back(row);
    }
    return out;
}

JsonArray stakes(const State& state)
{
    JsonArray all = state.seed().tesmo.stakes;
    for (Json& posted : state.records("tesmo.stakes")) all.push_back(std::move(posted));
    return all;
}

// The category whose stakes the programme's staked-versus-limit figures count.
constexpr int64_t categoryA = 1;

// The Ulvar of the stakes posted here, of the wallet ("" for every wallet) and the category (0 for
// every category). The seed's figures are the programme before this run; the stakes made since
// join them, so every page that shows a total follows a stake.
Decimal postedStakes(const State& state, std::string_view wallet, int64_t categoryId)
{
    Decimal total = Decimal::integer(0);
    for (const Json& row : state.records("tesmo.stakes")) {
        if (!wallet.empty() && !sameWallet(row, wallet)) continue;
        const Json* category = row.find("categoryId");
        if (categoryId != 0 && !(category && category->exactInt64() == categoryId)) continue;
        if (auto amount = Decimal::parse(JS::string(row.find("amount")))) total = total + *amount;
    }
    return total;
}

// Sets the figure under `key` to its seeded value plus `by`, in the seed's form (a number stays a
// number, a text a text).
void raise(Json& summary, const char* key, const Decimal& by)
{
    const Json* seeded = summary.find(key);
    if (!seeded || by == Decimal::integer(0)) return;
    auto base = seeded->string() ? Decimal::parse(*seeded->string()) : Decimal::fromDouble(JS::number(seeded));
    if (!base) return;
    const std::string text = (*base + by).plainText();
    summary.set(key, seeded->string() ? Json(text) : Json(JS::number(Json(text))));
}

void phases(Exchange& exchange) { Envelopes::maker(exchange, Json(exchange.state.seed().tesmo.phases)); }

void summary(Exchange& exchange)
{
    Json data = exchange.state.seed().tesmo.summary;
    raise(data, "totalStaked", postedStakes(exchange.state, "", categoryA));
    raise(data, "totalTokenStaked", postedStakes(exchange.state, "", 0));
    Envelopes::maker(exchange, data);
}

void walletSummary(Exchange& exchange)
{
    const std::string address = exchange.params["address"];
    if (!Accounts::isEVMAddress(address)) return failure(exchange, 400, "Invalid wallet address");
    Json data = exchange.state.seed().tesmo.walletSummary;
    raise(data, "totalStaked", postedStakes(exchange.state, address, categoryA));
    raise(data, "totalTokenStaked", postedStakes(exchange.state, address, 0));
    Envelopes::maker(exchange, data);
}

void chart(Exchange& exchange)
{
    static const std::set<std::string, std::less<>> ranges = {"7D", "1M", "3M", "6M", "1Y", "MAX"};
    if (!ranges.count(exchange.query("range"))) return failure(exchange, 400, "Unknown range");
    auto address = exchange.params.find("address");
    if (address != exchange.params.end() && !Accounts::isEVMAddress(address->second))
        return failure(exchange, 400, "Invalid wallet address");
    const Json* chart = exchange.state.seed().tesmo.charts.find(exchange.query("range"));
    Envelopes::maker(exchange, chart ? *chart : Json::emptyObject());
}

void stakeHistory(Exchange& exchange)
{
    auto address = exchange.params.find("address");
    historyPage(exchange, filtered(stakes(exchange.state), address == exchange.params.end() ? "" : address->second));
}

void releaseHistory(Exchange& exchange)
{
    auto address = exchange.params.find("address");
    historyPage(exchange, filtered(exchange.state.seed().tesmo.releases,
                            address == exchange.params.end() ? "" : address->second, exchange.query("dex")));
}

void eligibility(Exchange& exchange)
{
    const std::string address = exchange.query("address");
    if (!Accounts::isEVMAddress(address)) return failure(exchange, 400, "Invalid wallet address");
    // What the wallet may still stake shrinks by what it staked here.
    Json data = exchange.state.seed().tesmo.eligibility;
    if (Json* rows = data.find("result"); rows && rows->array())
        for (Json& row : *rows->array()) {
            const Json* id = row.find("categoryId");
            if (!id || !id->exactInt64() || !row.find("stakeEligibility")) continue;
            const Decimal staked = postedStakes(exchange.state, address, *id->exactInt64());
            raise(row, "stakeEligibility", -staked);
            if (JS::number(row.find("stakeEligibility")) < 0) row.set("stakeEligibility", 0);
        }
    Envelopes::maker(exchange, data);
}

void claimHistory(Exchange& exchange)
{
    auto wallet = bearer(exchange);
    if (!wallet) return;
    JsonArray claims = exchange.state.seed().tesmo.claims;
    for (Json& posted : exchange.state.records("tesmo.claims")) claims.push_back(std::move(posted));
    historyPage(exchange, filtered(claims, *wallet));
}

// The local chain standing in for the Ulvar chain, when it runs.
std::optional<LocalChain> ulvarChain(const State& state)
{
    const uint64_t id = state.ulvarChainId();
    return id ? state.chain(id) : std::nullopt;
}

// The phase and category entry that offer the category; nothing when none does.
std::optional<std::pair<Json, Json>> offered(const State& state, int64_t categoryId)
{
    for (const Json& phase : state.seed().tesmo.phases) {
        const Json* text = phase.find("categories");
        try {
            Json categories = Json::parse(*text->string());
            for (const Json& category : categories.array() ? *categories.array() : JsonArray{})
                if (const Json* id = category.find("categoryId"); id && id->exactInt64() == categoryId)
                    return std::make_pair(phase, category);
        } catch (const JsonError&) {
        }
    }
    return std::nullopt;
}

// A stake is a signed Ulvar transfer to the deposit wallet. Where the local Ulvar chain runs it is
// sent there as the real backend would broadcast it, and its hash comes back with the record.
void stake(Exchange& exchange)
{
    auto wallet = bearer(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string payload = text(body, "ulvarTransferSignedPayload");
    const Json* category = body ? body->find("categoryId") : nullptr;
    if (payload.empty() || !category || !category->exactInt64())
        return failure(exchange, 400, "ulvarTransferSignedPayload and categoryId are required");
    const auto offer = offered(exchange.state, *category->exactInt64());
    if (!offer) return failure(exchange, 400, "Unknown category");
    const auto sent = StakeTransfer::read(payload);
    if (!sent) return failure(exchange, 400, "The signed transfer does not read");
    if (sent->recipient != TextCase::lower(exchange.state.seed().tesmo.stakeDeposit))
        return failure(exchange, 400, "The transfer does not pay the stake deposit wallet");
    if (sent->amount.isZero()) return failure(exchange, 400, "The stake amount must be above zero");
    std::string hash;
    if (auto chain = ulvarChain(exchange.state)) {
        try {
            hash = StakeTransfer::land(*chain, *sent);
        } catch (const std::exception& error) {
            return failure(exchange, 400, error.what());
        }
    }
    const std::string amount = Units::format(sent->amount.description(), 18);
    Json row = Json::emptyObject();
    row.set("id", "s-posted-" + std::to_string(exchange.state.records("tesmo.stakes").size() + 1));
    row.set("walletAddress", *wallet);
    row.set("userAddress", *wallet);
    if (const Json* name = offer->second.find("categoryName")) row.set("category", *name);
    row.set("categoryId", *category->exactInt64());
    if (const Json* phase = offer->first.find("phase")) row.set("phase", *phase);
    row.set("value", amount);
    row.set("amount", amount);
    if (!hash.empty()) row.set("txHash", hash);
    row.set("stakedAt", State::isoTime(exchange.state.now()));
    row.set("status", "pending");
    row.set("createdAt", State::isoTime(exchange.state.now()));
    exchange.state.record("tesmo.stakes", row);
    if (!hash.empty()) row.set("hash", hash);
    Envelopes::maker(exchange, row);
}

void claimReward(Exchange& exchange)
{
    auto wallet = bearer(exchange);
    if (!wallet) return;
    Json row = Json::emptyObject();
    row.set("id", "c-posted-" + std::to_string(exchange.state.records("tesmo.claims").size() + 1));
    row.set("walletAddress", *wallet);
    const Json* claimable = exchange.state.seed().tesmo.walletSummary.find("claimable");
    row.set("amount", claimable ? *claimable : Json("0"));
    row.set("status", "pending");
    row.set("createdAt", State::isoTime(exchange.state.now()));
    // One payout per exchange that sold for the wallet.
    const Json* rewards = exchange.state.seed().tesmo.walletSummary.find("rewards");
    row.set("count", static_cast<int64_t>(rewards && rewards->array() ? rewards->array()->size() : 0));
    exchange.state.record("tesmo.claims", row);
    Envelopes::maker(exchange, row);
}

// A bearer token is optional on the swap routes, but one that is given must be live.
bool bearerIfGiven(Exchange& exchange)
{
    return exchange.header("Authorization").empty() || bearer(exchange).has_value();
}

bool hasTexts(const std::optional<Json>& body, std::initializer_list<std::string_view> keys)
{
    if (!body || !body->isObject()) return false;
    for (std::string_view key : keys)
        if (text(body, key).empty()) return false;
    return true;
}

// Keeps a bookkeeping post under its book, with the time it came.
void keep(Exchange& exchange, const std::string& book, const Json& body)
{
    Json entry = Json::emptyObject();
    entry.set("body", body);
    entry.set("receivedAt", State::isoTime(exchange.state.now()));
    exchange.state.record(book, std::move(entry));
}

// The swap backend's names of the networks, in any letter case: the coin each stands for and its
// chain (0 for the Ulvar chain, whose id is a setting).
struct NetworkName {
    std::string_view name;
    std::string_view coin;
    uint64_t chainId;
};
constexpr std::array<NetworkName, 9> networkNames{{{"ETH", "ETH", 1},
                                                   {"BSC", "BNB", 56},
                                                   {"BASE", "ETH", 8453},
                                                   {"ARBITRUM", "ETH", 42161},
                                                   {"OPTIMISM", "ETH", 10},
                                                   {"POLYGON", "POL", 137},
                                                   {"AVALANCHE", "AVAX", 43114},
                                                   {"ULVAR", "ULVAR", 0},
                                                   {"ULVAREVM", "ULVAR", 0}}};

const NetworkName* networkNamed(std::string_view name)
{
    for (const NetworkName& entry : networkNames)
        if (entry.name == TextCase::upper(name)) return &entry;
    return nullptr;
}

// The coin a network name of the swap backend stands for, when a request names no asset.
std::string nativeSymbol(const Json& network)
{
    const NetworkName* found = network.string() ? networkNamed(*network.string()) : nullptr;
    return found ? std::string(found->coin) : std::string();
}

// The local chain a network name of the swap backend stands for: a name of the table, else a
// chain id in decimal; none when that chain does not run here.
std::optional<LocalChain> chainNamed(const State& state, const std::string& name)
{
    uint64_t chainId = 0;
    if (const NetworkName* found = networkNamed(name)) {
        chainId = found->chainId != 0 ? found->chainId : state.ulvarChainId();
    } else {
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), chainId);
        if (name.empty() || error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    }
    return chainId != 0 ? state.chain(chainId) : std::nullopt;
}

// Swaps worth more than this are over the backend's limit.
constexpr double quoteLimitUsd = 50'000;

// A quote at the seed's prices: 0.5 % of the input's worth is the backend's fee.
void quote(Exchange& exchange)
{
    if (!bearerIfGiven(exchange)) return;
    const auto body = exchange.json();
    if (!body || !body->isObject()) return failure(exchange, 400, "A quote request is a JSON object");
    const Json* amountText = body->find("srcAmount");
    const Json* srcSymbol = body->find("srcAssetSymbol");
    const Json* destSymbol = body->find("destAssetSymbol");
    const Json* destNetwork = body->find("destNetwork");
    if (!amountText || !amountText->string() || !srcSymbol || !srcSymbol->string() || !destSymbol || !destNetwork)
        return failure(exchange, 400, "srcAmount, srcAssetSymbol, destAssetSymbol and destNetwork are required");
    const std::string destCoin = destSymbol->string() ? *destSymbol->string() : nativeSymbol(*destNetwork);
    const auto priceIn = exchange.state.price(*srcSymbol->string());
    const auto priceOut = exchange.state.price(destCoin);
    const double amount = JS::number(*amountText);
    if (!priceIn || !priceOut || !(*priceOut > 0) || !(amount > 0)) return failure(exchange, 400, "Pair not supported");
    const double worth = amount * *priceIn;
    const double output = worth * 0.995 / *priceOut;
    Json quoted = exchange.state.seed().swapBackend.quote;
    const std::string id = "q-" + std::to_string(exchange.state.records("swap.quotes").size() + 1);
    quoted.set("quoteId", id);
    quoted.set("expectedOutput", Json::objectOf({{"amount", Json(output)}, {"amountInUsd", Json(output * *priceOut)}}));
    quoted.set("feeDetails", Json::objectOf({{"wulvarUsdRate", Json(exchange.state.price("WULVAR").value_or(0))},
                                             {"totalFeeInUsd", Json(worth * 0.005)}}));
    if (worth > quoteLimitUsd) quoted.set("isQuoteExceeded", true);
    keep(exchange, "swap.quotes", *body);
    Envelopes::maker(exchange, quoted);
}

// A session of its own per call, so no connection to a local node outlives the request.
Json chainCall(const LocalChain& chain, std::string_view method, JsonArray params)
{
    return JSONRPCClient(chain.rpc, std::make_shared<URLSession>()).call(method, Json(std::move(params)));
}

// Native coin from the local nodes' unlocked deployer account; the transaction's hash, answered
// once its block is sealed, so whoever reads the status can read the balance it paid.
std::string payNative(const LocalChain& chain, const std::string& to, const BigUInt& units)
{
    return DeployerTransfer::send(chain, {}, to, units).hash;
}

// Whether a mined transfer paid one of the backend's deposit addresses: a coin transfer sent to
// it, or a token transfer whose Transfer event names it as the receiver.
bool paysDeposit(const Json& receipt, const SeedSwapBackend& backend)
{
    std::vector<std::string> deposits;
    for (const std::string& address : {backend.custodyWallet, backend.depositSigner})
        if (!address.empty()) deposits.push_back(TextCase::lower(address));
    auto isDeposit = [&](const std::string& address) {
        return std::find(deposits.begin(), deposits.end(), TextCase::lower(address)) != deposits.end();
    };
    if (isDeposit(text(receipt, "to"))) return true;
    static constexpr std::string_view transferTopic = "0xddf252ad1be2c89b69c2b068fc378daa952ba7f163c4a11628f55a4df523b3ef";
    const Json* logs = receipt.find("logs");
    for (const Json& log : logs && logs->array() ? *logs->array() : JsonArray()) {
        const Json* topics = log.find("topics");
        const JsonArray* list = topics ? topics->array() : nullptr;
        if (!list || list->size() != 3 || !(*list)[0].string() || !(*list)[2].string()) continue;
        const std::string receiver = *(*list)[2].string();
        if (TextCase::lower(*(*list)[0].string()) == transferTopic && receiver.size() == 66 &&
            isDeposit("0x" + receiver.substr(26)))
            return true;
    }
    return false;
}

// The payout of a WUlvar swap the wallet announced: its transfer must be mined on a local chain,
// sent by the request's sender to one of the backend's deposit addresses, and then the expected
// amount goes out in the asset the request names ("destToken": the coin of the "destNetwork", else
// its token of that symbol, as WULVAR on the Ulvar chain) on that network's local chain, once per
// transfer however often it is announced. What happened is kept for the status.
Json payout(State& state, const std::string& quoteId, const std::string& hash)
{
    static std::mutex paying; // one announcement at a time, so a transfer is never paid twice
    std::lock_guard lock(paying);
    for (const Json& earlier : state.records("swap.payouts"))
        if (text(earlier, "txHash") == hash && text(earlier, "swapStatus") == "WULVAR_DELIVERED") return earlier;
    Json outcome = Json::objectOf({{"quoteId", Json(quoteId)}, {"txHash", Json(hash)}, {"swapStatus", Json("FAILED")}});
    auto failed = [&](std::string_view reason) {
        outcome.set("reason", reason);
        state.record("swap.payouts", outcome);
        return outcome;
    };
    std::optional<Json> request;
    for (const Json& kept : state.records("swap.requests"))
        if (const Json* body = kept.find("body"); body && body->isObject() && text(*body, "txQuote") == quoteId) request = *body;
    if (!request) return failed("No swap request names this quote");
    bool found = false;
    for (const LocalChain& chain : state.chains()) {
        const Json receipt = chainCall(chain, "eth_getTransactionReceipt", {Json(hash)});
        if (receipt.isObject() && text(receipt, "status") == "0x1" &&
            TextCase::lower(text(receipt, "from")) == TextCase::lower(text(request, "senderAddress"))) {
            if (!paysDeposit(receipt, state.seed().swapBackend)) return failed("The transfer did not pay a deposit address");
            found = true;
        }
    }
    if (!found) return failed("The transfer was not found on a local chain");
    const auto destination = chainNamed(state, text(request, "destNetwork"));
    if (!destination) return failed("The destination network does not run here");
    const std::string asset = text(request, "destToken");
    const LocalChain::Token* token = nullptr;
    if (TextCase::upper(asset) != TextCase::upper(destination->native.symbol)) {
        token = DeployerTransfer::tokenWithSymbol(*destination, asset);
        if (!token) return failed("The destination network has no " + asset);
    }
    std::optional<BigUInt> units;
    try {
        units = BigUInt::fromText(SwapQuotes::parseUnits(text(request, "destAmount"), token ? token->seed.decimals : 18));
    } catch (const std::exception&) {
    }
    if (!units) return failed("The expected amount cannot be read");
    const DeployerTransfer::Sent sent =
        DeployerTransfer::send(*destination, token ? token->address : std::string(), text(request, "receiverAddress"), *units);
    outcome.set("payoutTxHash", sent.hash);
    if (!sent.succeeded) return failed("The payout did not go through");
    outcome.set("swapStatus", "WULVAR_DELIVERED");
    state.record("swap.payouts", outcome);
    return outcome;
}

void initiateExecution(Exchange& exchange)
{
    if (!bearerIfGiven(exchange)) return;
    const auto body = exchange.json();
    if (!hasTexts(body, {"quoteId", "txHash"})) return failure(exchange, 400, "quoteId and txHash are required");
    keep(exchange, "swap.executions", *body);
    if (!exchange.state.chains().empty()) payout(exchange.state, text(body, "quoteId"), TextCase::lower(text(body, "txHash")));
    Envelopes::maker(exchange, Json());
}

// Sends a little native coin on the Ulvar chain to a signed-in wallet that cannot pay gas.
void gasTopup(Exchange& exchange)
{
    auto wallet = bearer(exchange);
    if (!wallet) return;
    keep(exchange, "swap.topups", Json::objectOf({{"wallet", Json(*wallet)}}));
    const auto chain = ulvarChain(exchange.state);
    if (!chain) return failure(exchange, 503, "The Ulvar chain is not running");
    const BigUInt tenth = BigUInt::pow10(17);
    const BigUInt balance(Quantity::decode(chainCall(*chain, "eth_getBalance", {Json(*wallet), Json("latest")})));
    Json answer = Json::objectOf({{"status", Json("success")}, {"data", Json()}});
    if (tenth < balance) {
        answer.set("message", "No transfer required");
    } else {
        answer.set("message", "Transferred 0.2 " + chain->native.symbol);
        answer.set("data", Json::objectOf({{"txHash", Json(payNative(*chain, *wallet, tenth * BigUInt(2)))}}));
    }
    exchange.reply(200, answer);
}

void submitSwapRequest(Exchange& exchange)
{
    if (!bearerIfGiven(exchange)) return;
    const auto body = exchange.json();
    if (!body || !body->isObject()) return failure(exchange, 400, "A swap request is a JSON object");
    keep(exchange, "swap.requests", *body);
    Envelopes::maker(exchange, Json());
}

void swapStatus(Exchange& exchange)
{
    const std::string id = exchange.query("quoteId").empty() ? exchange.query("orderId") : exchange.query("quoteId");
    if (id.empty()) return failure(exchange, 400, "quoteId or orderId is required");
    Json status = exchange.state.seed().swapBackend.status;
    status.set(exchange.query("quoteId").empty() ? "orderId" : "quoteId", id);
    // A WUlvar swap through the bridge is followed by its order: delivered once the order is.
    if (exchange.query("quoteId").empty()) {
        const DeBridgeRoutes::OrderFill filled = DeBridgeRoutes::fill(exchange.state, id);
        if (filled.known) {
            status.set("swapStatus", filled.fulfilled ? "WULVAR_DELIVERED" : "PENDING");
            status.set("swapProvHash", Json());
            status.set("payoutTxHash", filled.hash.empty() ? Json() : Json(filled.hash));
            status.set("reason", "");
            return Envelopes::maker(exchange, status);
        }
    }
    // A swap paid out here reports what happened to it.
    for (const Json& outcome : exchange.state.records("swap.payouts")) {
        if (text(outcome, "quoteId") != id) continue;
        for (std::string_view key : {"swapStatus", "payoutTxHash", "reason"})
            if (const Json* value = outcome.find(key)) status.set(std::string(key), *value);
    }
    Envelopes::maker(exchange, status);
}

void liquidityLimit(Exchange& exchange)
{
    Json config = Json::emptyObject();
    config.set("WULVAR_ETH_SWAP_SIGNER", exchange.state.seed().swapBackend.depositSigner);
    Json data = Json::emptyObject();
    data.set("configMap", std::move(config));
    Envelopes::maker(exchange, data);
}

// The exchange's contracts in the backend's configuration map.
void pyrinConfig(Exchange& exchange)
{
    SeedPyrin pyrin = exchange.state.seed().pyrin;
    // Once the Ulvar chain runs, the contracts deployed there.
    for (const LocalChain& chain : exchange.state.chains())
        if (chain.pyrin) pyrin = *chain.pyrin;
    Json v2 = Json::objectOf({{"PYRIN_DEX_SWAP_ROUTER_ADDRESS", Json(pyrin.router)},
                              {"PYRIN_DEX_POOL_FACTORY_ADDRESS", Json(pyrin.poolFactory)},
                              {"PYRIN_DEX_SWAP_ROUTER_FEE_MANAGER", Json(pyrin.feeManager)}});
    Envelopes::maker(exchange, Json::objectOf({{"configMap", Json::objectOf({{"V2", v2}})}}));
}

void pyrinTokens(Exchange& exchange)
{
    if (exchange.query("page").empty() || exchange.query("limit").empty())
        return failure(exchange, 400, "page and limit are required");
    Envelopes::maker(exchange, Json(exchange.state.seed().swapBackend.pyrinTokens));
}

Handler post(std::string book, std::vector<std::string> required)
{
    return [book, required](Exchange& exchange) {
        const auto body = exchange.json();
        if (!body || !body->isObject()) return failure(exchange, 400, "A JSON object is required");
        for (const std::string& key : required)
            if (!body->find(key)) return failure(exchange, 400, key + " is required");
        keep(exchange, book, *body);
        Envelopes::maker(exchange, Json());
    };
}

std::string capitalised(std::string key)
{
    key[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(key[0])));
    return key;
}

// An amount the wallet logged in smallest units, in whole units by the decimals it logged beside
// it, as the history lists every amount; the logged value when it cannot be read so.
Json wholeUnits(const Json& row, std::string_view amountKey, std::string_view decimalsKey)
{
    const Json* amount = row.find(amountKey);
    const Json* decimals = row.find(decimalsKey);
    const auto units = amount && amount->string() ? BigUInt::fromText(*amount->string()) : std::nullopt;
    const auto places = decimals ? decimals->exactInt64() : std::nullopt;
    if (!units || !places || *places < 0 || *places > 255) return amount ? *amount : Json();
    return Json(Decimal::fromUnits(*units, static_cast<int>(*places)).plainText());
}

// A logged swap as the backend's history lists it: the logged keys capitalised, the amounts in
// whole units, with the row's id, its status (1 once its completion was logged) and when it was
// logged.
Json historyRow(const State& state, const Json& entry, std::size_t id)
{
    Json row = Json::emptyObject();
    row.set("Id", id);
    if (const JsonObject* body = entry.find("body")->object())
        for (const auto& [key, value] : *body)
            if (!key.empty()) row.set(capitalised(key), value);
    row.set("SrcAmount", wholeUnits(row, "SrcAmount", "SrcTokenDecimal"));
    row.set("DstEstimatedAmount", wholeUnits(row, "DstEstimatedAmount", "DstTokenDecimal"));
    Json fulfilled;
    const Json* orderId = row.find("OrderId");
    for (const Json& completed : state.records("swap.debridge.completed")) {
        const Json* body = completed.find("body");
        if (orderId && body && body->find("orderId") && *body->find("orderId") == *orderId)
            fulfilled = *body->find("fulfilledTxHash");
    }
    row.set("Status", fulfilled.isNull() ? 0 : 1);
    row.set("FulfilledTxHash", fulfilled);
    row.set("CreatedAt", *entry.find("receivedAt"));
    return row;
}

bool ownedBy(const Json& row, const std::string& address)
{
    const Json* owner = row.find("SourceAddress");
    return owner && owner->string() && TextCase::lower(*owner->string()) == TextCase::lower(address);
}

void swapHistory(Exchange& exchange)
{
    const std::string address = exchange.query("address");
    if (!Accounts::isEVMAddress(address)) return failure(exchange, 400, "Invalid wallet address");
    JsonArray rows;
    for (const Json& row : exchange.state.seed().swapBackend.history) {
        if (!ownedBy(row, address)) continue;
        Json dated = row;
        // A seed row may give its age in seconds instead of a date, so that the history always
        // has swaps of today and yesterday.
        if (const Json* ago = row.find("CreatedAgo"); ago && ago->exactInt64()) {
            const auto when = exchange.state.now() - std::chrono::seconds(*ago->exactInt64());
            dated.set("CreatedAt", ISO8601::fractional(when));
            dated.object()->erase("CreatedAgo");
        }
        rows.push_back(std::move(dated));
    }
    // The swaps the engine reported, as the history lists them.
    const JsonArray logged = exchange.state.records("swap.debridge.initiated");
    for (std::size_t i = 0; i < logged.size(); ++i) {
        Json row = historyRow(exchange.state, logged[i], 1000 + i);
        if (ownedBy(row, address)) rows.push_back(std::move(row));
    }
    page(exchange, rows);
}

// The flags document as the seed has it.
void flagsDocument(Exchange& exchange) { exchange.reply(200, exchange.state.seed().flags.document); }

void backupError(Exchange& exchange, int status, const std::string& message)
{
    exchange.reply(status, Json::objectOf({{"error", Json(message)}}));
}

// The backup records still kept: posted and not deleted since.
JsonArray liveBackups(const State& state)
{
    std::set<std::string> deleted;
    for (const Json& entry : state.records("backups.deleted")) deleted.insert(*entry.find("id")->string());
    JsonArray live;
    for (const Json& record : state.records("backups"))
        if (!deleted.count(*record.find("id")->string())) live.push_back(record);
    return live;
}

// A record is any JSON object within the seeded size; a repeated Idempotency-Key gets the record
// it stored the first time.
void uploadBackup(Exchange& exchange)
{
    const SeedFlags& bounds = exchange.state.seed().flags;
    if (exchange.request.body.size() > bounds.backupMaxBytes) return backupError(exchange, 413, "Backup too large");
    const auto body = exchange.json();
    if (!body || !body->isObject()) return backupError(exchange, 400, "The backup must be a JSON object.");
    const std::string key = exchange.header("Idempotency-Key");
    const JsonArray live = liveBackups(exchange.state);
    if (!key.empty())
        for (const Json& record : live)
            if (*record.find("key")->string() == key)
                return exchange.reply(200, Json::objectOf({{"id", *record.find("id")}}));
    if (live.size() >= bounds.backupLimit) return backupError(exchange, 409, "Backup limit reached");
    const std::string id = "backup-" + std::to_string(exchange.state.records("backups").size() + 1);
    exchange.state.record("backups", Json::objectOf({{"id", Json(id)}, {"key", Json(key)}}));
    exchange.reply(201, Json::objectOf({{"id", Json(id)}}));
}

void deleteBackup(Exchange& exchange)
{
    const std::string& id = exchange.params.find("id")->second;
    for (const Json& record : liveBackups(exchange.state))
        if (*record.find("id")->string() == id) {
            exchange.state.record("backups.deleted", Json::objectOf({{"id", Json(id)}}));
            return exchange.text(204, "", "application/json");
        }
    backupError(exchange, 404, "No such backup");
}

} // namespace

void add(RouteSet& routes)
{
    Router& maker = routes.service("maker");
    maker.post("/api/v1/profile/ulvar_authProfileDetails", signIn);
    const std::string tesmo = "/api/v2/tesmo/";
    maker.get(tesmo + "ulvar_listphase", phases);
    maker.get(tesmo + "ulvar_getSummary", summary);
    maker.get(tesmo + "ulvar_getSummary/:address", walletSummary);
    maker.get(tesmo + "ulvar_chartData", chart);
    maker.get(tesmo + "ulvar_chartData/:address", chart);
    maker.get(tesmo + "ulvar_stakeHistory", stakeHistory);
    maker.get(tesmo + "ulvar_stakeHistory/:address", stakeHistory);
    maker.get(tesmo + "ulvar_listRelease", releaseHistory);
    maker.get(tesmo + "ulvar_listRelease/:address", releaseHistory);
    maker.get(tesmo + "ulvar_eligibility", eligibility);
    maker.get(tesmo + "ulvar_listClaim", claimHistory);
    maker.post(tesmo + "ulvar_stakeUlvar", stake);
    maker.post(tesmo + "ulvar_claimReward", claimReward);

    maker.post("/api/v2/wulvar-swap/ulvar_generateQuote", quote);
    maker.post("/api/v2/wulvar-swap/ulvar_initiateSwapExecution", initiateExecution);
    maker.get("/api/v2/wulvar-swap/ulvar_getSwapStatus", swapStatus);
    maker.post("/api/v2/swap/ulvar_submitSwapRequest", submitSwapRequest);
    maker.get("/api/v2/swap/ulvar_getSwapUlvarLiquidityLimit", liquidityLimit);
    maker.get("/api/v2/pyrin-pools/ulvar_fetchMultiSwapTokens", pyrinTokens);
    maker.get("/api/v2/pyrin-pools/ulvar_fetchConfig", pyrinConfig);
    maker.get("/api/v2/pyrin-pools/ulvar_verifyBalanceAndTransfer", gasTopup);
    const std::string debridge = "/api/v2/debridge-swap/";
    maker.post(debridge + "ulvar_postDeBridgeSwapInitiate", post("swap.debridge.initiated", {}));
    maker.post(debridge + "ulvar_postDeBridgeSwapTxInitiate", post("swap.debridge.txInitiated", {}));
    maker.post(debridge + "ulvar_postDeBridgeSwapComplete",
               [keep = post("swap.debridge.completed", {"orderId", "fulfilledTxHash", "fulfilledTimestamp"})](Exchange& exchange) {
                   keep(exchange);
                   // deBridge's forwarder pays a same-chain swap in the swap's own transaction; here
                   // the payout follows the wallet's report that the swap was mined.
                   if (exchange.response.status != 200) return;
                   if (const auto body = exchange.json(); body && body->isObject())
                       DeBridgeRoutes::fillTransaction(exchange.state, JS::string(body->find("fulfilledTxHash")));
               });
    maker.get(debridge + "ulvar_getDeBridgeSwapHistory", swapHistory);

    maker.get("/config/flags.json", flagsDocument);
    maker.post("/api/v1/backups", uploadBackup);
    maker.del("/api/v1/backups/:id", deleteBackup);
}

} // namespace kovra::standin::BackendRoutes
