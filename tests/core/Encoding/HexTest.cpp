#include <gtest/gtest.h>

#include "Encoding/Hex.hpp"

using namespace kovra;

TEST(Hex, WritesTwoLowercaseDigitsPerByte)
{
    EXPECT_EQ(hex(Bytes{}), "");
    EXPECT_EQ(hex(Bytes{0x00, 0xFF}), "00ff");
    EXPECT_EQ(hex(Bytes{0x0A, 0xB0, 0x7f}), "0ab07f");
}

TEST(Hex, ReadsOnlyWholePairsOfDigits)
{
    struct Case {
        const char* text;
        std::optional<Bytes> bytes;
    };
    const Case cases[] = {
        {"", Bytes{}},
        {"0A0b", Bytes{0x0A, 0x0B}},
        {"ffFF00", Bytes{0xFF, 0xFF, 0x00}},
        {"abc", std::nullopt},        // odd length
        {"0g", std::nullopt},         // not a digit
        {"0x00", std::nullopt},       // no prefix handling
        {" 00", std::nullopt},        // no whitespace skipping
        {"00 ", std::nullopt},
        {"-1", std::nullopt},
        {"0\x80", std::nullopt},      // a byte past ASCII
    };
    for (const auto& c : cases) EXPECT_EQ(fromHex(c.text), c.bytes) << '"' << c.text << '"';
    // Every byte that is not a hex digit, in either place of a pair and deep in a long text.
    const std::string digits = "0123456789abcdefABCDEF";
    for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        if (digits.find(c) != std::string::npos) continue;
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{62}, std::size_t{63}}) {
            std::string text(64, 'a');
            text[at] = c;
            EXPECT_EQ(fromHex(text), std::nullopt) << b << " at " << at;
        }
    }
    EXPECT_EQ(fromHex(std::string_view("00\0" "0", 4)), std::nullopt);
}

TEST(Hex, RoundTripsEveryByte)
{
    Bytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(fromHex(hex(all)), all);
}
