// The readers of loose number texts against node: parseFloat, and the integer texts BigInt reads.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Encoding/BigUInt.hpp"
#include "Encoding/JS.hpp"
#include "Tesmo/TesmoData.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

nlohmann::json readers()
{
    return nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/number-readers.json"));
}

// JSON has no text for NaN or the infinities, so the fixture spells them, and -0, as strings. An
// unknown name throws, so a mistake in the fixture fails the test instead of becoming some number.
double expectedDouble(const nlohmann::json& value)
{
    if (value.is_number()) return value.get<double>();
    const auto name = value.get<std::string>();
    if (name == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (name == "Infinity") return std::numeric_limits<double>::infinity();
    if (name == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (name == "-0") return -0.0;
    throw std::invalid_argument("bad fixture value " + name);
}

void expectSameDouble(double expected, double actual, const std::string& text)
{
    // NaN is not equal to itself, so it needs its own check before the comparison.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "text [" << text << "] gave " << actual;
        return;
    }
    EXPECT_EQ(expected, actual) << "text [" << text << "]";
    // 0.0 and -0.0 compare equal, so the sign is checked separately.
    EXPECT_EQ(std::signbit(expected), std::signbit(actual)) << "sign of text [" << text << "]";
}

} // namespace

TEST(ParseFloat, MatchesNodeOverTypedAndHostileTexts)
{
    auto fixture = readers();
    // A minimum size keeps a cut or empty fixture from passing because the loop had nothing to
    // compare.
    ASSERT_GE(fixture["parseFloat"].size(), 200u);
    for (const auto& c : fixture["parseFloat"]) {
        const auto text = c["text"].get<std::string>();
        expectSameDouble(expectedDouble(c["value"]), JS::parseFloat(text), text);
        // The second reader is held to the same expected values, so the two must agree on each
        // text.
        expectSameDouble(expectedDouble(c["value"]), TesmoData::parseFloat(text), text);
    }
}

TEST(ParseFloat, FollowsThePlatformWhereNodeDiffers)
{
    // The platform's pattern counts every Unicode digit as part of the number, and its C-locale
    // conversion then refuses the whole prefix (node stops before such a digit instead).
    struct Case {
        std::string text;
        double value;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"1\u0661", nan}, {"\u0661", nan}, {"1.\u0662", nan}, {"1e\u0663", nan}, {"12\u0967x", nan},
        {"1e\u0663x", nan}, {"1.5 \u0661", 1.5}, {"1x\u0661", 1},
        // The platform trims U+0085 but not U+FEFF; ECMAScript the other way round.
        {"\u0085 10", 10}, {"\ufeff1", nan},
    };
    for (const auto& c : cases) expectSameDouble(c.value, JS::parseFloat(c.text), c.text);
}

TEST(JsInteger, MatchesBigIntOverTheFormsBothRead)
{
    auto fixture = readers();
    ASSERT_GE(fixture["jsInteger"].size(), 150u);
    for (const auto& c : fixture["jsInteger"]) {
        const auto text = c["text"].get<std::string>();
        auto value = BigUInt::jsInteger(text);
        // A null decimal marks a text that must be refused, so an empty result is the expected one
        // here.
        if (c["decimal"].is_null()) {
            EXPECT_FALSE(value) << "text [" << text << "] read as " << value->description();
            continue;
        }
        ASSERT_TRUE(value) << "text [" << text << "]";
        EXPECT_EQ(c["decimal"].get<std::string>(), value->description()) << "text [" << text << "]";
        EXPECT_EQ(c["hex"].get<std::string>(), value->hex()) << "text [" << text << "]";
        // hex() writes bare digits without a prefix, the form fromHex reads, so the value must
        // survive the round trip.
        auto back = BigUInt::fromHex(value->hex());
        ASSERT_TRUE(back);
        EXPECT_EQ(*value, *back) << "text [" << text << "]";
    }
}

TEST(BigUIntHex, ReadsBareHexDigitsOnly)
{
    struct Case {
        std::string text;
        std::optional<std::string> decimal;
    };
    // A prefix, a blank, a sign or an empty text is refused, while leading zeros and mixed case
    // are fine: "Ff" is 15 * 16 + 15 = 255.
    const Case cases[] = {
        {"", std::nullopt},     {"0x10", std::nullopt}, {"0X10", std::nullopt}, {" 10", std::nullopt},
        {"10 ", std::nullopt},  {"g", std::nullopt},    {"-1", std::nullopt},   {"0", "0"},
        {"000", "0"},           {"f", "15"},            {"Ff", "255"},          {"100", "256"},
    };
    for (const auto& c : cases) {
        auto value = BigUInt::fromHex(c.text);
        // Asserting that both sides agree on having a value makes the dereferences below valid.
        ASSERT_EQ(c.decimal.has_value(), value.has_value()) << "[" << c.text << "]";
        if (c.decimal) {
            EXPECT_EQ(*c.decimal, value->description()) << "[" << c.text << "]";
        }
    }
    // Longer than a word is still a value: only the characters are checked.
    ASSERT_TRUE(BigUInt::fromHex(std::string(65, 'f')));
    // 65 digits are 260 bits, and none may be dropped.
    EXPECT_EQ(std::string(65, 'f'), BigUInt::fromHex(std::string(65, 'f'))->hex());
    EXPECT_EQ("0", BigUInt().hex());
    // 21000 = 5 * 4096 + 2 * 256 + 8, so the digits are 5208, without padding.
    EXPECT_EQ("5208", BigUInt(21000).hex());
}
