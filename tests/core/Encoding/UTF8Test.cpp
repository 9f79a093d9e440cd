#include <gtest/gtest.h>

#include "Encoding/UTF8.hpp"

using namespace kovra;

TEST(UTF8, AcceptsWellFormedAndRefusesEveryIllFormedSequence)
{
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xC3\xA9", true},                 // é
        {"\xE2\x9C\x93", true},             // ✓
        {"\xF0\x9D\x84\x9E", true},         // 𝄞
        {"\xF4\x8F\xBF\xBF", true},         // U+10FFFF
        {std::string("\0", 1), true},
        {"\x80", false},                    // lone continuation
        {"\xC3", false},                    // truncated
        {"\xC0\xAF", false},                // overlong "/"
        {"\xE0\x80\xAF", false},            // overlong
        {"\xED\xA0\x80", false},            // surrogate U+D800
        {"\xF4\x90\x80\x80", false},        // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xE2\x9C", false},
        {"a\xE2\x9Cz", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(UTF8::isValid(text), valid) << testing::PrintToString(text);
}
