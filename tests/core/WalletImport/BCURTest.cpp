// BC-UR sync texts made by @ngraveio/bc-ur (tests/fixtures/gen/bcur-vectors.mjs) decode to the
// envelope they carry, in any order and with repeats; every malformed part gives its sentence.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Fixtures.hpp"
#include "StorageSupport.hpp"
#include "TestSupport.hpp"
#include "WalletImport/BCUR.hpp"

namespace kovra {
namespace {

using test::errorOf;
using test::fixture;
using test::unhex;

// The fixture is parsed on the first call and kept in a function-local static, so the references
// the tests take into it stay valid for the whole run. The result is const: operator[] on a const
// nlohmann value does not insert a missing key, so the keys a test asks for have to exist in the
// fixture.
const nlohmann::json& vectors()
{
    static const nlohmann::json data = fixture("walletimport/bcur.json");
    return data;
}

std::vector<std::string> strings(const nlohmann::json& list)
{
    return list.get<std::vector<std::string>>();
}

// The separator goes in once there is text before it, so the result neither starts nor ends with
// one. The default newline keeps neighbouring parts apart when extractParts scans the joined text.
std::string joined(const std::vector<std::string>& parts, const std::string& separator = "\n")
{
    std::string text;
    for (const auto& part : parts) text += (text.empty() ? "" : separator) + part;
    return text;
}

// Builds the expected sentence for an unfinished message. The count is that of distinct parts
// found in the text, including parts the decoder then ignored, while progress is a whole
// percentage reflecting accepted parts.
std::string incomplete(int parts, int progress)
{
    return "Incomplete BC-UR payload. Loaded " + std::to_string(parts) + " part(s), progress " +
           std::to_string(progress) + "%.";
}

// The body of a single-part UR with one letter pair replaced by another byteword's pair.
std::string withChangedPair(const std::string& ur)
{
    std::string changed = ur;
    // Skips past the last slash and then ten letters, which is five two-letter bytes, so the sixth
    // byte of the body is changed. The body must be at least that long, or substr throws.
    const std::size_t at = changed.rfind('/') + 1 + 10;
    // A pair that is already "ae" becomes "ad", so the text differs whatever stood there. Both
    // pairs are in the lookup table, which lets the damage get as far as the checksum.
    changed.replace(at, 2, changed.substr(at, 2) == "ae" ? "ad" : "ae");
    return changed;
}

TEST(BCURExtract, FindsEveryURLowerCasedOnceInOrder)
{
    // The first two entries differ in case alone and collapse into one, so lowercasing has to come
    // before duplicates are dropped. The bare "ur:" followed by a space yields nothing, and
    // quotes, commas, spaces and tabs each end a match.
    const std::string text = "[\"UR:BYTES/1-2/AEAD\", \"ur:bytes/1-2/aead\",\n ur:x/y-z, x ur: ur:crypto-psbt/ab\tur:bytes/2-2/ae";
    EXPECT_EQ(BCUR::extractParts(text),
              (std::vector<std::string>{"ur:bytes/1-2/aead", "ur:x/y-z", "ur:crypto-psbt/ab", "ur:bytes/2-2/ae"}));
    EXPECT_TRUE(BCUR::extractParts("nothing here: u r: ur:").empty());
    // The match stops at the second colon, and the remaining ":ab" has no "ur:" of its own left to
    // start another.
    EXPECT_EQ(BCUR::extractParts("ur:ur:ab"), (std::vector<std::string>{"ur:ur"})); // matches never overlap
}

TEST(BCURSync, SinglePartDecodesToTheEnvelopeWithProgressZero)
{
    const auto& v = vectors();
    auto result = BCUR::decodeSyncInput("Helvo export:\n" + v["single"].get<std::string>() + "\n");
    EXPECT_EQ(test::hexOf(result.payload), v["envelope"].get<std::string>());
    // A message in a single part is complete and still reports 0, so progress cannot serve as the
    // test for completion.
    EXPECT_EQ(result.progress, 0);

    BCUR::Decoder decoder;
    EXPECT_TRUE(decoder.receive(v["single"].get<std::string>()));
    // The decoder hands back the message with its CBOR byte string head still on, whereas
    // decodeSyncInput above returned the bytes inside it.
    EXPECT_EQ(test::hexOf(*decoder.resultCBOR()), v["messageCBOR"].get<std::string>());
    EXPECT_TRUE(decoder.isSuccess());
    EXPECT_FALSE(decoder.receive(v["single"].get<std::string>())); // complete: ignored unparsed
    // Text without the scheme makes a fresh decoder throw. Here it returns false, which shows that
    // completeness is looked at before the text is.
    EXPECT_FALSE(decoder.receive("not even a UR"));
}

TEST(BCURSync, MultiPartScenariosMatchBcUr)
{
    const auto& v = vectors();
    for (const auto& [name, scenario] : v["scenarios"].items()) {
        SCOPED_TRACE(name);
        const auto parts = strings(scenario["parts"]);
        // Repeated parts collapse during extraction, so the expected count comes from extractParts
        // and not from the length of the scenario's list.
        const auto distinct = BCUR::extractParts(joined(parts)).size();
        if (scenario["complete"].get<bool>()) {
            auto result = BCUR::decodeSyncInput(joined(parts));
            EXPECT_EQ(test::hexOf(result.payload), v["envelope"].get<std::string>());
            EXPECT_EQ(result.progress, 100);
            BCUR::Decoder decoder;
            // Repeats are passed in here as they are, and parts may still arrive after completion;
            // the return value is left unchecked because false is a normal answer for those.
            for (const auto& part : parts) decoder.receive(part);
            EXPECT_EQ(test::hexOf(*decoder.resultCBOR()), scenario["message"].get<std::string>());
        } else {
            // Rounding is needed because the fixture stores a fraction: 0.29 * 100 is slightly
            // below 29 in a double, and a plain cast would give 28.
            const int progress = static_cast<int>(std::lround(scenario["percent"].get<double>() * 100));
            EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(joined(parts)); }),
                      incomplete(static_cast<int>(distinct), progress));
        }
    }
}

TEST(BCURSync, PartsInCapitalsInsideAJsonArrayDecode)
{
    const auto& v = vectors();
    auto parts = strings(v["scenarios"]["shuffled-with-duplicates"]["parts"]);
    std::string text = "{\"parts\": [";
    for (auto part : parts) {
        std::transform(part.begin(), part.end(), part.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        // The comma after the last part makes this invalid as strict JSON. It decodes all the same
        // because parts are searched for in the text, whatever surrounds them.
        text += "\"" + part + "\", ";
    }
    text += "]}";
    EXPECT_EQ(test::hexOf(BCUR::decodeSyncInput(text).payload), v["envelope"].get<std::string>());
}

TEST(BCURSync, ProgressOfAFourFragmentMessage)
{
    const auto& four = vectors()["four"];
    ASSERT_EQ(four["seqLen"].get<int>(), 4);
    const auto parts = strings(four["parts"]);
    // The figures fit accepted parts divided by 1.75 times the fragment count, here 7: three parts
    // give 42.86, rounded to 43, and two give 28.57, rounded to 29.
    EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(joined({parts[0], parts[1], parts[2]})); }), incomplete(3, 43));
    EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(joined({parts[0], parts[1]})); }), incomplete(2, 29));
    // A message of a type other than "bytes" decodes too: any type is accepted.
    auto result = BCUR::decodeSyncInput(joined({parts[3], parts[1], parts[0], parts[2]}));
    EXPECT_EQ(result.progress, 100);
    // Four hex digits are two bytes: 0x58 says that a one-byte length follows, and 0x5a is that
    // length, 90. The rest is the payload.
    EXPECT_EQ(test::hexOf(result.payload), four["message"].get<std::string>().substr(4)); // CBOR head 58 5a
}

TEST(BCURSync, TheFirstTypeWinsAndOthersAreIgnored)
{
    const auto& v = vectors();
    const auto four = strings(v["four"]["parts"]);
    const auto bytesParts = strings(v["scenarios"]["in-order"]["parts"]);
    // crypto-seed first: the "bytes" parts are ignored although they alone would complete.
    std::vector<std::string> mixed{four[0]};
    mixed.insert(mixed.end(), bytesParts.begin(), bytesParts.end());
    // The count covers the ignored parts as well, but the progress comes from the one accepted
    // fragment of four: 1 / 7 is 14.29, shown as 14.
    EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(joined(mixed)); }),
              incomplete(static_cast<int>(mixed.size()), 14));
    // "bytes" first: the other type's single part is ignored.
    std::vector<std::string> bytesFirst = bytesParts;
    // The foreign part goes in second, after a "bytes" part has fixed the type. At the front it
    // would fix its own type instead.
    bytesFirst.insert(bytesFirst.begin() + 1, v["otherSingle"].get<std::string>());
    EXPECT_EQ(BCUR::decodeSyncInput(joined(bytesFirst)).progress, 100);
}

TEST(BCURSync, EmptyTypeIsTakenUntilATypeIsFixed)
{
    const auto& v = vectors();
    const std::string single = v["single"].get<std::string>();
    // Keeps the valid body and leaves the type between the colon and the slash empty.
    const std::string emptyType = "ur:/" + single.substr(single.rfind('/') + 1);
    BCUR::Decoder first;
    EXPECT_TRUE(first.receive(emptyType));
    EXPECT_TRUE(first.isComplete());

    const auto four = strings(v["four"]["parts"]);
    BCUR::Decoder later;
    EXPECT_TRUE(later.receive(four[0]));
    // Once a type is fixed, the empty one counts as a different type, so the part is turned down
    // with false and no exception.
    EXPECT_FALSE(later.receive(emptyType));
    EXPECT_FALSE(later.isComplete());
}

TEST(BCURSync, ErrorTexts)
{
    const auto& v = vectors();
    const auto& bodies = v["bodies"];
    const std::string single = v["single"].get<std::string>();
    const std::string body = single.substr(single.rfind('/') + 1);
    struct Case {
        std::string name;
        std::string text;
        std::string error;
    };
    // Each pair of letters is one byte and the last four bytes are the checksum. Five bytes
    // therefore leave one to check and fail on the checksum, while four leave no content and fail
    // on length. Dropping one letter makes the count odd. The sequence number 4294967296 is 2^32,
    // one more than 32 bits hold. A sequence number that disagrees with the body does not throw:
    // the part is ignored, and the text ends as incomplete with one part found and no progress.
    const std::vector<Case> cases = {
        {"nothing", "hello, no sync data", "No BC-UR data found. Paste or import the sync payload from Helvo."},
        {"no slash", "ur:bytes", "Invalid Path"},
        {"four components", "ur:bytes/1-2/aa/bb", "Invalid Path"},
        {"empty body", "ur:bytes/", "Invalid Bytewords: invalid decoded string length"},
        {"five bytes, wrong checksum", "ur:bytes/aeadaoaxaa", "Invalid Checksum"},
        {"four bytes", "ur:bytes/aeadaoax", "Invalid Bytewords: invalid decoded string length"},
        {"odd letters", "ur:bytes/" + body.substr(1), "Invalid Bytewords: word.length does not match wordLength provided"},
        {"zz", "ur:bytes/zz" + body, "Invalid Bytewords: value not in lookup table"},
        {"a digit", "ur:bytes/a1" + body, "Invalid Bytewords: invalid word"},
        {"changed pair", withChangedPair(single), "Invalid Checksum"},
        {"seq 0-3", "ur:bytes/0-3/" + body, "Invalid Sequence Component"},
        {"seq 1-0", "ur:bytes/1-0/" + body, "Invalid Sequence Component"},
        {"seq 1", "ur:bytes/1/" + body, "Invalid Sequence Component"},
        {"seq 1-2-3", "ur:bytes/1-2-3/" + body, "Invalid Sequence Component"},
        {"seq 1-", "ur:bytes/1-/" + body, "Invalid Sequence Component"},
        {"seq over 32 bits", "ur:bytes/4294967296-2/" + body, "Invalid Sequence Component"},
        {"4-item CBOR array", "ur:bytes/1-2/" + bodies["fourItems"].get<std::string>(), "Invalid part"},
        {"empty fragment", "ur:bytes/1-2/" + bodies["emptyFragment"].get<std::string>(), "Invalid part"},
        {"not an array", "ur:bytes/1-2/" + body, "Invalid part"},
        {"CBOR of an integer", "ur:bytes/1-2/" + bodies["uintMessage"].get<std::string>(), "Invalid part"},
        {"mismatched seqNum alone", "ur:bytes/2-5/" + bodies["seqNum3"].get<std::string>(), incomplete(1, 0)},
        {"message not a byte string", "ur:bytes/" + bodies["uintMessage"].get<std::string>(), "Invalid CBOR"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(c.text); }), c.error) << c.name;

    // The first malformed part in text order stops the decoding, unless the message completed first.
    const auto parts = strings(v["scenarios"]["in-order"]["parts"]);
    auto withBad = parts;
    withBad.push_back("ur:bytes/zz");
    // The malformed part stands last, so the message is complete before its turn comes and it is
    // never parsed.
    EXPECT_EQ(BCUR::decodeSyncInput(joined(withBad)).progress, 100);
    // "zz" is also too short to hold a checksum, yet the lookup error is the one reported, so
    // pairs are looked up before the decoded length is judged.
    withBad.insert(withBad.begin(), "ur:bytes/zz");
    EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(joined(withBad)); }), "Invalid Bytewords: value not in lookup table");
}

TEST(BCURSync, DecoderRejectsSchemeAndType)
{
    BCUR::Decoder decoder;
    EXPECT_EQ(errorOf([&] { decoder.receive("https://example.com"); }), "Invalid Scheme");
    EXPECT_EQ(errorOf([&] { decoder.receive("ur:by_tes/aead"); }), "Invalid Type");
    // Neither failed call may leave a type behind, or parts of the real type that follow would be
    // ignored.
    EXPECT_TRUE(decoder.expectedType().empty());
}

TEST(BCURSync, MessageNotAByteStringIsInvalidCBORUnwrapped)
{
    const auto& v = vectors();
    // errorOf compares sentences; catching the exception here also checks its class and kind. An
    // exception of another class would escape and fail the test.
    try {
        BCUR::decodeSyncInput("ur:bytes/" + v["bodies"]["uintMessage"].get<std::string>());
        FAIL() << "no error";
    } catch (const BCUR::URError& error) {
        EXPECT_EQ(error.kind(), BCUR::URError::Kind::invalidCBOR);
    }
}

// Counts taken from the pasted text used to size allocations without a check; a single crafted
// part could make the decoder reserve gigabytes. Such parts are now ignored.
TEST(BCURSync, PartsWithImpossibleCountsAreIgnored)
{
    const auto& bodies = vectors()["bodies"];
    struct Case {
        std::string text;
    };
    for (const std::string name : {"hugeSeqLen", "hugeMessage", "seqLenOverMessage", "fragmentsTooShort"}) {
        SCOPED_TRACE(name);
        // The path needs a sequence that suits each body. A path that disagrees with its body is
        // ignored as well, and that would hide the check on counts this test is after.
        const std::string seq = name == "hugeSeqLen" ? "1-1000000" : name == "seqLenOverMessage" ? "1-50" : "1-2";
        BCUR::Decoder decoder;
        // The part is refused with false, not with an exception, so decoding can go on with the
        // next one. It still counts as a loaded part in the sentence expected below.
        EXPECT_FALSE(decoder.receive("ur:bytes/" + seq + "/" + bodies[name].get<std::string>()));
        EXPECT_EQ(decoder.estimatedPercentComplete(), 0);
        EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput("ur:bytes/" + seq + "/" + bodies[name].get<std::string>()); }),
                  incomplete(1, 0));
    }
    // A crafted part ahead of the real ones does not fix the message's shape: the real parts decode.
    const auto& v = vectors();
    auto parts = strings(v["scenarios"]["in-order"]["parts"]);
    parts.insert(parts.begin(), "ur:bytes/1-1000000/" + bodies["hugeSeqLen"].get<std::string>());
    EXPECT_EQ(test::hexOf(BCUR::decodeSyncInput(joined(parts)).payload), v["envelope"].get<std::string>());
}

TEST(BCURSync, OversizedInputIsRefusedBeforeDecoding)
{
    const auto& v = vectors();
    std::string text = v["single"].get<std::string>() + "\n";
    // Padding with spaces takes the text one character over the limit, so the raw length decides,
    // not the amount of sync data in it.
    text.resize(BCUR::maxSyncInputSize + 1, ' ');
    EXPECT_EQ(errorOf([&] { BCUR::decodeSyncInput(text); }),
              "The sync data is too large. Paste or import the sync payload from Helvo.");
    // Cut back to exactly the limit, the same text is accepted: the bound is inclusive.
    text.resize(BCUR::maxSyncInputSize);
    EXPECT_EQ(BCUR::decodeSyncInput(text).progress, 0);

    test::TempDir dir;
    {
        // The inner block closes the stream, and so flushes it, before the file is read. Binary
        // mode stops the newline in the text from being widened on Windows, which would change the
        // size being tested.
        std::ofstream out(dir / "big.txt", std::ios::binary);
        out << text << "x";
    }
    EXPECT_EQ(errorOf([&] { BCUR::readSyncFile(dir / "big.txt"); }),
              "The sync data is too large. Paste or import the sync payload from Helvo.");
    {
        std::ofstream out(dir / "sync.txt", std::ios::binary);
        out << v["single"].get<std::string>();
    }
    // Reading returns the file's text as it stands; decoding it is a separate call.
    EXPECT_EQ(BCUR::readSyncFile(dir / "sync.txt"), v["single"].get<std::string>());
    EXPECT_EQ(errorOf([&] { BCUR::readSyncFile(dir / "missing.txt"); }), "The sync file could not be read.");
}

TEST(BCURCBOR, ReadsTheSubsetAndRefusesTheRest)
{
    struct Case {
        std::string hex;
        std::optional<BCUR::CBOR> value;
    };
    using List = std::vector<BCUR::CBOR>;
    // Integers up to 23 sit in the first byte; 0x18, 0x19, 0x1a and 0x1b announce one, two, four
    // or eight more bytes, high byte first, so 190100 is 256. The last row spells 81, then 199
    // bytes of 88, then 00: arrays nested 200 deep, with the input ending after the first of the
    // innermost eight items.
    const std::vector<Case> cases = {
        {"00", BCUR::CBOR{uint64_t{0}}},
        {"17", BCUR::CBOR{uint64_t{23}}},
        {"1818", BCUR::CBOR{uint64_t{24}}},
        {"190100", BCUR::CBOR{uint64_t{256}}},
        {"1a00010000", BCUR::CBOR{uint64_t{65536}}},
        {"1bffffffffffffffff", BCUR::CBOR{UINT64_MAX}},
        {"43010203", BCUR::CBOR{Bytes{1, 2, 3}}},
        {"40", BCUR::CBOR{Bytes{}}},
        {"820140", BCUR::CBOR{List{BCUR::CBOR{uint64_t{1}}, BCUR::CBOR{Bytes{}}}}},
        {"", std::nullopt},
        {"18", std::nullopt},
        {"19ff", std::nullopt},
        {"1c", std::nullopt},
        {"20", std::nullopt},         // negative integer
        {"6161", std::nullopt},       // text string
        {"a0", std::nullopt},         // map
        {"c240", std::nullopt},       // tag
        {"f5", std::nullopt},         // simple value
        {"5f40ff", std::nullopt},     // indefinite byte string
        {"9f01ff", std::nullopt},     // indefinite array
        {"5b7fffffffffffffff00", std::nullopt}, // a length the input cannot hold
        {"9bffffffffffffffff00", std::nullopt}, // an item count the input cannot hold
        {std::string(2 * 200, '8').replace(1, 1, "1") + "00", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        Bytes bytes = c.hex.empty() ? Bytes{} : unhex(c.hex);
        LevelDB::Reader reader(bytes);
        // A row without a value expects the refusal. One with a value compares the item read, not
        // whether input is left over.
        if (c.value) EXPECT_EQ(BCUR::readCBOR(reader), *c.value);
        else EXPECT_EQ(errorOf([&] { BCUR::readCBOR(reader); }), "Invalid CBOR");
    }
    // Deep nesting fails cleanly instead of exhausting the stack.
    Bytes deep(100000, 0x81);
    // 0x81 is an array of one item, so with this closing 0 the input is well-formed CBOR. Unlike
    // the table's last row, nothing is missing from it, and the nesting depth is what has to cause
    // the refusal.
    deep.push_back(0x00);
    LevelDB::Reader reader(deep);
    EXPECT_EQ(errorOf([&] { BCUR::readCBOR(reader); }), "Invalid CBOR");
    // 0x42 announces two bytes, so 01 02 is the payload, and the 03 04 after it is dropped without
    // an error.
    EXPECT_EQ(BCUR::payloadBytes(unhex("4201020304")), (Bytes{1, 2}));
}

} // namespace
} // namespace kovra
