/*
 * Decodes contract return data built by hand from hex words and compares the value or the exact
 * error text. Numbers come from the first 32-byte word; strings may come either as offset, length
 * and bytes, or as a single zero-padded word. The helpers produce those words, so each row of the
 * table reads like the layout it describes.
 */
#include <gtest/gtest.h>

#include "Network/ABI.hpp"
#include "Network/JSONRPCClient.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::unhex;

namespace {

// One big-endian 32-byte word: 48 zero digits, then the 16 digits of the value, so word(33) ends
// in 21.
std::string word(uint64_t value)
{
    std::string digits = std::string(48, '0');
    for (int shift = 56; shift >= 0; shift -= 8) {
        static const char* hexDigits = "0123456789abcdef";
        uint8_t byte = static_cast<uint8_t>(value >> shift);
        digits += hexDigits[byte >> 4];
        digits += hexDigits[byte & 15];
    }
    return digits;
}

// Fills up on the right, as ABI text is: 8 digits get 56 zeros. A text that already fills a word
// would gain a whole word of zeros.
std::string padded(const std::string& hexText) { return hexText + std::string(64 - hexText.size() % 64, '0'); }

const std::string usdt = "55534454"; // "USDT"

} // namespace

TEST(ABI, UintReadsTheFirstWord)
{
    EXPECT_EQ(ABI::uint(unhex(word(0))), UIntBytes());
    EXPECT_EQ(ABI::uint(unhex(word(6) + word(99))), UIntBytes(6)); // later words ignored
    EXPECT_EQ(ABI::uint(unhex(std::string(64, 'f'))).bytes().size(), 32u);
    EXPECT_EQ(errorOf([] { ABI::uint(Bytes(31, 0)); }), "Unexpected response: expected a 32-byte word, got 31 bytes");
    EXPECT_EQ(errorOf([] { ABI::uint(Bytes()); }), "Unexpected response: expected a 32-byte word, got 0 bytes");
}

TEST(ABI, StringsInBothEncodings)
{
    const std::string bad = "Unexpected response: not an ABI string";
    struct Case {
        const char* note;
        std::string data;
        std::string expected; // or the error text
    };
    // Offset 32 points just past the first word, to the length 4 and then the text.
    const std::string standard = word(32) + word(4) + padded(usdt);
    // Data of exactly 32 bytes is read as text up to its first zero byte; other sizes below 64
    // bytes are refused. In "odd offset" one filler byte puts the length at byte 33, and the text
    // loses a byte to keep 96 in all. UINT64_MAX is −1 when read as signed.
    const Case cases[] = {
        {"standard encoding", standard, "USDT"},
        {"trailing words ignored", standard + word(7), "USDT"},
        {"empty string", word(32) + word(0), ""},
        {"offset 64 is not checked for style", word(64) + word(0) + word(4) + padded(usdt), "USDT"},
        {"odd offset", word(33) + "00" + word(4) + padded(usdt).substr(0, 62), "USDT"},
        {"high bytes of the words ignored", "ff" + word(32).substr(2) + "ff" + word(4).substr(2) + padded(usdt), "USDT"},
        {"non-ASCII UTF-8", word(32) + word(2) + padded("c3a9"), "\xc3\xa9"},
        {"bytes32 text", padded(usdt), "USDT"},
        {"bytes32 full", std::string(64, '4') , std::string(32, 'D')},
        {"bytes32 leading zero", "00" + padded(usdt).substr(2), ""},
        {"bytes32 cut at the first zero", "4100" + padded("42").substr(4), "A"},
        {"33 bytes", padded(usdt) + "00", bad},
        {"63 bytes", (word(32) + word(0)).substr(2), bad},
        {"31 bytes", padded(usdt).substr(2), bad},
        {"no bytes", "", bad},
        {"length past the end", word(32) + word(33) + padded(usdt), bad},
        {"offset past the end", word(64) + word(0), bad},
        {"negative offset", word(UINT64_MAX) + word(0), bad},
        {"negative length", word(32) + word(UINT64_MAX), bad},
        {"huge length", word(32) + word(INT64_MAX) + padded(usdt), bad},
        {"invalid UTF-8", word(32) + word(1) + padded("ff"), bad},
        {"bytes32 invalid UTF-8", padded("ff"), bad},
    };
    for (const auto& c : cases) {
        Bytes data = unhex(c.data);
        std::string got;
        try {
            // The result and the error text share one variable, so a failed row shows what really
            // came back.
            got = ABI::string(data);
        } catch (const RPCError& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.expected) << c.note;
    }
}
