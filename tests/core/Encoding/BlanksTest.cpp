/*
 * Checks that trimming strips tabs and Unicode spaces from the ends of UTF-8 text but keeps line
 * breaks, inner spaces and broken byte sequences.
 */
#include <gtest/gtest.h>

#include "Encoding/Blanks.hpp"

using namespace kovra;

TEST(Blanks, TrimsTabsAndUnicodeSpaceSeparatorsButNotLineBreaks)
{
    struct Case {
        std::string text;
        std::string trimmed;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {" \tab\t ", "ab"},
        {"\u00a0ab\u3000", "ab"},
        {"\u1680\u2000\u200a\u202f\u205fab\u2009", "ab"},
        {"a b", "a b"},
        {"ab\n", "ab\n"},
        {"\r\nab", "\r\nab"},
        {"\u200bab", "\u200bab"}, // zero-width space is not a separator
        {"ab\u200b", "ab\u200b"},
        {"\xe2\x80", "\xe2\x80"},   // a cut-off sequence stays
        {"ab\x80 ", "ab\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(Blanks::trim(c.text), c.trimmed) << c.text;
    // Only the left end is trimmed; the plain and the ideographic space after "ab" remain.
    EXPECT_EQ(Blanks::trimStart(" \t\u00a0ab \u3000"), "ab \u3000");
    EXPECT_EQ(Blanks::trimStart("\nab"), "\nab");
    EXPECT_EQ(Blanks::trimStart(" \xe2\x80"), "\xe2\x80");
}
