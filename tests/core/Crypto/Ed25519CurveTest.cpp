/*
 * Checks whether Ed25519Curve::isOnCurve accepts exactly the 32-byte strings that encode a curve
 * point, first on hand-picked edge cases, then on wrong lengths, and last on a fixture of expected
 * answers.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Crypto/Ed25519Curve.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::unhex;

TEST(Ed25519Curve, DecidesTheKnownPoints)
{
    struct Case {
        const char* name;
        std::string bytes; // hex, little-endian y with the sign in the top bit
        bool onCurve;
    };
    // The field prime p is 2^255 - 19, whose lowest byte is 0xed, so p - 1 starts with 0xec in
    // little-endian order. The last byte is 0x7f with the sign bit clear and 0xff with it set.
    const std::string pMinus1 = "ec" + std::string(60, 'f') + "7f";
    const std::string pMinus1Signed = "ec" + std::string(60, 'f') + "ff";
    // At y = 1 and y = p - 1 the only x is 0, which has no negative, so a set sign bit is refused.
    // Values of y from p upwards are refused rather than reduced.
    const Case cases[] = {
        {"base point", "58" + std::string(62, '6'), true},
        {"y = 0", std::string(64, '0'), true},
        {"y = 1, x = 0", "01" + std::string(62, '0'), true},
        {"y = 1, x = 0, sign 1", "01" + std::string(60, '0') + "80", false},
        {"y = p - 1", pMinus1, true},
        {"y = p - 1, sign 1", pMinus1Signed, false},
        {"all 0xFF (y = 2^255 - 1)", std::string(64, 'f'), false},
        {"y = p", "ed" + std::string(60, 'f') + "7f", false},
        {"y = p + 1", "ee" + std::string(60, 'f') + "7f", false},
        {"y = 2 (no square root)", "02" + std::string(62, '0'), false},
        {"y = 3", "03" + std::string(62, '0'), true},
        // Public key of RFC 8032 test 1
        {"RFC 8032 key", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Ed25519Curve::isOnCurve(unhex(c.bytes)), c.onCurve) << c.name;
}

TEST(Ed25519Curve, TakesOnly32Bytes)
{
    const Bytes base = unhex("58" + std::string(62, '6'));
    // The base point cut by a byte, then with a zero byte added: a valid point must not be found
    // inside input of the wrong length.
    EXPECT_FALSE(Ed25519Curve::isOnCurve(Bytes(base.begin(), base.end() - 1)));
    Bytes longer = base;
    longer.push_back(0);
    EXPECT_FALSE(Ed25519Curve::isOnCurve(longer));
    EXPECT_FALSE(Ed25519Curve::isOnCurve(Bytes{}));
}

TEST(Ed25519Curve, AgreesWithNobleCurves)
{
    auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/crypto/ed25519-curve.json"));
    ASSERT_GE(fixture["cases"].size(), 400u);
    int onCurve = 0;
    for (const auto& c : fixture["cases"]) {
        EXPECT_EQ(Ed25519Curve::isOnCurve(unhex(c["bytes"].get<std::string>())), c["onCurve"].get<bool>()) << c["bytes"];
        onCurve += c["onCurve"].get<bool>();
    }
    // Both answers are well represented, so agreement is not luck.
    EXPECT_GT(onCurve, 150);
    // With at least 400 cases, fewer than 350 on the curve leaves more than 50 off it.
    EXPECT_LT(onCurve, 350);
}
