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

TEST(UTF8, RepairReplacesEachMaximalInvalidSubpartOnce)
{
    // The replacements of the WHATWG decoder (and of ICU, TextDecoder and Python's "replace").
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain \xC3\xA9 \xF0\x9D\x84\x9E", "plain \xC3\xA9 \xF0\x9D\x84\x9E"},
        {"\x80", r},
        {"a\xE2\x9Cz", "a" + r + "z"},          // a truncated sequence is one replacement
        {"\xE2\x9C", r},                       // also at the end
        {"\xC0\xAF", r + r},                   // overlong: two
        {"\xE0\x80\xAF", r + r + r},           // overlong three-byte: three
        {"\xED\xA0\x80", r + r + r},           // surrogate: three
        {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF: four
        {"\xF0\x9D\x84", r},                   // truncated four-byte: one
        {"\xFF\xFEok", r + r + "ok"},
    };
    for (const auto& [bytes, text] : cases) {
        std::string out = UTF8::repaired(asBytes(bytes));
        EXPECT_EQ(out, text) << testing::PrintToString(bytes);
        EXPECT_TRUE(UTF8::isValid(out));
    }
}
