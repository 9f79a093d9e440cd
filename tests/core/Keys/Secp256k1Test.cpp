/*
 * Exercises secp256k1 key checks, public keys, signing, recovery and tweak addition, mostly at the
 * edges of the valid range. The constants around the group order n supply those edges, and the
 * generator point gives a known answer for the private key 1. Signing and recovery are tested as a
 * round trip: a signature must lead back to the public key of the key that made it. Key and tweak
 * failures are compared by kind, whereas recovery failures only need to be a CryptoError.
 */
#include <gtest/gtest.h>

#include "Crypto/CryptoError.hpp"
#include "Crypto/Hashes.hpp"
#include "Keys/Secp256k1.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;
using kovra::test::unhex;
using KeyKind = Secp256k1::KeyError::Kind;

namespace {

// The group order n. Private keys run from 1 to n − 1, so this value is the first one too large.
const std::string orderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
const std::string orderMinus1 = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";
const std::string orderPlus1 = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142";
const std::string generatorX = "79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
const std::string generatorY = "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

// The smallest valid private key, as 32 big-endian bytes.
Bytes one() { return unhex(std::string(62, '0') + "01"); }

// Gives the kind of the KeyError that the call throws. When nothing is thrown, the recorded
// failure fails the test, because the invalidTweak returned afterwards would satisfy the tweak
// checks.
template <typename F>
KeyKind keyErrorOf(F&& call)
{
    try {
        call();
    } catch (const Secp256k1::KeyError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no KeyError";
    return KeyKind::invalidTweak;
}

} // namespace

TEST(Secp256k1, PrivateKeyRange)
{
    // Both wrong lengths, zero, and the values on each side of n: n − 1 is accepted, n and n + 1
    // are not.
    struct Case {
        Bytes key;
        bool valid;
    } cases[] = {
        {Bytes(31, 1), false}, {Bytes(33, 1), false}, {Bytes(32, 0), false}, {unhex(orderHex), false},
        {unhex(orderPlus1), false}, {Bytes(32, 0xff), false}, {one(), true}, {unhex(orderMinus1), true}, {Bytes(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(Secp256k1::isValidPrivateKey(c.key), c.valid) << hexOf(c.key);
}

TEST(Secp256k1, PublicKeyOfOneIsTheGenerator)
{
    // The prefix 02 marks an even y, and generatorY ends in b8, which is even. An odd y would give
    // 03.
    EXPECT_EQ(hexOf(Secp256k1::publicKey(one(), true)), "02" + generatorX);
    EXPECT_EQ(hexOf(Secp256k1::publicKey(one(), false)), "04" + generatorX + generatorY);
    EXPECT_EQ(keyErrorOf([] { Secp256k1::publicKey(Bytes(32, 0), true); }), KeyKind::invalidPrivateKey);
    EXPECT_EQ(keyErrorOf([] { Secp256k1::publicKey(Bytes(31, 1), false); }), KeyKind::invalidPrivateKey);
}

TEST(Secp256k1, SignChecksDigestAndKey)
{
    Bytes key = unhex("4646464646464646464646464646464646464646464646464646464646464646");
    for (std::size_t length : {0u, 31u, 33u, 64u}) {
        // A digest that is not 32 bytes is reported as invalidPrivateKey too, although the key
        // here is good.
        EXPECT_EQ(keyErrorOf([&] { Secp256k1::sign(Bytes(length, 7), key); }), KeyKind::invalidPrivateKey);
        EXPECT_EQ(keyErrorOf([&] { Secp256k1::signRecoverable(Bytes(length, 7), key); }), KeyKind::invalidPrivateKey);
    }
    EXPECT_EQ(keyErrorOf([] { Secp256k1::sign(Bytes(32, 7), unhex(orderHex)); }), KeyKind::invalidPrivateKey);
    EXPECT_EQ(keyErrorOf([] { Secp256k1::signRecoverable(Bytes(32, 7), Bytes(32, 0)); }), KeyKind::invalidPrivateKey);
}

TEST(Secp256k1, DeterministicLowSSignaturesThatRecover)
{
    // n / 2 rounded down. Both s and n − s verify, so keeping s at or below this value leaves one
    // form of each signature.
    const auto halfOrder = unhex("7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0");
    for (int i = 1; i <= 20; ++i) {
        // Hashing a counter gives varied keys that are the same in every run, so a failure can be
        // repeated.
        Hash256 keyHash = Hashes::sha256(asBytes("key " + std::to_string(i)));
        Bytes key(keyHash.begin(), keyHash.end());
        Hash256 digest = Hashes::keccak256(asBytes("message " + std::to_string(i)));
        auto compact = Secp256k1::sign(digest, key);
        EXPECT_EQ(compact, Secp256k1::sign(digest, key));
        auto recoverable = Secp256k1::signRecoverable(digest, key);
        EXPECT_EQ(recoverable, Secp256k1::signRecoverable(digest, key));
        // Same RFC 6979 nonce: the compact and recoverable signatures agree.
        EXPECT_TRUE(std::equal(recoverable.r.begin(), recoverable.r.end(), compact.begin()));
        // The compact form is r followed by s, 32 bytes each.
        EXPECT_TRUE(std::equal(recoverable.s.begin(), recoverable.s.end(), compact.begin() + 32));
        // Both texts are lower-case hex of equal length, so comparing them as strings orders them
        // as numbers.
        EXPECT_LE(hexOf(recoverable.s), hexOf(halfOrder));
        // Ids 2 and 3 stand for a nonce point whose x is at least n, which practically never
        // occurs.
        EXPECT_LE(recoverable.recoveryId, 1);
        EXPECT_EQ(Secp256k1::recover(digest, recoverable, true), Secp256k1::publicKey(key, true));
        EXPECT_EQ(Secp256k1::recover(digest, recoverable, false), Secp256k1::publicKey(key, false));
    }
}

TEST(Secp256k1, KnownSignature)
{
    // RFC 6979 nonce with libsecp256k1 = ethers' signature of the EIP-155 example's signing hash.
    auto signature = Secp256k1::signRecoverable(
        unhex("daf5a779ae972f972197303d7b574746c7ef83eadac0f2791ad23db92e4c8e53"),
        unhex("4646464646464646464646464646464646464646464646464646464646464646"));
    EXPECT_EQ(hexOf(signature.r), "28ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276");
    EXPECT_EQ(hexOf(signature.s), "67cbe9d8997f761aecb703304b3800ccf555c9f3dc64214b297fb1966a3b6d83");
    EXPECT_EQ(signature.recoveryId, 0);
}

TEST(Secp256k1, RecoverRefusesBadInput)
{
    Secp256k1::RecoverableSignature zero;
    EXPECT_THROW(Secp256k1::recover(Bytes(32, 1), zero, true), CryptoError);
    auto good = Secp256k1::signRecoverable(Bytes(32, 1), one());
    EXPECT_THROW(Secp256k1::recover(Bytes(31, 1), good, true), CryptoError);
    // Ids run from 0 to 3, so 4 is the first one out of range; r and s remain good.
    good.recoveryId = 4;
    EXPECT_THROW(Secp256k1::recover(Bytes(32, 1), good, true), CryptoError);
}

TEST(Secp256k1, TweakAddition)
{
    // 5 + 7 = 12, which is 0c.
    Bytes key = unhex(std::string(62, '0') + "05");
    EXPECT_EQ(hexOf(Secp256k1::addTweak(key, unhex(std::string(62, '0') + "07"))), std::string(62, '0') + "0c");
    // n − 5 + 5 = 0 mod n.
    EXPECT_EQ(keyErrorOf([&] { Secp256k1::addTweak(key, unhex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd036413c")); }),
              KeyKind::invalidTweak);
    // Adding n would leave the key at 5, a valid key, yet the tweak is refused because it must
    // itself be below n.
    EXPECT_EQ(keyErrorOf([&] { Secp256k1::addTweak(key, unhex(orderHex)); }), KeyKind::invalidTweak);
    EXPECT_EQ(keyErrorOf([&] { Secp256k1::addTweak(key, Bytes(32, 0xff)); }), KeyKind::invalidTweak);
    EXPECT_EQ(keyErrorOf([&] { Secp256k1::addTweak(key, Bytes(31, 1)); }), KeyKind::invalidTweak);
    // A key of the wrong length is also reported as invalidTweak.
    EXPECT_EQ(keyErrorOf([&] { Secp256k1::addTweak(Bytes(33, 1), Bytes(32, 1)); }), KeyKind::invalidTweak);
    // n − 1 + 2 wraps to 1.
    EXPECT_EQ(hexOf(Secp256k1::addTweak(unhex(orderMinus1), unhex(std::string(62, '0') + "02"))), hexOf(one()));
}
