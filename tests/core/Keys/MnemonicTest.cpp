/*
 * Checks the conversion between BIP-39 phrases and entropy in both directions, the seed made from
 * a phrase, and the way bad phrases are refused. Most tests start from one phrase, abandonAbout,
 * and cut or extend it to reach a single edge case. Refusals are captured as error objects, so
 * that their kind and offending word can be compared separately. Published vectors and a hash of
 * the word list tie the results to the standard, while the remaining tests cover normalisation,
 * random generation and concurrent use.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Crypto/Hashes.hpp"
#include "Fixtures.hpp"
#include "Keys/Mnemonic.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::hexOf;
using kovra::test::unhex;
using Kind = Mnemonic::MnemonicError::Kind;

namespace {

// Eleven times "abandon " is 88 characters and "about" the last 5, so cutting 5 characters leaves
// eleven words and a trailing space.
const std::string abandonAbout =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// Returns the refusal itself. If the phrase is accepted, the recorded failure is what fails the
// test: the badChecksum error returned afterwards only lets the caller go on, and would match a
// row that expects that kind.
Mnemonic::MnemonicError errorOf(std::string_view phrase)
{
    try {
        Mnemonic::toEntropy(phrase);
    } catch (const Mnemonic::MnemonicError& error) {
        return error;
    }
    ADD_FAILURE() << "accepted: " << phrase;
    return Mnemonic::MnemonicError(Kind::badChecksum);
}

} // namespace

TEST(Mnemonic, WordListIsThePublishedList)
{
    std::string joined;
    // A newline follows each word, the last one included, and the hash below depends on exactly
    // that layout.
    for (auto word : Mnemonic::words()) joined.append(word).push_back('\n');
    EXPECT_EQ(hexOf(Hashes::sha256(asBytes(joined))), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
    // The binary-search index relies on ascending order.
    EXPECT_TRUE(std::is_sorted(Mnemonic::words().begin(), Mnemonic::words().end()));
    // The first and last of 2048 indices. The lookups after them show that a match must be exact:
    // no case folding, no prefixes, no trimming.
    EXPECT_EQ(Mnemonic::wordIndex("abandon"), 0);
    EXPECT_EQ(Mnemonic::wordIndex("zoo"), 2047);
    EXPECT_EQ(Mnemonic::wordIndex("Zoo"), std::nullopt);
    EXPECT_EQ(Mnemonic::wordIndex("aban"), std::nullopt);
    EXPECT_EQ(Mnemonic::wordIndex(" zoo"), std::nullopt);
}

TEST(Mnemonic, ReferenceVectorsWithPassphraseTrezor)
{
    auto vectors = fixture("keys/bip39.json");
    // Without this count an empty fixture would run no iteration and pass.
    ASSERT_EQ(vectors["vectors"].size(), 24u);
    for (const auto& v : vectors["vectors"]) {
        std::string phrase = v["phrase"];
        Bytes entropy = unhex(v["entropy"].get<std::string>());
        EXPECT_EQ(Mnemonic::fromEntropy(entropy).reveal(), phrase);
        EXPECT_EQ(hexOf(Mnemonic::toEntropy(phrase)), v["entropy"]);
        EXPECT_TRUE(Mnemonic::isValid(phrase));
        EXPECT_EQ(hexOf(Mnemonic::seed(phrase, "TREZOR")), v["seed"]) << phrase;
    }
}

TEST(Mnemonic, ZeroEntropyIsAbandonElevenTimesThenAbout)
{
    // 128 zero bits plus 4 checksum bits make 132 bits, or twelve 11-bit indices. The last index
    // holds 7 zero bits and the checksum 0011, which gives 3, "about".
    EXPECT_EQ(Mnemonic::fromEntropy(Bytes(16, 0)).reveal(), abandonAbout);
    EXPECT_EQ(Mnemonic::wordIndex("about"), 3);
}

TEST(Mnemonic, EntropyLengths)
{
    // 12 and 36 are multiples of 4 just outside the range 16 to 32; 15, 17, 18 and 33 are not
    // multiples of 4.
    for (std::size_t length : {0u, 4u, 8u, 12u, 15u, 17u, 18u, 33u, 36u}) {
        try {
            Mnemonic::fromEntropy(Bytes(length, 1));
            ADD_FAILURE() << length;
        } catch (const Mnemonic::MnemonicError& error) {
            EXPECT_EQ(error.kind(), Kind::invalidEntropy) << length;
        }
    }
    for (std::size_t length : {16u, 20u, 24u, 28u, 32u}) {
        auto phrase = Mnemonic::fromEntropy(Bytes(length, 0x5a));
        // One more word than spaces. Every 4 bytes give 3 words, so 16 bytes make 12 words and 32
        // bytes make 24.
        EXPECT_EQ(std::count(phrase.reveal().begin(), phrase.reveal().end(), ' ') + 1, length * 3 / 4);
    }
}

TEST(Mnemonic, RefusedPhrasesInCheckOrder)
{
    // "abandon" ×11 + "zoo": valid words, but the checksum of zero entropy is 0 (about), not 15.
    std::string wrongChecksum = abandonAbout.substr(0, abandonAbout.size() - 5) + "zoo";
    // "about" (index 3) and "ability" (index 1) share their first 7 bits; only the 4 checksum bits differ.
    std::string sameSevenBits = abandonAbout.substr(0, abandonAbout.size() - 5) + "ability";
    // Guards the premise of the row: 1 >> 4 and 3 >> 4 are both 0, so the two phrases carry the
    // same entropy.
    ASSERT_EQ(*Mnemonic::wordIndex("ability") >> 4, *Mnemonic::wordIndex("about") >> 4);
    // Ten times "abandon" and one "about", but the double space adds an empty piece. That makes 12
    // pieces, so the count passes and the empty piece is reported as the unknown word.
    std::string elevenWordsDoubleSpace = "abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

    // The text is split at single spaces only. A stray space therefore adds a piece (12 + 1 = 13,
    // a bad count), while a tab or newline stays inside a word. Phrases of 3, 6, 9 and 27 known
    // words pass the count check and fail later, on entropy length.
    struct Case {
        std::string phrase;
        Kind kind;
        std::string word;
    } cases[] = {
        {"", Kind::invalidWordCount, ""},
        {abandonAbout + " ", Kind::invalidWordCount, ""},
        {" " + abandonAbout, Kind::invalidWordCount, ""},
        {"abandon  " + abandonAbout.substr(8), Kind::invalidWordCount, ""},
        {"abandon abandon", Kind::invalidWordCount, ""},
        {elevenWordsDoubleSpace, Kind::unknownWord, ""},
        {"Abandon" + abandonAbout.substr(7), Kind::unknownWord, "Abandon"},
        {abandonAbout.substr(0, abandonAbout.size() - 5) + "ABOUT", Kind::unknownWord, "ABOUT"},
        {"abandon\tabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
         Kind::invalidWordCount, ""},
        {"abandon abandon abandon abandon abandon abandon abandon abandon abandon\nabout abandon abandon about",
         Kind::unknownWord, "abandon\nabout"},
        {"abandon notaword abandon abandon abandon abandon abandon abandon abandon abandon abandon about", Kind::unknownWord,
         "notaword"},
        {"abandon abandon about", Kind::invalidEntropy, ""},
        {"zoo zoo zoo zoo zoo zoo", Kind::invalidEntropy, ""},
        {"abandon abandon abandon abandon abandon abandon abandon abandon about", Kind::invalidEntropy, ""},
        {abandonAbout + " " + abandonAbout.substr(0, 8 * 11 - 1) + " abandon abandon abandon abandon", Kind::invalidEntropy, ""},
        {wrongChecksum, Kind::badChecksum, ""},
        {sameSevenBits, Kind::badChecksum, ""},
        {std::string(Mnemonic::maxPhraseLength + 1, 'a'), Kind::invalidWordCount, ""},
    };
    for (const auto& c : cases) {
        auto error = errorOf(c.phrase);
        EXPECT_EQ(error.kind(), c.kind) << c.phrase;
        // Empty for every kind but unknownWord, and there too when the piece itself is empty.
        EXPECT_EQ(error.word().reveal(), c.word) << c.phrase;
        EXPECT_FALSE(Mnemonic::isValid(c.phrase));
    }
}

TEST(Mnemonic, UnknownWordStaysOutOfTheMessage)
{
    auto error = errorOf("secretword" + abandonAbout.substr(7));
    EXPECT_EQ(error.word().reveal(), "secretword");
    // The word may be part of a real phrase, and messages tend to end up in logs, so it can be had
    // only through word().
    EXPECT_EQ(std::string(error.what()).find("secretword"), std::string::npos);
}

TEST(Mnemonic, CompatibilityFormsAreNormalised)
{
    // Full-width letters and ideographic spaces (U+3000) are NFKD-equal to the plain phrase.
    std::string wide;
    for (char c : abandonAbout) {
        if (c == ' ') wide += "\u3000";
        else {
            // Full-width letters run in the same order as a to z. They need three UTF-8 bytes: 'a'
            // becomes U+FF41, encoded as EF BD 81.
            char32_t full = U'\uFF41' + (c - 'a');
            wide += static_cast<char>(0xE0 | (full >> 12));
            wide += static_cast<char>(0x80 | ((full >> 6) & 0x3F));
            wide += static_cast<char>(0x80 | (full & 0x3F));
        }
    }
    EXPECT_EQ(hexOf(Mnemonic::toEntropy(wide)), std::string(32, '0'));
    EXPECT_EQ(Mnemonic::seed(wide, ""), Mnemonic::seed(abandonAbout, ""));
    // NFKD passphrase: "é" precomposed and decomposed give the same seed.
    EXPECT_EQ(Mnemonic::seed(abandonAbout, "caf\u00e9"), Mnemonic::seed(abandonAbout, "cafe\u0301"));
    // Ill-formed UTF-8 is an unknown word, not a crash.
    EXPECT_EQ(errorOf("abandon\xff" + abandonAbout.substr(7)).kind(), Kind::unknownWord);
}

TEST(Mnemonic, SeedOfAnyText)
{
    // Published: the empty-passphrase seed of "abandon … about".
    EXPECT_EQ(hexOf(Mnemonic::seed(abandonAbout, "")),
              "5eb00bbddcf069084889a8ab9155568165f5c453ccb85e70811aaed6f6da5fc19a5ac40b389cd370d086206dec8aa6c43daea6690f20ad3d8d48b2d2ce9e38e4");
    EXPECT_EQ(Mnemonic::seed(abandonAbout), Mnemonic::seed(abandonAbout, ""));
    // The seed is derived without validating the phrase, so even empty text gives 64 bytes.
    EXPECT_EQ(Mnemonic::seed("not a valid phrase", "").size(), 64u);
    EXPECT_EQ(Mnemonic::seed("", "").size(), 64u);
    // A trailing space is significant: nothing trims the phrase before derivation.
    EXPECT_NE(Mnemonic::seed(abandonAbout + " ", ""), Mnemonic::seed(abandonAbout, ""));
}

TEST(Mnemonic, GenerateGivesValidTwelveWordPhrases)
{
    auto first = Mnemonic::generate();
    auto second = Mnemonic::generate();
    // Two equal phrases would mean that 128 random bits repeated, which is not a realistic chance.
    EXPECT_NE(first, second);
    for (const auto& phrase : {first, second}) {
        EXPECT_TRUE(Mnemonic::isValid(phrase.reveal()));
        EXPECT_EQ(std::count(phrase.reveal().begin(), phrase.reveal().end(), ' '), 11);
    }
}

TEST(Mnemonic, SafeFromManyThreads)
{
    std::vector<std::thread> threads;
    // The workers only count, and the assertion runs once on the main thread after all joins. The
    // joins must come first, since the lambdas hold references to these locals.
    std::atomic<int> failures = 0;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (!Mnemonic::isValid(abandonAbout)) ++failures;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}
