/*
 * Checks an unsigned integer of arbitrary size that is held as minimal big-endian bytes. Values
 * come in through fromText, decimalAmount, fromBigEndian or a uint64_t, and are compared through
 * their bytes, their decimal description or their 32-byte word. Text that cannot be read gives an
 * empty optional, so the tables list refused input beside accepted input. A fixture at the end
 * compares many more texts and amounts with stored results.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Encoding/UIntBytes.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;

namespace {

// Minimal bytes as hex ("" for zero), or "none".
std::string show(const std::optional<UIntBytes>& value)
{
    return value ? hexOf(value->bytes()) : "none";
}

// 2^256 − 1 is the largest value that fits in 32 bytes; 2^256 below it is the first that does not.
const std::string max256 = "115792089237316195423570985008687907853269984665640564039457584007913129639935";
const std::string two256 = "115792089237316195423570985008687907853269984665640564039457584007913129639936";

} // namespace

TEST(UIntBytes, ReadsDecimalAndHexText)
{
    struct Case {
        std::string text;
        std::string bytes;
    };
    // Leading zeros vanish and an odd count of hex digits is completed to whole bytes, so 0xabc
    // becomes 0abc. Spaces, tabs and the two Unicode blanks are trimmed at the ends, while line
    // breaks are refused. "\xC2\xA0" stands apart from the "7" because the escape would otherwise
    // take the digit in. The last text has an explicit length so that its NUL byte reaches the
    // reader.
    const Case cases[] = {
        {"0", ""}, {"000", ""}, {"0x0", ""}, {"0x0000", ""},
        {"255", "ff"}, {"256", "0100"}, {"0xabc", "0abc"}, {"0XAbC", "0abc"}, {"0x00ff", "ff"},
        {"18446744073709551616", "010000000000000000"},
        {" 42 ", "2a"}, {"\t42\t", "2a"}, {" \t0x2A \t", "2a"}, {"\xC2\xA0" "7\xE3\x80\x80", "07"}, // NBSP, ideographic space
        {max256, std::string(64, 'f')}, {two256, "01" + std::string(64, '0')},
        {"0x", "none"}, {"0X", "none"}, {"", "none"}, {"   ", "none"}, {"\t", "none"},
        {"0xzz", "none"}, {"12a", "none"}, {"-1", "none"}, {"+1", "none"}, {"1.0", "none"}, {"1e3", "none"},
        {"1,000", "none"}, {"1 000", "none"}, {"12\n", "none"}, {"\n12", "none"}, {"12\r", "none"},
        {"0x 1", "none"}, {"0x-1", "none"}, {"00x1", "none"}, {"\xD9\xA1", "none"}, // Arabic-Indic one
        {std::string("1\0", 2), "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(UIntBytes::fromText(c.text)), c.bytes) << '"' << c.text << '"';
}

TEST(UIntBytes, RefusesNumberTextsOverTheLengthLimit)
{
    const std::string longest(UIntBytes::maxTextLength, '9');
    EXPECT_TRUE(UIntBytes::fromText(longest));
    EXPECT_FALSE(UIntBytes::fromText(longest + "9"));
    // The prefix counts towards the limit: two characters of "0x" leave room for maxTextLength − 2
    // digits, and one digit more is refused.
    EXPECT_TRUE(UIntBytes::fromText("0x" + std::string(UIntBytes::maxTextLength - 2, 'f')));
    EXPECT_FALSE(UIntBytes::fromText("0x" + std::string(UIntBytes::maxTextLength - 1, 'f')));
    // Blanks around do not count against the limit.
    EXPECT_TRUE(UIntBytes::fromText(std::string(10000, ' ') + "1" + std::string(10000, '\t')));
}

TEST(UIntBytes, ReadsDecimalAmountsWithTheTokensDecimals)
{
    struct Case {
        std::string amount;
        int decimals;
        std::optional<std::string> value; // decimal
    };
    // The point moves right by the number of decimals: "1.5" with 18 is 15 followed by 17 zeros.
    // Surplus fraction digits are refused, not rounded, so 19 of them fail with 18 decimals and
    // "1.5" fails with 0, while "1." with 0 is still 1. At least one digit is required, which
    // rules out "" and ".".
    const Case cases[] = {
        {"1.5", 18, "1500000000000000000"},
        {".5", 18, "500000000000000000"},
        {"1.", 18, "1000000000000000000"},
        {"0", 18, "0"}, {"0.0", 18, "0"}, {"000.000", 18, "0"},
        {"", 18, std::nullopt}, {".", 18, std::nullopt}, {"1.2.3", 18, std::nullopt},
        {"0.123456789012345678", 18, "123456789012345678"},
        {"0.1234567890123456789", 18, std::nullopt},
        {"-1", 18, std::nullopt}, {"+1", 18, std::nullopt}, {"1e18", 18, std::nullopt}, {"1,5", 18, std::nullopt},
        {" 1.5 ", 18, "1500000000000000000"}, {"\t1.5\t", 18, "1500000000000000000"},
        {"1 .5", 18, std::nullopt}, {"1. 5", 18, std::nullopt}, {"1.5\n", 18, std::nullopt},
        {"1.5", 0, std::nullopt}, {"1.", 0, "1"}, {"7", 6, "7000000"}, {"7", 0, "7"},
        {"1", -1, std::nullopt}, {"", 0, std::nullopt},
        // Typed amounts are decimal only: "0x1" was once read as hex, 0x1 followed by 18 hex
        // zeros, about 4.7 × 10^21 base units.
        {"0x1", 18, std::nullopt}, {"0x10", 2, std::nullopt}, {"0X10", 2, std::nullopt}, {"0x", 0, std::nullopt},
        {"0x1.5", 18, std::nullopt}, {"1.0x", 18, std::nullopt}, {"ff", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = UIntBytes::decimalAmount(c.amount, c.decimals);
        // Wrapping the text in std::optional gives both branches a common type, so a refused
        // amount compares directly with the nullopt in the table.
        EXPECT_EQ(value ? std::optional(value->description()) : std::nullopt, c.value)
            << '"' << c.amount << "\" with " << c.decimals << " decimals";
    }
}

TEST(UIntBytes, BoundsDecimalAmountsBeforeAppendingZeros)
{
    // A hostile decimals count must not turn into gigabytes of zeros.
    EXPECT_FALSE(UIntBytes::decimalAmount("1", 1'000'000'000));
    // At the top of the int range, adding even the single digit's length in int would overflow, so
    // a bound written as a sum can go wrong here.
    EXPECT_FALSE(UIntBytes::decimalAmount("1", std::numeric_limits<int>::max()));
    // One digit plus maxTextLength − 1 zeros makes exactly maxTextLength digits, the longest
    // result that is accepted.
    auto largest = UIntBytes::decimalAmount("1", static_cast<int>(UIntBytes::maxTextLength) - 1);
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->description(), "1" + std::string(UIntBytes::maxTextLength - 1, '0'));
}

TEST(UIntBytes, KeepsMinimalBigEndianBytes)
{
    EXPECT_EQ(hexOf(UIntBytes::fromBigEndian(Bytes{0, 0, 1}).bytes()), "01");
    // Zero has one form only, no bytes at all, whether it comes from zero bytes, from an empty
    // input or from the default constructor.
    EXPECT_TRUE(UIntBytes::fromBigEndian(Bytes{0, 0}).isZero());
    EXPECT_TRUE(UIntBytes::fromBigEndian(Bytes{}).isZero());
    EXPECT_EQ(hexOf(UIntBytes(uint64_t{1}).bytes()), "01");
    EXPECT_EQ(hexOf(UIntBytes(uint64_t{0x0100}).bytes()), "0100");
    EXPECT_EQ(hexOf(UIntBytes(~uint64_t{0}).bytes()), "ffffffffffffffff");
    EXPECT_TRUE(UIntBytes(uint64_t{0}).isZero());
    EXPECT_TRUE(UIntBytes().isZero());
    EXPECT_EQ(UIntBytes::fromBigEndian(Bytes{0, 0x2A}), UIntBytes(uint64_t{42}));
    EXPECT_EQ(UIntBytes::fromBigEndian(Bytes{0, 0x2A}).description(), "42");
    EXPECT_EQ(UIntBytes::fromText("0x0"), UIntBytes());
    // The bytes are 01 and 0100, so a comparison that stopped at the shorter length would take
    // them for equal.
    EXPECT_NE(UIntBytes(uint64_t{1}), UIntBytes(uint64_t{256}));
}

TEST(UIntBytes, WritesDecimalDescription)
{
    struct Case {
        std::string text;
        std::string description;
    };
    const Case cases[] = {
        {"0", "0"}, {"0x00", "0"}, {"007", "7"}, {"0xff", "255"}, {"1000000000", "1000000000"},
        {"1000000000000000005", "1000000000000000005"}, {"0x" + std::string(64, 'f'), max256}, {two256, two256},
    };
    // The optional is dereferenced unchecked, so a text added to this table must be one that
    // fromText accepts.
    for (const auto& c : cases) EXPECT_EQ(UIntBytes::fromText(c.text)->description(), c.description) << c.text;
}

TEST(UIntBytes, GivesThe32ByteWordUpTo2Pow256Minus1)
{
    EXPECT_EQ(hexOf(*UIntBytes().word()), std::string(64, '0'));
    // The word is padded on the left: two value bytes behind 30 zero bytes.
    EXPECT_EQ(hexOf(*UIntBytes(uint64_t{0x1234}).word()), std::string(60, '0') + "1234");
    EXPECT_EQ(hexOf(*UIntBytes::fromText(max256)->word()), std::string(64, 'f'));
    // 2^256 needs 33 bytes. The answer is nullopt and not the low 32 bytes, which would be zero.
    EXPECT_EQ(UIntBytes::fromText(two256)->word(), std::nullopt);
}

TEST(UIntBytes, AgreesWithJavaScriptBigInt)
{
    auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/biguint.json"));
    ASSERT_GE(fixture["uintText"].size(), 100u);
    for (const auto& c : fixture["uintText"]) {
        const std::string text = c["text"];
        auto value = UIntBytes::fromText(text);
        // Stops the test on an unreadable text, because the lines below dereference the value.
        ASSERT_TRUE(value) << '"' << text << '"';
        EXPECT_EQ(hexOf(value->bytes()), c["bytes"].get<std::string>()) << text;
        EXPECT_EQ(value->description(), c["description"].get<std::string>()) << text;
        auto word = value->word();
        // A null word in the fixture marks a value too large for 32 bytes. The gtest macros are
        // written so that the else below still belongs to this if.
        if (c["word"].is_null()) EXPECT_FALSE(word) << text;
        else EXPECT_EQ(word ? hexOf(*word) : "none", c["word"].get<std::string>()) << text;
    }
    ASSERT_GE(fixture["amounts"].size(), 100u);
    for (const auto& c : fixture["amounts"]) {
        const std::string amount = c["amount"];
        const int decimals = c["decimals"];
        auto value = UIntBytes::decimalAmount(amount, decimals);
        // Null marks an amount that must be refused; otherwise the value is stored as decimal
        // text, which has no size limit as a JSON number would in a double.
        if (c["value"].is_null()) EXPECT_FALSE(value) << amount << " / " << decimals;
        else EXPECT_EQ(value ? value->description() : "none", c["value"].get<std::string>()) << amount << " / " << decimals;
    }
}
