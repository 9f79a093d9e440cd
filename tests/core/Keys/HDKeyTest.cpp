#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Keys/HDKey.hpp"
#include "Keys/Mnemonic.hpp"
#include "Keys/Secp256k1.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::hexOf;
using kovra::test::unhex;

namespace {

const HDKey& vectorOneMaster()
{
    static const HDKey master(unhex("000102030405060708090a0b0c0d0e0f"));
    return master;
}

} // namespace

TEST(HDKey, PublishedVectorsOneToThree)
{
    auto vectors = fixture("keys/bip32.json")["vectors"];
    ASSERT_EQ(vectors.size(), 14u);
    for (const auto& v : vectors) {
        HDKey key = HDKey(unhex(v["seed"].get<std::string>())).derive(v["path"].get<std::string>());
        EXPECT_EQ(hexOf(key.privateKey()), v["privateKey"]) << v["path"];
        EXPECT_EQ(hexOf(key.chainCode()), v["chainCode"]) << v["path"];
    }
}

TEST(HDKey, PathSyntax)
{
    const HDKey& master = vectorOneMaster();
    auto same = [&](std::string_view a, std::string_view b) { return master.derive(a).privateKey() == master.derive(b).privateKey(); };
    EXPECT_TRUE(same("m/44h/60h/0h/0/0", "m/44'/60'/0'/0/0"));
    EXPECT_TRUE(same("m//44'/60'//0'/0/0/", "m/44'/60'/0'/0/0"));
    EXPECT_TRUE(same("m/+5", "m/5"));
    EXPECT_TRUE(same("m/-0", "m/0"));
    EXPECT_EQ(master.derive("m").privateKey(), master.privateKey());
    EXPECT_EQ(master.derive("m/").chainCode(), master.chainCode());
    // 2^31 − 1 hardened is the largest index, 2^32 − 1.
    EXPECT_EQ(master.derive("m/2147483647'").privateKey(), master.child(0xFFFFFFFFu).privateKey());

    for (std::string path : {"M/0", "/0", "0", "", "/", "mm/0", "m/0x10", "m/ 5", "m/5 ", "m/-5", "m/2147483648",
                             "m/2147483648'", "m/4294967296", "m/44''", "m/'", "m/h", "m/0H", "m/1.5", "m/5'/x"}) {
        try {
            master.derive(path);
            ADD_FAILURE() << path;
        } catch (const HDKey::PathError& error) {
            EXPECT_EQ(error.path(), path);
        }
    }
}

TEST(HDKey, ChildIndexesAroundTheHardenedBit)
{
    const HDKey& master = vectorOneMaster();
    EXPECT_EQ(master.derive("m/0'").privateKey(), master.child(HDKey::hardened).privateKey());
    EXPECT_EQ(master.derive("m/2147483647").privateKey(), master.child(0x7FFFFFFFu).privateKey());
    EXPECT_NE(master.child(0).privateKey(), master.child(HDKey::hardened).privateKey());
}

TEST(HDKey, StandardEthereumPathOfAbandonAbout)
{
    // The widely published first account of "abandon … about".
    SecretBytes seed = Mnemonic::seed("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
    EXPECT_EQ(hexOf(HDKey(seed).derive("m/44'/60'/0'/0/0").privateKey()),
              "1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727");
}

TEST(SLIP10, PublishedEd25519Vectors)
{
    auto vectors = fixture("keys/slip10.json")["vectors"];
    ASSERT_EQ(vectors.size(), 12u);
    for (const auto& v : vectors) {
        std::vector<uint32_t> path = v["path"];
        Bytes seed = unhex(v["seed"].get<std::string>());
        EXPECT_EQ(hexOf(SLIP10::ed25519(seed, path)), v["privateKey"]);
        std::vector<uint32_t> marked;
        for (uint32_t index : path) marked.push_back(index | HDKey::hardened);
        EXPECT_EQ(hexOf(SLIP10::ed25519(seed, marked)), v["privateKey"]);
    }
}
