// The networks the swap form offers: the maker backend's swap networks, with deBridge's details and
// the public chain list's icons; the built-in networks when the backend offers none.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Encoding/Blanks.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/TaskKit.hpp"
#include "Settings/BundleSettings.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/SwapJson.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

// The position in this list is the sort rank of a network in selectSwapNetworks, so reordering it
// reorders the form.
const std::vector<int64_t>& networkOrder()
{
    static const std::vector<int64_t> order{1, 10, 56, 137, 8453, 42161, 43114};
    return order;
}

// These symbols win over the native coin's in swapNetwork: Base (8453) pays fees in ETH but must
// show as "BASE". Ulvar is compared apart because its id comes from a call, not a constant.
std::optional<std::string> knownSymbol(int64_t chainId)
{
    static const std::map<int64_t, std::string> symbols{{1, "ETH"},     {10, "OP"},     {56, "BNB"}, {137, "MATIC"},
                                                        {8453, "BASE"}, {42161, "ARB"}, {43114, "AVAX"}};
    if (chainId == SwapConstants::ulvarChainId()) return "ULVAR";
    auto found = symbols.find(chainId);
    return found != symbols.end() ? std::optional<std::string>(found->second) : std::nullopt;
}

// An icon key of the chain list goes into a URL path: only plain name characters.
bool isIconKey(std::string_view key)
{
    // Single dots pass but ".." does not, so "a.b" is a key and "a..b" is none; a slash is refused
    // as well, which keeps the key within one path segment.
    return !key.empty() && key.size() <= 100 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    }) && key.find("..") == std::string_view::npos;
}

std::string iconURL(std::string_view key)
{
    return SwapCatalogue::chainIconOrigin() + "/icons/chains/rsz_" + std::string(key) + ".jpg";
}

// Listed chains give 0 to 6, so 137 gives 3; an unlisted one gives the list's size, 7, and thus
// sorts after them.
size_t rank(int64_t chainId)
{
    auto found = std::find(networkOrder().begin(), networkOrder().end(), chainId);
    return static_cast<size_t>(found - networkOrder().begin());
}

// The first `count` characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t seen = 0; end < text.size(); ++end) {
        // UTF-8 continuation bytes have the form 10xxxxxx and do not start a character. Stopping
        // at the lead byte after the last wanted character never splits one: four characters of
        // "Échos" are the five bytes of "Écho".
        const bool lead = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (lead && seen++ == count) break;
    }
    return text.substr(0, end);
}

// Chain lists hold a few thousand entries.
constexpr std::size_t maximumChainListAnswer = 8u << 20;

} // namespace

std::string SwapCatalogue::chainIconOrigin()
{
    // Callers append paths that begin with "/", so trailing slashes are removed here; without the
    // setting only the path remains in their addresses.
    std::string origin = BundleSettings::string(chainIconHostSetting).value_or("");
    while (!origin.empty() && origin.back() == '/') origin.pop_back();
    return origin;
}

std::string SwapCatalogue::slug(std::string_view name)
{
    std::string_view trimmed = name;
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!trimmed.empty() && isSpace(trimmed.front())) trimmed.remove_prefix(1);
    while (!trimmed.empty() && isSpace(trimmed.back())) trimmed.remove_suffix(1);
    trimmed = Blanks::trim(trimmed);
    std::string out;
    bool dash = false;
    for (char c : TextCase::lower(trimmed)) {
        std::string_view piece = c == '&' ? std::string_view("and") : std::string_view(&c, 1);
        for (char p : piece) {
            if ((p >= 'a' && p <= 'z') || (p >= '0' && p <= '9')) {
                // A dash is only remembered until the next letter or digit arrives, so runs
                // collapse and none stands at either end: "Foo (Bar)" gives "foo-bar". The "&" is
                // spelled out as letters, so "A & B" gives "a-and-b" but "A&B" gives "aandb".
                // Bytes outside ASCII count as separators.
                if (dash && !out.empty()) out += '-';
                dash = false;
                out += p;
            } else {
                dash = true;
            }
        }
    }
    return out;
}

std::vector<SwapNetwork> SwapCatalogue::fallbackNetworks() const
{
    struct Row {
        int64_t chainId;
        const char* name;
        const char* symbol;
        const char* color;
    };
    // The order matters: defaultDest and selectSwapNetworks take the first row as Ulvar, and
    // defaultSource takes the second as Ethereum.
    const Row rows[] = {
        {SwapConstants::ulvarChainId(), "Ulvar", "ULVAR", "var(--chain-ulvar)"},
        {1, "Ethereum", "ETH", "var(--chain-eth)"},
        {56, "BNB Chain", "BNB", "var(--chain-bnb)"},
        {137, "Polygon", "MATIC", "var(--chain-matic)"},
        {43114, "Avalanche", "AVAX", "var(--chain-avax)"},
        {10, "Optimism", "OP", "var(--chain-op)"},
        {42161, "Arbitrum", "ARB", "var(--chain-arb)"},
        {8453, "Base", "BASE", "var(--chain-base)"},
    };
    std::vector<SwapNetwork> list;
    for (const Row& row : rows) list.push_back({row.chainId, row.color, std::nullopt, row.name, context_.tableRpc(row.chainId), row.symbol});
    return list;
}

SwapSelection SwapCatalogue::defaultSource() const
{
    return {fallbackNetworks()[1], {18, true, std::nullopt, "Ethereum Native", "ETH", ""}};
}

SwapSelection SwapCatalogue::defaultDest() const
{
    return {fallbackNetworks()[0], {18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", SwapConstants::wulvarAddress()}};
}

// A network with no RPC address is left out on the source side but stays on offer as a
// destination; the order is kept.
std::vector<SwapNetwork> SwapCatalogue::networks(const std::vector<SwapNetwork>& list, bool forSource)
{
    if (!forSource) return list;
    std::vector<SwapNetwork> out;
    std::copy_if(list.begin(), list.end(), std::back_inserter(out), [](const SwapNetwork& n) { return !n.rpc.empty(); });
    return out;
}

// The lock is held only to read and to store the map, not during the download, so callers do not
// wait on the network behind it. Two first callers may therefore both download, and the later
// one's map stays. A failed download is stored as an empty map, which later calls return.
std::map<int64_t, std::string> SwapCatalogue::chainlistIconMap()
{
    {
        std::lock_guard lock(lock_);
        if (chainlistIcons_) return *chainlistIcons_;
    }
    std::map<int64_t, std::string> icons;
    try {
        HTTPClient http(context_.endpoints().chainlist, context_.session());
        http.maximumResponseBytes = maximumChainListAnswer;
        Json reply = http.json(HTTPClient::Method::get, "chains.json");
        const JsonArray* list = reply.array();
        // A single element that is no object discards the whole list.
        if (list && std::all_of(list->begin(), list->end(), [](const Json& e) { return e.isObject(); })) {
            for (const Json& entry : *list) {
                const Json* id = entry.find("chainId");
                const double number = id && id->isNumber() ? id->number().value_or(NAN) : NAN;
                const std::string* icon = SwapJson::text(entry.find("icon"));
                // NAN marks a missing or mistyped id and fails the finite check; the 9.2e18 bound
                // lies just under 2^63, so the cast below fits.
                if (!icon || !std::isfinite(number) || std::fabs(number) >= 9.2e18) continue;
                // The key becomes part of an address the screens load: plain names only.
                if (!isIconKey(*icon)) continue;
                const std::string url = iconURL(*icon);
                if (WalletTokens::isWebLink(url)) icons[static_cast<int64_t>(std::trunc(number))] = url;
            }
        }
    } catch (const std::exception&) {
        icons.clear();
    }
    std::lock_guard lock(lock_);
    chainlistIcons_ = icons;
    return icons;
}

// Gives a network that deBridge does not list the same keys as a deBridge chain, so swapNetwork
// can read both alike. It sets no "logoURI", which leaves the picture to the backend's logo or the
// icon list.
Json SwapCatalogue::backendChainInfo(const BackendNetwork& network)
{
    return Json::objectOf({{"chainId", Json(network.chainId)},
                           {"chainName", Json(network.name)},
                           {"chainType", Json("evm")},
                           {"explorerTxUrl", Json("")},
                           {"nativeToken", Json::objectOf({{"address", Json(SwapConstants::nativeTokenAddress)},
                                                           {"decimals", Json(18)},
                                                           {"name", Json(network.nativeToken)},
                                                           {"symbol", Json(network.nativeToken)}})}});
}

SwapNetwork SwapCatalogue::swapNetwork(const Json& chain, const std::map<int64_t, std::string>& icons,
                                     const std::optional<std::string>& backendLogo) const
{
    SwapNetwork network;
    // The id is read without a null check, so `chain` must hold "chainId". selectSwapNetworks
    // ensures this: it passes either a chain it has indexed by that id or a record from
    // backendChainInfo.
    network.chainId = chain.find("chainId")->exactInt64().value_or(0);
    const Json* name = chain.find("chainName");
    network.name = name && name->string() ? *name->string() : std::string();
    const Json* native = chain.find("nativeToken");
    const std::string* symbol = native ? SwapJson::text(native->find("symbol")) : nullptr;
    // Without a native symbol the name supplies one, "Moonbeam" giving "MOON"; a known symbol then
    // replaces either.
    network.symbol = symbol ? *symbol : firstCharacters(TextCase::upper(network.name), 4);
    if (auto known = knownSymbol(network.chainId)) network.symbol = *known;

    const Json* original = chain.find("originalChainId");
    // An "originalChainId" is tried in the icon list before the chain's own id; when neither is
    // there, the address is guessed from the name, "BNB Chain" ending in "rsz_bnb-chain.jpg".
    const int64_t iconKey = original && original->exactInt64() ? *original->exactInt64() : network.chainId;
    std::string fallbackLogo;
    if (auto found = icons.find(iconKey); found != icons.end())
        fallbackLogo = found->second;
    else if (auto own = icons.find(network.chainId); own != icons.end())
        fallbackLogo = own->second;
    else
        fallbackLogo = iconURL(slug(network.name));
    // Must come after the known symbol is applied, since the colour name is built from it: chain
    // 137 gives "var(--chain-matic)".
    network.color = "var(--chain-" + TextCase::lower(network.symbol) + ")";
    const Json* logo = chain.find("logoURI");
    network.logoURI = logo && logo->string() ? *logo->string() : backendLogo ? *backendLogo : fallbackLogo;
    network.rpc = context_.tableRpc(network.chainId);
    return network;
}

std::vector<SwapNetwork> SwapCatalogue::selectSwapNetworks(const std::vector<BackendNetwork>& backend,
                                                         const std::vector<Json>& chains,
                                                         const std::map<int64_t, std::string>& icons) const
{
    // Holds pointers into `chains`, which must stay unchanged while the map is used. When an id
    // occurs twice the later chain wins.
    std::unordered_map<int64_t, const Json*> byId;
    for (const Json& chain : chains)
        if (auto id = chain.find("chainId") ? chain.find("chainId")->exactInt64() : std::nullopt) byId[*id] = &chain;
    const int64_t ulvar = SwapConstants::ulvarChainId();
    std::vector<SwapNetwork> built;
    for (const BackendNetwork& network : backend) {
        // Ulvar is skipped here because the built-in record is put in front below; keeping both
        // would list it twice.
        if (network.chainId == ulvar) continue;
        auto found = byId.find(network.chainId);
        built.push_back(found != byId.end() ? swapNetwork(*found->second, icons, network.logo)
                                            : swapNetwork(backendChainInfo(network), icons, network.logo));
    }
    // Unlisted chains share one rank and so come last, ordered by name among themselves.
    std::stable_sort(built.begin(), built.end(), [](const SwapNetwork& a, const SwapNetwork& b) {
        if (rank(a.chainId) != rank(b.chainId)) return rank(a.chainId) < rank(b.chainId);
        return compareText(a.name, b.name) < 0;
    });
    // Also reached when the backend names Ulvar alone, as it was skipped above.
    if (built.empty()) return fallbackNetworks();
    built.insert(built.begin(), fallbackNetworks().front());
    return built;
}

std::vector<SwapNetwork> SwapCatalogue::supportedNetworks()
{
    std::vector<BackendNetwork> backend;
    std::vector<Json> chains;
    std::map<int64_t, std::string> icons;
    // The three look-ups run side by side and each writes only its own variable, so they need no
    // lock; the results are read after runParallel returns. The bool each one returns carries
    // nothing.
    TaskKit::runParallel<bool>({
        [&] {
            try {
                backend = backendSwapNetworks();
            } catch (const std::exception&) {
                // An empty list here makes selectSwapNetworks answer with the built-in networks,
                // so a backend failure still leaves the form something to offer.
                backend.clear();
            }
            return true;
        },
        [&] {
            chains = supportedChains();
            return true;
        },
        [&] {
            icons = chainlistIconMap();
            return true;
        },
    });
    return selectSwapNetworks(backend, chains, icons);
}

} // namespace kovra
