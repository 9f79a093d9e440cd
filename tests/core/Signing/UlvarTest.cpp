/*
 * Checks signed native transfers from the text a caller types to the JSON and base64 that come
 * out. A fixture of known results pins the exact output, and the later tests take one rule at a
 * time: payload layout, recipient and amount parsing, and nonce limits. Both helpers serve these
 * tests: one turns a refused transfer into its error kind, the other unpacks base64 so it can be
 * compared with the JSON.
 */
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Keys/Secp256k1.hpp"
#include "Signing/Ulvar.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::unhex;
using Kind = Ulvar::UlvarError::Kind;

namespace {

const Bytes key = unhex("4646464646464646464646464646464646464646464646464646464646464646");

// The caller passes input that must be refused. If signing succeeds, the failure is recorded and
// invalidNonce is returned only because something must be, so a test expecting that kind still
// fails through the recorded failure.
Kind errorOf(std::string_view recipient, std::string_view amount, uint64_t nonce = 0)
{
    try {
        Ulvar::signNativeTransfer(key, recipient, amount, nonce, "100000");
    } catch (const Ulvar::UlvarError& error) {
        return error.kind();
    }
    ADD_FAILURE() << recipient << " " << amount;
    return Kind::invalidNonce;
}

std::string base64Decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        // Each character adds 6 bits and a byte leaves once 8 are waiting: two characters give 12
        // bits, so one byte goes out and 4 bits stay. Older bits shift off the top of the buffer
        // harmlessly, since only the low ones are read.
        buffer = (buffer << 6) | static_cast<uint32_t>(alphabet.find(c));
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace

TEST(Ulvar, MatchesNobleSignatures)
{
    auto cases = fixture("signing/ulvar.json")["cases"];
    // Without a fixed count, a shortened fixture would pass with fewer comparisons.
    ASSERT_EQ(cases.size(), 30u);
    for (const auto& c : cases) {
        auto transfer = Ulvar::signNativeTransfer(unhex(c["privateKey"].get<std::string>()), c["recipient"].get<std::string>(),
                                                  c["amount"].get<std::string>(), std::stoull(c["currentNonce"].get<std::string>()),
                                                  c["feeLimit"].get<std::string>());
        EXPECT_EQ(transfer.json, c["json"]);
        EXPECT_EQ(transfer.base64, c["base64"]);
        EXPECT_EQ(std::to_string(transfer.nonce), c["nonce"]);
        EXPECT_EQ(transfer.recipient, c["recipientHex"]);
        EXPECT_EQ(transfer.amount, c["baseUnits"]);
    }
}

TEST(Ulvar, PayloadForm)
{
    // Amounts are scaled by 18 decimals, so 10^-15 becomes 1000 units. The nonce passed is the
    // current one and the signed one is the next: 7 gives 8.
    auto transfer = Ulvar::signNativeTransfer(key, "0x0102ff", "0.000000000000001", 7, "100000");
    const std::string payload = R"({"nonce":"8","transaction_type":{"NativeTokenTransfer":[[1,2,255],"1000"]},"fee_limit":"100000"})";
    // The closing brace is cut off because the signature follows as one more member of the same
    // object.
    EXPECT_TRUE(transfer.json.starts_with(payload.substr(0, payload.size() - 1) + R"(,"signature":[)")) << transfer.json;
    EXPECT_TRUE(transfer.json.ends_with("]}"));
    EXPECT_EQ(base64Decode(transfer.base64), transfer.json);
    EXPECT_EQ(transfer.nonce, 8u);
    EXPECT_EQ(transfer.amount, "1000");
    EXPECT_EQ(Ulvar::signNativeTransfer(key, "0x0102ff", "0.000000000000001", 7, "100000").json, transfer.json);

    auto first = Ulvar::signNativeTransfer(key, "0xab", "0", 0, "");
    EXPECT_TRUE(first.json.starts_with(R"({"nonce":"1",)"));
    EXPECT_NE(first.json.find(R"("fee_limit":"",)"), std::string::npos);
    EXPECT_EQ(first.nonce, 1u);
}

TEST(Ulvar, RecipientsAndAmounts)
{
    // Spaces, a no-break space and a tab around the recipient are dropped, and the 0X prefix and
    // digits may be in either case.
    auto transfer = Ulvar::signNativeTransfer(key, " \u00a00XAbCd\t", "1", 0, std::string(Ulvar::stakeFeeLimit));
    EXPECT_NE(transfer.json.find("[[171,205],"), std::string::npos);
    EXPECT_EQ(transfer.recipient, "0xabcd");
    EXPECT_EQ(transfer.amount, "1" + std::string(18, '0'));

    struct Amount {
        std::string text;
        std::string units;
    } amounts[] = {{"1", "1000000000000000000"}, {".5", "500000000000000000"}, {"5.", "5000000000000000000"},
                   {"0", "0"}, {" 2.25 ", "2250000000000000000"}, {"0.000000000000000001", "1"}};
    for (const auto& a : amounts) EXPECT_EQ(Ulvar::signNativeTransfer(key, "ab", a.text, 0, "1").amount, a.units) << a.text;

    // A trailing newline is not trimmed as the tab above is, and an odd number of digits makes no
    // whole byte.
    for (std::string recipient : {"0x", "", "0xabc", "xyz", "0x0x12", "ab\n"}) EXPECT_EQ(errorOf(recipient, "1"), Kind::invalidRecipient) << recipient;
    for (std::string amount : {"", ".", "1.2.3", "0.0000000000000000001", "-1", "1e5", "0x10", "abc"})
        EXPECT_EQ(errorOf("ab", amount), Kind::invalidAmount) << amount;
    // With both inputs bad, the recipient is the one reported.
    EXPECT_EQ(errorOf("", ""), Kind::invalidRecipient);
    // The next nonce would overflow here; one less is the largest current nonce that still works.
    EXPECT_EQ(errorOf("ab", "1", UINT64_MAX), Kind::invalidNonce);
    EXPECT_EQ(Ulvar::signNativeTransfer(key, "ab", "1", UINT64_MAX - 1, "1").nonce, UINT64_MAX);
    EXPECT_THROW(Ulvar::signNativeTransfer(Bytes(32, 0), "ab", "1", 0, "1"), Secp256k1::KeyError);
}
