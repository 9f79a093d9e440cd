/*
 * Runs one table of stored settings through normalize(), parse(), isOn() and isMissing() and
 * checks that their answers agree. A literal false is the one value that turns the counter off;
 * zero, null, the text "false" and unreadable input leave it on. Normalizing writes a real boolean
 * and keeps other keys.
 */
#include <gtest/gtest.h>

#include "Vantri/LiveFeeCounter.hpp"

using namespace kovra;

TEST(LiveFeeCounter, ParseNormalizeAndTheTruthRule)
{
    struct Case {
        std::string name;
        std::optional<Json> value;
        std::string normalized; // compact JSON of normalize()
        bool on;
        // Missing means the key cannot be found; a key holding null is present, though it still
        // reads as on.
        bool missing;
    };
    auto json = [](std::string_view text) { return std::optional<Json>(Json::parse(text, {.allowFragments = true})); };
    // Json(...) makes a text that itself holds JSON, while json(...) makes the parsed value, so
    // both stored forms are covered. Text that parses to an array or a bare false counts as
    // missing.
    const std::vector<Case> cases = {
        {"text false", Json(R"({"live_fee_counter_enabled":false})"), R"({"live_fee_counter_enabled":false})", false, false},
        {"object false", json(R"({"theme":"dark","live_fee_counter_enabled":false})"),
         R"({"theme":"dark","live_fee_counter_enabled":false})", false, false},
        {"zero", json(R"({"live_fee_counter_enabled":0})"), R"({"live_fee_counter_enabled":true})", true, false},
        {"text \"false\"", json(R"({"live_fee_counter_enabled":"false"})"), R"({"live_fee_counter_enabled":true})", true, false},
        {"null", json(R"({"live_fee_counter_enabled":null})"), R"({"live_fee_counter_enabled":true})", true, false},
        {"missing key", json(R"({"theme":"dark"})"), R"({"theme":"dark","live_fee_counter_enabled":true})", true, true},
        {"empty object", json("{}"), R"({"live_fee_counter_enabled":true})", true, true},
        {"no value", std::nullopt, R"({"live_fee_counter_enabled":true})", true, true},
        {"bad text", Json("{oops"), R"({"live_fee_counter_enabled":true})", true, true},
        {"text of an array", Json("[false]"), R"({"live_fee_counter_enabled":true})", true, true},
        {"text of a fragment", Json("false"), R"({"live_fee_counter_enabled":true})", true, true},
        {"array", json("[1]"), R"({"live_fee_counter_enabled":true})", true, true},
        {"number", json("3"), R"({"live_fee_counter_enabled":true})", true, true},
    };
    for (const Case& c : cases) {
        const Json* value = c.value ? &*c.value : nullptr;
        const JsonObject normalized = LiveFeeCounter::normalize(value);
        EXPECT_EQ(Json(normalized).dump(), c.normalized) << c.name;
        EXPECT_EQ(LiveFeeCounter::isOn(LiveFeeCounter::parse(value)), c.on) << c.name;
        // Asked again on the normalized object, so normalizing must not change the answer.
        EXPECT_EQ(LiveFeeCounter::isOn(normalized), c.on) << c.name;
        EXPECT_EQ(LiveFeeCounter::isMissing(value), c.missing) << c.name;
    }
}
