// Every pure VantriPortfolio function against the hand-checked tables in
// tests/fixtures/vantri/portfolio-*.json. Loose rows go in as the portal sends them; positions for
// the derived views go in as their json() form ("NaN" and "Infinity" as texts); a Brisel holding
// goes in as a holdings answer, or as none for the empty holding. "now" is an ISO text. Then the
// groups' in-place refresh against groups().
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Vantri/VantriPortfolio.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;
using test::arg;
using test::arrayOf;

namespace {


// Gives the case's "now" as milliseconds. A case without one gets a fixed moment instead of the
// system clock, so the durations in the tables come out the same on every run.
double now(const Json& c)
{
    const Json* text = c.find("now");
    return JS::dateMs(Json(text ? *text->string() : "2024-06-01T12:00:00Z"));
}

double numberArg(const Json& c, const char* name) { return JS::number(arg(c, name)); }
// Reads as false both when the argument is missing and when it is there but is no boolean.
bool flag(const Json& c, const char* name) { return arg(c, name) && arg(c, name)->boolean().value_or(false); }

// The views own no characters, so the result is good only while the texts of the case are alive.
// The caller below uses it up inside the one call that was handed the case.
std::vector<std::string_view> keysArg(const Json& c)
{
    std::vector<std::string_view> keys;
    for (const Json& key : arrayOf(arg(c, "keys"))) keys.push_back(*key.string());
    return keys;
}

// A Position from its json() form; fields left out read as 0, "" or false.
Position positionFromJson(const Json& value)
{
    // Only a missing member is 0. One that is there goes through JS::number, because a figure that
    // is not finite stands in the table as a text and a plain numeric read would not take it.
    auto number = [&](const char* key) {
        const Json* member = value.find(key);
        return member ? JS::number(member) : 0.0;
    };
    auto text = [&](const char* key) {
        const Json* member = value.find(key);
        return member ? JS::string(member) : std::string();
    };
    Position p;
    p.apr = number("apr");
    p.currentValue = number("currentValue");
    p.deployed = number("deployed");
    // Set only when the table gives it. A missing scale leaves the value a new Position starts
    // with, unlike the other figures, which become 0.
    if (value.find("deployedScale")) p.deployedScale = number("deployedScale");
    p.dex = text("dex");
    p.duration = text("duration");
    // A null counts as missing here: entryAt then keeps its initial state rather than taking a
    // text made from null.
    if (const Json* entry = value.find("entryAt"); entry && !entry->isNull()) p.entryAt = JS::string(entry);
    p.fees = number("fees");
    p.id = text("id");
    p.network = text("network");
    p.pair = text("pair");
    // The one key in snake case among camel case ones. Spelled poolAddress, it would not be found
    // and the field would silently stay empty.
    p.poolAddress = text("pool_address");
    p.source = text("source");
    p.strategy = text("strategy");
    p.top = JS::truthy(value.find("top"));
    return p;
}

std::vector<Position> positionsArg(const Json& c)
{
    std::vector<Position> out;
    for (const Json& value : arrayOf(arg(c, "positions"))) out.push_back(positionFromJson(value));
    return out;
}

// A given holding is run through normalizeBriselHoldings, so the tables of the functions that take
// a summary rest on that function as well. If it breaks, cases of headerApr and maturityInputs can
// fail with it.
BriselSummary briselArg(const Json& c)
{
    const Json* holding = arg(c, "brisel");
    return holding ? normalizeBriselHoldings(holding) : BriselSummary::empty;
}

// The member names of the case's "details" object become the keys, so a table has to spell them
// like the record ids they belong to.
Details detailsArg(const Json& c)
{
    Details details;
    if (const Json* given = arg(c, "details"))
        for (const auto& member : *given->object()) details.emplace(member.key, member.value);
    return details;
}

// An absent result as {}, any other as {"value": …}.
Json maybe(const Json* value)
{
    // The wrapper keeps two results apart that would otherwise print alike: a pointer to a JSON
    // null gives {"value": null}, while no pointer at all gives {}.
    Json out = Json::emptyObject();
    if (value) out.set("value", *value);
    return out;
}

// Maps the function name used in the tables to a call that unpacks the case's arguments and turns
// the result back into Json for comparison. A new function needs an entry here as well as cases in
// one of the tables.
const test::FixtureFunctions& functions()
{
    // Built on the first call and then shared, so the cases and the coverage check work from the
    // same entries.
    static const test::FixtureFunctions table = {
        // records
        {"firstNumber", [](const Json& c) {
             auto keys = keysArg(c);
             return Json(firstNumber(arg(c, "input"), keys, numberArg(c, "fallback")));
         }},
        {"own", [](const Json& c) { return Json(own(arg(c, "input"), JS::string(arg(c, "key")))); }},
        {"duration", [](const Json& c) { return Json(duration(arg(c, "input"), now(c))); }},
        {"normalizeStrategy", [](const Json& c) { return Json(normalizeStrategy(arg(c, "input"))); }},
        {"pickApr", [](const Json& c) { return Json(pickApr(arg(c, "input"))); }},
        {"pickDeployed", [](const Json& c) { return Json(pickDeployed(arg(c, "input"))); }},
        {"pickFees", [](const Json& c) { return Json(pickFees(arg(c, "input"))); }},
        {"stripPairSuffix", [](const Json& c) { return Json(stripPairSuffix(arg(c, "input"))); }},
        {"canonicalNetwork", [](const Json& c) { return Json(canonicalNetwork(arg(c, "input"))); }},
        {"normalizePosition", [](const Json& c) { return normalizePosition(arg(c, "input"), now(c)).json(); }},
        {"poolToPosition", [](const Json& c) { return poolToPosition(arg(c, "input"), arg(c, "parent"), now(c)).json(); }},
        {"holdings", [](const Json& c) { return Json(holdings(arg(c, "input"))); }},
        {"deployedTarget", [](const Json& c) { return Json(deployedTarget(arg(c, "input"))); }},
        {"grossDeposits", [](const Json& c) { return Json(grossDeposits(arg(c, "input"))); }},
        {"reconcile", [](const Json& c) { return test::recordsJson(reconcile(positionsArg(c), arg(c, "summary"))); }},
        {"deployedWeightedApr", [](const Json& c) { return Json(deployedWeightedApr(positionsArg(c))); }},
        {"isLedgerRecord", [](const Json& c) { return Json(isLedgerRecord(arg(c, "input"))); }},
        {"detailIds", [](const Json& c) {
             Json out = Json::emptyArray();
             for (const std::string& id : detailIds(arrayOf(arg(c, "input")))) out.push(id);
             return out;
         }},
        {"positions", [](const Json& c) {
             return test::recordsJson(positions(arg(c, "summary"), arrayOf(arg(c, "records")), detailsArg(c), now(c)));
         }},
        {"ultraPositions", [](const Json& c) { return test::recordsJson(ultraPositions(positionsArg(c))); }},
        {"view", [](const Json& c) {
             // The view is an optional: a known name comes back as the raw text of its value, any
             // other text as a default Json.
             auto found = view(JS::string(arg(c, "input")));
             return found ? Json(std::string(rawValue(*found))) : Json();
         }},
        // holdings and list answers
        {"list", [](const Json& c) { return Json(list(arg(c, "input"))); }},
        {"payload", [](const Json& c) { return maybe(payload(arg(c, "input"))); }},
        {"hasHoldingsContract", [](const Json& c) { return Json(hasHoldingsContract(arg(c, "input"))); }},
        {"normalizeBriselHoldings", [](const Json& c) { return normalizeBriselHoldings(arg(c, "input")).json(); }},
        {"previewHoldings", [](const Json&) { return normalizeBriselHoldings(&previewHoldings()).json(); }},
        {"contractMissing", [](const Json& c) { return Json(contractMissing(arg(c, "input"))); }},
        {"resolveBriselHoldings", [](const Json& c) {
             // Previews count as allowed when the case does not mention them. The test for a
             // missing argument has to come first, since flag() alone reads a missing one as
             // false. With no "previewAllowed" the result is true, with false it is false ||
             // false, so false.
             auto [holding, preview] = resolveBriselHoldings(arg(c, "input"), !arg(c, "previewAllowed") || flag(c, "previewAllowed"));
             Json out = Json::emptyObject();
             out.set("holding", holding.json());
             out.set("preview", preview);
             return out;
         }},
        // figures
        {"withSeparators", [](const Json& c) {
             // The table's number is a double and is cut to an int here, so "decimals" has to be a
             // finite number within the range of int.
             return Json(withSeparators(numberArg(c, "input"), static_cast<int>(numberArg(c, "decimals"))));
         }},
        {"money", [](const Json& c) { return Json(money(arg(c, "input"), flag(c, "precise"))); }},
        {"briselReturns", [](const Json& c) { return Json(briselReturns(arg(c, "input"))); }},
        {"netInfo", [](const Json& c) {
             // Colour first, then label. The expected arrays in the tables depend on this order,
             // as do those of dexInfo below.
             Meta meta = netInfo(arg(c, "input"));
             return Json(JsonArray{Json(meta.color), Json(meta.label)});
         }},
        {"dexInfo", [](const Json& c) {
             Meta meta = dexInfo(arg(c, "input"));
             return Json(JsonArray{Json(meta.color), Json(meta.label)});
         }},
        {"headerApr", [](const Json& c) {
             return Json(headerApr(arg(c, "summary"), positionsArg(c), briselArg(c), flag(c, "preview")));
         }},
        {"stats", [](const Json& c) { return stats(arg(c, "summary"), positionsArg(c), numberArg(c, "buffer")).json(); }},
        // groups and cards
        {"groups", [](const Json& c) { return test::recordsJson(groups(positionsArg(c))); }},
        {"isDynamicAprPair", [](const Json& c) { return Json(isDynamicAprPair(arg(c, "input"), arg(c, "apr"))); }},
        {"strategyCards", [](const Json& c) { return test::recordsJson(strategyCards(positionsArg(c))); }},
        {"maturityInputs", [](const Json& c) {
             // A text that names no view falls back to ultraSafe, so such a case still checks the
             // maturity figures rather than failing on the name.
             const View shown = view(JS::string(arg(c, "view"))).value_or(View::ultraSafe);
             return maturityInputs(arg(c, "summary"), positionsArg(c), briselArg(c), shown, now(c), flag(c, "preview")).json();
         }},
        {"maturityPct", [](const Json& c) { return Json(maturityPct(numberArg(c, "input"))); }},
        {"topAprLabel", [](const Json& c) { return Json(topAprLabel(numberArg(c, "input"), numberArg(c, "average"))); }},
    };
    return table;
}

// Both the cases and the coverage check read this list. A further table file has to be named here,
// or its cases never run.
const char* const kFamilies[] = {"portfolio-records", "portfolio-holdings", "portfolio-figures", "portfolio-groups"};

// Holds no state of its own. Each case of the tables becomes a separate test, so one wrong row
// fails alone and the others still run.
class PortfolioFixture : public ::testing::TestWithParam<test::FixtureCase> {};

} // namespace

TEST_P(PortfolioFixture, MatchesTable)
{
    test::checkFixtureCase(functions(), GetParam().data);
}

// The last argument names each test after its case. GoogleTest wants these names unique within the
// suite and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Tables, PortfolioFixture, ::testing::ValuesIn(test::fixtureCases(kFamilies)),
                         test::fixtureCaseName);

// The parameterised test runs only the cases that exist, so a function without any would go
// unnoticed there. This check holds the function table against the loaded cases.
TEST(PortfolioFixtureFiles, EveryFunctionHasCases)
{
    test::checkFixtureCoverage(functions(), test::fixtureCases(kFamilies));
}

// The tables are built once and read the same from any thread.
TEST(PortfolioTables, BuiltOnceWithTheirRows)
{
    // Compares addresses, not contents: both calls must hand out the same object, which a table
    // rebuilt on each call would not do.
    EXPECT_EQ(&networkMeta(), &networkMeta());
    EXPECT_EQ(strategyMeta().size(), 4u);
    EXPECT_EQ(networkMeta().size(), 8u);
    EXPECT_EQ(dexMeta().size(), 9u);
    // One row fewer than the four strategies above. The next line pins down that balance-yield is
    // without a bar colour, so code that looks one up must cope with a missing row.
    EXPECT_EQ(strategyBarColor().size(), 3u);
    EXPECT_EQ(strategyBarColor().count("balance-yield"), 0u);
    EXPECT_EQ(strategyMeta().at("brisel-seeker").solid, "#F26B1F");
    // Copied into a vector so that the order of the pairs is compared along with their texts.
    EXPECT_EQ(std::vector<std::string_view>(dynamicAprPairs.begin(), dynamicAprPairs.end()),
              (std::vector<std::string_view>{"ULVAR/WETH", "WULVAR/TOLK"}));
}

// Rows no sound portal sends: figures at the edge of the doubles, a value nested 500 deep, a row
// of 100,000 members, ids beyond 64 bits. Every reader falls back or clamps; every figure it gives
// stays finite, so every record prints.
TEST(PortfolioLooseRows, NeverCrashAReaderAndStayFinite)
{
    Json deep("ETH/USDC");
    // Each pass wraps the value so far in a one-element array, so the text ends up inside 500
    // brackets. As in JavaScript, turning such an array into a text gives the inner text, which is
    // why the pair is expected as plain ETH/USDC further down.
    for (int i = 0; i < 500; ++i) deep = Json(JsonArray{deep});
    Json wide = Json::emptyObject();
    for (int i = 0; i < 100000; ++i) wide.set("k" + std::to_string(i), i);
    wide.set("current_value_usd", 5);
    wide.set("pair", deep);
    // The id is 2^64, one more than an unsigned 64-bit integer holds. The amounts lie just under
    // the largest double, about 1.798e308, so adding two of them already overflows. The entry date
    // is the earliest one a JavaScript Date can hold.
    const Json huge = Json::parse(R"({"id": 18446744073709551616, "pair": "A/B", "current_value_usd": 1.7e308,
        "current_apr": 1.7e308, "cumulative_harvested_fees_usd": 1.7e308, "latest_unclaimed_fees_usd": 1.7e308,
        "entry_at": "-271821-04-20T00:00:00Z"})");
    // Three records that bring no pools of their own: a ledger with an empty list, an id whose
    // JavaScript text is "1e+21" and so not all digits, and a 30-digit id. Only the last qualifies
    // for a details request.
    JsonArray records = {Json::parse(R"({"id": "ledger:x", "pools": []})"), Json::parse(R"({"id": 1e21})"),
                         Json::parse(R"({"id": "123456789012345678901234567890"})")};
    Json ledger = Json::parse(R"({"id": "ledger:huge", "strategy_name": "capital"})");
    // The same huge pool twice makes any plain sum over this ledger infinite, so the code that
    // adds up has to clamp.
    ledger.set("pools", Json(JsonArray{huge, huge, wide}));
    records.push_back(ledger);
    Details details;
    // Keyed by exactly the text of the third record's id. Passed through a number, the 30 digits
    // would be rounded and the two would no longer match.
    details.emplace("123456789012345678901234567890", Json::parse(R"({"pools": [{"pair": "C/D", "current_value_usd": 1e308}]})"));
    // The withdrawn total is negative on purpose: deposits less withdrawals is then 1.7e308 +
    // 1.7e308, which overflows. The first deposit lies at the latest date a JavaScript Date can
    // hold, the opposite end from the pools' entry date.
    const Json summary = Json::parse(R"({"total_deployed_live_usdt": 1.7e308, "total_buffered_usdt": 1.7e308,
        "displayed_fees_usdt": 1.7e308, "total_deposit_input_usdt": 1.7e308, "total_withdrawn_usdt": -1.7e308,
        "booster_apr": 1.7e308, "first_deposit_at": "+275760-09-13T00:00:00Z",
        "pending_positions": [{"pair": "P/Q", "deposit_amount_usd": 1.7e308, "apr": -1.7e308}]})");

    EXPECT_EQ(detailIds(records), (std::vector<std::string>{"123456789012345678901234567890"}));
    // 8.64e15 ms is the last moment of a JavaScript Date and the entry date is -8.64e15. The gap
    // of 1.728e16 ms divided by 86,400,000 ms a day gives the 200,000,000 days expected below.
    const auto list = positions(&summary, records, details, 8.64e15);
    // Three pools of the ledger, one from the details and the summary's pending P/Q. An assertion,
    // because the lines after it index into the list.
    ASSERT_EQ(list.size(), 5u);
    // The double 2^64 printed as JavaScript does: the shortest digits that identify it, filled up
    // with zeros, not the exact 18446744073709551616.
    EXPECT_EQ(list[0].id, "18446744073709552000");
    EXPECT_EQ(list[2].pair, "ETH/USDC");
    EXPECT_EQ(list[0].duration, "200000000d 0h"); // 2 × 10^8 days between the two ends of time
    const BriselSummary brisel = normalizeBriselHoldings(&huge);
    // Only maturityInputs depends on the view. The other figures are simply made again on the
    // second pass.
    for (const View shown : {View::ultraSafe, View::brisel}) {
        const Json printed = Json(JsonArray{test::recordsJson(list), test::recordsJson(groups(list)),
                                            test::recordsJson(strategyCards(list)), stats(&summary, list, 1.7e308).json(),
                                            maturityInputs(&summary, list, brisel, shown, 8.64e15, false).json(),
                                            Json(headerApr(&summary, list, brisel, false)), Json(holdings(&summary)),
                                            Json(deployedWeightedApr(list))});
        // Printing is itself the check: a figure that had overflowed in any of the views gathered
        // above would make the dump fail.
        EXPECT_NO_THROW(printed.dump());
    }
    // An object is no amount, so it is shown as zero, here with the six decimals of the precise
    // form.
    EXPECT_EQ(money(&summary, true), "$0.000000");
    // 1.7e308 has 309 digits before the point. A separator follows every third digit counted from
    // the right except at the very front, so there are (309 - 1) / 3 = 102 of them, rounded down.
    EXPECT_EQ(withSeparators(1.7e308, 0).size(), 309u + 102u);
}

namespace {

// Exchange and strategy are the same for every row, so in the base list only pair and network
// decide which group a row joins.
Position row(std::string id, std::string pair, std::string network, double deployed, double fees, double apr = 10)
{
    Position p;
    p.id = std::move(id);
    p.pair = std::move(pair);
    p.network = std::move(network);
    p.dex = "uniswap";
    p.strategy = "ultra-safe";
    p.deployed = deployed;
    p.fees = fees;
    p.apr = apr;
    return p;
}

// The groups' fields and positions (a NaN as its text, never equal to itself), their rows' ids and
// places, and every group figure's bits.
std::string bits(const std::vector<Group>& found)
{
    // Made printable first, since the changes below put NaN and infinities into the figures and a
    // plain dump is meant for finite ones.
    std::string out = test::printable(test::recordsJson(found)).dump();
    for (const Group& g : found) {
        // The bits show what a rounded or tolerant comparison would hide, such as a sum that
        // differs in its last place because it was added in another order, or -0 in place of 0.
        // They also let two equal NaNs compare as equal.
        for (double figure : {g.apr, g.deployed, g.fees}) out += " " + std::to_string(std::bit_cast<std::uint64_t>(figure));
        for (const GroupRow& row : g.positions) out += " " + row.rowId + "@" + std::to_string(row.place);
    }
    return out;
}

} // namespace

// New figures on the same positions update the groups in place, and give what groups() gives of
// the new list to the bit: sums in the positions' order (not the rows' sorted order), the rows and
// the groups sorted again from the order groups() starts from. Any other change makes them again
// and leaves them untouched.
TEST(PortfolioGroupsRefresh, InPlaceGivesWhatGroupsGives)
{
    // Three groups: A/B on ethereum ("eth" folds into it) with three rows whose sorted order is not
    // their order in the list and whose sum depends on the order it is made in, C/D with a row of
    // no id, E/F with amounts within the ordering tolerance of each other, sorted ahead of C/D.
    const std::vector<Position> base = {
        row("a1", "A/B", "ethereum", 1, 1), row("c1", "C/D", "bsc", 50, 2),
        row("a2", "A/B", "eth", 1, 3),      row("", "C/D", "bsc", 400, 1),
        row("e1", "E/F", "base", 300, 5),   row("a3", "A/B", "ethereum", 1e16, 0.5),
        row("e2", "E/F", "base", 300.0000005, 6),
    };
    using Change = void (*)(std::vector<Position>&);
    struct Case {
        const char* name;
        Change change;
        Refresh expected;
    };
    // The amounts of A/B show why the order of adding matters. In list order 1 + 1 + 1e16 gives
    // 10000000000000002. In sorted order, largest first, 1e16 + 1 rounds back to 1e16, and so does
    // the second 1, so the sum ends 2 lower. A refresh that added up the sorted rows would
    // therefore fail the comparison of bits.
    const Case cases[] = {
        {"nothing", [](std::vector<Position>&) {}, Refresh::same},
        {"the fees of a row", [](std::vector<Position>& l) { l[2].fees = 4; }, Refresh::inPlace},
        {"a row that sorts first", [](std::vector<Position>& l) { l[0].deployed = 2e16; }, Refresh::inPlace},
        {"the top mark and the APR", [](std::vector<Position>& l) { l[3].top = true; l[3].apr = 7; }, Refresh::inPlace},
        {"the row without an id", [](std::vector<Position>& l) { l[3].deployed = 10; }, Refresh::inPlace},
        {"a group that moves ahead", [](std::vector<Position>& l) { l[4].deployed = 1e17; }, Refresh::reordered},
        {"near-equal amounts now by fees", [](std::vector<Position>& l) { l[4].fees = 7; }, Refresh::inPlace},
        {"groups that tie go by their first rows",
         [](std::vector<Position>& l) { l[1].deployed = 200; l[1].fees = 5; l[3].deployed = 400.0000005; l[3].fees = 6; },
         Refresh::reordered},
        {"figures that are not numbers",
         [](std::vector<Position>& l) {
             // One odd figure in each of the three groups, each in a different field. The order of
             // the groups has to survive them, so the refresh is still expected to be in place.
             l[1].deployed = std::numeric_limits<double>::quiet_NaN();
             l[6].fees = std::numeric_limits<double>::infinity();
             l[5].apr = -std::numeric_limits<double>::infinity();
         },
         Refresh::inPlace},
        {"a duration and a value", [](std::vector<Position>& l) { l[6].duration = "2d 1h"; l[6].currentValue = 9; },
         Refresh::inPlace},
        {"every figure",
         [](std::vector<Position>& l) {
             // Tripling keeps the groups in order, 3e16, about 1800 and 1350, but widens the gap
             // between e1 and e2 from 0.0000005 to 0.0000015, so the rows of E/F may have to be
             // sorted afresh.
             for (Position& p : l) {
                 p.deployed *= 3;
                 p.fees += 0.1;
             }
         },
         Refresh::inPlace},
        {"a pair", [](std::vector<Position>& l) { l[2].pair = "C/D"; }, Refresh::regroup},
        {"a network's alias", [](std::vector<Position>& l) { l[2].network = "ethereum"; }, Refresh::regroup},
        {"an exchange", [](std::vector<Position>& l) { l[4].dex = "curve"; }, Refresh::regroup},
        {"the strategy", [](std::vector<Position>& l) { l[1].strategy = "capital-safe"; }, Refresh::regroup},
        {"an id given", [](std::vector<Position>& l) { l[3].id = "c2"; }, Refresh::regroup},
        {"two rows swapped", [](std::vector<Position>& l) { std::swap(l[0], l[2]); }, Refresh::regroup},
        {"a row more", [](std::vector<Position>& l) { l.push_back(row("g1", "G/H", "base", 1, 1)); }, Refresh::regroup},
        {"a row less", [](std::vector<Position>& l) { l.pop_back(); }, Refresh::regroup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Position> next = base;
        c.change(next);
        // The refresh needs the old list and the groups made from that same list, so both start
        // from base while the change goes into next only.
        std::vector<Position> positions = base;
        std::vector<Group> found = groups(base);
        // Taken before the refresh, because that call reorders the groups where they stand and the
        // old order would be lost.
        const std::vector<std::string> before = [&] {
            std::vector<std::string> ids;
            for (const Group& g : found) ids.push_back(g.id);
            return ids;
        }();
        // Works on found and positions directly, and next is what they are brought up to. The
        // result tells the caller whether the groups are current, have changed places, or have to
        // be made again with groups().
        const Refresh done = refreshFigures(found, positions, next);
        EXPECT_EQ(static_cast<int>(done), static_cast<int>(c.expected));
        // After a regroup neither argument may be half updated: both must still equal what base
        // gives. The comparisons with next do not apply, so the case ends here.
        if (done == Refresh::regroup) {
            EXPECT_EQ(test::printable(test::recordsJson(positions)).dump(), test::printable(test::recordsJson(base)).dump());
            EXPECT_EQ(bits(found), bits(groups(base)));
            continue;
        }
        // Covers fields that no group figure shows, such as the duration and the current value.
        EXPECT_EQ(test::printable(test::recordsJson(positions)).dump(), test::printable(test::recordsJson(next)).dump());
        EXPECT_EQ(bits(found), bits(groups(next)));
        std::vector<std::string> after;
        for (const Group& g : found) after.push_back(g.id);
        // Holds in both directions: the ids change places exactly when reordered is reported,
        // while rows moving inside a group count as in place. In the tie case C/D and E/F both
        // come to 600.0000005 with fees of 11, so their first rows decide, and 400.0000005 puts
        // C/D ahead of 300.0000005.
        EXPECT_EQ(after != before, done == Refresh::reordered);
    }
}
