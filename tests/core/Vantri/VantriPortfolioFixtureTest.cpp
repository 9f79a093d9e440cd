// Every pure VantriPortfolio function against the hand-checked tables in
// tests/fixtures/vantri/portfolio-*.json. Loose rows go in as the portal sends them; positions for
// the derived views go in as their json() form ("NaN" and "Infinity" as texts); a Brisel holding
// goes in as a holdings answer, or as none for the empty holding. "now" is an ISO text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Vantri/VantriPortfolio.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;
using test::arg;
using test::arrayOf;

namespace {


double now(const Json& c)
{
    const Json* text = c.find("now");
    return JS::dateMs(Json(text ? *text->string() : "2024-06-01T12:00:00Z"));
}

double numberArg(const Json& c, const char* name) { return JS::number(arg(c, name)); }
bool flag(const Json& c, const char* name) { return arg(c, name) && arg(c, name)->boolean().value_or(false); }

std::vector<std::string_view> keysArg(const Json& c)
{
    std::vector<std::string_view> keys;
    for (const Json& key : arrayOf(arg(c, "keys"))) keys.push_back(*key.string());
    return keys;
}

// A Position from its json() form; fields left out read as 0, "" or false.
Position positionFromJson(const Json& value)
{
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
    if (value.find("deployedScale")) p.deployedScale = number("deployedScale");
    p.dex = text("dex");
    p.duration = text("duration");
    if (const Json* entry = value.find("entryAt"); entry && !entry->isNull()) p.entryAt = JS::string(entry);
    p.fees = number("fees");
    p.id = text("id");
    p.network = text("network");
    p.pair = text("pair");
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

BriselSummary briselArg(const Json& c)
{
    const Json* holding = arg(c, "brisel");
    return holding ? normalizeBriselHoldings(holding) : BriselSummary::empty;
}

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
    Json out = Json::emptyObject();
    if (value) out.set("value", *value);
    return out;
}

const test::FixtureFunctions& functions()
{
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
             auto [holding, preview] = resolveBriselHoldings(arg(c, "input"), !arg(c, "previewAllowed") || flag(c, "previewAllowed"));
             Json out = Json::emptyObject();
             out.set("holding", holding.json());
             out.set("preview", preview);
             return out;
         }},
        // figures
        {"withSeparators", [](const Json& c) {
             return Json(withSeparators(numberArg(c, "input"), static_cast<int>(numberArg(c, "decimals"))));
         }},
        {"money", [](const Json& c) { return Json(money(arg(c, "input"), flag(c, "precise"))); }},
        {"briselReturns", [](const Json& c) { return Json(briselReturns(arg(c, "input"))); }},
        {"netInfo", [](const Json& c) {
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
             const View shown = view(JS::string(arg(c, "view"))).value_or(View::ultraSafe);
             return maturityInputs(arg(c, "summary"), positionsArg(c), briselArg(c), shown, now(c), flag(c, "preview")).json();
         }},
        {"maturityPct", [](const Json& c) { return Json(maturityPct(numberArg(c, "input"))); }},
        {"topAprLabel", [](const Json& c) { return Json(topAprLabel(numberArg(c, "input"), numberArg(c, "average"))); }},
    };
    return table;
}

const char* const kFamilies[] = {"portfolio-records", "portfolio-holdings", "portfolio-figures", "portfolio-groups"};

class PortfolioFixture : public ::testing::TestWithParam<test::FixtureCase> {};

} // namespace

TEST_P(PortfolioFixture, MatchesTable)
{
    test::checkFixtureCase(functions(), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(Tables, PortfolioFixture, ::testing::ValuesIn(test::fixtureCases(kFamilies)),
                         test::fixtureCaseName);

TEST(PortfolioFixtureFiles, EveryFunctionHasCases)
{
    test::checkFixtureCoverage(functions(), test::fixtureCases(kFamilies));
}

// The tables are built once and read the same from any thread.
TEST(PortfolioTables, BuiltOnceWithTheirRows)
{
    EXPECT_EQ(&networkMeta(), &networkMeta());
    EXPECT_EQ(strategyMeta().size(), 4u);
    EXPECT_EQ(networkMeta().size(), 8u);
    EXPECT_EQ(dexMeta().size(), 9u);
    EXPECT_EQ(strategyBarColor().size(), 3u);
    EXPECT_EQ(strategyBarColor().count("balance-yield"), 0u);
    EXPECT_EQ(strategyMeta().at("brisel-seeker").solid, "#F26B1F");
    EXPECT_EQ(std::vector<std::string_view>(dynamicAprPairs.begin(), dynamicAprPairs.end()),
              (std::vector<std::string_view>{"ULVAR/WETH", "WULVAR/TOLK"}));
}
