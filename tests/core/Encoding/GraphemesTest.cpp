/*
 * Checks how UTF-8 text is cut, counted and trimmed by the characters a reader sees rather than by
 * bytes or code points. Tables of texts run through the prefix, count and suffix calls, and
 * trimming is checked with direct calls. The cases share no state.
 */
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
    // Eight bytes and two code points, but one character. Two flags in a row must pair up from the
    // left, so a prefix of 2 takes 16 bytes.
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"; // regional indicators D E
    const Case cases[] = {
        {"", 3, ""},
        {"abc", 0, ""},
        {"abc", 2, "ab"},
        {"abc", 10, "abc"},
        {"e\xCC\x81x", 1, "e\xCC\x81"},
        {flag + flag + "z", 2, flag + flag},
        {"\r\nx", 1, "\r\n"}, // CR LF is one character
        {"a\r\nb", 2, "a\r\n"},
        {"\n\rx", 2, "\n\r"}, // LF CR is two
        {"0x12\tz", 5, "0x12\t"},
    };
    for (const auto& c : cases) EXPECT_EQ(Graphemes::prefix(c.text, c.count), c.prefix) << c.text;
}

// Counts and last characters, in plain ASCII and in texts that need the break rules.
TEST(Graphemes, CountAndSuffixAgreeWithThePrefix)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string lastTwo;
    };
    // A text shorter than two characters comes back whole as its own suffix, as "a" and "" show.
    const Case cases[] = {
        {"", 0, ""},
        {"a", 1, "a"},
        {"0x1234abcd", 10, "cd"},
        {"x\r\n", 2, "x\r\n"},
        {"\r\n\r\n", 2, "\r\n\r\n"},
        {"\n\r", 2, "\n\r"},
        {"ab\xC3\xA9", 3, "b\xC3\xA9"},
        {"abe\xCC\x81", 3, "be\xCC\x81"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Graphemes::count(c.text), c.count) << c.text;
        EXPECT_EQ(Graphemes::suffix(c.text, 2), c.lastTwo) << c.text;
    }
}

TEST(Graphemes, TrimsUnicodeWhiteSpace)
{
    EXPECT_EQ(Graphemes::trimWhitespace(" \t\r\n x y \n"), "x y");
    EXPECT_EQ(Graphemes::trimWhitespace("\xC2\xA0" "x" "\xE3\x80\x80"), "x"); // no-break and ideographic spaces
    EXPECT_EQ(Graphemes::trimWhitespace("   "), "");
    EXPECT_EQ(Graphemes::trimWhitespace("\xC3\xA9"), "\xC3\xA9");
}
