/*
 * Checks RLP, Ethereum's length-prefixed encoding of byte strings and nested lists, by comparing
 * encodings as hex. Items are built with RLP::bytes, RLP::uint and RLP::list and turned into bytes
 * by encoded. Small tables fix the points where the header changes form, and a fixture file then
 * compares several hundred items and integers with stored encodings.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Encoding/RLP.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;
using kovra::test::unhex;

namespace {

// The first bytes of an encoding: the header.
std::string headerOf(const RLP& item, std::size_t length) { return hexOf(item.encoded()).substr(0, 2 * length); }

// Rebuilds an item from the fixture's notation: an object with "b" holds a byte string in hex,
// otherwise "l" holds the children, which are converted recursively in order.
RLP fromJson(const nlohmann::json& item)
{
    if (item.contains("b")) return RLP::bytes(unhex(item["b"].get<std::string>()));
    std::vector<RLP> items;
    for (const auto& child : item["l"]) items.push_back(fromJson(child));
    return RLP::list(std::move(items));
}

} // namespace

TEST(RLP, EncodesByteStrings)
{
    struct Case {
        Bytes bytes;
        std::string encoded;
    };
    // A single byte below 0x80 is its own encoding. Any other short string gets a header of 0x80
    // plus its length: "dog" has 3 bytes and gets 83, the empty string gets 80, and the byte 0x80
    // gets 81.
    const Case cases[] = {
        {{0x7F}, "7f"},
        {{0x80}, "8180"},
        {{0x00}, "00"},
        {{}, "80"},
        {{0x04, 0x00}, "820400"},
        {toBytes("dog"), "83646f67"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexOf(RLP::bytes(c.bytes).encoded()), c.encoded);
}

TEST(RLP, EncodesIntegersWithoutLeadingZeros)
{
    // Zero has no bytes as an integer and encodes as the empty string, 80, unlike the byte string
    // 0x00 above, which encodes as 00.
    EXPECT_EQ(hexOf(RLP::uint(UIntBytes()).encoded()), "80");
    EXPECT_EQ(hexOf(RLP::uint(UIntBytes(uint64_t{1024})).encoded()), "820400");
    EXPECT_EQ(hexOf(RLP::uint(UIntBytes(uint64_t{1})).encoded()), "01");
    EXPECT_EQ(hexOf(RLP::uint(UIntBytes(uint64_t{0x7F})).encoded()), "7f");
    EXPECT_EQ(hexOf(RLP::uint(UIntBytes(uint64_t{0x80})).encoded()), "8180");
    EXPECT_EQ(hexOf(RLP::uint(UIntBytes::fromBigEndian(Bytes{0, 0, 0x05})).encoded()), "05");
}

TEST(RLP, WritesLongHeadersFrom56Bytes)
{
    struct Case {
        std::size_t length;
        std::string header;
    };
    // Up to 55 bytes the length sits in the first byte: 0x80 + 55 = 0xb7. From 56 on, the first
    // byte is 0xb7 plus the number of length bytes, so 256 takes two and gives b9 0100.
    const Case strings[] = {
        {55, "b7"}, {56, "b838"}, {255, "b8ff"}, {256, "b90100"}, {65535, "b9ffff"}, {65536, "ba010000"},
    };
    for (const auto& c : strings) {
        const RLP item = RLP::bytes(Bytes(c.length, 0xAA));
        EXPECT_EQ(headerOf(item, c.header.size() / 2), c.header) << c.length;
        EXPECT_EQ(item.encoded().size(), c.length + c.header.size() / 2);
    }
    // A list whose payload is 56 bytes: 56 single bytes below 0x80, each its own encoding.
    std::vector<RLP> singles(56, RLP::bytes(Bytes{0x01}));
    EXPECT_EQ(headerOf(RLP::list(singles), 2), "f838");
    std::vector<RLP> fiftyFive(55, RLP::bytes(Bytes{0x01}));
    // Lists count from 0xc0: 0xc0 + 55 = 0xf7 is the last one-byte header, and f8 38 above
    // announces one length byte holding 56.
    EXPECT_EQ(headerOf(RLP::list(fiftyFive), 1), "f7");
}

TEST(RLP, EncodesNestedLists)
{
    EXPECT_EQ(hexOf(RLP::list({}).encoded()), "c0");
    EXPECT_EQ(hexOf(RLP::list({RLP::bytes({}), RLP::list({})}).encoded()), "c280c0");
    EXPECT_EQ(hexOf(RLP::list({RLP::bytes(toBytes("cat")), RLP::bytes(toBytes("dog"))}).encoded()), "c88363617483646f67");
    // The set-theoretic three: [ [], [[]], [ [], [[]] ] ]
    RLP three = RLP::list({RLP::list({}), RLP::list({RLP::list({})}),
                           RLP::list({RLP::list({}), RLP::list({RLP::list({})})})});
    // The three children encode as c0, c1c0 and c3c0c1c0, which is 1 + 2 + 4 = 7 bytes, hence the
    // header c7.
    EXPECT_EQ(hexOf(three.encoded()), "c7c0c1c0c3c0c1c0");
}

TEST(RLP, AgreesWithEthereumJS)
{
    auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/rlp.json"));
    // The minimum count keeps a shrunken fixture from passing with a loop that hardly runs.
    ASSERT_GE(fixture["items"].size(), 300u);
    for (const auto& c : fixture["items"])
        EXPECT_EQ(hexOf(fromJson(c["item"]).encoded()), c["encoded"].get<std::string>()) << c["item"].dump();
    ASSERT_GE(fixture["uints"].size(), 200u);
    for (const auto& c : fixture["uints"]) {
        auto value = UIntBytes::fromText(c["value"].get<std::string>());
        ASSERT_TRUE(value);
        EXPECT_EQ(hexOf(RLP::uint(*value).encoded()), c["encoded"].get<std::string>()) << c["value"];
    }
}
