// The swap history page's rules from tables: whose history it is, the status table, the card
// values and their links, the day groups and the export text read back by an independent CSV
// reader (Python's csv module).
#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "Encoding/ISO8601.hpp"
#include "SwapRig.hpp"
#include "Swap/SwapHistoryRules.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono;

namespace {

const auto kNow = system_clock::time_point(seconds(1'800'000'000)); // 2027-01-15T08:00:00Z
// The usual length of a transaction hash, 2 + 64 = 66 characters, long enough for the card to
// shorten it.
const std::string kHash66 = "0x" + std::string(64, 'a');

// Gives the moment that lies the amount before kNow, in the form the records' CreatedAt takes.
std::string back(milliseconds amount)
{
    return ISO8601::fractional(duration_cast<milliseconds>((kNow - amount).time_since_epoch()).count());
}

Json record(const std::string& json) { return Json::parse(json); }

// Sets the address and the type and leaves the rest at its defaults, as these two tell the
// accounts of the cases apart.
WalletAccount account(const std::string& address, std::string_view type)
{
    WalletAccount out;
    out.publicKey = address;
    out.type = std::string(type);
    return out;
}

// The bundle's explorers of the swap chains, with the shapes stored settings take.
std::string bundle()
{
    // The explorers come as a bare host, with "/tx/" already at the end and with a closing slash,
    // and all must lead to the same kind of prefix. Chain 250 has an explorer but is no swap
    // network.
    return R"({"ulvarChainId":4242424242,"ulvarExplorerTxPrefix":"https://explorer.ulvar.invalid/tx/",
      "networks":{"EVM":{
        "1":{"Mainnet":{"rpc":"https://eth.invalid","explorer":"https://etherscan.io"}},
        "56":{"Mainnet":{"rpc":"https://bsc.invalid","explorer":"https://bscscan.com/tx/"}},
        "137":{"Mainnet":{"rpc":"https://polygon.invalid","explorer":"https://polygonscan.com/"}},
        "250":{"Mainnet":{"rpc":"https://ftm.invalid","explorer":"https://ftmscan.com"}}}}})";
}

// Plays the engine's name look-up. Any chain but 1 is named by its number, so an expected text
// shows which id the card asked for.
std::string chainName(int64_t chainId) { return chainId == 1 ? "Ethereum" : "Chain " + std::to_string(chainId); }

} // namespace

TEST(SwapHistoryRules, HistoryAddressIsTheActiveEVMAccountElseTheFirstEVMOne)
{
    Wallets two;
    two.EVM = {account("0xe1", AccountTypes::EVM), account("0xe2", AccountTypes::EVM)};
    two.Ulvar = {account("0xu1", AccountTypes::Ulvar)};
    struct Case {
        const char* name;
        std::optional<Wallets> wallets;
        std::optional<WalletAccount> active;
        std::string address;
    };
    // A wallet with Ulvar and Solana accounts but no EVM one, for the case where there is nothing
    // to fall back on.
    Wallets ulvarOnly;
    ulvarOnly.Ulvar = two.Ulvar;
    ulvarOnly.nonEVM = {account("So1ana", AccountTypes::nonEVM)};
    // The type of the active account decides: an active EVM account gives its own address, while
    // any other type, or none, gives the first of the EVM list, 0xe1. Without an EVM account the
    // address is empty.
    const Case cases[] = {
        {"active EVM account", two, account("0xe2", AccountTypes::EVM), "0xe2"},
        {"active Ulvar account", two, account("0xu1", AccountTypes::Ulvar), "0xe1"},
        {"active Solana account", two, account("So1ana", AccountTypes::nonEVM), "0xe1"},
        {"no active account", two, std::nullopt, "0xe1"},
        {"no EVM account", ulvarOnly, account("0xu1", AccountTypes::Ulvar), ""},
        {"no stored accounts", std::nullopt, std::nullopt, ""},
    };
    // Taken by value, because the next line writes the active account into the case's wallets, and
    // the table is const.
    for (Case c : cases) {
        // The case without stored accounts has no wallets to write to and is passed on empty.
        if (c.wallets) c.wallets->ACTIVE = c.active;
        EXPECT_EQ(SwapHistoryRules::historyAddress(c.wallets), c.address) << c.name;
    }
}

TEST(SwapHistoryRules, StatusTable)
{
    // The status has to be a JSON number: 1.0 counts as 1, but the text "1" does not. Unknown
    // numbers, null and a missing key all read as Pending.
    const std::pair<const char*, SwapHistoryRules::Status> cases[] = {
        {R"({"Status":1})", {"Completed", 0x22C55E}}, {R"({"Status":2})", {"Cancelled", 0xEF4444}},
        {R"({"Status":3})", {"Failed", 0xEF4444}},    {R"({"Status":0})", {"Pending", 0xF59E0B}},
        {R"({"Status":7})", {"Pending", 0xF59E0B}},   {R"({})", {"Pending", 0xF59E0B}},
        {R"({"Status":"1"})", {"Pending", 0xF59E0B}}, {R"({"Status":null})", {"Pending", 0xF59E0B}},
        {R"({"Status":1.0})", {"Completed", 0x22C55E}},
    };
    for (const auto& [json, status] : cases) EXPECT_EQ(SwapHistoryRules::status(record(json)), status) << json;
}

TEST(SwapHistoryRules, FallbackExplorersAreTheBundlesSwapNetworks)
{
    // The look-up below takes a chain id alone and finds the explorers in the settings, so the
    // bundle has to be constructed first.
    SwapBundle settings(bundle());
    // Every prefix ends in exactly one "/tx/", whichever of the three stored forms it came from. A
    // chain without an explorer gives an empty prefix.
    const std::pair<int64_t, const char*> cases[] = {
        {1, "https://etherscan.io/tx/"},
        {56, "https://bscscan.com/tx/"},     // a stored "/tx/" is not doubled
        {137, "https://polygonscan.com/tx/"},
        {4242424242, "https://explorer.ulvar.invalid/tx/"},
        {10, ""},  // a swap network the bundle has no explorer for
        {250, ""}, // a bundle network that is no swap network
        {0, ""},
    };
    for (const auto& [chain, prefix] : cases) EXPECT_EQ(SwapHistoryRules::fallbackExplorer(chain), prefix) << chain;
}

TEST(SwapHistoryRules, CardHashesAndLinks)
{
    SwapBundle settings(bundle());
    // The engine knows two chains and leaves out 56, for which the bundle does have an explorer.
    // That difference separates the two links in the cases below.
    const std::map<int64_t, std::string> engine{{1, "https://etherscan.io/tx/"}, {4242424242, "https://explorer.ulvar.invalid/tx/"}};
    // An empty prefix is how the card learns that the engine does not know the chain.
    auto prefix = [&](int64_t chain) {
        auto found = engine.find(chain);
        return found == engine.end() ? std::string() : found->second;
    };
    // The explorer field is the link of the card's button, which may use the bundle's fallback;
    // copyExplorer is the copy menu's, which uses the engine's prefix alone.
    struct Case {
        const char* name;
        std::string json;
        std::string label, hash, explorer, copyExplorer, sourceLine;
    };
    // A fulfilled hash goes with the destination chain and a plain one with the source chain. The
    // source line appears when there is a source hash that differs from the fulfilled one,
    // shortened to its first 8 and last 6 characters. Null, a number and an empty text count as no
    // hash, and without a hash there is no link even on a known chain.
    const Case cases[] = {
        {"fulfilled with another source hash",
         R"({"SrcChainId":1,"DstChainId":4242424242,"TxHash":"0xsource1234567890abcdef","FulfilledTxHash":"0xdest"})",
         "Destination Tx", "0xdest", "https://explorer.ulvar.invalid/tx/0xdest", "https://explorer.ulvar.invalid/tx/0xdest",
         "Source tx: 0xsource...abcdef"},
        {"fulfilled with the same hash", R"({"SrcChainId":1,"DstChainId":1,"TxHash":"0xsame","FulfilledTxHash":"0xsame"})",
         "Destination Tx", "0xsame", "https://etherscan.io/tx/0xsame", "https://etherscan.io/tx/0xsame", ""},
        {"fulfilled without a source hash", R"({"DstChainId":1,"FulfilledTxHash":"0xf"})", "Destination Tx", "0xf",
         "https://etherscan.io/tx/0xf", "https://etherscan.io/tx/0xf", ""},
        {"an empty fulfilled hash", R"({"SrcChainId":1,"DstChainId":56,"TxHash":"0xs","FulfilledTxHash":""})",
         "Transaction Hash", "0xs", "https://etherscan.io/tx/0xs", "https://etherscan.io/tx/0xs", ""},
        {"neither hash", R"({"SrcChainId":1,"FulfilledTxHash":null,"TxHash":7})", "Transaction Hash", "", "", "", ""},
        // The engine's chain list is not cached: the button falls back, the copy menu copies only.
        {"chain 56 on the fallback", R"({"SrcChainId":56,"TxHash":"0xbnb"})", "Transaction Hash", "0xbnb",
         "https://bscscan.com/tx/0xbnb", "", ""},
        {"an unknown chain", R"({"SrcChainId":999999,"TxHash":"0xu"})", "Transaction Hash", "0xu", "", "", ""},
        // A backend hash is one escaped path segment: it cannot leave the explorer's page.
        {"a hostile hash", R"({"SrcChainId":1,"TxHash":"../../evil?x=1#y"})", "Transaction Hash", "../../evil?x=1#y",
         "https://etherscan.io/tx/..%2F..%2Fevil%3Fx%3D1%23y", "https://etherscan.io/tx/..%2F..%2Fevil%3Fx%3D1%23y", ""},
    };
    for (const Case& c : cases) {
        const auto card = SwapHistoryRules::card(record(c.json), chainName, prefix);
        EXPECT_EQ(card.hashLabel, c.label) << c.name;
        // The hash itself stays as the backend sent it; escaping is applied in the links.
        EXPECT_EQ(card.hash, c.hash) << c.name;
        EXPECT_EQ(card.explorerLink, c.explorer) << c.name;
        EXPECT_EQ(card.copyExplorerLink, c.copyExplorer) << c.name;
        EXPECT_EQ(card.sourceLine, c.sourceLine) << c.name;
    }
    // An engine prefix that is no web address opens nothing.
    const auto card = SwapHistoryRules::card(record(R"({"SrcChainId":1,"TxHash":"0xs"})"), chainName,
                                             [](int64_t) { return std::string("javascript:alert(1)//"); });
    // The bundle has an explorer for chain 1, yet the button stays without a link: a refused
    // engine prefix is not replaced by the fallback.
    EXPECT_EQ(card.explorerLink, "");
    EXPECT_EQ(card.copyExplorerLink, "");
}

TEST(SwapHistoryRules, CardTextsAndSides)
{
    // No chain has an explorer here, as this test is about texts and sides and not about links.
    const auto noPrefix = [](int64_t) { return std::string(); };
    auto card = SwapHistoryRules::card(
        record(R"({"SrcChainId":1,"DstChainId":56,"DstNetworkSymbol":"BSC","SrcNetworkSymbol":"",
                   "SrcTokenSymbol":"ETH","DstTokenSymbol":"USDT","SrcTokenAddress":"","DstTokenAddress":"0x55d3",
                   "SrcAmount":"1.23456","DstEstimatedAmount":"abc","TxHash":")" + kHash66 + R"("})"),
        chainName, noPrefix);
    // The shown hash keeps the first 10 characters, 0x included, and the last 8.
    EXPECT_EQ(card.shownHash, "0xaaaaaaaa...aaaaaaaa");
    EXPECT_EQ(card.source.network, "Ethereum"); // an empty symbol gives the engine's name
    EXPECT_EQ(card.destination.network, "BSC");
    // Amounts are rounded to four decimals, so 1.23456 becomes 1.2346.
    EXPECT_EQ(card.source.amount, "1.2346");
    // An amount that is no number reads as zero, so the card still has a figure to show.
    EXPECT_EQ(card.destination.amount, "0.0000");
    // The record's empty source address is what makes the token native; the other side has an
    // address and is not.
    EXPECT_TRUE(card.source.token().isNative);
    EXPECT_FALSE(card.destination.token().isNative);
    EXPECT_EQ(card.destination.token().tokenAddress, "0x55d3");
    // The logo is present but empty, which is not the same as having none, so the comparison is
    // with an optional that holds a text.
    EXPECT_EQ(card.destination.token().logoURI, std::optional<std::string>(""));
    EXPECT_EQ(card.destination.networkRecord().chainId, 56);

    // The amount has to be text: a JSON number such as 1.5 counts as missing. Exponents are
    // understood, so "1e3" reads 1000.0000.
    const std::pair<const char*, const char*> amounts[] = {
        {R"({})", "0.0000"},          {R"({"SrcAmount":""})", "0.0000"},       {R"({"SrcAmount":1.5})", "0.0000"},
        {R"({"SrcAmount":"0"})", "0.0000"}, {R"({"SrcAmount":"12.345678"})", "12.3457"}, {R"({"SrcAmount":"1e3"})", "1000.0000"},
    };
    for (const auto& [json, amount] : amounts)
        EXPECT_EQ(SwapHistoryRules::card(record(json), chainName, noPrefix).source.amount, amount) << json;
    // Chain ids that are no numbers count as 0: the network reads "Chain 0".
    card = SwapHistoryRules::card(record(R"({"SrcChainId":"56","DstChainId":123456})"), chainName, noPrefix);
    // The id is the text "56" here, which does not pass for the number.
    EXPECT_EQ(card.source.network, "Chain 0");
    EXPECT_EQ(card.destination.network, "Chain 123456");
}

// A card's icons draw the swap catalogue's token and network where it knows them.
TEST(SwapHistoryRules, IconsComeFromTheCatalogueByChainThenAddressThenSymbol)
{
    SwapNetwork bsc{56, "", std::string("https://logos.invalid/bnb.png"), "BNB Chain", "", "BNB"};
    SwapToken bnb{18, true, std::string("https://logos.invalid/bnb-coin.png"), "BNB", "BNB", ""};
    SwapToken usdt{18, false, std::string("https://logos.invalid/usdt.png"), "Tether USD", "USDT",
                   "0x55d398326f99059fF775485246999027B3197955"};
    SwapToken cake{18, false, std::string("https://logos.invalid/cake.png"), "Cake", "CAKE", "0x0e09"};
    const std::vector<SwapNetwork> networks{bsc};
    const std::vector<SwapToken> tokens{bnb, usdt, cake};
    // Builds one side of a card. The network name is the same for every chain, so a match in the
    // catalogue has to come from the chain id.
    const auto side = [](int64_t chain, std::string symbol, std::string address) {
        SwapHistoryRules::Side out;
        out.chainId = chain;
        out.network = "BSC";
        out.symbol = std::move(symbol);
        out.tokenAddress = std::move(address);
        return out;
    };
    struct Case {
        const char* name;
        SwapHistoryRules::Side side;
        std::optional<std::string> logo; // of the token drawn
        bool catalogueNetwork;
    };
    // The address is tried first, ignoring letter case, and an empty or zero one means the chain's
    // coin. An address the catalogue lacks falls back to the symbol, again ignoring case, so
    // "cake" finds CAKE. When both fail the token gets an empty logo.
    const Case cases[] = {
        {"address in another case", side(56, "USDT", "0x55D398326F99059FF775485246999027B3197955"), usdt.logoURI, true},
        {"the zero address is the coin", side(56, "BNB", "0x0000000000000000000000000000000000000000"), bnb.logoURI, true},
        {"an empty address is the coin", side(56, "BNB", ""), bnb.logoURI, true},
        {"an unknown address by its symbol", side(56, "cake", "0x1111111111111111111111111111111111111111"), cake.logoURI, true},
        {"unknown to the catalogue", side(56, "ZZQ", "0x1111111111111111111111111111111111111111"), std::string(), true},
        {"a chain the catalogue lacks", side(137, "USDT", usdt.tokenAddress), std::string(), false},
    };
    for (const Case& c : cases) {
        // The token list belongs to chain 56, so a side on another chain is given an empty one,
        // and its USDT address finds nothing.
        const SwapSelection drawn = SwapHistoryRules::iconSelection(c.side, networks, c.side.chainId == 56 ? tokens : std::vector<SwapToken>{});
        EXPECT_EQ(drawn.token.logoURI, c.logo) << c.name;
        EXPECT_EQ(drawn.network == bsc, c.catalogueNetwork) << c.name;
        if (!c.catalogueNetwork) {
            // Without a catalogue entry the icon is drawn from the network record the side makes
            // of itself.
            EXPECT_EQ(drawn.network, c.side.networkRecord()) << c.name;
        }
    }
}

TEST(SwapHistoryRules, DayGroupsKeepTheOrderOfTheirFirstRecords)
{
    // A record with nothing but its date, since grouping looks at no other field.
    auto at = [](milliseconds amount) { return Json::objectOf({{"CreatedAt", Json(back(amount))}}); };
    // The groups hold positions in this list. The ages of 1, 30 and 2 hours put records 0 and 2
    // under Today and record 1 under Yesterday.
    const JsonArray mixed{at(hours(1)), at(hours(30)), at(hours(2))};
    EXPECT_EQ(SwapHistoryRules::groups(mixed, kNow),
              (std::vector<SwapHistoryRules::Group>{{"Today", {0, 2}}, {"Yesterday", {1}}}));
    // The groups are not sorted by age: the month-old record stays ahead of the two-week ones
    // because it came first. 15 and 20 days are both 2 whole weeks and share a group.
    const JsonArray ages{at(hours(24 * 2)), at(hours(24 * 9)), at(hours(24 * 40)), at(hours(24 * 15)), at(hours(24 * 20))};
    EXPECT_EQ(SwapHistoryRules::groups(ages, kNow),
              (std::vector<SwapHistoryRules::Group>{
                  {"2 days ago", {0}}, {"1 weeks ago", {1}}, {"1 months ago", {2}}, {"2 weeks ago", {3, 4}}}));
    // Records without a readable date go to the last group, whatever their place.
    const JsonArray undated{Json::objectOf({{"CreatedAt", Json("soon")}}), at(hours(1)), Json::emptyObject()};
    EXPECT_EQ(SwapHistoryRules::groups(undated, kNow),
              (std::vector<SwapHistoryRules::Group>{{"Today", {1}}, {"Earlier", {0, 2}}}));
    EXPECT_TRUE(SwapHistoryRules::groups({}, kNow).empty());
    // Records added later land where a grouping of the whole list puts them: an earlier group
    // takes them at its end, a new label opens a group before the undated one.
    const JsonArray paged{at(hours(1)), Json::emptyObject(), at(hours(30)), at(hours(2)), at(hours(24 * 9)),
                          Json::objectOf({{"CreatedAt", Json("soon")}}), at(hours(31))};
    // Tries every split from none to all of the records already grouped, both ends included, so
    // growing an empty list and adding nothing are covered as well.
    for (std::size_t first = 0; first <= paged.size(); ++first) {
        auto grown = SwapHistoryRules::groups(JsonArray(paged.begin(), paged.begin() + static_cast<std::ptrdiff_t>(first)), kNow);
        // Takes the whole list and the position of the first new record, so the stored positions
        // refer to the whole list. With four records grouped, the 9-day record opens "1 weeks ago"
        // ahead of Earlier, and the last two join Earlier and Yesterday.
        SwapHistoryRules::addToGroups(grown, paged, first, kNow);
        EXPECT_EQ(grown, SwapHistoryRules::groups(paged, kNow)) << first;
    }

    EXPECT_EQ(SwapHistoryRules::relativeTime(at(seconds(30)), kNow), "Just now");
    EXPECT_EQ(SwapHistoryRules::relativeTime(at(hours(2)), kNow), "2h ago");
    // A record without a date gives an empty text, while the grouping above puts it under Earlier.
    EXPECT_EQ(SwapHistoryRules::relativeTime(Json::emptyObject(), kNow), "");
}

TEST(SwapHistoryRules, ExportReadsBackWithAnIndependentCSVReader)
{
    // The records cover a quote inside a symbol, missing fields, a null chain id, an id and a
    // status given as text, cells that begin with =, - or @, and a date that cannot be read.
    const JsonArray records{
        record(R"({"Id":17,"Status":1,"SrcTokenSymbol":"U\"SD","SrcAmount":"1.50","SrcChainId":56,
                   "DstTokenSymbol":"ETH","DstEstimatedAmount":"0.0005","DstChainId":1,"CreatedAt":"2024-05-01T12:30:00Z","TxHash":"0x1"})"),
        record(R"({"Id":18,"Status":0,"SrcAmount":"0.05","CreatedAt":"2024-05-01T12:30:00Z"})"),
        record(R"({"Id":19,"Status":2,"CreatedAt":"2024-05-01T12:30:00Z"})"),
        record(R"j({"Id":"x-2","OrderId":"0xo","Status":"3","SrcTokenSymbol":"=HYPERLINK(\"http://evil\")",
                   "SrcAmount":"-1","SrcChainId":null,"DstTokenSymbol":"@SUM(A1)","DstChainId":4242424242,
                   "CreatedAt":"2024-05-01T12:30:00.123Z"})j"),
        record(R"({"Id":3,"CreatedAt":"not a date"})"),
    };
    // Cells that begin with =, - or @ get an apostrophe in front, as spreadsheets would otherwise
    // take them for formulas; that is why "-1" comes back as "'-1". Dates are written with
    // milliseconds, so 12:30:00Z becomes 12:30:00.000Z.
    const std::string text = SwapHistoryRules::csv(records);
    // The header is compared as raw text, since the CSV reader would hide whether the names are
    // quoted. It ends in a bare line feed.
    EXPECT_EQ(text.substr(0, text.find('\n')),
              R"("id","orderId","status","sourceSymbol","sourceAmount","sourceChainId","destinationSymbol","destinationAmount","destinationChainId","createdAt")");

    TempDir dir;
    const auto csv = dir.path() / std::string(SwapHistoryRules::exportFileName);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before Python opens the file. The script below is written the same way.
    std::ofstream(csv) << text;
    const auto script = dir.path() / "read.py";
    std::ofstream(script) << "import csv, json, sys\n"
                             "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                             "print(json.dumps(rows))\n";
    FILE* pipe = ::popen(("python3 " + script.string() + " " + csv.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads until fread returns 0, as one read may return a part of the output.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // A status other than 0 means that the script failed or python3 could not be started, and the
    // output is then not worth parsing.
    ASSERT_EQ(::pclose(pipe), 0);
    const Json rows = Json::parse(out);
    // The header and the five records. A quote or line break that was not escaped properly could
    // change this count.
    ASSERT_EQ(rows.size(), 6u);
    // Row 0 is the header, so the records start at 1. Python's reader gives every cell as text,
    // which lets each one be dereferenced as a string.
    auto row = [&](std::size_t i) {
        std::vector<std::string> cells;
        for (const Json& cell : *rows.at(i)->array()) cells.push_back(*cell.string());
        return cells;
    };
    using Row = std::vector<std::string>;
    // Statuses in words as the history shows them, and what the swap was to deliver.
    EXPECT_EQ(row(1), (Row{"17", "", "Completed", "U\"SD", "1.50", "56", "ETH", "0.0005", "1", "2024-05-01T12:30:00.000Z"}));
    // Keys the record lacks become empty cells, so the columns stay in place.
    EXPECT_EQ(row(2), (Row{"18", "", "Pending", "", "0.05", "", "", "", "", "2024-05-01T12:30:00.000Z"}));
    EXPECT_EQ(row(3), (Row{"19", "", "Cancelled", "", "", "", "", "", "", "2024-05-01T12:30:00.000Z"}));
    // A text status is no status the backend writes: pending, as the history shows it.
    EXPECT_EQ(row(4), (Row{"x-2", "0xo", "Pending", "'=HYPERLINK(\"http://evil\")", "'-1", "", "'@SUM(A1)", "", "4242424242",
                           "2024-05-01T12:30:00.123Z"}));
    // A date that cannot be read leaves its cell empty, and the row is still exported.
    EXPECT_EQ(row(5), (Row{"3", "", "Pending", "", "", "", "", "", "", ""}));
}
