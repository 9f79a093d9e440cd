/*
 * Checks key derivation along BIP-32 paths and the Ed25519 derivation of SLIP-10. An HDKey is a
 * master made from a seed; derive walks a text path and child takes one numeric step, and both
 * must reach the same private key and chain code. One key may answer many paths and keeps levels
 * of earlier ones, so much of the testing compares a used key with a fresh one: in mixed orders,
 * after copies and moves, and from several threads. Path syntax and index limits are tested
 * separately.
 */
#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <vector>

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

// Built once, on first use, and shared by the syntax and index tests, which derive from it but
// cannot change it through the const reference.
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
        // A new master for each vector means that no earlier derivation can influence the result.
        HDKey key = HDKey(unhex(v["seed"].get<std::string>())).derive(v["path"].get<std::string>());
        EXPECT_EQ(hexOf(key.privateKey()), v["privateKey"]) << v["path"];
        EXPECT_EQ(hexOf(key.chainCode()), v["chainCode"]) << v["path"];
    }
}

// One key derives many paths; each answer must equal the same path derived from a fresh master,
// whatever was derived on the shared key before.
TEST(HDKey, PathsInAnyOrderMatchFreshDerivations)
{
    SecretBytes seed = Mnemonic::seed("test test test test test test test test test test test junk");
    const HDKey shared(seed);
    // The order of this list is part of the test, since each path is chosen for its relation to
    // the ones before it. Sorting it or dropping entries would lose those transitions.
    const std::vector<std::string> paths = {
        "m/44'/60'/0'/0/0",
        "m/44'/60'/0'/0/1",            // sibling of the last step
        "m/44'/60'/0'/0/1",            // the same path again
        "m/44'/60'/0'/0",              // a prefix of the kept path
        "m/44'/60'/0'/0'",             // the same number hardened
        "m/44'/60'/0'/0'/3",           // under the hardened one
        "m/44'/60'/0'/0/7",            // back to the normal branch
        "m/44'/60'/0'/0/7/2/5'",       // deeper than the last
        "m/44'/60'/1'/0/0",            // parts two levels up
        "m/0",                         // a normal child of the key itself
        "m/0'",                        // and its hardened twin
        "m",
        "m/44'/60'/0'/0/7/2/5'/1/2/3/4/5/6/7", // deeper than the kept levels
        "m/44'/60'/0'/0/7/2/5'/1/2/3/4/5/6/8",
        "m/44'/60'/0'/0/7/2/5'/1/2/3/4",
        "m/44'/60'/0'/0/2",
        "m/44'/60'/0'/0/7/2/5'",
        "m/0'/1",
        "m/1",                         // parts at the first level
        "m/0'/1/1",                    // follows the path before that one
    };
    for (const auto& path : paths) {
        // The reference key has never derived anything, so it has to compute every level.
        const HDKey fresh = HDKey(seed).derive(path);
        const HDKey key = shared.derive(path);
        EXPECT_EQ(hexOf(key.privateKey()), hexOf(fresh.privateKey())) << path;
        EXPECT_EQ(hexOf(key.chainCode()), hexOf(fresh.chainCode())) << path;
    }
    // Many short paths over few indexes, so that each often shares a start with, extends or
    // cuts short one before it; some go deeper than the levels a key keeps.
    const HDKey wandering(seed);
    // A fixed seed and the plain % operator give the same paths in every run and on every
    // platform; the standard fixes the output of mt19937 but not that of its distributions.
    std::mt19937 random(7);
    // The two arrays run in parallel: texts[i] must be the path spelling of indexes[i], so "0'"
    // stands for the hardened bit alone.
    const uint32_t indexes[] = {0, HDKey::hardened, 1};
    const std::string texts[] = {"0", "0'", "1"};
    for (int round = 0; round < 300; ++round) {
        std::string path = "m";
        HDKey fresh(seed);
        // Depths run from 0 to 10. Depth 0 leaves the path at "m", the key itself.
        const int depth = static_cast<int>(random() % 11);
        for (int level = 0; level < depth; ++level) {
            const std::size_t pick = random() % 3;
            path += "/" + texts[pick];
            // The expected key is reached by single child steps and never reads the path text, so
            // it also checks the path parser.
            fresh = fresh.child(indexes[pick]);
        }
        ASSERT_EQ(hexOf(wandering.derive(path).privateKey()), hexOf(fresh.privateKey())) << path << " in round " << round;
    }
    // Stepping child by child reaches the same keys as the text path on the shared key.
    HDKey walked = shared.child(44 + HDKey::hardened).child(60 + HDKey::hardened).child(HDKey::hardened).child(0).child(9);
    // The walk above spells the same path in numbers: child(HDKey::hardened) is the step 0'.
    EXPECT_EQ(walked.privateKey(), shared.derive("m/44'/60'/0'/0/9").privateKey());
    EXPECT_EQ(walked.privateKey(), HDKey(seed).derive("m/44'/60'/0'/0/9").privateKey());
}

TEST(HDKey, PublishedVectorsOnOneKeyForwardAndBackward)
{
    auto vectors = fixture("keys/bip32.json")["vectors"];
    // Grouping by seed lets one master answer all the vectors that belong to it.
    std::map<std::string, std::vector<nlohmann::json>> bySeed;
    for (const auto& v : vectors) bySeed[v["seed"].get<std::string>()].push_back(v);
    for (auto& [seed, list] : bySeed) {
        const HDKey master(unhex(seed));
        for (int round = 0; round < 2; ++round) {
            for (const auto& v : list) {
                HDKey key = master.derive(v["path"].get<std::string>());
                EXPECT_EQ(hexOf(key.privateKey()), v["privateKey"]) << v["path"];
                EXPECT_EQ(hexOf(key.chainCode()), v["chainCode"]) << v["path"];
            }
            // The second round runs the list backwards, so the same key also meets its paths in
            // the opposite order, for example a long path before its own prefix.
            std::reverse(list.begin(), list.end());
        }
    }
}

TEST(HDKey, CopiesAndMovesDeriveTheSameKeys)
{
    SecretBytes seed = Mnemonic::seed("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");
    const std::string first = "1ab42cc412b618bdea3a599e3c9bae199ebf030895b039e9db1e30dafb12b727";
    const HDKey fresh(seed);
    const HDKey secondAccount = fresh.derive("m/44'/60'/0'/0/1");

    HDKey original(seed);
    // The result is dropped on purpose: the call gives the key a kept path to hand on in the copy
    // below.
    original.derive("m/44'/60'/0'/0/5");
    HDKey copy = original; // carries what the original kept
    EXPECT_EQ(hexOf(copy.derive("m/44'/60'/0'/0/0").privateKey()), first);
    EXPECT_EQ(copy.derive("m/44'/60'/0'/0/1").privateKey(), secondAccount.privateKey());
    // Work done on the copy must leave the original giving the right keys.
    EXPECT_EQ(hexOf(original.derive("m/44'/60'/0'/0/0").privateKey()), first);

    HDKey moved = std::move(original);
    EXPECT_EQ(moved.derive("m/44'/60'/0'/0/1").privateKey(), secondAccount.privateKey());
    EXPECT_EQ(moved.privateKey(), fresh.privateKey());

    // Assigning another key replaces what was kept: nothing of the old key's paths survives.
    HDKey other(unhex("000102030405060708090a0b0c0d0e0f"));
    // Fills the key with levels of another seed on the very path that is asked after the
    // assignment. If they outlived it, the next check would get a key of the old seed.
    other.derive("m/44'/60'/0'/0/1");
    other = copy;
    EXPECT_EQ(other.derive("m/44'/60'/0'/0/1").privateKey(), secondAccount.privateKey());
    HDKey assigned(unhex("000102030405060708090a0b0c0d0e0f"));
    assigned.derive("m/44'/60'/0'/0/1");
    // The same check for move assignment, which first asks for a sibling of the path kept before
    // and then for that path itself.
    assigned = std::move(moved);
    EXPECT_EQ(hexOf(assigned.derive("m/44'/60'/0'/0/0").privateKey()), first);
    EXPECT_EQ(assigned.derive("m/44'/60'/0'/0/1").privateKey(), secondAccount.privateKey());
}

TEST(HDKey, ThreadsSharingOneKeyGetTheirOwnPaths)
{
    SecretBytes seed = Mnemonic::seed("test test test test test test test test test test test junk");
    const HDKey shared(seed);
    std::vector<std::string> expected;
    // Worked out before any thread starts, each from its own master, so the expected keys do not
    // depend on the shared one.
    for (int i = 0; i < 4; ++i) expected.push_back(hexOf(HDKey(seed).derive("m/44'/60'/" + std::to_string(i) + "'/0/3").privateKey()));
    std::vector<std::string> got(4);
    {
        // A jthread joins when it is destroyed, so the end of this block waits for all four before
        // got is read. The lambda copies i because the loop goes on changing it.
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 20; ++round) {
                    // Moves the shared key to another path before the one that counts. The last
                    // index cycles through 0 to 4, so every fifth round asks for the same path
                    // twice in a row.
                    shared.derive("m/44'/60'/" + std::to_string(i) + "'/0/" + std::to_string(round % 5));
                    // Each thread writes only its own element, and the vector already has its full
                    // size, so no write can move the storage.
                    got[i] = hexOf(shared.derive("m/44'/60'/" + std::to_string(i) + "'/0/3").privateKey());
                    // Leaves the wrong key in place, and the comparison after the join then
                    // reports it.
                    if (got[i] != expected[i]) return;
                }
            });
    }
    EXPECT_EQ(got, expected);
}

TEST(HDKey, PathSyntax)
{
    const HDKey& master = vectorOneMaster();
    auto same = [&](std::string_view a, std::string_view b) { return master.derive(a).privateKey() == master.derive(b).privateKey(); };
    EXPECT_TRUE(same("m/44h/60h/0h/0/0", "m/44'/60'/0'/0/0"));
    // Empty parts between slashes and a slash at the end are skipped.
    EXPECT_TRUE(same("m//44'/60'//0'/0/0/", "m/44'/60'/0'/0/0"));
    // A sign is accepted if the number stays in range, so +5 is 5 and −0 is 0, while −5 is refused
    // below.
    EXPECT_TRUE(same("m/+5", "m/5"));
    EXPECT_TRUE(same("m/-0", "m/0"));
    EXPECT_EQ(master.derive("m").privateKey(), master.privateKey());
    EXPECT_EQ(master.derive("m/").chainCode(), master.chainCode());
    // 2^31 − 1 hardened is the largest index, 2^32 − 1.
    EXPECT_EQ(master.derive("m/2147483647'").privateKey(), master.child(0xFFFFFFFFu).privateKey());

    // The path must start with a small "m". 2147483648 is refused even without a marker, because
    // hardening is asked for with ' or h and not by setting the bit in the number. The last path
    // fails only in its final part, after a valid step.
    for (std::string path : {"M/0", "/0", "0", "", "/", "mm/0", "m/0x10", "m/ 5", "m/5 ", "m/-5", "m/2147483648",
                             "m/2147483648'", "m/4294967296", "m/44''", "m/'", "m/h", "m/0H", "m/1.5", "m/5'/x"}) {
        try {
            master.derive(path);
            ADD_FAILURE() << path;
        } catch (const HDKey::PathError& error) {
            // The error holds the whole path as given, not just the part that failed.
            EXPECT_EQ(error.path(), path);
        }
    }
}

TEST(HDKey, ChildIndexesAroundTheHardenedBit)
{
    const HDKey& master = vectorOneMaster();
    // The marker ' adds 2^31, so 0' is the index with only the top bit set, and 2147483647 is the
    // last normal index.
    EXPECT_EQ(master.derive("m/0'").privateKey(), master.child(HDKey::hardened).privateKey());
    EXPECT_EQ(master.derive("m/2147483647").privateKey(), master.child(0x7FFFFFFFu).privateKey());
    // Normal and hardened steps hash different data, the public key for one and the private key
    // for the other, so equal numbers lead to different children.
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
        // Ed25519 has only hardened children in SLIP-10, so an index counts as hardened whether or
        // not its bit is set: 0 and 0x80000000 give one key. Using | leaves an index that is
        // already marked unchanged, where an addition would overflow.
        for (uint32_t index : path) marked.push_back(index | HDKey::hardened);
        EXPECT_EQ(hexOf(SLIP10::ed25519(seed, marked)), v["privateKey"]);
    }
}
