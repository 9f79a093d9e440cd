/*
 * Keeps an EVM account's active network record and derives from it what the token and transfer
 * operations need: the chain id, node address, coin symbol, token table name and a client for the
 * node. The constructor picks that record from the stored chain list and switchNetwork replaces
 * it; the getters read it afresh on each call, so a switch takes effect at once. The static
 * helpers are lenient with stored data and fall back to an empty text, 0 or 18 decimals, while
 * bigint throws. The parseRpcError pair turns node and transport failures into the messages users
 * see.
 */
#include "Wallet/EVMWallet.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <initializer_list>
#include <utility>

#include "Accounts/ChainCatalog.hpp"
#include "Accounts/TokenTables.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Network/EVMClient.hpp"
#include "Network/TransportError.hpp"
#include "Network/URLSession.hpp"
#include "Settings/BundleSettings.hpp"
#include "Wallet/NetworkSwitch.hpp"
#include "Wallet/NodeErrorText.hpp"
#include "Wallet/WalletEngine.hpp"
#include "Wallet/WalletTexts.hpp"
#include "Wallet/WalletError.hpp"

namespace kovra {
namespace {

// The folder is a view of a string literal, so it stays valid for the whole run and can be
// returned without a copy.
struct ChainFolder {
    int64_t chainId;
    std::string_view folder;
};

// The logo repository's folder of each chain it covers.
constexpr std::array<ChainFolder, 52> trustWalletChains{{
    {1, "ethereum"},          {56, "smartchain"},       {137, "polygon"},
    {43114, "avalanchec"},    {10, "optimism"},         {8453, "base"},
    {42161, "arbitrum"},      {250, "fantom"},          {100, "xdai"},
    {25, "cronos"},           {1284, "moonbeam"},       {1285, "moonriver"},
    {42220, "celo"},          {1666600000, "harmony"},  {1088, "metis"},
    {1101, "polygonzkevm"},   {324, "zksync"},          {59144, "linea"},
    {534352, "scroll"},       {5000, "mantle"},         {204, "opbnb"},
    {1116, "coredao"},        {7700, "canto"},          {2222, "kava"},
    {1313161554, "aurora"},   {1234, "step"},           {40, "telos"},
    {2000, "dogechain"},      {288, "boba"},            {1818, "cube"},
    {66, "okxchain"},         {128, "heco"},            {321, "kcc"},
    {88, "tomochain"},        {19, "songbird"},         {14, "flare"},
    {9001, "evmos"},          {2001, "milkomeda"},      {106, "velas"},
    {820, "callisto"},        {70, "hoo"},              {32659, "fusion"},
    {5, "goerli"},            {11155111, "sepolia"},    {80001, "mumbai"},
    {97, "bsctestnet"},       {421613, "arbitrumgoerli"}, {420, "optimismgoerli"},
    {43113, "fuji"},          {84531, "basegoerli"},    {59140, "lineagoerli"},
    {1442, "polygonzkevmtestnet"},
}};

// Changes ASCII letters only, whatever the locale; bytes of multi-byte characters pass through
// untouched.
std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

bool containsAny(std::string_view haystack, std::initializer_list<std::string_view> needles)
{
    return std::any_of(needles.begin(), needles.end(), [&](std::string_view n) { return contains(haystack, n); });
}

// Removes one prefix at most. The result is a view into the caller's text and must not outlive it.
std::string_view withoutHexPrefix(std::string_view address)
{
    if (address.size() >= 2 && address[0] == '0' && (address[1] == 'x' || address[1] == 'X')) address.remove_prefix(2);
    return address;
}

// A missing key and a value that is not a string both read as empty, so callers need only one
// check.
std::string stringField(const Json& record, std::string_view key)
{
    const Json* value = record.find(key);
    const std::string* text = value ? value->string() : nullptr;
    return text ? *text : std::string();
}

} // namespace

// A null session falls back to the shared one. The clock is kept as a pointer, so it must outlive
// this wallet and its clones; a null price cache is allowed, and the operations then use a rate of
// 0.
EVMWallet::EVMWallet(std::shared_ptr<WalletStorage> storage, std::string publicKey, const std::string& chainId,
                     std::shared_ptr<URLSession> session, std::shared_ptr<PriceCache> prices, const Clock& clock)
    : storage_(std::move(storage)), publicKey_(std::move(publicKey)),
      session_(session ? std::move(session) : URLSession::shared()),
      prices_(std::move(prices)), clock_(&clock)
{
    chains_ = allChains(*storage_);
    for (const Json& network : chains_) {
        // Ids are compared as text, which lets a chain id stored as a number match one given as a
        // string.
        if (text(network.find("chainId")) == chainId) {
            activeNetwork_ = network;
            return;
        }
    }
    // An unknown chain id selects the first chain. With an empty list the record stays as
    // default-constructed.
    if (!chains_.empty()) activeNetwork_ = chains_.front();
}

// Gives 0 when the record has no id or one that is not a plain decimal number.
int64_t EVMWallet::chainId() const
{
    return chainIdNumber(text(activeNetwork_.find("chainId")));
}

std::string EVMWallet::rpc() const { return stringField(activeNetwork_, "rpc"); }
std::string EVMWallet::symbol() const { return stringField(activeNetwork_, "symbol"); }
std::string EVMWallet::explorer() const { return stringField(activeNetwork_, "exploreruri"); }

// Returns a copy, and an empty object when the record has none, so nativeTokenDetails can set
// fields on the result without checking it or altering the active network.
Json EVMWallet::nativeToken() const
{
    const Json* token = activeNetwork_.find("nativeToken");
    return token && token->isObject() ? *token : Json::emptyObject();
}

// The key depends on the active network's symbol and node address as well as the account, so after
// a switch the same call can name another table.
std::string EVMWallet::tokenTableName() const
{
    return TokenTables::key(publicKey_, symbol(), rpc());
}

std::unique_ptr<EVMClient> EVMWallet::client() const
{
    std::string url = rpc();
    // The scheme test is case-sensitive; an address without one of these two prefixes is replaced
    // by the placeholder, so building the client needs no usable address.
    const bool usable = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    const int64_t id = chainId();
    // An id below 1 is passed as 0, because casting a negative one to unsigned would give a huge
    // chain id.
    return std::make_unique<EVMClient>(usable ? url : std::string(placeholderRPC), id >= 1 ? static_cast<uint64_t>(id) : 0,
                                       session_, *clock_);
}

void EVMWallet::changeActiveNetwork(const Json& network)
{
    switchNetwork(network, true);
}

// The switch is made on the copy and without persisting, so this wallet keeps its own active
// network.
EVMWallet EVMWallet::cloneOn(const Json& network) const
{
    EVMWallet copy = clone();
    copy.switchNetwork(network, false);
    return copy;
}

void EVMWallet::switchNetwork(const Json& network, bool persist)
{
    // Read again so that chains stored since the last read can be found. The target below points
    // into this list, which must therefore stay unchanged until the record has been copied.
    chains_ = allChains(*storage_);
    const Json* target = nullptr;
    if (const Json* wanted = network.find("chainId")) {
        const std::string wantedText = text(wanted);
        for (const Json& candidate : chains_)
            if (text(candidate.find("chainId")) == wantedText) {
                target = &candidate;
                break;
            }
    }
    // The symbol is tried only when no chain id matched, and the first chain bearing it wins. Two
    // records that both lack a symbol count as equal.
    if (!target) {
        const Json* wantedSymbol = network.find("symbol");
        for (const Json& candidate : chains_) {
            const Json* symbol = candidate.find("symbol");
            if ((!symbol && !wantedSymbol) || (symbol && wantedSymbol && *symbol == *wantedSymbol)) {
                target = &candidate;
                break;
            }
        }
    }
    // Without a match the active network stays as it was and the caller gets no error.
    if (!target) return;
    activeNetwork_ = persist ? NetworkSwitch::apply(*storage_, *target) : NetworkSwitch::select(*storage_, *target);
}

JsonArray EVMWallet::storedTokens() const
{
    return TokenTables::read(*storage_, tokenTableName());
}

JsonArray EVMWallet::allChains(const WalletStorage& storage)
{
    return ChainCatalog::evmChains(storage);
}

// A boolean gives "1" or "0"; a missing value, null, array or object gives an empty text, which
// chainIdNumber then reads as 0.
std::string EVMWallet::text(const Json* value)
{
    if (!value) return {};
    if (auto flag = value->boolean()) return *flag ? "1" : "0";
    if (!value->isNumber() && !value->isString()) return {};
    return WalletEngine::chainIdText(value);
}

int64_t EVMWallet::decimals(const Json* row)
{
    const Json* value = row ? row->find("decimals") : nullptr;
    const std::optional<double> number = value && value->isNumber() ? value->number() : std::nullopt;
    // Written as a negated comparison so that NaN also falls back to 18. The upper bound lies just
    // under the int64_t maximum, which keeps the cast below defined. A stored 0 becomes 18 as
    // well, and 6.9 is cut to 6.
    if (!number || !(*number >= 1) || *number >= 9.2e18) return 18;
    return static_cast<int64_t>(*number);
}

std::string EVMWallet::balanceKey(const Json& row)
{
    return TokenTables::balanceKey(row);
}

std::string EVMWallet::checksum(std::string_view address)
{
    const std::string_view digits = withoutHexPrefix(address);
    // Text that is not 40 hex digits comes back unchanged. Otherwise the letters are lowered
    // first, so the result does not depend on the case typed in.
    if (digits.size() != 40 || !fromHex(digits)) return std::string(address);
    return Accounts::checksum("0x" + lower(digits));
}

std::optional<std::string_view> EVMWallet::trustWalletFolder(int64_t chainId)
{
    for (const ChainFolder& entry : trustWalletChains)
        if (entry.chainId == chainId) return entry.folder;
    return std::nullopt;
}

std::string EVMWallet::trustWalletIcon(int64_t chainId, std::string_view address)
{
    return trustWalletIcon(chainId, address, BundleSettings::string(logoRootSetting).value_or(""));
}

std::string EVMWallet::trustWalletIcon(int64_t chainId, std::string_view address, std::string_view logoRoot)
{
    const auto folder = trustWalletFolder(chainId);
    // The empty result tells callers to use the network's own icon instead.
    if (!folder || !WalletTokens::isWebLink(logoRoot)) return {};
    std::string url(logoRoot);
    if (!url.ends_with('/')) url += '/';
    // For chain 56 the path after the root is blockchains/smartchain/assets/, then the address and
    // /logo.png. The address goes in as given, so callers pass its checksum form.
    url += "blockchains/";
    url += *folder;
    url += "/assets/";
    url += address;
    url += "/logo.png";
    return url;
}

int64_t EVMWallet::chainIdNumber(std::string_view text)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "+56" gives 56, while "0x38" stops at the x and gives 0, as
    // does a number too large for int64_t.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
    return value;
}

std::string EVMWallet::parseRpcError(std::string_view message, std::string_view fallback)
{
    if (message.empty()) return std::string(fallback);
    // The order of the tests decides between overlapping messages: "execution reverted: transfer
    // amount exceeds balance" is reported as a lack of balance, not as a revert.
    const std::string m = lower(message);
    if (containsAny(m, {"insufficient funds", "exceeds balance"})) return "Insufficient balance.";
    if (contains(m, "nonce") && contains(m, "too low")) return "Transaction nonce conflict. Please try again.";
    if (NodeErrorText::isConnectionFailure(
            m, {"could not detect network", "failed to fetch", "network error", "econnrefused", "timeout", "enotfound"}))
        return std::string(rpcConnectionFailed);
    if (contains(m, "execution reverted"))
        return "Transaction reverted by contract. Please verify the transaction details.";
    if (containsAny(m, {"replacement fee too low", "underpriced"}))
        return "Gas fee too low. Please try again with higher gas.";
    return std::string(fallback);
}

std::string EVMWallet::parseRpcError(const std::exception* error, std::string_view fallback)
{
    if (!error) return std::string(fallback);
    // The type is checked before the text, so a transport failure is reported as a connection
    // problem whatever its wording.
    if (dynamic_cast<const TransportError*>(error)) return std::string(rpcConnectionFailed);
    return parseRpcError(std::string_view(error->what()), fallback);
}

UIntBytes EVMWallet::bigint(std::string_view text)
{
    const std::string lowered = lower(text);
    std::optional<UIntBytes> value;
    // Fractions and exponents are refused before parsing, so "1.5" and "1E18" both throw.
    // estimateGasLimit relies on the WalletError to fall back to a zero-value estimate or the
    // fixed token gas.
    if (!contains(lowered, ".") && !contains(lowered, "e")) value = UIntBytes::fromText(text);
    if (!value) throw WalletError("Cannot convert " + std::string(text) + " to a BigInt");
    return *value;
}

} // namespace kovra
