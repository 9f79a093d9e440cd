// The sync envelope made by node's crypto and zlib opens with its PIN into the expected payload;
// only three tests pay for the 600,000-round key derivation.
#include <gtest/gtest.h>

#include "Crypto/CryptoError.hpp"
#include "Encoding/Gzip.hpp"
#include "Fixtures.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "WalletImport/BCUR.hpp"
#include "WalletImport/SyncEnvelope.hpp"
#include "WalletImport/SyncPayload.hpp"

namespace kovra {
namespace {

using SyncEnvelope::SyncError;
using test::errorOf;

// Parsed once on the first call and then shared by reference by each test that needs it. It is
// const, so no test can alter what the next one reads; a key read from it with [] must exist in
// the fixture.
const nlohmann::json& vectors()
{
    static const nlohmann::json data = test::fixture("walletimport/bcur.json");
    return data;
}

// Filled field by field from the fixture instead of through the JsonObject constructor, so
// comparing against it does not check that constructor with its own result.
SyncPayload expectedPayload()
{
    const auto& e = vectors()["expectedPayload"];
    SyncPayload payload;
    payload.mnemonic = SecretString(e["mnemonic"].get<std::string>());
    for (const auto& a : e["hdAccounts"])
        payload.hdAccounts.push_back({a["index"].get<int64_t>(), a["name"].get<std::string>(), a["type"].get<std::string>()});
    for (const auto& a : e["importedAccounts"])
        payload.importedAccounts.push_back(
            {SecretString(a["privateKey"].get<std::string>()), a["name"].get<std::string>(), a["type"].get<std::string>()});
    return payload;
}

// Gives back the SyncError that f throws, or nullopt when f returns normally, so a call that
// wrongly succeeds compares unequal to the expected error. An exception of another type passes
// through and fails the test.
template <typename F>
std::optional<SyncError> syncErrorOf(F&& f)
{
    try {
        f();
    } catch (const SyncError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(SyncEnvelope, DecodedSyncTextOpensWithThePin)
{
    const auto& v = vectors();
    const auto input = BCUR::decodeSyncInput(v["single"].get<std::string>());
    JsonObject object = SyncEnvelope::decrypt(input.payload, SecretString(v["pin"].get<std::string>()));
    EXPECT_EQ(Json(object), Json::parse(v["payloadText"].get<std::string>()));
    SyncPayload payload(object);
    // Wiped only after the payload has been built from it. The comparison below runs on the
    // emptied object's payload, so it also shows that the payload keeps its own copies.
    SyncEnvelope::wipe(object);
    EXPECT_TRUE(object.empty());
    EXPECT_EQ(payload, expectedPayload());
}

TEST(SyncEnvelope, PinInAnotherNormalisationIsAnotherKey)
{
    const auto& v = vectors();
    // The fixture's PIN has a precomposed ü (C3 BC); u + combining diaeresis is another PIN.
    std::string pin = v["pin"].get<std::string>();
    const std::size_t at = pin.find("\xC3\xBC");
    // Must stop the test here: replace() at npos would throw std::out_of_range.
    ASSERT_NE(at, std::string::npos);
    // Two bytes become three, so the PIN looks the same on screen but differs as UTF-8.
    pin.replace(at, 2, "u\xCC\x88");
    const Bytes envelope = test::unhex(v["envelope"].get<std::string>());
    const std::string error = errorOf([&] { SyncEnvelope::decrypt(envelope, SecretString(pin)); });
    // rfind with position 0 can match only at the start, so 0 means the text begins with this
    // prefix. The two checks after it keep the PIN out of the message.
    EXPECT_EQ(error.rfind("crypto failed: AES-GCM open: ", 0), 0u) << error;
    EXPECT_EQ(error.find(pin), std::string::npos);
    EXPECT_EQ(error.find("4829"), std::string::npos);
}

TEST(SyncEnvelope, FlippedCiphertextBitFailsInTheCipherNotInGzip)
{
    const auto& v = vectors();
    Bytes envelope = test::unhex(v["envelope"].get<std::string>());
    // Flips the lowest bit of one byte and leaves the size and the version in byte 0 alone, so the
    // structure checks still pass and the failure comes later.
    envelope[40] ^= 0x01;
    try {
        SyncEnvelope::decrypt(envelope, SecretString(v["pin"].get<std::string>()));
        FAIL() << "opened";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.kind(), CryptoError::Kind::failed);
    }
}

// The cases fix the order of the checks. Under 34 bytes the envelope is too short whatever its
// version (33 bytes, version 2); from 34 on a wrong version is reported first (40 bytes, version
// 2); with version 1, 34 and 45 bytes are still too short.
TEST(SyncEnvelope, StructureIsCheckedBeforeAnyKeyIsDerived)
{
    const SecretString pin("1234");
    auto envelope = [](std::size_t size, uint8_t version) {
        Bytes bytes(size, 0xAB);
        // Size 0 has no byte to hold a version.
        if (size) bytes[0] = version;
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes envelope;
        SyncError error;
    };
    const std::vector<Case> cases = {
        {"empty", {}, SyncError::tooShort()},
        {"33 bytes", envelope(33, 1), SyncError::tooShort()},
        {"33 bytes, version 2", envelope(33, 2), SyncError::tooShort()},
        {"40 bytes, version 2", envelope(40, 2), SyncError::unsupportedVersion(2)},
        {"34 bytes, version 0", envelope(34, 0), SyncError::unsupportedVersion(0)},
        {"45 bytes", envelope(45, 1), SyncError::tooShort()},
        {"34 bytes", envelope(34, 1), SyncError::tooShort()},
    };
    for (const auto& c : cases) EXPECT_EQ(syncErrorOf([&] { SyncEnvelope::decrypt(c.envelope, pin); }), c.error) << c.name;
}

// The number's value counts, not its spelling: 1, 1.0 and 1e0 pass. The type counts too: true and
// "1" are refused although the error shows both as 1. A missing v, or an array around the object,
// is reported as undefined.
TEST(SyncEnvelope, PayloadVersionRule)
{
    struct Case {
        const char* json;
        std::optional<std::string> refused; // the text carried by unsupportedPayload
    };
    const std::vector<Case> cases = {
        {R"({"v":1,"accounts":[]})", std::nullopt},
        {R"({"v":1.0,"accounts":[]})", std::nullopt},
        {R"({"v":1e0})", std::nullopt},
        {R"({"v":true})", "1"},
        {R"({"v":false})", "0"},
        {R"({"v":"1"})", "1"},
        {R"({"v":2})", "2"},
        {R"({"v":1.5})", "1.5"},
        {R"({"accounts":[]})", "undefined"},
        {R"([{"v":1}])", "undefined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Compressed directly and handed to payloadObject, so no key derivation is paid for per
        // case.
        const Bytes member = Gzip::compress(toBytes(c.json));
        if (!c.refused) {
            EXPECT_NO_THROW(SyncEnvelope::payloadObject(member));
        } else {
            EXPECT_EQ(syncErrorOf([&] { SyncEnvelope::payloadObject(member); }), SyncError::unsupportedPayload(*c.refused));
        }
    }
    EXPECT_THROW(SyncEnvelope::payloadObject(toBytes("not gzip")), GzipError);
    EXPECT_THROW(SyncEnvelope::payloadObject(Gzip::compress(toBytes("{\"v\":1"))), JsonError);
    // A bare number fails as JSON, whereas the array above gets as far as the version check.
    EXPECT_THROW(SyncEnvelope::payloadObject(Gzip::compress(toBytes("1"))), JsonError);

    const JsonObject empty = SyncEnvelope::payloadObject(Gzip::compress(toBytes(R"({"v":1.0,"accounts":[]})")));
    SyncPayload payload(empty);
    EXPECT_FALSE(payload.mnemonic);
    EXPECT_TRUE(payload.hdAccounts.empty());
    EXPECT_TRUE(payload.importedAccounts.empty());
}

TEST(SyncPayload, SortsAccountsAndDropsWhatItCannotRead)
{
    // Dereferences the parsed object, so the text must be a JSON object at its top level.
    auto payloadOf = [](const char* json) { return SyncPayload(*Json::parse(json).object()); };
    using HD = SyncPayload::HDAccount;

    SyncPayload hd = payloadOf(R"({"accounts":[{"createdFromSeed":true,"hdIndex":3,"accountName":"A","type":"EVM"}]})");
    EXPECT_EQ(hd.hdAccounts, (std::vector<HD>{{3, "A", "EVM"}}));
    EXPECT_TRUE(hd.importedAccounts.empty());

    // Negative, fractional and text indexes are not HD indexes. The account is not lost, though:
    // it lands among the imported ones with an empty private key.
    for (const char* index : {"-1", "2.5", "\"3\""}) {
        SCOPED_TRACE(index);
        SyncPayload p = payloadOf(
            (std::string(R"({"accounts":[{"createdFromSeed":true,"accountName":"A","type":"EVM","hdIndex":)") + index + "}]}")
                .c_str());
        EXPECT_TRUE(p.hdAccounts.empty());
        ASSERT_EQ(p.importedAccounts.size(), 1u);
        EXPECT_TRUE(p.importedAccounts[0].privateKey.empty());
    }
    // A valid hdIndex does not make an HD account when createdFromSeed is false. The name 7 is not
    // text and reads as empty.
    SyncPayload keyed = payloadOf(R"({"accounts":[{"createdFromSeed":false,"hdIndex":0,"privateKey":"0xk","accountName":7}]})");
    ASSERT_EQ(keyed.importedAccounts.size(), 1u);
    EXPECT_EQ(keyed.importedAccounts[0].privateKey.reveal(), "0xk");
    EXPECT_EQ(keyed.importedAccounts[0].name, "");

    // An empty mnemonic counts as none, just like the non-text one below.
    SyncPayload voided = payloadOf(R"({"mnemonic":"","accounts":[1,{"createdFromSeed":true,"hdIndex":0}]})");
    EXPECT_FALSE(voided.mnemonic);
    EXPECT_TRUE(voided.hdAccounts.empty());
    EXPECT_TRUE(voided.importedAccounts.empty());

    EXPECT_FALSE(payloadOf(R"({"mnemonic":5})").mnemonic);
    EXPECT_EQ(payloadOf(R"({"mnemonic":"word"})").mnemonic->reveal(), "word");
    EXPECT_TRUE(payloadOf(R"({"accounts":{"0":{}}})").importedAccounts.empty());
}

} // namespace
} // namespace kovra
