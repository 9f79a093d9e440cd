// Hand-made Snappy streams for every element form and every error text; real compressed blocks
// are read in LevelDBTest through the tables written by LevelDB itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "WalletImport/LevelDB.hpp"
#include "WalletImport/Snappy.hpp"

namespace kovra {
namespace {

TEST(Snappy, ElementsAndErrors)
{
    struct Case {
        const char* name;
        std::string hex;
        std::optional<std::string> output; // text, or none when `error` is expected
        const char* error = "";
    };
    const std::string x11(11, 'x');
    const std::vector<Case> cases = {
        {"empty stream", "00", ""},
        {"literal", "0308616263", "abc"},
        {"copy length 10 at offset 1 after a literal", "0b0078260100", x11},
        {"1-byte offset copy repeats a pair", "06046162" "0102", "ababab"},
        {"4-byte offset copy", "0708616263" "0f03000000", "abcabca"},
        {"1-byte offset with high bits", "0600612100", std::nullopt, "snappy offset"},
        {"literal with one length byte", "03f002616263", "abc"},
        {"literal with two length bytes", "03f40200616263", "abc"},
        {"empty input", "", std::nullopt, "snappy length"},
        {"preamble cut short", "80", std::nullopt, "snappy length"},
        {"preamble of six bytes", "8080808080", std::nullopt, "snappy length"},
        {"preamble over the cap", "ffffffff0f", std::nullopt, "snappy length"},
        {"length mismatch, more", "051461626364656f", std::nullopt, "snappy length mismatch"},
        {"length mismatch, fewer", "0708616263", std::nullopt, "snappy length mismatch"},
        {"literal past the input", "03086162", std::nullopt, "snappy literal"},
        {"literal length byte missing", "03f0", std::nullopt, "snappy truncated"},
        {"literal length bytes missing", "03fc0000", std::nullopt, "snappy truncated"},
        {"1-byte offset missing", "050061" "01", std::nullopt, "snappy truncated"},
        {"2-byte offset missing", "05006102" "01", std::nullopt, "snappy truncated"},
        {"4-byte offset missing", "05006103" "010000", std::nullopt, "snappy truncated"},
        {"copy with offset 0", "050061" "0100", std::nullopt, "snappy offset"},
        {"copy before the start", "050061" "0102", std::nullopt, "snappy offset"},
        {"copy before anything", "04" "0101", std::nullopt, "snappy offset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes input = c.hex.empty() ? Bytes{} : test::unhex(c.hex);
        if (c.output) {
            EXPECT_EQ(Snappy::decompress(input), toBytes(*c.output));
        } else {
            EXPECT_EQ(test::errorOf([&] { Snappy::decompress(input); }), c.error);
        }
    }
}

// A copy whose offset is shorter than its length repeats the bytes it has just written: every
// short period (below, at and past the 8 and 16 bytes a copy may move at once) with every length a
// copy can have, after a literal and after an earlier copy. Decoding into one buffer, reused from
// stream to stream, gives the same bytes.
TEST(Snappy, OverlappingCopiesRepeatTheirPattern)
{
    Bytes reused;
    for (std::size_t offset = 1; offset <= 17; ++offset)
        for (std::size_t length = 1; length <= 64; ++length) {
            Bytes expected;
            for (std::size_t i = 0; i < offset + 3; ++i) expected.push_back(static_cast<uint8_t>('a' + i));
            Bytes body{static_cast<uint8_t>((expected.size() - 1) << 2)};
            body.insert(body.end(), expected.begin(), expected.end());
            // A copy from 3 bytes back first, then the copy under test (2-byte offset form).
            body.insert(body.end(), {static_cast<uint8_t>((4 - 1) << 2 | 2), 3, 0});
            for (std::size_t i = 0; i < 4; ++i) expected.push_back(expected[expected.size() - 3]);
            body.insert(body.end(), {static_cast<uint8_t>((length - 1) << 2 | 2), static_cast<uint8_t>(offset), 0});
            for (std::size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - offset]);
            Bytes input{static_cast<uint8_t>(expected.size())};
            input.insert(input.end(), body.begin(), body.end());
            ASSERT_EQ(Snappy::decompress(input), expected) << "offset " << offset << ", length " << length;
            Snappy::decompress(input, reused);
            ASSERT_EQ(reused, expected) << "reused, offset " << offset << ", length " << length;
        }
}

TEST(Snappy, OutputNeverGrowsPastThePreamble)
{
    // Preamble 2, a literal, then a million copies of 64 bytes: 64 MB claimed by 3 MB of input.
    Bytes input{0x02, 0x00, 'a'};
    for (int i = 0; i < 1000000; ++i) input.insert(input.end(), {0xFE, 0x01, 0x00});
    EXPECT_EQ(test::errorOf([&] { Snappy::decompress(input); }), "snappy length mismatch");
    // Errors after the overflow are still found as a full decoder finds them.
    input.insert(input.end(), {0x01, 0x00});
    EXPECT_EQ(test::errorOf([&] { Snappy::decompress(input); }), "snappy offset");
}

} // namespace
} // namespace kovra
