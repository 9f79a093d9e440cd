/*
 * Checks key derivation, AES in several modes, random bytes and byte comparison, and pins the
 * error that each kind of bad input gives. Reference inputs are kept in tables as hex text,
 * decoded for the call and compared again as hex. Failures go through cryptoErrorOf, which turns a
 * thrown CryptoError into a value, so kind and message are compared together. The KeyedCBC tests
 * take ccCrypt as their reference and so rely on the CCCrypt tests holding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <vector>

#include "Crypto/Primitives.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;
using kovra::test::unhex;

namespace {

// Runs f and returns a copy of the CryptoError it throws. If f returns normally, the test is
// marked as failed but goes on with a placeholder that matches no error expected here. An
// exception of another type is not caught and ends the calling test.
template <typename F>
CryptoError cryptoErrorOf(F&& f)
{
    try {
        f();
    } catch (const CryptoError& e) {
        return e;
    }
    ADD_FAILURE() << "no CryptoError thrown";
    return CryptoError::failed("<none>");
}

} // namespace

TEST(CryptoError, DescribesItsKindAndMessage)
{
    EXPECT_STREQ(CryptoError::badFormat("missing v10 prefix").what(), "bad format: missing v10 prefix");
    EXPECT_STREQ(CryptoError::failed("AES (-4304)").what(), "crypto failed: AES (-4304)");
    EXPECT_EQ(CryptoError::failed("x"), CryptoError::failed("x"));
    EXPECT_FALSE(CryptoError::failed("x") == CryptoError::badFormat("x"));
    EXPECT_FALSE(CryptoError::failed("x") == CryptoError::failed("y"));
}

TEST(RandomBytes, GivesExactlyTheCountAskedFor)
{
    EXPECT_TRUE(Primitives::randomBytes(0).empty());
    EXPECT_EQ(Primitives::randomBytes(1).size(), 1u);
    EXPECT_EQ(Primitives::randomBytes(3'000'000).size(), 3'000'000u); // more than one generator call
    // The set drops a repeated draw, so a repeat leaves fewer than 32. With 16 random bytes per
    // draw, a repeat by chance is too rare to matter.
    std::set<Bytes> draws;
    for (int i = 0; i < 32; ++i) draws.insert(Primitives::randomBytes(16));
    EXPECT_EQ(draws.size(), 32u);
}

// One derivation and its expected key in hex. In the table, prf 1 selects HMAC-SHA1, 3 HMAC-SHA256
// and 5 HMAC-SHA512.
struct PBKDF2Case {
    uint32_t prf;
    // A std::string, because one case has a zero byte inside: built with the explicit length 9, it
    // keeps all its bytes instead of stopping after the first four.
    std::string password;
    std::string salt;
    int64_t rounds;
    // Need not match the hash size: 25 bytes of HMAC-SHA1 output take one 20-byte block and 5
    // bytes of a second.
    std::size_t length;
    const char* expected;
};

// RFC 6070 (HMAC-SHA1) and RFC 7914 §11 (HMAC-SHA256).
const PBKDF2Case pbkdf2Cases[] = {
    {1, "password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
    {1, "password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
    {1, "password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
    {1, "password", "salt", 16777216, 20, "ee8b5fbd5898576167fd25b99fd19a2286c8d528"},
    {1, "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
     "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
    {1, std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    {3, "passwd", "salt", 1, 64,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    {3, "Password", "NaCl", 80000, 64,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    // HMAC-SHA512 at the secret envelope's cost, computed with Python's hashlib.
    {5, "password", "salt", 100000, 32, "f5d37943495f1db06641b0ba2fae333e399d209422223f2f4d1232716b58baa8"},
};

TEST(PBKDF2, MatchesPublishedVectors)
{
    for (const auto& c : pbkdf2Cases) {
        auto key = Primitives::pbkdf2(asBytes(c.password), asBytes(c.salt), c.rounds, c.length, c.prf);
        EXPECT_EQ(hexOf(key), c.expected) << "prf " << c.prf << " rounds " << c.rounds;
    }
}

TEST(PBKDF2, RefusesUnknownPRFAndImpossibleParameters)
{
    auto pw = asBytes("password");
    auto salt = asBytes("salt");
    const CryptoError expected = CryptoError::failed("PBKDF2 (-4300)");
    // 2 and 4 lie between the accepted numbers 1, 3 and 5, so a plain range check would let them
    // through.
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::pbkdf2(pw, salt, 1, 32, 2); }), expected);
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::pbkdf2(pw, salt, 1, 32, 4); }), expected);
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::pbkdf2(pw, salt, 0, 32, 3); }), expected);
    // Narrowed to unsigned 32 bits without a check, -5 would become 4294967291 rounds.
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::pbkdf2(pw, salt, -5, 32, 3); }), expected);
    // 2^32 needs 33 bits; narrowed to 32 without a check it would become 0 rounds.
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::pbkdf2(pw, salt, int64_t{1} << 32, 32, 3); }), expected);
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::pbkdf2(pw, salt, 1, 0, 3); }), expected);
}

TEST(PBKDF2, AcceptsEmptyPasswordAndSalt)
{
    // Python: hashlib.pbkdf2_hmac('sha256', b'', b'', 1, 32)
    EXPECT_EQ(hexOf(Primitives::pbkdf2({}, {}, 1, 32, Primitives::prfHmacSHA256)),
              "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad");
}

// NIST SP 800-38A F.2.1 / F.2.2 and F.1.1 (AES-128).
const char* nistKey128 = "2b7e151628aed2a6abf7158809cf4f3c";
// Four whole AES blocks (64 bytes), so the modes without padding can take it as it stands.
const char* nistPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

// Option 0 is CBC with no padding, so 64 bytes in give 64 bytes out, and decrypting them with the
// same key and IV must restore the plaintext.
TEST(CCCrypt, CBCWithoutPaddingMatchesNIST)
{
    auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    auto cipher = Primitives::ccCrypt(Primitives::encrypt, 0, unhex(nistPlain), unhex(nistKey128), BytesView(iv));
    EXPECT_EQ(hexOf(cipher),
              "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
    EXPECT_EQ(hexOf(Primitives::ccCrypt(Primitives::decrypt, 0, cipher, unhex(nistKey128), BytesView(iv))), nistPlain);
}

TEST(CCCrypt, ECBWithoutPaddingMatchesNIST)
{
    // No IV is passed, since ECB encrypts each block on its own.
    auto cipher = Primitives::ccCrypt(Primitives::encrypt, Primitives::optionECBMode, unhex(nistPlain), unhex(nistKey128));
    EXPECT_EQ(hexOf(cipher),
              "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4");
}

TEST(CCCrypt, CBCWithPKCS7PaddingRoundTripsEveryLength)
{
    auto key = unhex("000102030405060708090a0b0c0d0e0f");
    auto iv = unhex("0f0e0d0c0b0a09080706050403020100");
    // Node: aes-128-cbc of the 16-byte NIST block adds a whole block of padding.
    auto one = Primitives::ccCrypt(Primitives::encrypt, Primitives::optionPKCS7Padding,
                                   unhex("6bc1bee22e409f96e93d7e117393172a"), unhex(nistKey128),
                                   BytesView(unhex("000102030405060708090a0b0c0d0e0f")));
    // The first 16 bytes equal the first block of the unpadded CBC test, which has the same key,
    // IV and data. The second block holds nothing but encrypted padding.
    EXPECT_EQ(hexOf(one), "7649abac8119b246cee98e9b12e9197d8964e0b149c10b7b682e6e39aaeb731c");
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 100u}) {
        Bytes plain(length, 0x5A);
        auto cipher = Primitives::ccCrypt(Primitives::encrypt, 1, plain, key, BytesView(iv));
        // Padding adds 1 to 16 bytes, and a whole block when the length is already a multiple of
        // 16: 15 bytes become 16, 16 become 32 and 100 become 112.
        EXPECT_EQ(cipher.size(), (length / 16 + 1) * 16);
        EXPECT_EQ(Primitives::ccCrypt(Primitives::decrypt, 1, cipher, key, BytesView(iv)), plain) << length;
    }
}

TEST(CCCrypt, ReportsStatusTexts)
{
    auto key = unhex(nistKey128);
    auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    auto wrongKey = unhex("00112233445566778899aabbccddee"); // 15 bytes
    // 20 bytes pad to 32, a valid ciphertext length, so the wrong-key case gets past the length
    // check and fails on the padding. Roughly one wrong key in 256 would leave padding that looks
    // right; fixed keys and data keep the outcome the same on each run.
    auto cipherText = Primitives::ccCrypt(Primitives::encrypt, 1, Bytes(20, 1), key, BytesView(iv));
    auto otherKey = unhex("ffffffffffffffffffffffffffffffff");
    // Operation 0 encrypts and 1 decrypts; option 1 is CBC with PKCS#7 padding and 2 is ECB
    // without padding. The lambdas refer to the keys, IV and ciphertext above, so those must be
    // declared first and outlive the calls.
    const Case cases[] = {
        {"CBC decrypt of a partial block", [&] { Primitives::ccCrypt(1, 1, Bytes(17), key, BytesView(iv)); }, "AES (-4303)"},
        {"ECB of a partial block", [&] { Primitives::ccCrypt(0, 2, Bytes(5), key); }, "AES (-4303)"},
        {"bad padding", [&] { Primitives::ccCrypt(1, 1, cipherText, otherKey, BytesView(iv)); }, "AES (-4304)"},
        {"wrong key size", [&] { Primitives::ccCrypt(0, 1, Bytes(16), wrongKey, BytesView(iv)); }, "AES (-4310)"},
        {"short IV", [&] { Primitives::ccCrypt(0, 1, Bytes(16), key, BytesView(iv).first(8)); }, "AES (-4300)"},
        {"unknown operation", [&] { Primitives::ccCrypt(7, 1, Bytes(16), key, BytesView(iv)); }, "AES (-4300)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cryptoErrorOf(c.call), CryptoError::failed(c.message)) << c.name;
}

// The keyed cipher reuses one key schedule for every call: each call, from any thread, must give
// what a fresh ccCrypt gives, with the same errors.
TEST(KeyedCBC, MatchesCCCryptFromSeveralThreads)
{
    auto iv = unhex("000102030405060708090a0b0c0d0e0f");
    for (const char* keyHex : {nistKey128, "000102030405060708090a0b0c0d0e0f1011121314151617",
                               "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"}) {
        const Bytes key = unhex(keyHex);
        const Primitives::KeyedCBC cipher(key, iv);
        std::vector<std::thread> threads;
        std::atomic<int> wrong{0};
        // t is captured by value because the loop changes it while the threads run. The rest is
        // shared by reference, including the one cipher under test and the atomic count of
        // mismatches.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (std::size_t length = 0; length < 70; ++length) {
                    // At any given length the four threads use different fill bytes, so a result
                    // mixed up between concurrent calls shows. Thread 2 at length 5 fills with
                    // 145; past 255 the cast wraps, so thread 3 at length 46 fills with 0.
                    const Bytes plain(length, static_cast<uint8_t>(t * 70 + length));
                    const Bytes expected = Primitives::ccCrypt(Primitives::encrypt, 1, plain, key, BytesView(iv));
                    const Bytes sealed = cipher.encrypt(plain);
                    const SecretBytes opened = cipher.decrypt(sealed);
                    // This form of std::equal takes both ends of both ranges, so a plaintext of
                    // the wrong length counts as a mismatch too.
                    if (sealed != expected || !std::equal(opened.begin(), opened.end(), plain.begin(), plain.end())) ++wrong;
                }
            });
        // Joining must come before the count is read and before cipher goes out of scope.
        // Destroying a std::thread that is still joinable would end the program.
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(wrong.load(), 0) << keyHex;
    }

    const Bytes key = unhex(nistKey128);
    const Primitives::KeyedCBC cipher(key, iv);
    // 32 bytes, a whole number of blocks, but sealed under a different key, so the length is
    // accepted and the padding is not.
    const Bytes otherSealed = Primitives::ccCrypt(0, 1, Bytes(20, 1), unhex("ffffffffffffffffffffffffffffffff"), BytesView(iv));
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    // The last two cases throw from the constructor: a bad key or IV is refused before there is a
    // cipher to use.
    const Case cases[] = {
        {"partial block", [&] { cipher.decrypt(Bytes(17)); }, "AES (-4303)"},
        {"bad padding", [&] { cipher.decrypt(otherSealed); }, "AES (-4304)"},
        {"wrong key size", [&] { Primitives::KeyedCBC(unhex("00112233445566778899aabbccddee"), iv); }, "AES (-4310)"},
        {"short IV", [&] { Primitives::KeyedCBC(key, BytesView(iv).first(8)); }, "AES (-4300)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cryptoErrorOf(c.call), CryptoError::failed(c.message)) << c.name;
}

// Decrypting where the bytes lie gives what decrypt gives, at every length around the block
// size and past the cipher's own buffers, and leaves nothing readable behind an error.
TEST(KeyedCBC, DecryptsInPlaceAsItDecrypts)
{
    const Bytes key = unhex(nistKey128);
    const Primitives::KeyedCBC cipher(key, unhex("000102030405060708090a0b0c0d0e0f"));
    for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 4095u, 4096u, 100000u}) {
        Bytes plain(length);
        // Bytes 16 apart differ by 112 modulo 256, so neighbouring blocks are never equal and a
        // block written to the wrong place shows.
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<uint8_t>(i * 7 + length);
        Bytes sealed = cipher.encrypt(plain);
        const std::size_t opened = cipher.decryptInPlace(sealed);
        // The plaintext length comes from the return value. The padding makes sealed longer than
        // plain, so the comparison below covers only its front part.
        ASSERT_EQ(opened, length) << length;
        EXPECT_TRUE(std::equal(plain.begin(), plain.end(), sealed.begin())) << length;
    }

    struct Case {
        const char* name;
        Bytes data;
        const char* message;
    };
    // Not const, because decryptInPlace writes into data. Empty input passes the whole-block rule,
    // since 0 % 16 is 0, but it has no padding to remove and so fails like bad padding.
    Case cases[] = {
        {"partial block", Bytes(17, 5), "AES (-4303)"},
        {"bad padding", Primitives::ccCrypt(0, 1, Bytes(40, 1), unhex("ffffffffffffffffffffffffffffffff")), "AES (-4304)"},
        {"nothing", Bytes(), "AES (-4304)"},
    };
    for (auto& c : cases) {
        // Kept because the call may overwrite c.data. Its size picks the rule below: 17 bytes must
        // come back unchanged, while the 48 bytes of the padding case must all be zero.
        const Bytes before = c.data;
        EXPECT_EQ(cryptoErrorOf([&] { cipher.decryptInPlace(c.data); }), CryptoError::failed(c.message)) << c.name;
        // A wrong length is refused before anything is touched; a failed decryption is wiped.
        if (before.size() % 16 != 0) EXPECT_EQ(c.data, before) << c.name;
        else EXPECT_TRUE(std::all_of(c.data.begin(), c.data.end(), [](uint8_t b) { return b == 0; })) << c.name;
    }
}

TEST(CCCrypt, CBCWithoutIVStartsFromZeros)
{
    auto key = unhex(nistKey128);
    Bytes data(32, 0x11);
    EXPECT_EQ(Primitives::ccCrypt(0, 1, data, key),
              Primitives::ccCrypt(0, 1, data, key, BytesView(Bytes(16, 0))));
}

struct CTRCase {
    const char* name;
    const char* key;
    // The starting counter block, raised by one for each block as a single 128-bit big-endian
    // number: after 0001020304050607ffffffffffffffff comes 00010203040506080000000000000000.
    const char* counter;
    // Need not be whole blocks: 17 bytes use one key-stream block and a single byte of the next.
    // Where the data is all zeros, the expected output is the key stream itself.
    const char* data;
    const char* expected;
};

// NIST SP 800-38A F.5.1 and F.5.5; the others computed with Node's crypto
// (tests/fixtures/gen/crypto-vectors.mjs).
const CTRCase ctrCases[] = {
    {"NIST F.5.1 CTR-AES128", nistKey128, "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", nistPlain,
     "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
    {"NIST F.5.5 CTR-AES256", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", nistPlain,
     "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
    {"17 bytes use two key-stream blocks", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
     "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", "6bc1bee22e409f96e93d7e117393172aae", "601ec313775789a5b7a7f504bbf3d228f4"},
    {"all-0xFF counter wraps to zeros", "000102030405060708090a0b0c0d0e0f", "ffffffffffffffffffffffffffffffff",
     "00000000000000000000000000000000000000000000000000000000000000000000000000000000",
     "3c441f32ce07822364d7a2990e50bb13c6a13b37878f5b826f4f8162a1c8d8797346139595c0b41e"},
    {"carry crosses the 64-bit halves", nistKey128, "0001020304050607ffffffffffffffff",
     "000000000000000000000000000000000000000000000000000000000000000000",
     "3d88a68db0f3e3c66e7fd8c1b1cb797a2a8891d239949bea3ea4f6c17f7ea9570a"},
};

TEST(AESCTR, MatchesReferenceOutputsAndIsItsOwnInverse)
{
    for (const auto& c : ctrCases) {
        auto key = unhex(c.key);
        auto counter = unhex(c.counter);
        auto out = Primitives::aesCTR(unhex(c.data), key, counter);
        EXPECT_EQ(hexOf(out), c.expected) << c.name;
        // CTR needs no separate decrypt call: XOR with the same key stream a second time restores
        // the data.
        EXPECT_EQ(hexOf(Primitives::aesCTR(out, key, counter)), c.data) << c.name;
    }
}

TEST(AESCTR, AllOnesCounterUsesZeroCounterForItsSecondBlock)
{
    auto key = unhex("000102030405060708090a0b0c0d0e0f");
    Bytes zeros(16, 0);
    auto stream = Primitives::aesCTR(Bytes(32, 0), key, Bytes(16, 0xFF));
    auto fromZero = Primitives::aesCTR(zeros, key, zeros);
    // Adding one to sixteen FF bytes overflows to zero, so bytes 16 to 31 must equal the first
    // block of a stream that starts at counter zero.
    EXPECT_EQ(Bytes(stream.begin() + 16, stream.end()), fromZero);
}

TEST(AESCTR, ChecksCounterAndKey)
{
    auto key = unhex(nistKey128);
    // 15 and 17 lie just either side of the accepted size. A wrong counter is a bad format, while
    // a wrong key size is a failure carrying the AES status.
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesCTR(Bytes(4), key, Bytes(15)); }),
              CryptoError::badFormat("CTR counter must be 16 bytes"));
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesCTR(Bytes(4), key, Bytes(17)); }),
              CryptoError::badFormat("CTR counter must be 16 bytes"));
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesCTR(Bytes(4), Bytes(10), Bytes(16)); }),
              CryptoError::failed("AES (-4310)"));
    // Empty data never reaches AES, so even a bad key gives empty output.
    EXPECT_TRUE(Primitives::aesCTR({}, Bytes(10), Bytes(16)).empty());
}

// One case without additional data. The ciphertext is as long as the plaintext, and the 16-byte
// tag is kept apart from it, as in the result of aesGCMSeal.
struct GCMCase {
    const char* name;
    const char* key;
    // 12 bytes in every case but the last. GCM hashes an IV of another length, here 60 bytes, to
    // form its starting counter.
    const char* iv;
    const char* plaintext;
    const char* ciphertext;
    const char* tag;
};

// McGrew–Viega test cases 2, 3, 14 and 15 (without additional data); the 192-bit, empty
// and long-IV cases computed with Node's crypto.
const GCMCase gcmCases[] = {
    {"TC2", "00000000000000000000000000000000", "000000000000000000000000", "00000000000000000000000000000000",
     "0388dace60b6a392f328c2b971b2fe78", "ab6e47d42cec13bdf53a67b21257bddf"},
    {"TC3", "feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985",
     "4d5c2af327cd64a62cf35abd2ba6fab4"},
    {"TC14", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "00000000000000000000000000000000", "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"TC15", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"192-bit key", "feffe9928665731c6d6a8f9467308308feffe9928665731c", "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c7d773d00c144c525ac619d18c84a3f4718e2448b2fe324d9ccda2710",
     "aef411c323632dacd1f5e9162f83edec"},
    {"empty plaintext", "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000", "",
     "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"60-byte IV", "feffe9928665731c6d6a8f9467308308",
     "9313225df88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39",
     "d9313225f88406e5a55909c5aff5269a", "2b4b26fb49f400296428f090cdb8671a", "96a16df31e14d7782bdec1b9703b8526"},
};

TEST(AESGCM, SealsAndOpensReferenceVectors)
{
    for (const auto& c : gcmCases) {
        auto key = unhex(c.key);
        auto iv = unhex(c.iv);
        auto sealed = Primitives::aesGCMSeal(unhex(c.plaintext), key, iv);
        EXPECT_EQ(hexOf(sealed.ciphertext), c.ciphertext) << c.name;
        EXPECT_EQ(hexOf(sealed.tag), c.tag) << c.name;
        EXPECT_EQ(hexOf(Primitives::aesGCMOpen(sealed.ciphertext, sealed.tag, key, iv)), c.plaintext) << c.name;
    }
}

TEST(AESGCM, OpenRefusesAnyChangeAndBadSizes)
{
    // TC3 has a 64-byte ciphertext, a 12-byte IV and a 16-byte tag, so the indexes changed below
    // are all in range.
    const auto& c = gcmCases[1];
    auto key = unhex(c.key);
    auto iv = unhex(c.iv);
    auto ciphertext = unhex(c.ciphertext);
    auto tag = unhex(c.tag);
    const auto refused = CryptoError::failed("AES-GCM open: authenticationFailure");

    auto flipped = ciphertext;
    flipped[10] ^= 0x01;
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMOpen(flipped, tag, key, iv); }), refused);
    auto badTag = tag;
    // The last byte of the tag: a comparison that stopped short of all 16 bytes would miss this
    // change.
    badTag[15] ^= 0x80;
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMOpen(ciphertext, badTag, key, iv); }), refused);
    auto otherIV = iv;
    otherIV[0] ^= 0x01;
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMOpen(ciphertext, tag, key, otherIV); }), refused);

    // A size error is told apart from failed authentication: these 12 bytes are the correct start
    // of the tag and are still refused for their length.
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMOpen(ciphertext, BytesView(tag).first(12), key, iv); }),
              CryptoError::failed("AES-GCM open: incorrectParameterSize"));
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMOpen(ciphertext, tag, Bytes(20), iv); }),
              CryptoError::failed("AES-GCM open: incorrectKeySize"));
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMSeal(Bytes(4), Bytes(31), iv); }),
              CryptoError::failed("AES-GCM seal: incorrectKeySize"));
    // 11 bytes is one short of the usual 12, while the 60-byte IV in the table is accepted.
    EXPECT_EQ(cryptoErrorOf([&] { Primitives::aesGCMSeal(Bytes(4), key, Bytes(11)); }),
              CryptoError::failed("AES-GCM seal: incorrectParameterSize"));
}

TEST(ConstantTimeEqual, ComparesLengthAndEveryByte)
{
    EXPECT_TRUE(Primitives::equal(Bytes{}, Bytes{}));
    // Both hold only zeros, so the length alone can tell them apart.
    EXPECT_FALSE(Primitives::equal(Bytes(3), Bytes(4)));
    EXPECT_TRUE(Primitives::equal(Bytes{1, 2, 3}, Bytes{1, 2, 3}));
    // Changes the first, middle and last byte in turn, so a comparison that skips a position is
    // caught.
    for (std::size_t i = 0; i < 3; ++i) {
        Bytes other{1, 2, 3};
        other[i] ^= 0x80;
        EXPECT_FALSE(Primitives::equal(Bytes{1, 2, 3}, other)) << i;
    }
}
