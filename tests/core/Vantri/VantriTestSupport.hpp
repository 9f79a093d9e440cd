#pragma once
// Shared by the VantriData and VantriPortfolio tests: fixture files and the runner of their case
// tables, the test-side readers of records (the product never reads records back), and the zone
// switch.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Settings/BundleSettings.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriData.hpp"

namespace kovra::test {

inline Json vantriFixture(const std::string& name)
{
    return Json::parse(readFile(std::string(KOVRA_FIXTURES_DIR) + "/vantri/" + name));
}

// Runs the body with the bundle setting of portal previews switched off.
template <typename Body>
auto withoutPortalPreviews(Body body)
{
    TempDir folder;
    const std::string settings = folder / "bundle.json";
    std::ofstream(settings) << R"({"vantriPreviewForMissingEndpoints": false})";
    ScopedBundleFile bundle(settings);
    auto result = body();
    BundleSettings::reload();
    return result;
}

// An ISO date text as a point in time (the fixtures write "now" so).
inline VantriData::Date dateOf(const std::string& text)
{
    double ms = JS::dateMs(Json(text));
    if (!std::isfinite(ms)) throw std::invalid_argument("bad date in test table: " + text);
    return VantriData::Date(std::chrono::milliseconds(static_cast<int64_t>(ms)));
}

// A Pool from its JSON form; numbers may be written "NaN" or "Infinity".
inline VantriData::Pool poolFromJson(const Json& value)
{
    auto number = [&](const char* key) { return JS::number(value.find(key)); };
    auto text = [&](const char* key) {
        const Json* member = value.find(key);
        return member ? JS::string(member) : std::string();
    };
    auto optional = [&](const char* key) -> std::optional<std::string> {
        const Json* member = value.find(key);
        if (!member) return std::nullopt;
        return JS::string(member);
    };
    VantriData::Pool pool;
    pool.apr = number("apr");
    pool.currentValueUsd = number("currentValueUsd");
    pool.deployedUsd = number("deployedUsd");
    pool.dex = text("dex");
    pool.durationLabel = optional("durationLabel");
    pool.entryAt = optional("entryAt");
    pool.feesCollectedUsd = number("feesCollectedUsd");
    pool.network = text("network");
    pool.pair = text("pair");
    pool.poolAddress = optional("poolAddress");
    pool.positionCount = number("positionCount");
    pool.source = optional("source");
    pool.strategyName = optional("strategyName");
    return pool;
}

inline std::vector<VantriData::Pool> poolsFromJson(const Json* list)
{
    std::vector<VantriData::Pool> out;
    if (list && list->isArray())
        for (const Json& row : *list->array()) out.push_back(poolFromJson(row));
    return out;
}

template <typename Record>
Json recordsJson(const std::vector<Record>& records)
{
    Json out = Json::emptyArray();
    for (const auto& record : records) out.push(record.json());
    return out;
}

// Non-finite numbers as the texts "NaN", "Infinity" and "-Infinity", so that any result prints.
inline Json printable(const Json& value)
{
    if (auto x = value.number(); x && !std::isfinite(*x)) return Json(std::isnan(*x) ? "NaN" : *x > 0 ? "Infinity" : "-Infinity");
    if (value.isArray()) {
        Json out = Json::emptyArray();
        for (const Json& element : *value.array()) out.push(printable(element));
        return out;
    }
    if (value.isObject()) {
        Json out = Json::emptyObject();
        for (const auto& member : *value.object()) out.set(member.key, printable(member.value));
        return out;
    }
    return value;
}

// A member of a table's case; nullptr when it is left out (an absent value).
inline const Json* arg(const Json& c, const char* name) { return c.find(name); }

// The elements of a list value; none for anything else.
inline const JsonArray& arrayOf(const Json* value)
{
    static const JsonArray none;
    return value && value->isArray() ? *value->array() : none;
}

// One case of a hand-checked table: {name, function, input, arguments…, expect}, from the file
// tests/fixtures/vantri/<family>.json. A missing "input" is an absent value, which several readers
// tell apart from null.
struct FixtureCase {
    std::string family;
    Json data;
};

inline void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.family << ": " << c.data.dump(); }

inline std::vector<FixtureCase> fixtureCases(std::span<const char* const> families)
{
    std::vector<FixtureCase> out;
    for (const char* family : families) {
        Json file = vantriFixture(std::string(family) + ".json");
        for (const Json& c : *file.find("cases")->array()) out.push_back({family, c});
    }
    return out;
}

inline std::string fixtureCaseName(const ::testing::TestParamInfo<FixtureCase>& info)
{
    std::string name;
    bool gap = false;
    for (char c : info.param.family + " " + JS::string(info.param.data.find("name"))) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep && gap) name += '_';
        if (keep) name += c;
        gap = !keep;
    }
    return name;
}

// A table's functions by name: each takes the case and gives the value to compare with "expect".
using FixtureFunctions = std::map<std::string, std::function<Json(const Json&)>>;

inline void checkFixtureCase(const FixtureFunctions& functions, const Json& c)
{
    std::string function = JS::string(c.find("function"));
    auto found = functions.find(function);
    ASSERT_NE(found, functions.end()) << "no function " << function << " in the test table";
    const Json* expected = c.find("expect");
    ASSERT_NE(expected, nullptr) << "case without expect";
    EXPECT_EQ(printable(found->second(c)).dumpPretty(), expected->dumpPretty());
}

// Every function of the table has a case, and no case name repeats within a family.
inline void checkFixtureCoverage(const FixtureFunctions& functions, const std::vector<FixtureCase>& cases)
{
    std::map<std::string, int> counts;
    std::map<std::string, int> names;
    for (const FixtureCase& c : cases) {
        ++counts[JS::string(c.data.find("function"))];
        EXPECT_EQ(++names[c.family + "/" + JS::string(c.data.find("name"))], 1) << "repeated case name";
    }
    for (const auto& [name, run] : functions) EXPECT_GT(counts[name], 0) << name << " has no case";
}

// Sets the zone of date-times without one and puts the old zone back.
class ScopedZone {
public:
    explicit ScopedZone(const std::string& id) : old_(JS::timeZone()) { JS::setTimeZone(id); }
    ~ScopedZone() { JS::setTimeZone(old_); }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::string old_;
};

} // namespace kovra::test
