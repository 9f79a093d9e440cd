/*
 * Pins the envelope format that protects stored secrets, in its current v3 form and the two older
 * ones. Fixtures made elsewhere prove compatibility, with a fixed salt and IV where output must
 * match exactly; envelopes made here prove randomness, tamper detection and the handling of
 * malformed input. Decryption picks the form by prefix, and text without a known prefix is taken
 * as v1 hex. Only v3 detects a wrong secret by authentication; for v2 the tests rely on the UTF-8
 * check.
 */
#include <gtest/gtest.h>

#include "Crypto/CryptoError.hpp"
#include "Fixtures.hpp"
#include "Storage/WalletCrypto.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::unhex;

namespace {

// Key for the envelopes made in these tests, and also the deliberately wrong secret for the v2
// fixtures.
const SecretString secret("5f2046762b09fabddc10c6bd6c443c6e8ac7540afc305a72b7c82545557d749e");

} // namespace

TEST(WalletCrypto, ReadsAndWritesV3EnvelopesOfAnIndependentImplementation)
{
    auto cases = kovra::test::fixture("storage/envelopes.json")["v3"];
    // Without a minimum count, an emptied fixture would let the loop pass having checked nothing.
    ASSERT_GE(cases.size(), 10u);
    for (const auto& c : cases) {
        SecretString key(c["secret"].get<std::string>());
        std::string plaintext = c["plaintext"];
        EXPECT_EQ(WalletCrypto::decrypt(c["envelope"].get<std::string>(), key).reveal(), plaintext);
        // Given the salt and the IV, encryption is deterministic, so the whole envelope can be
        // compared and not just its decryption.
        EXPECT_EQ(WalletCrypto::encrypt(plaintext, key, unhex(c["salt"].get<std::string>()), unhex(c["iv"].get<std::string>())),
                  c["envelope"]);
    }
}

TEST(WalletCrypto, ReadsTheOlderEnvelopesOfTheEarlierApplication)
{
    auto fixtures = kovra::test::fixture("storage/envelopes.json");
    for (const char* form : {"v2", "v1"}) {
        ASSERT_GE(fixtures[form].size(), 10u);
        for (const auto& c : fixtures[form]) {
            std::string envelope = c["envelope"];
            SecretString key(c["secret"].get<std::string>());
            EXPECT_EQ(WalletCrypto::decrypt(envelope, key).reveal(), c["plaintext"].get<std::string>()) << form;
            EXPECT_TRUE(WalletCrypto::needsMigration(envelope));
        }
    }
}

TEST(WalletCrypto, RoundTripsWithFreshSaltAndIV)
{
    std::string first = WalletCrypto::encrypt("{\"mnemonic\":\"…\"}", secret);
    std::string second = WalletCrypto::encrypt("{\"mnemonic\":\"…\"}", secret);
    EXPECT_NE(first, second);
    // Three characters of prefix, then two hex digits per byte: 16 of salt, 12 of IV, 16 of tag
    // and as many of ciphertext as of plaintext. The ellipsis takes three bytes in UTF-8, so the
    // plaintext has 18 and the envelope 3 + 2 * 62 = 127 characters.
    EXPECT_EQ(first.size(), 3u + 2u * (44u + std::string("{\"mnemonic\":\"…\"}").size()));
    EXPECT_EQ(WalletCrypto::decrypt(first, secret).reveal(), "{\"mnemonic\":\"…\"}");
    EXPECT_EQ(WalletCrypto::decrypt(second, secret).reveal(), "{\"mnemonic\":\"…\"}");
    EXPECT_FALSE(WalletCrypto::needsMigration(first));
    EXPECT_EQ(errorOf([&] { WalletCrypto::decrypt(first, SecretString("another secret")); }),
              "crypto failed: AES-GCM open: authenticationFailure");
}

TEST(WalletCrypto, AnyChangeToAV3EnvelopeIsRefused)
{
    std::string envelope = WalletCrypto::encrypt("payload", secret);
    // Positions (in bytes of the body) of the salt, the IV, the ciphertext and the tag.
    for (std::size_t byte : {0u, 15u, 16u, 27u, 28u, 34u, 35u, 50u}) {
        std::string changed = envelope;
        // Skips the prefix and takes the byte's first digit: byte 16, where the IV begins, is at
        // index 3 + 32 = 35.
        char& digit = changed[3 + 2 * byte];
        // The new digit always differs and is still valid hex, so the refusal comes from
        // authentication and not from parsing.
        digit = digit == '0' ? '1' : '0';
        EXPECT_EQ(errorOf([&] { WalletCrypto::decrypt(changed, secret); }).rfind("crypto failed: AES-GCM open: ", 0), 0u)
            << byte;
    }
}

TEST(WalletCrypto, MalformedEnvelopes)
{
    // A body of exactly 44 bytes is an empty plaintext with its tag.
    std::string empty = WalletCrypto::encrypt("", secret);
    ASSERT_EQ(empty.size(), 3u + 88u);
    EXPECT_EQ(WalletCrypto::decrypt(empty, secret).reveal(), "");

    struct Case {
        std::string envelope;
        const char* error;
    };
    // The 86-digit body is one byte short of the 44-byte minimum. With "zz" added the length is
    // right and only the digits are wrong. "abc" is all hex digits but an odd number of them.
    const Case cases[] = {
        {"v3:" + std::string(86, 'a'), "bad format: v3 payload"},   // 43 bytes
        {"v3:" + std::string(87, 'a'), "bad format: v3 payload"},   // odd number of digits
        {"v3:" + std::string(86, 'a') + "zz", "bad format: v3 payload"},
        {"v3:", "bad format: v3 payload"},
        {"v2:" + std::string(30, '0'), "bad format: v2 payload"},   // 15 bytes
        {"v2:xyz", "bad format: v2 payload"},
        {"not hex at all", "bad format: v1 payload is not hex"},
        {"V3:" + empty.substr(3), "bad format: v1 payload is not hex"}, // the prefix is case-sensitive
        {"abc", "bad format: v1 payload is not hex"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { WalletCrypto::decrypt(c.envelope, secret); }), c.error) << c.envelope;

    // 32 digits are the 16 bytes of the counter, which leaves no ciphertext to decrypt.
    EXPECT_EQ(WalletCrypto::decrypt("v2:" + std::string(32, '0'), secret).reveal(), ""); // counter only
    EXPECT_EQ(WalletCrypto::decrypt("", secret).reveal(), "");                           // a v1 envelope of nothing
}

TEST(WalletCrypto, AWrongLegacySecretIsCaughtAsInvalidUTF8)
{
    auto fixtures = kovra::test::fixture("storage/envelopes.json");
    int refused = 0;
    for (const auto& c : fixtures["v2"]) {
        std::string plaintext = c["plaintext"];
        if (plaintext.size() < 16) continue; // short noise can happen to be valid UTF-8
        std::string error = errorOf([&] { WalletCrypto::decrypt(c["envelope"].get<std::string>(), secret); });
        EXPECT_EQ(error, "crypto failed: not UTF-8 (wrong secret?)");
        // Counted because short plaintexts are skipped: if all were, the loop would prove nothing.
        ++refused;
    }
    EXPECT_GT(refused, 0);
}

TEST(WalletCrypto, NeedsMigration)
{
    // Only the exact prefix with its colon counts. The body is not looked at, so even an envelope
    // that cannot be decrypted is not marked for migration.
    EXPECT_FALSE(WalletCrypto::needsMigration("v3:"));
    EXPECT_FALSE(WalletCrypto::needsMigration("v3:abc"));
    EXPECT_TRUE(WalletCrypto::needsMigration(""));
    EXPECT_TRUE(WalletCrypto::needsMigration("v2:00"));
    EXPECT_TRUE(WalletCrypto::needsMigration("V3:00"));
    EXPECT_TRUE(WalletCrypto::needsMigration("v3"));
}
