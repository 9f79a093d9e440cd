/*
 * Checks Base58 in both directions: known pairs, refused texts, the length limit, round trips and
 * a fixture file of reference results. Decoding gives an optional, so refused text (no value)
 * stays distinct from empty text, which decodes to zero bytes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Encoding/Base58.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;
using kovra::test::unhex;

TEST(Base58, EncodesWithOneOnePerLeadingZeroByte)
{
    struct Case {
        std::string bytes;
        std::string text;
    };
    // Leading zero bytes become one '1' each, and the rest is a base-58 number whose digit 0 is
    // also '1'. So 0x39 (57) is the last digit, 'z', and 0x3a (58) is 1 * 58 + 0, written "21".
    const Case cases[] = {
        {"", ""},
        {"00", "1"},
        {"000000", "111"},
        {std::string(64, '0'), std::string(32, '1')}, // the Solana system program
        {"0001", "12"},
        {"39", "z"},
        {"3a", "21"},
        {"ff", "5Q"},
        {"00ff", "15Q"},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"516b6fcd0f", "ABnLTmg"},
        {"00000000000000000000", "1111111111"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"10c8511e", "Rt5zm"},
        {"572e4794", "3EFU7m"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base58::encode(unhex(c.bytes)), c.text) << c.bytes;
        auto decoded = Base58::decode(c.text);
        // "none" is not hex, so a refused text shows up as a mismatch without reading an empty
        // optional.
        EXPECT_EQ(decoded ? hexOf(*decoded) : "none", c.bytes) << c.text;
    }
}

TEST(Base58, RefusesCharactersOutsideTheAlphabet)
{
    const std::string texts[] = {
        "0", "O", "I", "l", "+", "/", " ", "2g ", " 2g", "2g\n", "2\tg", "=", "2g=",
        std::string("2\0g", 3), "\xC3\xA9", "\xFF",
    };
    for (const auto& text : texts) EXPECT_EQ(Base58::decode(text), std::nullopt) << '"' << text << '"';
    EXPECT_EQ(Base58::decode(""), Bytes{});
}

TEST(Base58, BoundsTheTextItDecodes)
{
    EXPECT_TRUE(Base58::decode(std::string(Base58::maxTextLength, 'z')));
    // '1' is a valid digit, so only the length can be the reason for refusal.
    EXPECT_FALSE(Base58::decode(std::string(Base58::maxTextLength + 1, '1')));
}

TEST(Base58, RoundTripsKeysAndLeadingZeros)
{
    for (std::size_t zeros : {0, 1, 2, 31}) {
        for (std::size_t length : {32, 64}) {
            Bytes bytes(length);
            // The byte after the zeros is never zero itself (11, 48, 85 or 134), so the number of
            // leading zeros is exact.
            for (std::size_t i = 0; i < length; ++i) bytes[i] = i < zeros ? 0 : static_cast<uint8_t>(i * 37 + 11);
            EXPECT_EQ(Base58::decode(Base58::encode(bytes)), bytes);
        }
    }
    Bytes allFF(64, 0xFF);
    // 512 bits at about 5.86 bits per digit need 88 digits, the most that 64 bytes can take.
    EXPECT_EQ(Base58::encode(allFF).size(), 88u);
    EXPECT_EQ(Base58::decode(Base58::encode(allFF)), allFF);
}

TEST(Base58, AgreesWithBs58)
{
    auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/base58.json"));
    // Without a minimum size, an empty or absent list would let the loop pass with nothing
    // checked.
    ASSERT_GE(fixture["encode"].size(), 300u);
    for (const auto& c : fixture["encode"]) {
        const Bytes bytes = unhex(c["bytes"].get<std::string>());
        EXPECT_EQ(Base58::encode(bytes), c["text"].get<std::string>()) << c["bytes"];
        EXPECT_EQ(Base58::decode(c["text"].get<std::string>()), bytes) << c["text"];
    }
    ASSERT_GE(fixture["decode"].size(), 300u);
    for (const auto& c : fixture["decode"]) {
        auto decoded = Base58::decode(c["text"].get<std::string>());
        // A null in the fixture marks text that decode must refuse.
        if (c["bytes"].is_null()) EXPECT_FALSE(decoded) << c["text"];
        else EXPECT_EQ(decoded ? hexOf(*decoded) : "none", c["bytes"].get<std::string>()) << c["text"];
    }
}
