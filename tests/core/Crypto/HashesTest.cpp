/*
 * Checks the Keccak-256, SHA-256 and HMAC-SHA-512 functions of Hashes against published or
 * independently computed digests, compared as lower-case hex. The inputs are chosen around the
 * points where such code tends to break: empty input, lengths at and next to a block boundary, and
 * keys longer than a block.
 */
#include <gtest/gtest.h>

#include "Crypto/Hashes.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;
using kovra::test::unhex;

namespace {

// Bytes 0, 1, 2 and so on, so that a swapped or skipped byte changes the digest, which a run of
// equal bytes could hide. Past 255 the values would wrap to 0; the lengths used here stay below
// that.
Bytes counting(std::size_t length)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i);
    return bytes;
}

} // namespace

TEST(Keccak256, MatchesEthereumDigests)
{
    // Digests from @noble/hashes keccak_256 (tests/fixtures/gen/keccak-vectors.mjs).
    struct Case {
        const char* name;
        Bytes input;
        const char* digest;
    };
    // Keccak-256 absorbs 136 bytes at a time. At 135 bytes the padding has to fit in the one byte
    // left, at 136 it needs a whole further block, and the 200 bytes of 0xa3 spill 64 into a
    // second block.
    const Case cases[] = {
        {"empty", {}, "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470"},
        {"abc", toBytes("abc"), "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45"},
        {"200 x 0xa3", Bytes(200, 0xa3), "3a57666b048777f2c953dc4456f45a2588e1cb6f2da760122d530ac2ce607d4a"},
        {"one full rate block", counting(136), "7ce759f1ab7f9ce437719970c26b0a66ff11fe3e38e17df89cf5d29c7d7f807e"},
        {"one byte short of a block", counting(135), "cbdfd9dee5faad3818d6b06f95a219fd290b0e1706f6a82e5a595b9ce9faca62"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexOf(Hashes::keccak256(c.input)), c.digest) << c.name;
}

// Both functions share the same permutation and differ in the padding, so a library's SHA-3 put in
// place of Keccak would still give digests of the right length. This catches such a mix-up.
TEST(Keccak256, IsNotSHA3)
{
    // SHA3-256("") of FIPS 202 uses the padding byte 0x06 and differs.
    EXPECT_NE(hexOf(Hashes::keccak256({})), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
}

TEST(SHA256, MatchesFIPS180Vectors)
{
    struct Case {
        std::string input;
        const char* digest;
    };
    // SHA-256 works on blocks of 64 bytes and ends with a 0x80 byte and an 8-byte length. The
    // 56-byte text leaves too little room for those and forces a second block; the million letters
    // run through many blocks.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The label is the length, not the text, as a failure would otherwise print a million letters.
    for (const auto& c : cases) EXPECT_EQ(hexOf(Hashes::sha256(asBytes(c.input))), c.digest) << c.input.size();
}

TEST(HMACSHA512, MatchesRFC4231)
{
    struct Case {
        const char* name;
        Bytes key;
        Bytes data;
        const char* mac;
    };
    // Counting 26 bytes gives 0x00 to 0x19; dropping the first leaves the 25-byte key of the RFC,
    // which starts at 0x01.
    Bytes key4 = counting(26);
    key4.erase(key4.begin()); // 0x01…0x19
    // The names follow the numbering of the RFC, whose case 5 cuts the output to 128 bits and so
    // does not suit a comparison of full 64-byte codes. The block of SHA-512 is 128 bytes, so the
    // 131-byte keys are the ones that must be hashed before use; the shorter ones are padded with
    // zeros.
    const Case cases[] = {
        {"1", Bytes(20, 0x0b), toBytes("Hi There"),
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854"},
        {"2", toBytes("Jefe"), toBytes("what do ya want for nothing?"),
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {"3", Bytes(20, 0xaa), Bytes(50, 0xdd),
         "fa73b0089d56a284efb0f0756c890be9b1b5dbdd8ee81a3655f83e33b2279d39bf3e848279a722c806b485a47e67c807b946a337bee8942674278859e13292fb"},
        {"4", key4, Bytes(50, 0xcd),
         "b0ba465637458c6990e5a8c5f61d4af7e576d97ff94b872de76f8050361ee3dba91ca5c11aa25eb4d679275cc5788063a5f19741120c4f2de2adebeb10a298dd"},
        {"6 (131-byte key)", Bytes(131, 0xaa), toBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {"7 (131-byte key, long data)", Bytes(131, 0xaa),
         toBytes("This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
                 "hashed before being used by the HMAC algorithm."),
         "e37b6a775dc87dbaa4dfa9f96e5e3ffddebd71f8867289865df5a32d20cdc944b6022cac3c4982b10d5eeb55c3e4de15134676fb6de0446065c97440fa8c6a58"},
        {"empty key and data (Python hmac)", {}, {},
         "b936cee86c9f87aa5d3c6f2e84cb5a4239a5fe50480a6ec66b70ab5b1f4ac6730c6c515421b327ec1d69402e53dfb49ad7381eb067b338fd7b0cb22247225d47"},
    };
    for (const auto& c : cases) EXPECT_EQ(hexOf(Hashes::hmacSHA512(c.key, c.data)), c.mac) << "case " << c.name;
}
