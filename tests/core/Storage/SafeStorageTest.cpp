/*
 * Holds SafeStorage to fixture values made elsewhere, then pins its padding sizes, the text forms
 * decodeValue takes or refuses, and what a wrong password gives. A cipher is built from a
 * password's bytes alone; encodeValue yields "enc:" and hex, while decodeValue also takes "plain:"
 * and unmarked text.
 */
#include <gtest/gtest.h>

#include "Crypto/CryptoError.hpp"
#include "Fixtures.hpp"
#include "Storage/SafeStorage.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;

namespace {

std::string text(const SecretBytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

TEST(SafeStorage, ReadsAndWritesValuesMadeByAnIndependentImplementation)
{
    auto cases = kovra::test::fixture("storage/envelopes.json")["safeStorage"];
    // An empty or cut-down fixture would let the loop below pass without checking anything.
    ASSERT_GE(cases.size(), 20u);
    for (const auto& c : cases) {
        SafeStorage cipher(asBytes(c["password"].get<std::string>()));
        std::string plaintext = c["plaintext"];
        EXPECT_EQ(text(cipher.decodeValue(c["value"].get<std::string>())), plaintext);
        // The format is deterministic, so equal texts prove the other side reads ours.
        EXPECT_EQ(cipher.encodeValue(asBytes(plaintext)), c["value"]);
    }
}

TEST(SafeStorage, EncodesEmptyInputAsPrefixAndOnePaddingBlock)
{
    SafeStorage cipher(asBytes("password"));
    std::string value = cipher.encodeValue({});
    // Empty input still gets a full 16-byte padding block: 3 prefix bytes and 16 make 19 bytes, so
    // 38 hex digits after the 4 characters of "enc:".
    ASSERT_EQ(value.size(), 4u + 38u);
    EXPECT_EQ(value.substr(0, 10), "enc:763130");
    // Padding adds at least one byte: 15 bytes fill up to 16, but 16 already fill a block and grow
    // to 32.
    EXPECT_EQ(cipher.encrypt(Bytes(15)).size(), 3u + 16u);
    EXPECT_EQ(cipher.encrypt(Bytes(16)).size(), 3u + 32u);
}

TEST(SafeStorage, DecodeValueForms)
{
    SafeStorage cipher(asBytes("password"));
    struct Case {
        std::string text;
        std::string result; // or the error text
        bool fails;
    };
    const Case cases[] = {
        {"plain:", "", false},
        {"plain:{\"a\":1}", "{\"a\":1}", false},
        {"{\"a\":1}", "{\"a\":1}", false},
        {"ENC:763130", "ENC:763130", false},       // prefixes match with their case
        {"PLAIN:x", "PLAIN:x", false},
        {"", "", false},
        {"enc:", "bad format: missing v10 prefix", true},
        {"enc:763130", "bad format: missing v10 prefix", true},
        {"enc:763131aa", "bad format: missing v10 prefix", true},
        {"enc:763", "bad format: enc: value is not hex", true},
        {"enc:76313g", "bad format: enc: value is not hex", true},
        {"enc:763130" + std::string(30, 'a'), "crypto failed: AES (-4303)", true}, // not whole blocks
    };
    for (const auto& c : cases) {
        if (c.fails) EXPECT_EQ(errorOf([&] { cipher.decodeValue(c.text); }), c.result) << c.text;
        else EXPECT_EQ(text(cipher.decodeValue(c.text)), c.result) << c.text;
    }
    // A value made under another password fails on its padding (or, rarely, gives noise).
    std::string other = SafeStorage(asBytes("other")).encodeValue(asBytes("{\"secret\":true}"));
    // Both outcomes pass; only getting the original plaintext back under the wrong password fails
    // the test.
    try {
        EXPECT_NE(text(cipher.decodeValue(other)), "{\"secret\":true}");
    } catch (const CryptoError&) {
    }
}
