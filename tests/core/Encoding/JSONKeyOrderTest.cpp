/*
 * Checks that object names are listed in the order they stand in JSON text, and that loose JSON
 * values are told apart by type. The key tests pass raw text through one helper, with or without
 * the name of a member whose object is wanted. The value tests parse one array and address its
 * items by position.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Encoding/JSONKeyOrder.hpp"
#include "Encoding/JSONValues.hpp"

using namespace kovra;

namespace {

using Keys = std::vector<std::string>;

// Without a key the top-level names are listed; with one, those of the object under that key.
Keys keys(std::string_view text, std::optional<std::string_view> key = std::nullopt)
{
    return JSONKeyOrder::keys(asBytes(text), key);
}

} // namespace

TEST(JSONKeyOrder, TopLevelKeysInDocumentOrder)
{
    struct Case {
        const char* text;
        Keys keys;
    };
    // A repeated name keeps its first place, escapes are decoded before names are compared, and
    // brackets or quotes inside strings do not disturb the nesting. A name cut off before its
    // closing quote is not listed.
    const Case cases[] = {
        {"", {}},
        {"  \n ", {}},
        {"[1,2]", {}},
        {R"({"b":1,"a":2,"c":3})", {"b", "a", "c"}},
        {R"({"b":1,"a":2,"b":3})", {"b", "a"}},
        {R"({"\u0041":1,"x\"y":2})", {"A", "x\"y"}},
        {R"({"s":"[{\"}]","t":{"u":[1,{"v":2}]},"w":[[],{}],"z":null})", {"s", "t", "w", "z"}},
        {R"( { "a" : true , "b" : -1.5e3 , "c" : "x" } )", {"a", "b", "c"}},
        {"{}", {}},
        // malformed text ends the scan: the names read so far
        {R"({"a":1,"b":2,3:4,"c":5})", {"a", "b"}},
        {R"({"a":1,"b)", {"a"}},
        {R"({"a":1,"\x":2})", {"a"}},
        // canonically equivalent names are one name: é precomposed and e + combining acute
        {"{\"\xC3\xA9\":1,\"e\xCC\x81\":2}", {"\xC3\xA9"}},
    };
    for (const auto& c : cases) EXPECT_EQ(keys(c.text), c.keys) << c.text;
}

TEST(JSONKeyOrder, KeysOfTheObjectUnderAKey)
{
    const char* chart = R"({"before":1,"data":{"z":[1],"y":{"n":1},"x":2,"z":3},"after":{"q":1}})";
    EXPECT_EQ(keys(chart, "data"), (Keys{"z", "y", "x"}));
    EXPECT_EQ(keys(chart, "after"), (Keys{"q"}));
    EXPECT_EQ(keys(chart, "before"), Keys{});     // not an object
    EXPECT_EQ(keys(chart, "missing"), Keys{});
    EXPECT_EQ(keys(R"({"data":{"a":1},"data":{"b":2}})", "data"), (Keys{"a"})); // the first one only
    // The key is matched at the top level only, so the "data" nested in "x" is passed over.
    EXPECT_EQ(keys(R"({"x":{"data":{"deep":1}},"data":{"top":1}})", "data"), (Keys{"top"}));
    EXPECT_EQ(keys(R"({"a":1,"b":)", "data"), Keys{});
    // The key is matched by canonical equivalence too: the text spells it as e plus an accent, the
    // caller precomposed.
    EXPECT_EQ(keys("{\"e\xCC\x81\":{\"k\":1}}", "\xC3\xA9"), (Keys{"k"}));
}

TEST(JSONValues, TellsBooleansFromNumbers)
{
    Json values = Json::parse(R"([true,false,0,1,"1",null,1.5])");
    auto at = [&](std::size_t i) { return values.at(i); };
    EXPECT_TRUE(JSONValues::isBool(at(0)));
    EXPECT_TRUE(JSONValues::isBool(at(1)));
    // Items 2 and 3 are the numbers 0 and 1, which must not pass for false and true.
    for (std::size_t i = 2; i < 7; ++i) EXPECT_FALSE(JSONValues::isBool(at(i))) << i;
    EXPECT_FALSE(JSONValues::isBool(nullptr));

    // Nothing is converted here, unlike in JS::number, which turns true into 1: booleans and
    // numeric strings give no number.
    EXPECT_EQ(JSONValues::number(at(0)), std::nullopt);
    EXPECT_EQ(JSONValues::number(at(2)), 0.0);
    EXPECT_EQ(JSONValues::number(at(3)), 1.0);
    EXPECT_EQ(JSONValues::number(at(4)), std::nullopt);
    EXPECT_EQ(JSONValues::number(at(5)), std::nullopt);
    EXPECT_EQ(JSONValues::number(at(6)), 1.5);
    EXPECT_EQ(JSONValues::number(nullptr), std::nullopt);
}
