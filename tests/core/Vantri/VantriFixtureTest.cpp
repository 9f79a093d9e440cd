// Every VantriData function against the hand-checked tables in tests/fixtures/vantri: one file per
// family, one case per line of the table: {name, function, input, arguments…, expect}. A missing
// "input" is an absent value, which several readers tell apart from null.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VantriTestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriData;
using test::arg;
using test::poolsFromJson;
using test::recordsJson;

namespace {


// Gives the case's moment for every function that takes one. A case without "now" runs at the
// fixed 2024-06-01T12:00:00Z, never at the machine's clock, so an expected age stays the same on
// every run: an input of 2024-06-01T11:00:00Z is one hour old whenever the suite runs.
Date now(const Json& c)
{
    const Json* text = c.find("now");
    return test::dateOf(text ? *text->string() : "2024-06-01T12:00:00Z");
}

// Numbers and texts go through the JS conversions rather than a strict typed read, so a case may
// hold a value of another type and the function under test receives what the conversion makes of
// it.
double numberArg(const Json& c, const char* name) { return JS::number(arg(c, name)); }
std::string textArg(const Json& c, const char* name) { return JS::string(arg(c, name)); }
// True only for a JSON boolean true: a missing argument, or one of another type such as the text
// "true", counts as false.
bool flag(const Json& c, const char* name) { return arg(c, name) && arg(c, name)->boolean().value_or(false); }

// Returns a reference, so that callers may keep pointers into the result. The fallback for a
// missing argument is static for that reason; a local Json would be gone by the time the caller
// read it.
const Json& objectArg(const Json& c, const char* name)
{
    static const Json none;
    const Json* value = arg(c, name);
    // Both branches are const Json lvalues, so this binds to the case's own value without copying
    // it.
    return value ? *value : none;
}

// Writes an optional result as JSON, with a default-built Json standing for "no value", so a table
// can expect the absence itself.
template <typename T>
Json optionalJson(const std::optional<T>& value)
{
    if (!value) return Json();
    // The choice has to be made at compile time: a plain if would also compile json() for the
    // types that have no such method.
    if constexpr (std::is_same_v<T, Pool>) return value->json();
    else return Json(*value);
}

// Turns grouped items into an array, keeping the order of the groups and of the items inside them,
// so the tables check ordering too. With the key name "day", the pair ("Monday", [x, y]) becomes
// {"day": "Monday", "items": [x, y]}.
Json groupsJson(const std::vector<std::pair<std::string, JsonArray>>& groups, const char* keyName)
{
    Json out = Json::emptyArray();
    for (const auto& [key, items] : groups) {
        Json group = Json::emptyObject();
        group.set(keyName, key);
        group.set("items", Json(items));
        out.push(std::move(group));
    }
    return out;
}

// Maps each function name used in the tables to a lambda that unpacks the case's arguments, calls
// the function and returns its result as JSON. A new function needs an entry here as well as cases
// in a table. The map is built on the first call and shared by all the tests.
const test::FixtureFunctions& functions()
{
    static const test::FixtureFunctions table = {
        // records
        {"metrics", [](const Json& c) { return metrics(arg(c, "input")).json(); }},
        {"capitalDeployed", [](const Json& c) { return Json(capitalDeployed(arg(c, "input"))); }},
        {"agentName", [](const Json& c) { return Json(agentName(arg(c, "input"))); }},
        {"poolEqual", [](const Json& c) {
             // The input is an array holding the two pools to compare; at() throws when there are
             // fewer than two, instead of reading past the end.
             auto rows = poolsFromJson(arg(c, "input"));
             return Json(rows.at(0) == rows.at(1));
         }},
        {"positionEqual", [](const Json& c) {
             const auto& rows = test::arrayOf(arg(c, "input"));
             // Compares the two parsed positions, not the raw JSON, so inputs that are written
             // differently can still be equal.
             return Json(position(&rows.at(0)) == position(&rows.at(1)));
         }},
        // texts
        {"usd", [](const Json& c) { return Json(usd(numberArg(c, "input"))); }},
        {"compactUsd", [](const Json& c) { return Json(compactUsd(numberArg(c, "input"))); }},
        {"currency", [](const Json& c) {
             return Json(currency(numberArg(c, "input"), static_cast<int>(numberArg(c, "digits"))));
         }},
        {"percent", [](const Json& c) { return Json(percent(numberArg(c, "input"))); }},
        {"address", [](const Json& c) { return Json(address(textArg(c, "input"))); }},
        {"timeAgo", [](const Json& c) { return Json(timeAgo(textArg(c, "input"), now(c))); }},
        {"durationSince", [](const Json& c) { return Json(durationSince(textArg(c, "input"), now(c))); }},
        {"titleCase", [](const Json& c) { return Json(titleCase(textArg(c, "input"))); }},
        {"normalizeStrategy", [](const Json& c) { return Json(normalizeStrategy(arg(c, "input"))); }},
        {"strategyLabel", [](const Json& c) { return Json(strategyLabel(textArg(c, "input"))); }},
        {"sanitizePair", [](const Json& c) { return Json(sanitizePair(objectArg(c, "input"))); }},
        {"poolGroupKey", [](const Json& c) {
             const auto& parts = test::arrayOf(arg(c, "input"));
             // The three parts are given by their place in the input array, and a shorter array
             // throws.
             return Json(poolGroupKey(JS::string(parts.at(0)), JS::string(parts.at(1)), JS::string(parts.at(2))));
         }},
        {"canonicalNetwork", [](const Json& c) { return Json(canonicalNetwork(arg(c, "input"))); }},
        {"ilAddressType", [](const Json& c) { return optionalJson(ilAddressType(textArg(c, "input"))); }},
        {"isDynamicApr", [](const Json& c) { return Json(isDynamicApr(arg(c, "input") ? arg(c, "input")->string() : nullptr, numberArg(c, "apr"))); }},
        {"groups", [](const Json& c) {
             std::string key = textArg(c, "key");
             // The grouping key is itself an argument of the case: with "key" set to "chain",
             // items are grouped by the text of their "chain" member.
             return groupsJson(groups(test::arrayOf(arg(c, "input")), [&](const Json& item) { return JS::string(item.find(key)); }), "key");
         }},
        {"groupByDay", [](const Json& c) {
             // The zone has to be set before the grouping and stay in scope through it, because
             // the day an item falls on depends on the current time zone.
             test::ScopedZone zone(textArg(c, "zone"));
             return groupsJson(groupByDay(test::arrayOf(arg(c, "input"))), "day");
         }},
        // positions
        {"position", [](const Json& c) { return position(arg(c, "input")).json(); }},
        {"strategies", [](const Json& c) {
             std::vector<Position> positions;
             for (const Json& value : test::arrayOf(arg(c, "input"))) positions.push_back(position(&value));
             return recordsJson(strategies(positions));
         }},
        {"strategiesFromPools", [](const Json& c) { return recordsJson(strategiesFromPools(poolsFromJson(arg(c, "input")))); }},
        {"averageApr", [](const Json& c) { return Json(averageApr(poolsFromJson(arg(c, "input")))); }},
        {"topPoolApr", [](const Json& c) { return Json(topPoolApr(poolsFromJson(arg(c, "input")))); }},
        {"depositStatusLookup", [](const Json& c) {
             auto lookup = depositStatusLookup(test::arrayOf(arg(c, "input")));
             Json out = Json::emptyObject();
             // Copied into a std::map so that the ids are written in sorted order, whatever order
             // the lookup iterates in.
             for (const auto& [id, status] : std::map<std::string, std::string>(lookup.begin(), lookup.end())) out.set(id, status);
             return out;
         }},
        {"includeDeposit", [](const Json& c) {
             DepositStatuses lookup;
             // Without a "lookup" argument the statuses stay empty, which lets a table cover a
             // deposit whose status is unknown.
             if (const Json* given = arg(c, "lookup"))
                 for (const auto& member : *given->object()) lookup[member.key] = *member.value.string();
             return Json(includeDeposit(arg(c, "input"), lookup));
         }},
        // pools
        {"pools", [](const Json& c) { return Json(pools(arg(c, "input"))); }},
        {"poolValue", [](const Json& c) { return Json(poolValue(objectArg(c, "input"))); }},
        {"entryAt", [](const Json& c) { return Json(entryAt(objectArg(c, "input"))); }},
        {"poolApr", [](const Json& c) { return Json(poolApr(objectArg(c, "input"))); }},
        {"poolFees", [](const Json& c) { return Json(poolFees(objectArg(c, "input"))); }},
        {"strategyName", [](const Json& c) { return Json(strategyName(objectArg(c, "input"), objectArg(c, "parent"))); }},
        {"firstNumber", [](const Json& c) {
             std::vector<const Json*> values;
             // Collects the candidates in the order of "keys", since the order is part of what is
             // tested. A key the input lacks still takes its place in the list. The pointers stay
             // valid because objectArg refers to the case or to its static fallback, not to a
             // temporary.
             for (const Json& key : test::arrayOf(arg(c, "keys"))) values.push_back(objectArg(c, "input").find(*key.string()));
             return optionalJson(firstNumber(values));
         }},
        {"poolEntry", [](const Json& c) { return optionalJson(poolEntry(arg(c, "input"), objectArg(c, "parent"), now(c))); }},
        {"feesAprPoolEntry", [](const Json& c) {
             return optionalJson(feesAprPoolEntry(arg(c, "input"), objectArg(c, "parent"), now(c)));
         }},
        {"positionLines", [](const Json& c) { return recordsJson(positionLines(test::arrayOf(arg(c, "input")), now(c))); }},
        {"feesEarnedAprPools", [](const Json& c) { return recordsJson(feesEarnedAprPools(test::arrayOf(arg(c, "input")), now(c))); }},
        {"normalizePools", [](const Json& c) { return recordsJson(normalizePools(arg(c, "input"), now(c))); }},
        {"aggregate", [](const Json& c) { return recordsJson(aggregate(poolsFromJson(arg(c, "input")))); }},
        // reconciliation
        {"reconcile", [](const Json& c) { return recordsJson(reconcile(poolsFromJson(arg(c, "input")), arg(c, "summary"))); }},
        {"reconciledLines", [](const Json& c) {
             return recordsJson(reconciledLines(test::arrayOf(arg(c, "input")), arg(c, "summary"), now(c)));
         }},
        {"reconciledBreakdown", [](const Json& c) {
             return recordsJson(reconciledBreakdown(test::arrayOf(arg(c, "input")), arg(c, "summary"), now(c)));
         }},
        {"portalPoolBreakdown", [](const Json& c) {
             return recordsJson(portalPoolBreakdown(test::arrayOf(arg(c, "input")), arg(c, "summary"), now(c)));
         }},
        {"pendingRows", [](const Json& c) { return recordsJson(pendingRows(arg(c, "input"), now(c))); }},
        {"mergePending", [](const Json& c) {
             // Both flags default to false, so a case names them only when it turns them on.
             return recordsJson(mergePending(poolsFromJson(arg(c, "input")), poolsFromJson(arg(c, "pending")),
                                             arg(c, "summary"), flag(c, "canonical"), flag(c, "walletFoldedFees")));
         }},
        {"injectPending", [](const Json& c) {
             return recordsJson(injectPending(poolsFromJson(arg(c, "input")), poolsFromJson(arg(c, "pending")), arg(c, "summary")));
         }},
    };
    return table;
}

// The table families to load. Both the case runner and the coverage test read this list, so a
// family left out of it is neither run nor counted as coverage.
const char* const kFamilies[] = {"records", "texts", "positions", "pools", "reconciliation"};

// Holds no state of its own; it only carries one table line as the test's parameter.
class VantriFixture : public ::testing::TestWithParam<test::FixtureCase> {};

} // namespace

TEST_P(VantriFixture, MatchesTable)
{
    test::checkFixtureCase(functions(), GetParam().data);
}

// Each table line becomes a separately named test, so one failing case neither hides the others
// nor needs the whole table to be run again.
INSTANTIATE_TEST_SUITE_P(Tables, VantriFixture, ::testing::ValuesIn(test::fixtureCases(kFamilies)), test::fixtureCaseName);

TEST(VantriFixtureFiles, EveryFunctionHasCases)
{
    // The parameterised test runs only what the tables contain, so a function without any case
    // would go unnoticed there. This checks from the other side, starting from the function map.
    test::checkFixtureCoverage(functions(), test::fixtureCases(kFamilies));
}
