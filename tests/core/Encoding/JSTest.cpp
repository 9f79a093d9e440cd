/*
 * Checks helpers that give JSON values JavaScript's loose behaviour: conversion to numbers and
 * strings, truthiness, fallback chains, date reading and stable sorting. Most tests walk a table,
 * parse its JSON text and compare the outcome, with nullptr standing for an absent value as
 * distinct from JSON null. Doubles that may be NaN or negative zero go through a bitwise
 * comparison. The date tests depend on a settable time zone shared through JS, which a scope guard
 * changes and restores.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "Encoding/JS.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Fragments must be allowed because many cases are bare values such as 42 or null, with no array
// or object around them.
Json parse(std::string_view text) { return Json::parse(text, {.allowFragments = true}); }

// Equal doubles, where NaN equals NaN and -0 differs from 0.
::testing::AssertionResult sameDouble(double expected, double actual)
{
    // NaN is handled first because its sign and payload bits can differ between two results that
    // are both right.
    if (std::isnan(expected) && std::isnan(actual)) return ::testing::AssertionSuccess();
    // The == operator would call 0 and -0 equal; their bit patterns differ in the sign bit.
    if (std::bit_cast<uint64_t>(expected) == std::bit_cast<uint64_t>(actual)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Sets the zone for date-times without one and puts the old zone back.
class ScopedZone {
public:
    // The member is initialised before the body runs, so it holds the zone that was set before
    // this one.
    explicit ScopedZone(const char* id) : old_(JS::timeZone()) { JS::setTimeZone(id); }
    // Runs on an early return from a failed ASSERT too, so a failing test does not leak its zone
    // into the next. Nested guards unwind in reverse order.
    ~ScopedZone() { JS::setTimeZone(old_); }

private:
    std::string old_;
};

} // namespace

TEST(JS, NumberOfLooseValues)
{
    struct Case {
        const char* json; // nullptr: absent
        double value;
    };
    // Absent is NaN while null is 0. An empty array counts as 0, an array holding one number or
    // numeric string counts as that number even when nested, and [1,2] is NaN.
    const Case cases[] = {
        {nullptr, kNaN}, {"null", 0}, {"true", 1}, {"false", 0}, {"42", 42}, {"-0", -0.0}, {"1.5", 1.5},
        {"\"\"", 0}, {"\" 42\\n\"", 42}, {"[]", 0}, {"[\"7\"]", 7}, {"[7]", 7}, {"[null]", kNaN}, {"[[]]", 0},
        {"[[\"3\"]]", 3}, {"[1,2]", kNaN}, {"{}", kNaN}, {"\"0x1F\"", 31},
    };
    for (const auto& c : cases) {
        // The absent case must not reach parse, since a string_view cannot be built from a null
        // pointer.
        if (!c.json) {
            EXPECT_TRUE(sameDouble(c.value, JS::number(nullptr))) << "absent";
            continue;
        }
        EXPECT_TRUE(sameDouble(c.value, JS::number(parse(c.json)))) << c.json;
    }
}

TEST(JS, ParseNumberTable)
{
    struct Case {
        const char* text;
        double value;
    };
    // Blank text is 0, not NaN, and radix prefixes accept no sign. Overflow gives an infinity and
    // underflow a zero that keeps its sign, so -1e-400 is -0. The literal before "1" is split
    // because the digit would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"", 0}, {"   ", 0}, {" \n\r\t\v\f", 0}, {"\xEF\xBB\xBF", 0}, {"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", 0},
        {" 42\n", 42}, {"00012", 12}, {"-0", -0.0}, {"1.", 1}, {".5", 0.5}, {"-.5", -0.5}, {"+5", 5},
        {"1e3", 1000}, {"1E+3", 1000}, {"2.5e-3", 0.0025},
        {"1e", kNaN}, {".", kNaN}, {"e5", kNaN}, {"1,000", kNaN}, {"1_000", kNaN}, {"12px", kNaN}, {"NaN", kNaN},
        {"1 2", kNaN},
        {"0x1F", 31}, {"0X1f", 31}, {"0o17", 15}, {"0b101", 5}, {"0B11", 3}, {"0O7", 7},
        {"0x", kNaN}, {"0b102", kNaN}, {"0o8", kNaN}, {"0xG", kNaN}, {"-0x10", kNaN}, {"+0x10", kNaN},
        {"Infinity", kInf}, {"+Infinity", kInf}, {"-Infinity", -kInf},
        {"infinity", kNaN}, {"INFINITY", kNaN}, {"Inf", kNaN},
        {"1e400", kInf}, {"-1e400", -kInf}, {"1e-400", 0}, {"-1e-400", -0.0},
        {"\xC2\xA0 7 \xE3\x80\x80", 7},   // no-break and ideographic spaces
        {"\xE2\x80\x8B" "1", kNaN},       // a zero-width space is not white space
        {"\xEF\xBC\x91", kNaN},           // a full-width digit is not a digit
    };
    for (const auto& c : cases) EXPECT_TRUE(sameDouble(c.value, JS::parseNumber(c.text))) << '"' << c.text << '"';
}

// node's Number(s) for ~500 texts; where the rules here deliberately differ (U+0085 trimmed,
// radix digits accumulated in double precision), the fixture carries node's answer and ours.
TEST(JS, ParseNumberMatchesNodeFixture)
{
    auto fixture = nlohmann::json::parse(test::readFile(std::string(KOVRA_FIXTURES_DIR) + "/js-conversions.json"));
    // The fixture stores doubles as the hex digits of their bits, as JSON numbers have no infinity
    // or NaN: "3ff0000000000000" is 1. NaN has its own word, since its bits are not unique.
    auto toDouble = [](const std::string& bits) {
        return bits == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::bit_cast<double>(std::stoull(bits, nullptr, 16));
    };
    std::size_t differing = 0;
    for (const auto& entry : fixture.at("numbers")) {
        auto text = entry.at("text").get<std::string>();
        EXPECT_TRUE(sameDouble(toDouble(entry.at("bits")), JS::parseNumber(text))) << '"' << text << '"';
        // An entry with node's answer marks a deliberate difference. Requiring the result to
        // differ from it exposes an exception that no longer applies.
        if (entry.contains("node")) {
            ++differing;
            EXPECT_FALSE(sameDouble(toDouble(entry.at("node")), JS::parseNumber(text))) << '"' << text << '"';
        }
    }
    EXPECT_GE(fixture.at("numbers").size(), 500u);
    // Ensures that the branch for differences ran at least once.
    EXPECT_GT(differing, 0u);
}

TEST(JS, StringOfLooseValues)
{
    struct Case {
        const char* json;
        const char* text;
    };
    // Null inside an array becomes empty text, and nested arrays join into the same comma list.
    // The long integer is first rounded to a double, then written with the shortest digits that
    // identify it, padded with a zero: ...678 becomes ...680.
    const Case cases[] = {
        {"null", "null"}, {"true", "true"}, {"false", "false"}, {"1.0", "1"}, {"0.1", "0.1"}, {"-0", "0"},
        {"1e21", "1e+21"}, {"[1,\"a\",null,[2,3]]", "1,a,,2,3"}, {"[]", ""}, {"{}", "[object Object]"},
        {"\"text\"", "text"}, {"[[null]]", ""}, {"[{}]", "[object Object]"}, {"123456789012345678", "123456789012345680"},
    };
    EXPECT_EQ(JS::string(nullptr), "undefined");
    for (const auto& c : cases) EXPECT_EQ(JS::string(parse(c.json)), c.text) << c.json;
    // Built directly, because JSON text cannot express NaN or an infinity.
    EXPECT_EQ(JS::string(Json(kNaN)), "NaN");
    EXPECT_EQ(JS::string(Json(-kInf)), "-Infinity");
}

TEST(JS, TruthyAndNullish)
{
    EXPECT_FALSE(JS::truthy(nullptr));
    for (const char* json : {"null", "false", "0", "-0", "\"\""}) EXPECT_FALSE(JS::truthy(parse(json))) << json;
    EXPECT_FALSE(JS::truthy(Json(kNaN)));
    // Strings are judged by being empty or not, never by their content, so "0" and "false" are
    // truthy, as are empty arrays and objects.
    for (const char* json : {"true", "1", "-1", "\"0\"", "\"false\"", "\" \"", "[]", "{}"})
        EXPECT_TRUE(JS::truthy(parse(json))) << json;
    EXPECT_TRUE(JS::truthy(Json(kInf)));

    EXPECT_TRUE(JS::isNullish(nullptr));
    EXPECT_TRUE(JS::isNullish(parse("null")));
    for (const char* json : {"false", "0", "\"\"", "[]"}) EXPECT_FALSE(JS::isNullish(parse(json))) << json;
}

TEST(JS, CoalesceAndOrTable)
{
    // Named values are needed because both functions return one of the pointers they were given,
    // and the checks compare addresses.
    const Json null = nullptr, zero = 0, empty = "", x = "x";
    EXPECT_EQ(JS::coalesce({nullptr, &null, &zero}), &zero);
    // When no item qualifies, the last one is returned whatever it is, which is why swapping the
    // two items in the next line gives nullptr.
    EXPECT_EQ(JS::coalesce({nullptr, &null}), &null);
    EXPECT_EQ(JS::coalesce({&null, nullptr}), nullptr);
    EXPECT_EQ(JS::coalesce({}), nullptr);
    // Here 0 and "" are skipped as falsy, whereas coalesce stops at 0.
    EXPECT_EQ(JS::logicalOr({&zero, &empty, &x}), &x);
    EXPECT_EQ(JS::logicalOr({&zero, &empty}), &empty);
    EXPECT_EQ(JS::logicalOr({nullptr, &null}), &null);
    EXPECT_EQ(JS::logicalOr({}), nullptr);
}

TEST(JS, FiniteTurnsEveryNonFiniteIntoZero)
{
    EXPECT_EQ(JS::finite(nullptr), 0);
    // The text converts to NaN first, which then becomes 0; the infinities below take the same
    // path.
    EXPECT_EQ(JS::finite(parse("\"abc\"")), 0);
    EXPECT_EQ(JS::finite(parse("\"Infinity\"")), 0);
    EXPECT_EQ(JS::finite(parse("\"-Infinity\"")), 0);
    EXPECT_EQ(JS::finite(parse("\" 2.5 \"")), 2.5);
    EXPECT_EQ(JS::finite(parse("true")), 1);
}

TEST(JS, DateMsTable)
{
    ScopedZone zone("Asia/Kolkata"); // +05:30 all year, so local times have one fixed answer
    const double day = 1705276800000; // 2024-01-15T00:00:00Z
    // 10.5 hours are 37800000 ms; the 5.5 hours of the zone are 19800000 ms.
    const double at1030 = day + 37800000;
    const double ist = 19800000;
    struct Case {
        const char* text;
        double ms;
    };
    // A date alone is taken as UTC, while a date with a time but no zone is local, hence the "-
    // ist". Fractions are cut to milliseconds, not rounded: .9999 gives 999. Day 30 of February
    // rolls over to 1 March, but day 32 is refused. An offset is subtracted, so -06:39 adds
    // 23940000 ms.
    const Case cases[] = {
        {"2024-01-15", day},
        {"2024", 1704067200000},
        {"2024-03", 1709251200000},
        {"2024-01-15T10:30:00Z", at1030},
        {"2024-01-15t10:30:00z", at1030},
        {"2024-01-15T10:30:00.123Z", at1030 + 123},
        {"2024-01-15T10:30:00,5Z", at1030 + 500},
        {"2024-01-15T10:30:00.9999Z", at1030 + 999},
        {"2024-01-15T10:30:00.123456789Z", at1030 + 123},
        {"2024-01-15T10:30:00+02:00", at1030 - 7200000},
        {"2024-01-15T10:30:00+0200", at1030 - 7200000},
        {"2024-01-15T10:30:00-06:39", 1705338540000},
        {"2024-01-15T10:30:00+05:99", at1030 - 5 * 3600000 - 99 * 60000}, // minutes are not range-checked
        {"2024-01-15 10:30", at1030 - ist},
        {"2024-01-15T10:30", at1030 - ist},
        {"2024-01-15T10:30:00 Z", at1030},
        {"2024-01-15T10:30:00\n\tZ", at1030},
        {"+002024-01-15", day},
        {"  2024-01-15\t", day},
        {"\xC2\xA0" "2024-01-15", day},
        {"2024-01-15\n", day},     // a trailing line break is taken by the optional white space
        {"2024-02-30", 1709251200000},
        {"2024-01-15T24:00", day + 86400000 - ist},
        {"2024-01-15+01:00", day - 3600000},   // a zone after a date without time
        {"2024-0500", 1704085200000},          // read as 2024 with the zone -05:00
        {"2024-01-1530", day - 14 * 86400000 + 15 * 3600000 + 30 * 60000}, // 2024-01 with zone -15:30
        {"-000001-01-01T00:00:00Z", -62198755200000},
        {"1582-10-04T00:00:00Z", -12220243200000},
        {"1969-12-31T23:59:59.999Z", -1}, // whole milliseconds, also before 1970
        {"+275760-09-13T00:00:00Z", 8.64e15},
        // unreadable
        {"2024-13-01", kNaN}, {"2024-01-32", kNaN}, {"2024-00-10", kNaN}, {"2024-01-00", kNaN},
        {"2024-01-15T25:00", kNaN}, {"2024-01-15T10:60", kNaN}, {"2024-01-15T10:30:60", kNaN},
        {"2024-01-15T10", kNaN}, {"15/01/2024", kNaN}, {"Jan 15 2024", kNaN}, {"1705314600000", kNaN}, {"", kNaN},
        {"\n2024-01-15", kNaN}, {"2024-01-15T10:30:00+99:00", kNaN}, {"2024-01-15T10:30:00.Z", kNaN},
        {"2024-01-15T10:30:00Zz", kNaN}, {"20240", kNaN}, {"2024-1-5", kNaN},
        {"+275760-09-13T00:00:00.001Z", kNaN}, {"-271821-04-19T23:59:59.999Z", kNaN}, // beyond the time values
    };
    for (const auto& c : cases) EXPECT_TRUE(sameDouble(c.ms, JS::dateMs(Json(c.text)))) << '"' << c.text << '"';

    // Numbers pass through as milliseconds already, even infinity.
    EXPECT_TRUE(sameDouble(1705314600000, JS::dateMs(Json(1705314600000.0))));
    EXPECT_TRUE(std::isnan(JS::dateMs(Json(kNaN))));
    EXPECT_EQ(JS::dateMs(Json(kInf)), kInf);
    // Other types are not converted: true is not 1 here, and an array is not unwrapped to its
    // single item as in JS::number.
    for (const char* json : {"true", "null", "[]", "{}", "[\"2024-01-15\"]"}) EXPECT_TRUE(std::isnan(JS::dateMs(parse(json)))) << json;
    EXPECT_TRUE(std::isnan(JS::dateMs(nullptr)));
}

TEST(JS, DateMsFollowsTheSettableZone)
{
    {
        // The inner block ends this guard before the UTC one is made, so the zone is back to its
        // earlier value in between.
        ScopedZone zone("America/New_York");
        EXPECT_EQ(JS::dateMs(Json("2024-01-15 10:30")), 1705314600000 + 5 * 3600000);  // EST
        EXPECT_EQ(JS::dateMs(Json("2024-07-15T10:30")), 1721039400000 + 4 * 3600000);  // EDT
        EXPECT_EQ(JS::dateMs(Json("2024-01-15")), 1705276800000);                      // date only: UTC
        // 01:30 at UTC-4 is 05:30 UTC; the second passing, at UTC-5, would be an hour later.
        EXPECT_EQ(JS::dateMs(Json("2024-11-03T01:30")), 1730611800000); // the hour passed twice: the earlier (EDT)
        EXPECT_EQ(JS::timeZone(), "America/New_York");
    }
    ScopedZone zone("UTC");
    EXPECT_EQ(JS::dateMs(Json("2024-01-15T10:30")), 1705314600000);
}

TEST(JS, SortedIsStableAndToleratesAnyCompare)
{
    std::vector<int> items{5, 3, 5, 1, 3, 9, 0};
    // A compare that returns 0 for each pair, or NaN as below, must leave the order unchanged.
    EXPECT_EQ(JS::sorted(items, [](int, int) { return 0.0; }), items);
    EXPECT_EQ(JS::sorted(items, [](int, int) { return std::numeric_limits<double>::quiet_NaN(); }), items);

    std::vector<std::pair<double, char>> tagged{{2, 'a'}, {3, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}};
    // A positive result puts the first argument after the second: for 2 and 3 it is 3 - 2 = 1, so
    // 3 comes first. The letters show that equal keys keep their input order.
    auto descending = JS::sorted(tagged, [](const auto& a, const auto& b) { return b.first - a.first; });
    std::vector<std::pair<double, char>> expected{{3, 'b'}, {3, 'e'}, {2, 'a'}, {2, 'c'}, {1, 'd'}};
    EXPECT_EQ(descending, expected);

    // An inconsistent compare gives some order of the same items, never a crash or a loop.
    std::mt19937 random(7);
    std::vector<int> many(1000);
    for (int i = 0; i < 1000; ++i) many[static_cast<std::size_t>(i)] = i;
    // The cast comes before the subtraction, because 0 - 1 in the generator's unsigned type would
    // wrap instead of giving -1.
    auto shuffled = JS::sorted(many, [&](int, int) { return static_cast<double>(random() % 3) - 1; });
    // Sorting back with a proper order shows that no item was lost or doubled, whatever order came
    // out.
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, many);
    EXPECT_TRUE(JS::sorted(std::vector<int>{}, [](int, int) { return 0; }).empty());
}
