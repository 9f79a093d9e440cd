#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "Encoding/Units.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Carrying a double as its 64 bits in hex avoids any decimal parsing, so subnormals and
// neighbouring values arrive exactly.
double fromBits(const std::string& hexBits) { return std::bit_cast<double>(std::stoull(hexBits, nullptr, 16)); }

} // namespace

TEST(Units, JsStringTable)
{
    struct Case {
        double value;
        const char* text;
    };
    // In the notes, n is the place of the decimal point counted from the first digit, so 1.5 has n
    // = 1; plain form is used for −6 < n ≤ 21. Digits are the fewest that read back to the same
    // double. 9007199254740993 is 2^53 + 1, which no double holds, so the literal itself is
    // already the even number below it.
    const Case cases[] = {
        {1.5, "1.5"},
        {100, "100"},
        {-0.0, "0"},
        {0.0, "0"},
        {-2.5, "-2.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.000001, "0.000001"},                 // n = -5: still plain
        {0.0000001, "1e-7"},                    // n = -6: exponent form
        {1e21, "1e+21"},
        {123456789012345680000.0, "123456789012345680000"}, // n = 21: plain
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {5e-324, "5e-324"},
        {1.5e-7, "1.5e-7"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
        {1.0, "1"},
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1e20, "100000000000000000000"},
        {2e-7, "2e-7"},
        {-1e-7, "-1e-7"},
        {9007199254740993.0, "9007199254740992"},
        {1.25e22, "1.25e+22"},
    };
    for (const auto& c : cases) EXPECT_EQ(Units::jsString(c.value), c.text) << c.text;
}

// String(x) of node for ~3,000 doubles given by their bits: powers of ten and their neighbours,
// the 1e21 and 1e-7 boundaries, subnormals, random bit patterns.
TEST(Units, JsStringMatchesNodeForEveryFixtureDouble)
{
    auto fixture = nlohmann::json::parse(test::readFile(std::string(KOVRA_FIXTURES_DIR) + "/js-conversions.json"));
    const auto& strings = fixture.at("strings");
    ASSERT_GT(strings.size(), 2000u);
    for (const auto& entry : strings) {
        auto bits = entry.at("bits").get<std::string>();
        EXPECT_EQ(Units::jsString(fromBits(bits)), entry.at("text").get<std::string>()) << bits;
    }
}

TEST(Units, FormatAndEthersFormatTable)
{
    struct Case {
        const char* digits;
        int decimals;
        const char* format;
        const char* ethers;
    };
    // Short digits are filled with zeros on the left: "5" with 6 decimals is 0.000005. Trailing
    // fraction zeros go, but ethersFormat keeps one digit after the point, giving 1.0 where format
    // gives 1. Empty digits count as zero, and negative decimals act like 0.
    const Case cases[] = {
        {"1500000000000000000", 18, "1.5", "1.5"},
        {"0", 18, "0", "0.0"},
        {"5", 6, "0.000005", "0.000005"},
        {"1000000", 6, "1", "1.0"},
        {"123", 0, "123", "123.0"},
        {"123", -3, "123", "123.0"},
        {"", 2, "0", "0.0"},
        {"000120", 2, "1.2", "1.2"},
        {"100", 2, "1", "1.0"},
        {"99", 2, "0.99", "0.99"},
        {"115792089237316195423570985008687907853269984665640564039457584007913129639935", 18,
         "115792089237316195423570985008687907853269984665640564039457.584007913129639935",
         "115792089237316195423570985008687907853269984665640564039457.584007913129639935"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Units::format(c.digits, c.decimals), c.format) << c.digits << "/" << c.decimals;
        EXPECT_EQ(Units::ethersFormat(c.digits, c.decimals), c.ethers) << c.digits << "/" << c.decimals;
    }
}

TEST(Units, ToDoubleReadsWholeCLocaleTextsOnly)
{
    struct Case {
        const char* text;
        double value;
    };
    // The whole text must be a number, so one blank or stray character makes it 0. Hex floats are
    // read as well: 0x1.8p1 is 1.5 × 2 = 3. Values too large become infinity.
    const Case cases[] = {
        {"1.25", 1.25}, {"-3e2", -300}, {"+7", 7}, {"1.", 1}, {".5", 0.5}, {"0x1.8p1", 3}, {"-0X10", -16},
        {"inf", kInf}, {"-Infinity", -kInf}, {"1e400", kInf}, {"-1e400", -kInf},
        // unreadable: 0
        {" 1", 0}, {"1 ", 0}, {"1,5", 0}, {"abc", 0}, {"", 0}, {"\t1", 0}, {"\n1", 0}, {"1_000", 0}, {"0x", 0},
        {"0xg", 0}, {"+-1", 0}, {"e5", 0}, {".", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Units::toDouble(c.text), c.value) << '"' << c.text << '"';
    // NaN equals nothing, itself included, so it cannot stand in the table above.
    EXPECT_TRUE(std::isnan(Units::toDouble("nan")));
    EXPECT_TRUE(std::isnan(Units::toDouble("NaN")));
    EXPECT_EQ(Units::toDouble("1e-400"), 0.0);
    // −0.0 compares equal to 0.0, so the sign kept on underflow needs a check of its own.
    EXPECT_TRUE(std::signbit(Units::toDouble("-1e-400")));
    // Both texts round to the smallest subnormal double.
    EXPECT_EQ(Units::toDouble("4.9e-324"), 5e-324);
}
