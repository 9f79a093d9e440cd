// The swap form's networks and tokens over the stand-in's maker, deBridge and chain-list routes.
#include <gtest/gtest.h>

#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Checks how the swap catalogue builds its network and token lists from three local servers: the
// maker backend, deBridge and the chain-list icon file. A test sets the replies it needs on a
// NetworkRig and then asks the catalogue, so a reply must be in place before the call that fetches
// it. Results are compared as whole structs, or as bare ids and symbols where order and membership
// are the point. The servers' request logs show when a list was built without asking. The icon
// URLs expected here are this host plus a path, so the host carries no closing slash.
const std::string kIconHost = "https://chain-icons.kovra.invalid";

// Members are built from top to bottom and destroyed in reverse. The service comes last but for
// the pointer into it, because make() reads the servers, the session and the RPC map declared
// above it.
struct NetworkRig : SwapRig {
    // The host ends in a slash here while the expected icon URLs hold a single one, so the
    // catalogue has to join host and path without doubling it.
    SwapBundle iconBundle{R"({"ulvarChainId":4242424242,"chainIconHost":"https://chain-icons.kovra.invalid/",
        "wulvarAddress":"0x00000000000000000000000000000000000b0001"})"};
    StandinServer debridge{state, "debridge"};
    StandinServer images{state, "images"};
    std::shared_ptr<URLSession> ownSession = std::make_shared<URLSession>(); // closes before the servers stop
    // Of the eight built-in networks just these three have an RPC address. The tests lean on that
    // gap: chain 137 is listed without one, and Linea gets no deBridge tokens.
    std::map<int64_t, std::string> rpcs{{1, "https://eth.example"}, {56, "https://bsc.example"}, {8453, "https://base.example"}};
    std::shared_ptr<SwapService> service = make();
    // Borrowed from the service, so it is good for as long as the rig holds that service.
    SwapCatalogue* catalogue = &service->catalogue();

    std::shared_ptr<SwapService> make()
    {
        SwapEndpoints endpoints{maker.url(), rpcs};
        endpoints.debridge = debridge.url();
        endpoints.chainlist = images.url();
        return std::make_shared<SwapService>(endpoints, store.stack.storage, ownSession, clock);
    }
};

// Keeps the list's order and repeats, so one comparison checks membership, order and duplicates
// together.
std::vector<int64_t> ids(const std::vector<SwapNetwork>& list)
{
    std::vector<int64_t> out;
    for (const auto& network : list) out.push_back(network.chainId);
    return out;
}

std::vector<std::string> symbols(const std::vector<SwapToken>& list)
{
    std::vector<std::string> out;
    for (const auto& token : list) out.push_back(token.symbol);
    return out;
}

using Ids = std::vector<int64_t>;
using Texts = std::vector<std::string>;
// The Ulvar chain comes first. The merged list keeps this same order for the networks it knows,
// which is why 1, 56 and 8453 come out in that order whatever order the backend used.
const Ids kBuiltIn{kUlvarChain, 1, 56, 137, 43114, 10, 42161, 8453};

} // namespace

// A backend list that holds nothing but the Ulvar chain counts as no offer at all, the same as a
// failure or an empty list: the full built-in list is served.
TEST(SwapNetworks, BuiltInNetworksWhenTheBackendOffersNone)
{
    const std::pair<const char*, std::string> cases[] = {
        {"the backend fails", ""},
        {"the backend lists nothing", envelope("[]")},
        {"the backend lists only the Ulvar chain", envelope(R"([{"chainId":4242424242,"name":"Ulvar"}])")},
    };
    for (const auto& [name, answer] : cases) {
        // A new rig for each case, so that neither a reply nor anything the catalogue remembers
        // carries over to the next.
        NetworkRig rig;
        if (answer.empty())
            answerWith(rig.maker, "GET", kNetworksPath, hostileAnswers()[7]);
        else
            rig.maker.reply("GET", kNetworksPath, 200, answer);
        auto list = rig.catalogue->supportedNetworks();
        EXPECT_EQ(ids(list), kBuiltIn) << name;
        EXPECT_EQ(list, rig.catalogue->fallbackNetworks()) << name;
    }
    NetworkRig rig;
    const auto builtIn = rig.catalogue->fallbackNetworks();
    // Index 1 is chain 1, right after Ulvar. Its RPC address comes from the rig's map; index 3 is
    // chain 137, which the map leaves out.
    EXPECT_EQ(builtIn[1], (SwapNetwork{1, "var(--chain-eth)", std::nullopt, "Ethereum", "https://eth.example", "ETH"}));
    EXPECT_EQ(builtIn[3].rpc, "");
    // With true, the eight networks shrink to the three that the map gives an address, and Ulvar
    // drops out too. With false the list comes back unchanged.
    EXPECT_EQ(ids(SwapCatalogue::networks(builtIn, true)), (Ids{1, 56, 8453}));
    EXPECT_EQ(SwapCatalogue::networks(builtIn, false), builtIn);
}

// The backend decides which networks appear and deBridge only adds detail: 999, known to deBridge
// alone, stays out. Ulvar leads, known networks follow in built-in order, and the rest go by name,
// so 777, 778, 779 come out as 779 (\" Foo\"), 778 (\"Kappa\"), 777 (\"zeta\").
TEST(SwapNetworks, MergedInNetworkOrderAfterUlvar)
{
    NetworkRig rig;
    rig.maker.reply("GET", kNetworksPath, 200, envelope(R"([
        {"chainId":8453,"name":"Base","logo":"https://l/base.png"},
        {"chainId":4242424242,"name":"Ulvar"},
        {"chainId":56,"name":"BSC"},
        {"chainId":777,"name":"zeta"},
        {"chainId":1,"name":"Eth"},
        {"chainId":778,"name":"Kappa"},
        {"chainId":779,"name":" Foo & Bar! ","nativeToken":""}])"));
    rig.debridge.reply("GET", kChainsPath, 200, R"({"chains":[
        {"chainId":1,"chainName":"Ethereum","nativeToken":{"symbol":"WEIRD"},"logoURI":"https://l/eth.png"},
        {"chainId":56,"chainName":"BNB Chain","originalChainId":5600},
        {"chainId":8453,"chainName":"Base"},
        {"chainId":999,"chainName":"Only deBridge"}]})");
    auto list = rig.catalogue->supportedNetworks();
    EXPECT_EQ(ids(list), (Ids{kUlvarChain, 1, 56, 8453, 779, 778, 777}));
    // The Ulvar row is the built-in one, not one made from the backend's entry.
    EXPECT_EQ(list[0], rig.catalogue->fallbackNetworks()[0]);
    // deBridge's name and logo; the known symbol wins over the listed one.
    EXPECT_EQ(list[1], (SwapNetwork{1, "var(--chain-eth)", "https://l/eth.png", "Ethereum", "https://eth.example", "ETH"}));
    // The chain list's icon of the original id (the stand-in lists the seeded chains).
    EXPECT_EQ(list[2].logoURI, kIconHost + "/icons/chains/rsz_bnb.jpg");
    // deBridge lists Base without a logo, so the backend's own logo is used.
    EXPECT_EQ(list[3].logoURI, "https://l/base.png");
    EXPECT_EQ(list[4].name, " Foo & Bar! ");
    // With no usable native token the symbol is the first four characters of the raw name in
    // capitals. The name is not trimmed first, so the leading space counts as one of the four;
    // \"Kappa\" gives KAPP.
    EXPECT_EQ(list[4].symbol, " FOO");
    // With no logo from either list, the icon's file name is made from the slug of the network's
    // name.
    EXPECT_EQ(list[4].logoURI, kIconHost + "/icons/chains/rsz_foo-and-bar.jpg");
    EXPECT_EQ(list[5].symbol, "KAPP");
    // The colour variable is derived from the symbol in lower case, so a made-up symbol gives a
    // made-up variable name.
    EXPECT_EQ(list[5].color, "var(--chain-kapp)");
    EXPECT_EQ(list[5].rpc, "");
}

TEST(SwapNetworks, Slugs)
{
    // An ampersand becomes the word \"and\", runs of spaces, underscores or hyphens become one
    // hyphen, and none is left at the ends. Letters outside ASCII are dropped, not transliterated:
    // \"Ärger\" gives \"rger\".
    const std::pair<const char*, const char*> cases[] = {
        {"Foo & Bar!", "foo-and-bar"}, {"  Zeta Mainnet\n", "zeta-mainnet"}, {"--OP--", "op"},
        {"BNB   Smart_Chain", "bnb-smart-chain"}, {"Ärger", "rger"}, {"", ""}, {"&", "and"},
    };
    for (const auto& [name, slug] : cases) EXPECT_EQ(SwapCatalogue::slug(name), slug) << name;
}

TEST(SwapNetworks, TheIconListLoadsOnceAndOnlyWithPlainKeys)
{
    NetworkRig rig;
    // Of five rows just chain 1 is left, with the later of its two icons. The key goes into a URL
    // path, so one with dots, slashes or a question mark loses its row, as does an empty one.
    rig.images.reply("GET", "/chains.json", 200, R"([{"chainId":1,"icon":"ethereum"},{"chainId":2,"icon":"../../x?y"},
        {"chainId":true,"icon":"yes"},{"chainId":3,"icon":""},{"chainId":1,"icon":"eth2"}])");
    auto icons = rig.catalogue->chainlistIconMap();
    EXPECT_EQ(icons, (std::map<int64_t, std::string>{{1, kIconHost + "/icons/chains/rsz_eth2.jpg"}}));

    NetworkRig broken;
    // One row that is not an object spoils the whole list: chain 1 is lost along with it.
    broken.images.reply("GET", "/chains.json", 200, R"([{"chainId":1,"icon":"ethereum"},7])");
    EXPECT_TRUE(broken.catalogue->chainlistIconMap().empty());
    // A good reply now changes nothing, because the empty result of the first load is remembered.
    // The request count of 1 below confirms it.
    broken.images.reply("GET", "/chains.json", 200, R"([{"chainId":1,"icon":"ethereum"}])");
    EXPECT_TRUE(broken.catalogue->chainlistIconMap().empty());
    EXPECT_EQ(requestsTo(broken.images, "/chains.json"), 1);
}

TEST(SwapNetworks, Defaults)
{
    NetworkRig rig;
    auto source = rig.catalogue->defaultSource();
    EXPECT_EQ(source.network.chainId, 1);
    EXPECT_EQ(source.token, (SwapToken{18, true, std::nullopt, "Ethereum Native", "ETH", ""}));
    auto dest = rig.catalogue->defaultDest();
    EXPECT_EQ(dest.network.chainId, kUlvarChain);
    // The address is the bundle's wulvarAddress, and the token is not native although it sits on
    // the Ulvar chain.
    EXPECT_EQ(dest.token, (SwapToken{18, false, std::nullopt, "Wrapped Ulvar", "WULVAR", "0x00000000000000000000000000000000000b0001"}));
}

TEST(SwapTokens, MainChainsNeedNoRequest)
{
    NetworkRig rig;
    // A bad answer is set on the token route, and the empty request logs below show that neither
    // server was asked.
    answerWith(rig.maker, "GET", kTokensPath, hostileAnswers()[8]);
    auto list = rig.catalogue->swapTokens({1, "", std::nullopt, "Ethereum", "", "ETH"});
    // The Ulvar token's address is not in these settings: its row is left out, never made native.
    EXPECT_EQ(symbols(list), (Texts{"ETH", "USDT", "USDC"}));
    EXPECT_EQ(list[1].tokenAddress, "0xdAC17F958D2ee523a2206206994597C13D831ec7");
    EXPECT_EQ(symbols(rig.catalogue->swapTokens({56, "", std::nullopt, "BNB", "", "BNB"})), (Texts{"BNB", "USDT", "USDC"}));
    EXPECT_TRUE(rig.maker.requests().empty());
    EXPECT_TRUE(rig.debridge.requests().empty());
}

TEST(SwapTokens, TheBackendsListElseDebridgesWhereTheChainCanBeReached)
{
    NetworkRig rig;
    // The zero address marks the chain's native token: its row turns native and loses its address.
    // Decimals written as 6.0 are read as 6.
    rig.maker.reply("GET", kTokensPath, 200, envelope(R"({"tokens":[
        {"address":"0x0000000000000000000000000000000000000000","symbol":"ETH","decimals":18},
        {"address":"0x833589fCD6eDb6E08f4c7C32D4f71b54bdA02913","symbol":"USDC","decimals":6.0,"logo":"https://l/usdc.png"}]})"));
    auto list = rig.catalogue->swapTokens({8453, "", std::nullopt, "Base", "", "BASE"});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (SwapToken{18, true, std::nullopt, "ETH", "ETH", ""}));
    // The backend's address comes out in lower case, unlike those from deBridge and Pyrin, which
    // keep their letters as sent. With no name given, the symbol serves as one.
    EXPECT_EQ(list[1], (SwapToken{6, false, "https://l/usdc.png", "USDC", "USDC", "0x833589fcd6edb6e08f4c7c32d4f71b54bda02913"}));

    // The backend down: deBridge's list for a chain with an RPC address, nothing for one without.
    NetworkRig down;
    answerWith(down.maker, "GET", kTokensPath, hostileAnswers()[9]);
    down.debridge.reply("GET", kTokenListPath, 200, R"({"tokens":{
        "0x0000000000000000000000000000000000000000":{"symbol":"ETH","name":"Ether","decimals":18},
        "0xAbc0000000000000000000000000000000000001":{"symbol":"AAA"}}})");
    // The network passed in has no RPC address itself; the chain counts as reachable because the
    // service's own map has one for 8453.
    auto fallback = down.catalogue->swapTokens({8453, "", std::nullopt, "Base", "", "BASE"});
    ASSERT_EQ(fallback.size(), 2u);
    EXPECT_EQ(fallback[0], (SwapToken{18, true, std::nullopt, "Ether", "ETH", ""}));
    // Missing decimals default to 18 and a missing name to the symbol.
    EXPECT_EQ(fallback[1], (SwapToken{18, false, std::nullopt, "AAA", "AAA", "0xAbc0000000000000000000000000000000000001"}));
    EXPECT_TRUE(down.catalogue->swapTokens({59144, "", std::nullopt, "Linea", "", "ETH"}).empty());
    // The single request was for Base, so the Linea call returned empty without asking deBridge.
    EXPECT_EQ(requestsTo(down.debridge, kTokenListPath), 1);
}

TEST(SwapTokens, UlvarChainOffersWUlvarThenThePyrinTokensOncePerAddress)
{
    NetworkRig rig;
    // The three groups are read in turn: popular, active, then the full list. NOADDR has no
    // address and is dropped. DUP goes because its address equals POP's but for letter case, so
    // the first row seen wins.
    rig.maker.reply("GET", kPyrinPath, 200, envelope(R"({
        "popularTokens":[{"tokenAddress":"0xAAA0000000000000000000000000000000000001","symbol":"POP","decimals":0,"image":"https://l/pop.png"},
                         {"symbol":"NOADDR"}],
        "activeTokens":{"data":[{"tokenAddress":"0x00000000000000000000000000000000000b0001","symbol":"WULVAR","name":""}]},
        "tokens":[{"tokenAddress":"0xaaa0000000000000000000000000000000000001","symbol":"DUP"},
                  {"tokenAddress":"0xBBB0000000000000000000000000000000000002","symbol":"TOLK","decimals":6,"logo":"https://l/tolk.png"}]})"));
    auto list = rig.catalogue->swapTokens({kUlvarChain, "", std::nullopt, "Ulvar", "", "ULVAR"});
    // The wrapped token's own row leads. The listed WULVAR follows as a second row, since repeats
    // are dropped among the Pyrin rows and not against that first one.
    EXPECT_EQ(symbols(list), (Texts{"WULVAR", "POP", "WULVAR", "TOLK"}));
    // Decimals of 0 are treated as missing and become 18.
    EXPECT_EQ(list[1], (SwapToken{18, false, "https://l/pop.png", "POP", "POP", "0xAAA0000000000000000000000000000000000001"}));
    EXPECT_EQ(list[3].decimals, 6);

    NetworkRig down;
    answerWith(down.maker, "GET", kPyrinPath, hostileAnswers()[0]);
    EXPECT_EQ(symbols(down.catalogue->swapTokens({kUlvarChain, "", std::nullopt, "Ulvar", "", "ULVAR"})), Texts{"WULVAR"});
}
