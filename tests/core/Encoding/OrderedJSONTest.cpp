/*
 * Checks a JSON value type that keeps the property order of JavaScript objects and prints as
 * JSON.stringify would. Most cases send text through parse and then stringified and compare exact
 * characters, so the reader, the key ordering and the number and string printers are covered
 * together. Other tests build values in code with makeObject, array, number and quote, and hold
 * them to the same rules as parsed ones. Refused input is expected to surface as ParseError.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Encoding/OrderedJSON.hpp"

using namespace kovra;

namespace {

std::string roundTrip(std::string_view text) { return OrderedJSON::parse(text).stringified(); }

} // namespace

TEST(OrderedJSON, PrintsParsedTextsTheEcmaScriptWay)
{
    struct Case {
        const char* text;
        const char* printed;
    };
    // Keys that are array indexes come first in numeric order and the rest keep the order of
    // insertion, so b, 2, a, 1, 10 prints as 1, 2, 10, b, a. A repeated key keeps its first place
    // but takes its last value. Numbers beyond the range of a double print as null, and a lone
    // surrogate becomes U+FFFD.
    const Case cases[] = {
        {"42", "42"},
        {"true", "true"},
        {"null", "null"},
        {" \"s\" ", "\"s\""},
        {R"({"b":1,"2":2,"a":3,"1":4,"10":5})", R"({"1":4,"2":2,"10":5,"b":1,"a":3})"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":3,"b":2})"},
        {R"({"01":1,"x":0,"-1":2,"4294967295":3,"4294967294":4})", R"({"4294967294":4,"01":1,"x":0,"-1":2,"4294967295":3})"},
        {R"({"1.0":1," 1":2,"":3,"0":4})", R"({"0":4,"1.0":1," 1":2,"":3})"},
        {"[1.0, 1e21, -0, 0.0000001, 100, 1E2, 0.1]", "[1,1e+21,0,1e-7,100,100,0.1]"},
        {"[1e400, -1e400, 1e-400]", "[null,null,0]"},
        {R"(["\u0041", "\u00e9", "\/", "\ud83d\ude00"])", "[\"A\",\"\xC3\xA9\",\"/\",\"\xF0\x9F\x98\x80\"]"},
        {R"(["\ud800", "x\udc00"])", "[\"\xEF\xBF\xBD\",\"x\xEF\xBF\xBD\"]"},
        {R"(["\u0001", "\t", "\u001F", "\u007f", "\u2028"])", "[\"\\u0001\",\"\\t\",\"\\u001f\",\"\x7F\",\"\xE2\x80\xA8\"]"},
        {" {\n\t\"a\" : [ 1 , { } , [ ] ] \r\n} ", R"({"a":[1,{},[]]})"},
        {R"({"k":{"2":"x","1":"y"}})", R"({"k":{"1":"y","2":"x"}})"},
    };
    for (const auto& c : cases) EXPECT_EQ(roundTrip(c.text), c.printed) << c.text;
}

TEST(OrderedJSON, RefusesMalformedText)
{
    for (const char* text : {"", " ", "\t\n", "012", "1.", ".5", "+1", "-", "1e", "01.5", "[1,]", "{\"a\":1,}",
                             "\"\\u12", "\"\\x\"", "\"\\u+041\"", "\"\\u-000\"", "tru", "nul", "truex", "[1 2]",
                             "{\"a\" 1}", "{a:1}", "\"a\tb\"", "\"abc", "[", "{", "\"\\", "[1]]", "NaN", "\xEF\xBB\xBF" "1",
                             "{\"a\":}", "[,1]", "1 2"})
        EXPECT_THROW(OrderedJSON::parse(text), OrderedJSON::ParseError) << '"' << text << '"';
}

TEST(OrderedJSON, BoundsNesting)
{
    // 512 levels is the deepest nesting accepted. The brackets on the next line are balanced too,
    // so depth alone makes 513 fail.
    EXPECT_NO_THROW(OrderedJSON::parse(std::string(512, '[') + std::string(512, ']')));
    EXPECT_THROW(OrderedJSON::parse(std::string(513, '[') + std::string(513, ']')), OrderedJSON::ParseError);
    EXPECT_THROW(OrderedJSON::parse(std::string(100000, '{')), OrderedJSON::ParseError);
}

TEST(OrderedJSON, ArrayIndexKeys)
{
    struct Case {
        const char* key;
        std::optional<uint64_t> index;
    };
    // An index is a canonical decimal from 0 to 2^32 − 2, which makes 4294967295 the first number
    // past the range. "01" and "+1" fail because writing the number back would not give the same
    // text.
    const Case cases[] = {
        {"0", 0u}, {"1", 1u}, {"10", 10u}, {"4294967294", 4294967294u}, {"4294967295", std::nullopt},
        {"01", std::nullopt}, {"-1", std::nullopt}, {"1.0", std::nullopt}, {" 1", std::nullopt}, {"", std::nullopt},
        {"99999999999", std::nullopt}, {"1a", std::nullopt}, {"+1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(OrderedJSON::arrayIndex(c.key), c.index) << '"' << c.key << '"';
}

TEST(OrderedJSON, QuoteEscapesOnlyWhatJsonStringifyEscapes)
{
    EXPECT_EQ(OrderedJSON::quote("a/b"), "\"a/b\"");
    EXPECT_EQ(OrderedJSON::quote("\b\t\n\f\r\"\\"), R"("\b\t\n\f\r\"\\")");
    // The length is given because the text starts with a NUL byte, which would otherwise end the
    // literal and leave an empty string.
    EXPECT_EQ(OrderedJSON::quote(std::string("\x00\x01\x1f", 3)), R"("\u0000\u0001\u001f")");
    EXPECT_EQ(OrderedJSON::quote("\x7f\xE2\x80\xA8\xE2\x80\xA9\xC3\xA9"), "\"\x7f\xE2\x80\xA8\xE2\x80\xA9\xC3\xA9\"");
}

TEST(OrderedJSON, EqualityIsEqualityOfPrintedText)
{
    EXPECT_EQ(OrderedJSON::parse("[1]"), OrderedJSON::parse("[1.0]"));
    EXPECT_EQ(OrderedJSON::number(0), OrderedJSON::number(-0.0));
    // JSON has no text for NaN or infinity; both print as null and therefore equal null().
    EXPECT_EQ(OrderedJSON::number(std::numeric_limits<double>::quiet_NaN()), OrderedJSON::null());
    EXPECT_EQ(OrderedJSON::number(std::numeric_limits<double>::infinity()), OrderedJSON::null());
    // Ordinary keys print in insertion order, so swapping them changes the text. Index keys are
    // sorted first, so both objects on the next line print as {"1":2,"2":1}.
    EXPECT_NE(OrderedJSON::parse(R"({"a":1,"b":2})"), OrderedJSON::parse(R"({"b":2,"a":1})"));
    EXPECT_EQ(OrderedJSON::parse(R"({"2":1,"1":2})"), OrderedJSON::parse(R"({"1":2,"2":1})"));
    EXPECT_NE(OrderedJSON::parse("\"1\""), OrderedJSON::parse("1"));
}

TEST(OrderedJSON, MakeObjectAndAccessors)
{
    std::vector<OrderedJSON::Pair> pairs;
    pairs.emplace_back("b", OrderedJSON::number(1));
    pairs.emplace_back("3", OrderedJSON::string("three"));
    pairs.emplace_back("b", OrderedJSON::number(2));
    pairs.emplace_back("0", OrderedJSON::boolean(false));
    auto object = OrderedJSON::makeObject(std::move(pairs));
    EXPECT_EQ(object.stringified(), R"({"0":false,"3":"three","b":2})");
    EXPECT_EQ(object.kind(), OrderedJSON::Kind::object);
    // An ASSERT, since the next line dereferences the pointer.
    ASSERT_NE(object["3"], nullptr);
    EXPECT_EQ(*object["3"]->stringValue(), "three");
    EXPECT_EQ(object["missing"], nullptr);
    // stringValue gives a null pointer for a value that is not a string, here the number 2.
    EXPECT_EQ(object["b"]->stringValue(), nullptr);
    // Lookup by key finds object members only; "0" does not reach the first element of an array.
    EXPECT_EQ(OrderedJSON::parse("[1]")["0"], nullptr);
    EXPECT_EQ(OrderedJSON::array({OrderedJSON::null(), OrderedJSON::string("x")}).stringified(), "[null,\"x\"]");
}
