/*
 * Checks the Json value from text to tree and back: parsing, lookups, exact and rounded numbers,
 * the compact and pretty writers, and wiping. Most tests pass a literal through a small helper
 * that either accepts a bare scalar or turns a refusal into its message, then compare with a table
 * of expected texts. Where the input is generated, nlohmann::json or the document's own parts,
 * dumped one by one, supply the expected text. The tests share no state, and the generators have
 * fixed seeds, so a failing round comes back on the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "Encoding/FloatText.hpp"
#include "Encoding/Json.hpp"

using namespace kovra;

namespace {

// By default a top-level scalar is refused, so the tests that read a lone number or string need
// allowFragments.
Json fragment(std::string_view text) { return Json::parse(text, {.allowFragments = true}); }

// Turns the outcome into one comparable string. An accepted text gives "(accepted)", which matches
// none of the expected messages, so a missing refusal shows up as a plain mismatch. An exception
// of another type is not caught and fails the test.
std::string errorOf(std::string_view text, const JsonParseOptions& options = {})
{
    try {
        Json::parse(text, options);
    } catch (const JsonError& error) {
        return error.what();
    }
    return "(accepted)";
}

} // namespace

TEST(Json, ParsesEveryKindAndKeepsInsertionOrder)
{
    // The names z, a, m are deliberately out of alphabetical order: a container that sorts its
    // keys would fail here.
    Json value = Json::parse(R"({"z":1,"a":[true,false,null,"s",-2.5],"m":{"k":"v"}})");
    ASSERT_TRUE(value.isObject());
    std::vector<std::string> keys;
    for (const auto& member : *value.object()) keys.push_back(member.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"z", "a", "m"}));
    EXPECT_EQ(value.dump(), R"({"z":1,"a":[true,false,null,"s",-2.5],"m":{"k":"v"}})");
    EXPECT_EQ(*value.find("m")->find("k")->string(), "v");
    EXPECT_EQ(value.find("a")->at(4)->number(), -2.5);
    // The array has five items, so index 5 is one past the end: the answer is a null pointer, not
    // an exception.
    EXPECT_EQ(value.find("a")->at(5), nullptr);
}

TEST(Json, RepeatedKeyKeepsFirstPlaceAndLastValue)
{
    // The second "a" overwrites the value 1 with 3 but stays ahead of "b".
    EXPECT_EQ(Json::parse(R"({"a":1,"b":2,"a":3})").dump(), R"({"a":3,"b":2})");
    // The same with an indexed object: more members than the direct-search limit.
    std::string text = "{";
    // Each round leaves a trailing comma, which the repeated "k3" after the loop needs. The text
    // then has 41 members and the object 40.
    for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k3\":\"again\"}";
    Json big = Json::parse(text);
    EXPECT_EQ(big.size(), 40u);
    // Slot 3 still belongs to k3 and carries the later value, so the repeat was found through the
    // index and not appended.
    EXPECT_EQ(*big.object()->members()[3].value.string(), "again");
    EXPECT_EQ(*big.find("k39")->exactInt64(), 39);
}

TEST(Json, LookupsTellAbsentFromNullAndNeverInsert)
{
    const Json value = Json::parse(R"({"present":null})");
    // A member holding null gives a pointer to a null value, an absent one gives a null pointer.
    // ASSERT stops the test before the next line could dereference nothing.
    ASSERT_NE(value.find("present"), nullptr);
    EXPECT_TRUE(value.find("present")->isNull());
    EXPECT_EQ(value.find("missing"), nullptr);
    EXPECT_EQ(value.size(), 1u);
    // A lookup of the wrong kind answers nullptr as well: find does not take "0" as an array
    // index, and at does not number an object's members.
    EXPECT_EQ(fragment("[1]").find("0"), nullptr);
    EXPECT_EQ(fragment("\"s\"").find("s"), nullptr);
    EXPECT_EQ(fragment("{}").at(0), nullptr);
}

TEST(Json, ObjectsStayCorrectAcrossIndexGrowthAndErase)
{
    JsonObject object;
    for (int i = 0; i < 5000; ++i) object.set("key" + std::to_string(i), i);
    for (int i = 0; i < 5000; i += 7) ASSERT_EQ(*object.find("key" + std::to_string(i))->exactInt64(), i);
    EXPECT_EQ(object.find("key5000"), nullptr);
    // Setting an existing name replaces the value in its slot, so position 10 must still be key10.
    object.set("key10", "replaced");
    EXPECT_EQ(object.members()[10].key, "key10");
    EXPECT_EQ(*object.members()[10].value.string(), "replaced");
    // Erasing the first member moves the later ones up by one, so key1 lands in slot 0 and key4999
    // in slot 4998. Looking up key4999 afterwards fails if the index still holds the old
    // positions.
    EXPECT_TRUE(object.erase("key0"));
    EXPECT_FALSE(object.erase("key0"));
    EXPECT_EQ(object.members()[0].key, "key1");
    EXPECT_EQ(*object.find("key4999")->exactInt64(), 4999);
    EXPECT_EQ(object.find("key0"), nullptr);
    // The copy must answer lookups by itself, and equal the source after the erase as well.
    JsonObject copy = object;
    EXPECT_EQ(*copy.find("key2500")->exactInt64(), 2500);
    EXPECT_EQ(copy, object);
}

TEST(Json, NumbersKeepExactIntegersApartFromDoubles)
{
    struct Case {
        const char* text;
        const char* printed;
        std::optional<int64_t> int64;
        std::optional<uint64_t> uint64;
    };
    // An empty optional means the value does not fit that type exactly. 9007199254740993 is 2^53 +
    // 1, which a double cannot hold, so its exact print proves that integers are not routed
    // through one. Notation does not matter: 1.0 and 1e2 are whole and read as integers, while
    // 1e21 is whole but beyond 64 bits.
    const Case cases[] = {
        {"0", "0", 0, 0u},
        {"-0", "0", 0, 0u},
        {"9007199254740993", "9007199254740993", 9007199254740993, 9007199254740993u},
        {"-9223372036854775808", "-9223372036854775808", std::numeric_limits<int64_t>::min(), std::nullopt},
        {"18446744073709551615", "18446744073709551615", std::nullopt, std::numeric_limits<uint64_t>::max()},
        {"18446744073709551616", "18446744073709552000", std::nullopt, std::nullopt}, // beyond 64 bits: a double
        {"1.0", "1", 1, 1u},
        {"1e2", "100", 100, 100u},
        {"1.5", "1.5", std::nullopt, std::nullopt},
        {"-3", "-3", -3, std::nullopt},
        {"1e21", "1e+21", std::nullopt, std::nullopt},
        {"0.0000001", "1e-7", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Json value = fragment(c.text);
        EXPECT_EQ(value.dump(), c.printed) << c.text;
        EXPECT_EQ(value.exactInt64(), c.int64) << c.text;
        EXPECT_EQ(value.exactUInt64(), c.uint64) << c.text;
    }
    // Negative zero prints as "0" in the table above, yet number() keeps its sign.
    EXPECT_TRUE(std::signbit(*fragment("-0").number()));
    // number() gives the nearest double: 2^53 + 1 lies halfway between two doubles and rounds to
    // the even one, 2^53.
    EXPECT_EQ(*fragment("9007199254740993").number(), 9007199254740992.0);
    EXPECT_EQ(Json(int64_t{-5}).dump(), "-5");
    EXPECT_EQ(Json(uint64_t{18446744073709551615u}).dump(), "18446744073709551615");
    EXPECT_EQ(Json(0.5).dump(), "0.5");
}

// Doubles print as ECMAScript prints them (the text stored files and peers hold): the shortest
// digits that read back to the same double, plain from 10^-6 up to below 10^21, else with an
// exponent. Each text reads back to the very same double.
TEST(Json, DoublesPrintShortestRoundTripText)
{
    struct Case {
        double value;
        const char* printed;
    };
    // The rows sit on both sides of the switches in notation: 1e-6 is written out while 1e-7 takes
    // an exponent, and 1e20 is written out while 1e21 takes one. 5e-324 is the smallest positive
    // double, and 1.7976931348623157e308 the largest finite one.
    const Case cases[] = {
        {0.1, "0.1"},
        {-0.1, "-0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.1 + 0.7, "0.7999999999999999"},
        {1.0 / 3, "0.3333333333333333"},
        {-2.0 / 3, "-0.6666666666666666"},
        {4.35, "4.35"},
        {123.456, "123.456"},
        {1234.5678, "1234.5678"},
        {123456789.12345679, "123456789.12345679"},
        {8589934592.000001, "8589934592.000002"}, // the nearest double
        {1.0, "1"},
        {-2.5, "-2.5"},
        {100.0, "100"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e-6, "0.000001"},
        {1.234e-6, "0.000001234"},
        {1e-5, "0.00001"},
        {1e-7, "1e-7"},
        {1.5e-7, "1.5e-7"},
        {-9.87654321e-10, "-9.87654321e-10"},
        {5e-324, "5e-324"},
        {2.2250738585072014e-308, "2.2250738585072014e-308"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-1.7976931348623157e308, "-1.7976931348623157e+308"},
        {1.5e300, "1.5e+300"},
        {1e20, "100000000000000000000"},
        {999999999999999868928.0, "999999999999999900000"},
        {1e21, "1e+21"},
        {1.2345678901234568e22, "1.2345678901234568e+22"},
        {9007199254740992.0, "9007199254740992"},
        {9007199254740994.0, "9007199254740994"},
        {123456789012345678.0, "123456789012345680"},
        {9223372036854775808.0, "9223372036854776000"},
        {18446744073709551616.0, "18446744073709552000"},
    };
    for (const auto& c : cases) {
        const std::string text = Json(c.value).dump();
        EXPECT_EQ(text, c.printed) << c.printed;
        const double back = *fragment(text).number();
        // Zero is compared by value because -0.0 prints as "0" and comes back without its sign, so
        // the bits would differ.
        if (c.value == 0) {
            EXPECT_EQ(back, 0.0) << c.printed;
        } else {
            // Comparing bits demands the identical double, with no tolerance for a neighbour.
            EXPECT_EQ(std::bit_cast<uint64_t>(back), std::bit_cast<uint64_t>(c.value)) << c.printed;
        }
        // Inside a document too, where the writer sizes its buffer before it prints.
        EXPECT_EQ(Json(JsonArray{Json(c.value), Json(c.value)}).dump(), std::string("[") + c.printed + "," + c.printed + "]");
    }
    EXPECT_THROW(Json(std::numeric_limits<double>::quiet_NaN()).dump(), JsonError);
    EXPECT_THROW(Json(-std::numeric_limits<double>::infinity()).dump(), JsonError);
}

// Decimals are written and read digit for digit, where a double would drift: amounts reach a
// peer exactly as they were signed.
// The writer sizes its buffer by a bound per number taken from the double alone; an exact decimal
// may carry one digit more than a double and lie just below 1 where its double is 1.
TEST(Json, DecimalTextsFitTheWritersBound)
{
    // With 18 places the first value is 0.999999999999999999, twenty characters, while its nearest
    // double is 1. The allowance of 2 on top of the bound covers such cases. Going up to 30 places
    // also reaches the exponent form, since 18 digits shifted by 30 places lie below 10^-6.
    for (int64_t units : {int64_t{999'999'999'999'999'999}, int64_t{-999'999'999'999'999'999}, int64_t{100'000'000'000'000'001},
                          int64_t{123'456'789'012'345'678}, int64_t{-1}, int64_t{7}, int64_t{0}})
        for (int places = 0; places <= 30; ++places) {
            const JsonNumber number = JsonNumber::decimal(units, places);
            EXPECT_LE(Json(number).dump().size(), FloatText::ecmaScriptBound(number.value()) + 2) << units << " " << places;
        }
}

TEST(Json, DecimalsKeepTheirDigits)
{
    struct Case {
        int64_t units;
        int places;
        const char* printed;
    };
    // The value is units divided by 10^places, with trailing zeros dropped: 12'500'000 with 6
    // places is 12.5, and 1'000'000 with 6 places is 1.
    const Case built[] = {
        {12'500'000, 6, "12.5"},
        {300'000, 6, "0.3"},
        {8'589'934'592'000'001, 6, "8589934592.000001"}, // between two doubles
        {9'007'199'254'740'993, 6, "9007199254.740993"},
        {std::numeric_limits<int64_t>::max(), 6, "9223372036854.775807"},
        {-1, 6, "-0.000001"},
        {1, 7, "1e-7"}, // below 10^-6: ECMAScript's exponent form
        {0, 6, "0"},
        {1'000'000, 6, "1"},
        {42, 0, "42"},
    };
    for (const auto& c : built) {
        const Json value = JsonNumber::decimal(c.units, c.places);
        EXPECT_EQ(value.dump(), c.printed) << c.units;
        EXPECT_EQ(fragment(value.dump()), value) << c.printed;
        // Asking for the same number of places must give the units back. The row with 7 places,
        // which prints in exponent form, is left out of this check.
        if (c.places <= 6) {
            EXPECT_EQ(value.numberValue()->units(c.places), c.units) << c.printed;
        }
    }
    // A count of 256 places is refused with an exception instead of being cut to a smaller one.
    EXPECT_THROW(JsonNumber::decimal(1, 256), JsonError);

    // Parsed literals with a fraction and up to 18 significant digits keep them.
    EXPECT_EQ(fragment("8589934592.000001").dump(), "8589934592.000001");
    EXPECT_EQ(fragment("0.30000000000000004").dump(), "0.30000000000000004");
    EXPECT_EQ(fragment("1234567890.1234567891").dump(), "1234567890.1234567"); // 20 digits: a double
    // Past 18 digits the reading stops before the count could overflow (undefined behaviour that
    // the sanitizers catch): a double then.
    EXPECT_EQ(Json::parse(R"({"a":1.0000000000000000000})").find("a")->dump(), "1");
    // These three literals also have more than 18 significant digits, so what prints is the
    // nearest double: 10 for the first, and 0.001 for the last.
    EXPECT_EQ(fragment("9.99999999999999999999").dump(), "10");
    EXPECT_EQ(fragment("-9223372036854775.808").dump(), "-9223372036854776");
    EXPECT_EQ(fragment("0.000999999999999999999999").dump(), "0.001");
    // units(n) is the value times 10^n as a 64-bit integer, given only when that is exact. 12.50
    // at 2 places is 1250, and 12.5000000 at 1 place is 125 because the extra zeros carry nothing.
    // 12.345 at 2 places would be 1234.5, so there is no answer.
    EXPECT_EQ(fragment("8589934592.000001").numberValue()->units(6), 8'589'934'592'000'001);
    EXPECT_EQ(fragment("12.50").numberValue()->units(2), 1250);
    EXPECT_EQ(fragment("12.5000000").numberValue()->units(1), 125);
    EXPECT_EQ(fragment("12.345").numberValue()->units(2), std::nullopt);
    EXPECT_EQ(fragment("12").numberValue()->units(6), 12'000'000);
    EXPECT_EQ(fragment("1e2").numberValue()->units(6), 100'000'000);
    EXPECT_EQ(fragment("1.5e-1").numberValue()->units(6), std::nullopt); // a plain double with a fraction
    // Times ten, the largest int64 no longer fits, which gives no answer rather than a wrapped
    // number.
    EXPECT_EQ(fragment("9223372036854775807").numberValue()->units(1), std::nullopt);
    EXPECT_EQ(fragment("123456789012345.678").exactInt64(), std::nullopt);
    // A fraction of zero leaves an integer, and an exact one: this odd number is above 2^53, so
    // passing through a double would have changed its last digit.
    EXPECT_EQ(fragment("12345678901234567.0").exactInt64(), 12345678901234567);
    EXPECT_TRUE(std::signbit(*fragment("-0.0").number()));
    EXPECT_EQ(*fragment("0.1").number(), 0.1);
    EXPECT_EQ(*fragment("-2.5").number(), -2.5);

    // One value, however it was written.
    EXPECT_EQ(fragment("1.50"), fragment("1.5"));
    // Equality goes by value across representations: a literal with a fraction equals the integer
    // 5 or the double 0.1.
    EXPECT_EQ(fragment("5.0"), Json(5));
    EXPECT_EQ(fragment("0.1"), Json(0.1));
    // Both literals have the same nearest double, as the table of doubles shows by printing
    // 8589934592.000001 as 8589934592.000002. Comparing decimals through doubles would therefore
    // call them equal.
    EXPECT_NE(fragment("8589934592.000001"), fragment("8589934592.000002"));
    EXPECT_NE(fragment("1.5"), fragment("-1.5"));
}

TEST(Json, PlatformCastsOfBooleansAndNumbers)
{
    struct Case {
        const char* text;
        bool isBool;
        std::optional<double> number, looseDouble;
        std::optional<int64_t> looseInt;
        std::optional<bool> looseBool;
    };
    // number() and isBool() keep the two kinds apart, while the loose readers cross over: true
    // reads as 1, and 1 reads as true. The crossing has limits: 2 is not a boolean, 0.5 is neither
    // a boolean nor an integer, and the string "1" is not converted at all.
    const Case cases[] = {
        {"true", true, std::nullopt, 1.0, 1, true},
        {"false", true, std::nullopt, 0.0, 0, false},
        {"1", false, 1.0, 1.0, 1, true},
        {"0", false, 0.0, 0.0, 0, false},
        {"2", false, 2.0, 2.0, 2, std::nullopt},
        {"0.5", false, 0.5, 0.5, std::nullopt, std::nullopt},
        {"\"1\"", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"null", false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Json value = fragment(c.text);
        EXPECT_EQ(value.isBool(), c.isBool) << c.text;
        EXPECT_EQ(value.number(), c.number) << c.text;
        EXPECT_EQ(value.looseDouble(), c.looseDouble) << c.text;
        EXPECT_EQ(value.looseInt64(), c.looseInt) << c.text;
        EXPECT_EQ(value.looseBool(), c.looseBool) << c.text;
    }
    // The exact reader does not cross over, even though looseInt64 gives 1 for the same value.
    EXPECT_EQ(fragment("true").exactInt64(), std::nullopt);
}

TEST(Json, StringsDecodeEscapesAndValidateUtf8)
{
    EXPECT_EQ(*fragment(R"("\u0041\u00e9\/\b\f\n\r\t\"\\")").string(), "A\xC3\xA9/\b\f\n\r\t\"\\");
    // A surrogate pair joins into one code point: 0xD83D and 0xDE00 make 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600, four bytes in UTF-8.
    EXPECT_EQ(*fragment(R"("\ud83d\ude00")").string(), "\xF0\x9F\x98\x80");
    // An escaped NUL is kept as a one-byte string. The expected value is built by length, because
    // a "\0" literal would convert to an empty string.
    EXPECT_EQ(*fragment(R"("\u0000")").string(), std::string(1, '\0'));
    EXPECT_EQ(*fragment("\"\xE6\x97\xA5\xF0\x9F\x98\x80\"").string(), "\xE6\x97\xA5\xF0\x9F\x98\x80");
    // In order: a lead byte with nothing after it, an overlong form of "/", an encoded surrogate,
    // a code point above U+10FFFF, a byte UTF-8 does not use, a continuation byte without a lead,
    // and a three-byte sequence cut after two.
    for (const char* bad : {"\"\xC3\"", "\"\xC0\xAF\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xFF\"",
                            "\"\x80\"", "\"\xE2\x82\""})
        EXPECT_NE(errorOf(bad, {.allowFragments = true}).find("invalid UTF-8"), std::string::npos) << bad;
}

TEST(Json, RefusesMalformedTextWithAnOffset)
{
    struct Case {
        const char* text;
        const char* error;
    };
    // Offsets count bytes from 0 and are part of the contract. In [01] the 0 is already a whole
    // number, so the complaint is about the 1 at offset 2. A lone surrogate is reported just past
    // its escape, a number out of range at its first character, and an unterminated string at the
    // end of the text. A byte order mark is not skipped: the document is refused at offset 0.
    const Case cases[] = {
        {"", "invalid JSON: no value at offset 0"},
        {"[1,]", "invalid JSON: unexpected character at offset 3"},
        {"{\"a\":1,}", "invalid JSON: expected a member name at offset 7"},
        {"[01]", "invalid JSON: expected ',' or ']' at offset 2"},
        {"[1.]", "invalid JSON: digit expected after '.' at offset 3"},
        {"[1e]", "invalid JSON: digit expected in exponent at offset 3"},
        {"[+1]", "invalid JSON: unexpected character at offset 1"},
        {"{\"a\" 1}", "invalid JSON: expected ':' at offset 5"},
        {"{a:1}", "invalid JSON: expected a member name at offset 1"},
        {"[\"\\x\"]", "invalid JSON: bad escape at offset 3"},
        {"[\"\\u12\"]", "invalid JSON: bad \\u escape at offset 4"},
        {"[\"\\ud800\"]", "invalid JSON: lone surrogate at offset 8"},
        {"[\"\\udc00\"]", "invalid JSON: lone surrogate at offset 8"},
        {"[\"a\tb\"]", "invalid JSON: control character in string at offset 3"},
        {"[\"abc", "invalid JSON: unterminated string at offset 5"},
        {"[1] x", "invalid JSON: unexpected text after the value at offset 4"},
        {"\xEF\xBB\xBF[1]", "invalid JSON: top-level value is not an object or array at offset 0"},
        {"[1e400]", "invalid JSON: number out of range at offset 1"},
        {"[-1e400]", "invalid JSON: number out of range at offset 1"},
        {"42", "invalid JSON: top-level value is not an object or array at offset 0"},
        {"[NaN]", "invalid JSON: unexpected character at offset 1"},
        {"[tru]", "invalid JSON: unexpected character at offset 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.text), c.error) << c.text;
    // The text refused in the table passes once fragments are allowed, and blanks around a scalar
    // are skipped.
    EXPECT_EQ(fragment("42").dump(), "42");
    EXPECT_EQ(fragment(" \"s\" ").dump(), "\"s\"");
}

TEST(Json, BoundsDepthAndSize)
{
    // 512 levels is the deepest nesting accepted; the 513th bracket, at offset 512, is the one
    // refused below.
    std::string deepest = std::string(512, '[') + std::string(512, ']');
    EXPECT_NO_THROW(Json::parse(deepest));
    std::string tooDeep = std::string(513, '[') + std::string(513, ']');
    EXPECT_EQ(errorOf(tooDeep), "invalid JSON: nesting too deep at offset 512");
    std::string objects;
    // Objects count towards the same limit. Each {"a": takes 5 bytes, so the 513th brace stands at
    // 512 * 5 = 2560.
    for (int i = 0; i < 513; ++i) objects += "{\"a\":";
    objects += "1" + std::string(513, '}');
    EXPECT_EQ(errorOf(objects), "invalid JSON: nesting too deep at offset 2560");
    // A hundred thousand brackets fail fast at the limit instead of overflowing the stack.
    EXPECT_NE(errorOf(std::string(100000, '[')).find("nesting too deep"), std::string::npos);
    // The limit is inclusive: the text has 7 bytes, so 6 refuses it and 7 lets it through. This
    // message carries no offset.
    EXPECT_EQ(errorOf("[1,2,3]", {.maxBytes = 6}), "invalid JSON: text too large");
    EXPECT_NO_THROW(Json::parse("[1,2,3]", {.maxBytes = 7}));
}

TEST(Json, WriterEscapesLikeJsonStringifyAndRefusesNonFinite)
{
    // Only what JSON requires is escaped: the quote, the backslash and control characters, with
    // the short forms where they exist. The slash, 0x7f and U+2028 go out as raw bytes even when
    // the input spelled them as escapes.
    Json value = Json::parse(R"(["a/b","\u0001\u001f\u007f","\"\\\b\f\n\r\t","é😀","\u2028"])");
    EXPECT_EQ(value.dump(), "[\"a/b\",\"\\u0001\\u001f\x7f\",\"\\\"\\\\\\b\\f\\n\\r\\t\",\"é😀\",\"\xE2\x80\xA8\"]");
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()}) {
        Json holder = Json::emptyObject();
        // Building a tree with a non-finite number succeeds; the refusal comes from the writers.
        // The value sits inside an array inside an object, so it has to be noticed during the walk
        // and not just at the top.
        holder.set("deep", JsonArray{Json(1), Json(bad)});
        try {
            holder.dump();
            ADD_FAILURE() << "accepted " << bad;
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "JSON cannot hold NaN or infinity");
        }
        EXPECT_THROW(holder.dumpPretty(), JsonError);
    }
}

// Long texts are scanned in blocks: a character to escape is found wherever it stands.
TEST(Json, WriterFindsEscapesAtEveryPlaceOfALongText)
{
    // The list mixes characters that need an escape with ones that must pass unchanged (0x7f, é
    // and the slash), so escaping too much fails as well as escaping too little.
    const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f", "\x7f", "\xC3\xA9", "/"};
    for (const auto& special : specials) {
        for (std::size_t length = 0; length <= 40; ++length) {
            for (std::size_t at = 0; at <= length; ++at) {
                // Moves the special text through each position of fillers of 0 to 40 characters,
                // so it falls at the start, inside and at the end of a scanned block, and in the
                // leftover tail.
                std::string text = std::string(at, 'x') + special + std::string(length - at, 'y');
                EXPECT_EQ(Json(text).dump(), nlohmann::json(text).dump()) << length << " " << at;
            }
        }
    }
}

// Texts dense with escapes (several in one eight-byte block, side by side, at its edges), as
// values and as member names, in the compact and the pretty form.
TEST(Json, WriterEscapesTextsDenseWithEscapes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = random() % 70;
        // The two-byte é is appended whole, so the text stays valid UTF-8 and may end one byte
        // longer than length.
        while (text.size() < length) {
            const unsigned pick = random() % 9;
            if (pick == 0) {
                text += "\xC3\xA9";
            } else {
                // Picks 1 to 3 draw a control character and picks 4 to 8 any ASCII character, so
                // well over a third of the draws need an escape.
                text += static_cast<char>(pick < 4 ? random() % 0x20 : random() % 0x80);
            }
        }
        // The same text serves as name and value, so both must be quoted by the same rules.
        const Json ours = Json::objectOf({{text, Json(text)}});
        const std::string quoted = nlohmann::json(text).dump();
        EXPECT_EQ(ours.dump(), "{" + quoted + ":" + quoted + "}") << round;
        EXPECT_EQ(ours.dumpPretty(), "{\n  " + quoted + " : " + quoted + "\n}") << round;
    }
}

// A document of megabytes is written in blocks into memory brought in ahead of the text: it comes
// out exactly as its parts written one by one, whatever falls on the edge of a block (a number, an
// escape, a text far longer than a block, one that is all escapes), and reads back the same.
TEST(Json, LargeDocumentsComeOutAsTheirPartsDo)
{
    std::mt19937_64 random(20261218);
    // Needs a length of at least 1, because the position of the quote is taken modulo length. That
    // quote guarantees one escape even when escapesIn8 finds none; with 8, each other character is
    // a control character.
    const auto randomText = [&](std::size_t length, unsigned escapesIn8) {
        std::string out;
        while (out.size() < length) out += static_cast<char>(random() % 8 < escapesIn8 ? random() % 0x20 : 'a' + random() % 26);
        out[random() % length] = '"';
        return out;
    };
    JsonArray parts;
    for (int i = 0; i < 150'000; ++i) {
        // One draw decides both the kind of part and its details: 12 of the 16 remainders give
        // doubles, the other four give texts, integers, decimals and small objects.
        const uint64_t bits = random();
        switch (bits % 16) {
        case 0: parts.push_back(Json(randomText(1 + bits % 300, 1))); break;
        case 1:
            // About one part in 1024 is a text of 5,000 to 65,000 bytes. The other parts of this
            // case are integers: bits >> 4 is below 2^60, and taking off 2^58 gives both signs.
            if (bits % 1024 == 1) parts.push_back(Json(randomText(5'000 + bits % 60'000, bits % 3 == 0 ? 8 : 1)));
            else parts.push_back(Json(static_cast<int64_t>(bits >> 4) - (int64_t{1} << 58)));
            break;
        case 2: parts.push_back(Json(JsonNumber::decimal(static_cast<int64_t>(bits >> 40), static_cast<int>(bits % 9)))); break;
        case 3: parts.push_back(Json::objectOf({{randomText(1 + bits % 20, 2), Json(bits % 2 == 0)}, {"n", Json(nullptr)}})); break;
        default: { // doubles of every size, mostly with all their digits
            // bits >> 11 leaves 53 bits, which a double holds exactly. Scaling by 2^-150 to 2^49
            // then spreads the values over plain and exponent notation.
            const double value = std::ldexp(static_cast<double>(bits >> 11), static_cast<int>(bits % 200) - 150);
            parts.push_back(Json(bits % 5 == 0 ? -value : value));
        }
        }
    }
    std::string expected = "[";
    for (const auto& part : parts) {
        // Past the first part the string is longer than its opening bracket, which is what decides
        // on the comma.
        expected += (expected.size() > 1 ? "," : "") + part.dump();
        if (part.isString()) {
            // Compared as a bare truth so that a failure reports the size instead of printing tens
            // of thousands of bytes.
            ASSERT_TRUE(part.dump() == nlohmann::json(*part.string()).dump()) << "a text of " << part.string()->size() << " bytes";
        }
    }
    expected += "]";
    // Guards the test itself: at 4 MiB or less the document might not cover enough blocks to prove
    // anything.
    ASSERT_GT(expected.size(), std::size_t{4} << 20);

    const Json document(parts);
    const std::string text = document.dump();
    // Must stay ahead of the next check: std::mismatch gets no end for the second text, and
    // unequal lengths could take it past the end of expected.
    ASSERT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected) << "first difference at " << std::mismatch(text.begin(), text.end(), expected.begin()).first - text.begin();
    EXPECT_TRUE(Json::parse(text) == document);
}

TEST(Json, PrettyFormSortsNamesAtEveryLevel)
{
    // Names sort by their bytes, so "Z" comes before "a" and "é", which starts with 0xC3, comes
    // last. An empty array or object still opens over several lines, with a blank one in the
    // middle.
    Json value = Json::parse(R"({"b":{"y":[1,{"d":"x/y","c":null}],"x":{}},"a":[],"é":true,"Z":0.5})");
    EXPECT_EQ(value.dumpPretty(),
              "{\n"
              "  \"Z\" : 0.5,\n"
              "  \"a\" : [\n"
              "\n"
              "  ],\n"
              "  \"b\" : {\n"
              "    \"x\" : {\n"
              "\n"
              "    },\n"
              "    \"y\" : [\n"
              "      1,\n"
              "      {\n"
              "        \"c\" : null,\n"
              "        \"d\" : \"x/y\"\n"
              "      }\n"
              "    ]\n"
              "  },\n"
              "  \"é\" : true\n"
              "}");
    // Parsing keeps the order of the text, so the compact form of the pretty text shows the sorted
    // names at each level.
    EXPECT_EQ(Json::parse(value.dumpPretty()).dump(), R"({"Z":0.5,"a":[],"b":{"x":{},"y":[1,{"c":null,"d":"x/y"}]},"é":true})");
    EXPECT_EQ(fragment("7").dumpPretty(), "7");
}

TEST(Json, BuildsValuesInPlace)
{
    Json value;
    // A default Json becomes an object on its first set. set returns the stored value, so push
    // goes to the new list and not to the outer object.
    value.set("list", Json::emptyArray()).push("one");
    value.find("list")->push(2);
    value.set("flag", true);
    // Replaces the whole array ["one",2], while "list" keeps its place ahead of "flag".
    value.set("list", JsonArray{Json("replaced")});
    EXPECT_EQ(value.dump(), R"({"list":["replaced"],"flag":true})");
    Json text = "s";
    // A value that already holds a string is not turned into a container; both calls throw.
    EXPECT_THROW(text.set("k", 1), JsonError);
    EXPECT_THROW(text.push(1), JsonError);
    Json built;
    built.set("a", JsonArray{Json(1), Json(2.5), Json("x")});
    EXPECT_EQ(Json::parse(R"({"a":[1,2.5,"x"]})"), built);
    EXPECT_NE(Json::parse(R"({"a":[1,2.5,"y"]})"), built);
}

// Lookups in an object of 200,000 members must not scan: a million lookups take well under a
// second only when each one is constant time.
TEST(Json, LookupInLargeObjectsIsNotLinear)
{
    JsonObject object;
    for (int i = 0; i < 200000; ++i) object.set("0x" + std::to_string(i * 7919), i);
    auto start = std::chrono::steady_clock::now();
    std::size_t found = 0;
    // Five rounds over 200,000 names make the million lookups. A scan would compare about 100,000
    // names per lookup, some 10^11 in total, so even the generous ten seconds below tells the two
    // apart on a slow machine.
    for (int round = 0; round < 5; ++round)
        for (int i = 0; i < 200000; ++i) found += object.find("0x" + std::to_string(i * 7919)) != nullptr;
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(found, 1000000u);
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// Trees that carried secrets are wiped: every text goes, the value becomes null; a JsonWipe does it
// when its scope ends, also by an exception.
TEST(Json, WipeEmptiesTheWholeTree)
{
    Json tree = Json::parse(R"({"privateKey":"0x4c0883a69102937d6231471b5dbb6204fe512961708279f2a3a7e6b0cbd5e5f1",)"
                            R"("accounts":[{"privateKey":"0x01","name":"A"}],"n":1})");
    // Works on a copy of the members, so wiping it leaves the tree for its own check. A wiped
    // object is empty, whereas a wiped Json is null.
    JsonObject members = *tree.object();
    members.wipe();
    EXPECT_TRUE(members.empty());
    tree.wipe();
    EXPECT_TRUE(tree.isNull());
    Json again = Json::parse(R"(["a","b"])");
    try {
        // The guard works on the tree it was given, so that tree is declared outside the try block
        // and outlives it. Unwinding destroys the guard before the handler runs, hence the null
        // afterwards.
        JsonWipe wipe(again);
        throw std::runtime_error("on the way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(again.isNull());
}
