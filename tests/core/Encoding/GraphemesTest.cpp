#include <gtest/gtest.h>

#include "Encoding/Graphemes.hpp"

using namespace kovra;

TEST(Graphemes, PrefixCountsUserPerceivedCharacters)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string prefix;
    };
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // regional indicators D E
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 10, "abc"},
        {"e\xCC\x81x", 1, "e\xCC\x81"},
        {flag + flag + "z", 2, flag + flag},
        {"\r\nx", 1, "\r\n"}, // CR LF is one character
    };
    for (const auto& c : cases) EXPECT_EQ(Graphemes::prefix(c.text, c.count), c.prefix) << c.text;
}

TEST(Graphemes, TrimsUnicodeWhiteSpace)
{
    EXPECT_EQ(Graphemes::trimWhitespace(" \t\r\n x y \n"), "x y");
    EXPECT_EQ(Graphemes::trimWhitespace("\xC2\xA0" "x" "\xE3\x80\x80"), "x"); // no-break and ideographic spaces
    EXPECT_EQ(Graphemes::trimWhitespace("   "), "");
    EXPECT_EQ(Graphemes::trimWhitespace("\xC3\xA9"), "\xC3\xA9");
}
