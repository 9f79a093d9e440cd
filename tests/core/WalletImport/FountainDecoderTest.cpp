// The fountain decoder and its fragment choice, against bc-ur's generator values and small
// hand-made messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "Encoding/Gzip.hpp"
#include "Fixtures.hpp"
#include "TestSupport.hpp"
#include "WalletImport/FountainDecoder.hpp"

namespace kovra {
namespace {

using BCUR::FountainDecoder;

// The checksum covers `bytes` alone, not the zeros that pad the last fragment, so a decoder has to
// cut the joined fragments back to the message length before it can compare.
struct Message {
    Bytes bytes;
    std::vector<Bytes> fragments; // zero-padded to a common length
    uint32_t checksum = 0;
};

// Cuts the text as a sender would: the fragment length is the size divided by `count`, rounded up.
// 34 bytes in 4 fragments give (34 + 3) / 4 = 9, so 36 bytes are carried and the last fragment
// ends in two zeros. `count` must be at least 1.
Message split(std::string_view text, std::size_t count)
{
    Message m{toBytes(text), {}, 0};
    m.checksum = Gzip::crc32(m.bytes);
    const std::size_t length = (m.bytes.size() + count - 1) / count;
    for (std::size_t i = 0; i < count; ++i) {
        Bytes fragment(length, 0);
        // The second condition ends the copy at the message's last byte; whatever is left of the
        // fragment keeps the zeros it was created with.
        for (std::size_t j = 0; j < length && i * length + j < m.bytes.size(); ++j) fragment[j] = m.bytes[i * length + j];
        m.fragments.push_back(fragment);
    }
    return m;
}

// A part's payload is the XOR of its chosen fragments. With one index the result is that fragment
// itself, and the order of the indexes makes no difference. All fragments have one length, so a
// single `j` range serves them all.
Bytes xorOf(const Message& m, const std::vector<int64_t>& indexes)
{
    Bytes out(m.fragments[0].size(), 0);
    for (int64_t i : indexes)
        for (std::size_t j = 0; j < out.size(); ++j) out[j] ^= m.fragments[static_cast<std::size_t>(i)][j];
    return out;
}

// Sends the part an honest sender would send for `seqNum`. The indexes come from the same
// `chooseFragments` that is under test, so these tests show that the decoder is consistent with
// it; agreement with bc-ur is checked on its own in `BCURFragments`.
bool feed(FountainDecoder& decoder, const Message& m, uint32_t seqNum)
{
    const auto seqLen = static_cast<int64_t>(m.fragments.size());
    return decoder.receive(seqNum, seqLen, static_cast<int64_t>(m.bytes.size()), m.checksum,
                           xorOf(m, BCUR::chooseFragments(seqNum, seqLen, m.checksum)));
}

TEST(BCURXoshiro, MatchesBcUr)
{
    const auto vectors = test::fixture("walletimport/bcur.json");
    std::size_t compared = 0;
    for (const auto& vector : vectors["xoshiro"]) {
        const Bytes seed = test::unhex(vector["seed"].get<std::string>());
        // Two generators start from one seed because each draw moves the state on. A single one,
        // asked for a roll and then a double, would fall out of step with the fixture's columns.
        BCUR::Xoshiro rolls(seed), doubles(seed);
        for (std::size_t i = 0; i < vector["rolls"].size(); ++i) {
            uint64_t expected = 0;
            // Rolls are stored as decimal text: a 64-bit value can exceed 2^53, beyond which a
            // JSON number read as a double is no longer exact.
            const std::string text = vector["rolls"][i].get<std::string>();
            std::from_chars(text.data(), text.data() + text.size(), expected);
            EXPECT_EQ(rolls.roll(), expected) << i;
            const double value = doubles.nextDouble();
            // Exactly r ÷ 2^64 rounded half up to 20 places; bc-ur's own division (by the decimal
            // text of 2^64 as a JS number) can differ from it in the last bit only.
            EXPECT_EQ(value, vector["exact"][i].get<double>()) << i;
            const double theirs = vector["doubles"][i].get<double>();
            // `nextafter` moves one representable double towards `theirs`, so this accepts
            // equality or a gap of one step in either direction, and nothing wider.
            EXPECT_TRUE(value == theirs || std::nextafter(value, theirs) == theirs) << i;
            ++compared;
        }
    }
    // Guards against a fixture that is empty or has lost entries, with which the loops above would
    // pass without comparing enough.
    EXPECT_EQ(compared, 80u);
}

TEST(BCURXoshiro, RoundingEdgesAndTheClampedIndex)
{
    EXPECT_EQ(BCUR::Xoshiro::unitInterval(0), 0.0);
    EXPECT_EQ(BCUR::Xoshiro::unitInterval(uint64_t{1} << 63), 0.5);
    // The largest rolls round to exactly 1.0 (about one draw in 2^54); the index stays in range.
    EXPECT_EQ(BCUR::Xoshiro::unitInterval(UINT64_MAX), 1.0);
    // Doubles just below 1 lie 2^-53 apart, about 1.11e-16. This roll is 1001 / 2^64, about
    // 5.4e-17, short of 1, which is less than half a step and rounds up. With 5000 the gap is
    // about 2.7e-16, more than two steps, so the value stays below 1.
    EXPECT_EQ(BCUR::Xoshiro::unitInterval(UINT64_MAX - 1000), 1.0);
    EXPECT_LT(BCUR::Xoshiro::unitInterval(UINT64_MAX - 5000), 1.0);
    // The index is the count times the draw, rounded down: 5 × 0.5 = 2.5 gives 2. A draw of 1.0
    // would give 5, one past the end, and is held at the last index, 4.
    EXPECT_EQ(BCUR::drawIndex(5, 1.0), 4u);
    EXPECT_EQ(BCUR::drawIndex(1, 1.0), 0u);
    EXPECT_EQ(BCUR::drawIndex(5, 0.0), 0u);
    EXPECT_EQ(BCUR::drawIndex(5, 0.9999999), 4u);
    EXPECT_EQ(BCUR::drawIndex(5, 0.5), 2u);
}

TEST(BCURFragments, MatchBcUr)
{
    const auto vectors = test::fixture("walletimport/bcur.json");
    ASSERT_EQ(vectors["fragments"].size(), 84u);
    for (const auto& v : vectors["fragments"]) {
        // The vectors are compared as they come, unsorted, so the order in which the fragments are
        // drawn has to match as well.
        EXPECT_EQ(BCUR::chooseFragments(v["seqNum"].get<uint32_t>(), v["seqLen"].get<int64_t>(), v["checksum"].get<uint32_t>()),
                  v["indexes"].get<std::vector<int64_t>>())
            << v.dump();
    }
}

TEST(BCURFragments, PurePartsAndSingleFragmentMessages)
{
    // Sequence numbers from 1 to seqLen each carry one fragment, number seqNum - 1, whatever the
    // checksum. From seqLen + 1 on the choice is drawn, but with a single fragment there is only
    // index 0 to draw.
    for (uint32_t seqNum = 1; seqNum <= 7; ++seqNum)
        EXPECT_EQ(BCUR::chooseFragments(seqNum, 7, 0xdeadbeef), (std::vector<int64_t>{seqNum - 1}));
    for (uint32_t seqNum = 2; seqNum < 40; ++seqNum)
        EXPECT_EQ(BCUR::chooseFragments(seqNum, 1, 12345), (std::vector<int64_t>{0}));
}

TEST(BCURFountain, CompletesAndEstimates)
{
    const Message m = split("the fountain code joins four frags", 4);
    FountainDecoder decoder;
    EXPECT_EQ(decoder.estimatedPercentComplete(), 0);
    EXPECT_TRUE(feed(decoder, m, 1));
    EXPECT_TRUE(feed(decoder, m, 2));
    // Two parts for four fragments: 2 ÷ (4 × 1.75) = 2/7. The estimate follows the parts taken,
    // not the fragments recovered.
    EXPECT_DOUBLE_EQ(decoder.estimatedPercentComplete(), 2.0 / 7.0);
    EXPECT_TRUE(feed(decoder, m, 2)); // a repeat is taken and counted
    EXPECT_EQ(decoder.processed(), 3);
    EXPECT_TRUE(feed(decoder, m, 3));
    EXPECT_FALSE(decoder.result());
    EXPECT_TRUE(feed(decoder, m, 4));
    ASSERT_TRUE(decoder.result());
    EXPECT_EQ(*decoder.result(), m.bytes); // cut from 36 joined bytes to the message's 34
    EXPECT_EQ(decoder.estimatedPercentComplete(), 1);
    // Once a result exists further parts are refused, unlike after a failed checksum, where they
    // are still taken.
    EXPECT_FALSE(feed(decoder, m, 1));
}

TEST(BCURFountain, MixedPartReducedBySimplePart)
{
    const Message m = split("mixed parts are reduced by XOR....", 4);
    uint32_t mixedSeq = 5;
    // Looks for a part that mixes exactly fragments 0 and 1. The search starts at 5 because parts
    // 1 to 4 are single fragments, and it sorts because the draw may give the pair in either
    // order.
    while (true) {
        auto indexes = BCUR::chooseFragments(mixedSeq, 4, m.checksum);
        std::sort(indexes.begin(), indexes.end());
        if (indexes == std::vector<int64_t>{0, 1}) break;
        ++mixedSeq;
    }
    FountainDecoder decoder;
    EXPECT_TRUE(feed(decoder, m, mixedSeq));
    EXPECT_TRUE(feed(decoder, m, 2)); // yields fragment 0 from the mixed part
    EXPECT_TRUE(feed(decoder, m, 3));
    EXPECT_FALSE(decoder.result());
    EXPECT_TRUE(feed(decoder, m, 4));
    ASSERT_TRUE(decoder.result());
    EXPECT_EQ(*decoder.result(), m.bytes);
}

TEST(BCURFountain, MixedPartsAloneComplete)
{
    const Message m = split("only mixed parts, enough of them, rebuild it all", 6);
    FountainDecoder decoder;
    // Parts 1 to 6 would be the single fragments, so starting at 7 leaves the decoder only drawn
    // parts to reduce against one another. The limit of 200 turns a decoder that never finishes
    // into a failed assertion instead of an endless loop.
    uint32_t seqNum = 7;
    while (!decoder.result() && seqNum < 200) feed(decoder, m, seqNum++);
    ASSERT_TRUE(decoder.result());
    EXPECT_EQ(*decoder.result(), m.bytes);
}

TEST(BCURFountain, EstimateStopsAt99)
{
    const Message m = split("never completes", 3);
    FountainDecoder decoder;
    // Ten copies of one part all count towards the estimate though only one fragment is known. 10
    // ÷ (3 × 1.75) is about 1.9, so the cap decides.
    for (int i = 0; i < 10; ++i) feed(decoder, m, 1);
    EXPECT_EQ(decoder.estimatedPercentComplete(), 0.99);
}

TEST(BCURFountain, RefusesPartsThatDisagreeOrCannotBelongToAMessage)
{
    const Message m = split("sixteen bytes!!!", 4);
    FountainDecoder decoder;
    // The first part taken fixes the message's shape: 4 fragments of 4 bytes, 16 bytes in all, and
    // this checksum. The cases below are measured against it.
    ASSERT_TRUE(feed(decoder, m, 1));
    const double before = decoder.estimatedPercentComplete();
    struct Case {
        const char* name;
        uint32_t seqNum;
        int64_t seqLen;
        int64_t messageLength;
        uint32_t checksum;
        std::size_t fragmentLength;
    };
    // Each case changes one value. Some would be sound on their own: 16 bytes in 5 fragments, or
    // 15 bytes in 4, also round up to 4 bytes a fragment, so only the comparison with the first
    // part can refuse them.
    const std::vector<Case> cases = {
        {"other checksum", 2, 4, 16, m.checksum ^ 1, 4},
        {"other fragment length", 2, 4, 16, m.checksum, 5},
        {"other seqLen", 2, 5, 16, m.checksum, 4},
        {"other message length", 2, 4, 15, m.checksum, 4},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(decoder.receive(c.seqNum, c.seqLen, c.messageLength, c.checksum, Bytes(c.fragmentLength, 7))) << c.name;
    }
    // A refused part must leave no trace: it is not counted, and the estimate stays where the
    // first part put it.
    EXPECT_EQ(decoder.estimatedPercentComplete(), before);
    EXPECT_EQ(decoder.processed(), 1);

    // On a fresh decoder, counts that no sender can produce are refused before anything is sized.
    const std::vector<Case> impossible = {
        {"seqNum 0", 0, 4, 16, 0, 4},
        {"seqLen over message length", 1, 17, 16, 0, 4},
        {"fragments too short", 1, 4, 17, 0, 4},
        {"message over the cap", 1, 2, BCUR::maxMessageLength + 1, 0, static_cast<std::size_t>(BCUR::maxMessageLength)},
        {"seqLen over the cap", 1, BCUR::maxFragmentCount + 1, BCUR::maxFragmentCount + 1, 0, 1},
        {"huge seqLen", 1, INT64_MAX, INT64_MAX, 0, 1},
        {"negative message length", 1, 1, -1, 0, 1},
        {"empty fragment", 1, 1, 0, 0, 0},
        {"empty message", 1, 1, 0, 0, 1}, // one fragment cannot carry no bytes
    };
    // A new decoder for each case means no earlier part's shape can cause the refusal. For
    // instance, 4 fragments of 4 bytes hold 16 bytes, so a claimed length of 17 cannot be right.
    for (const auto& c : impossible) {
        FountainDecoder fresh;
        EXPECT_FALSE(fresh.receive(c.seqNum, c.seqLen, c.messageLength, c.checksum, Bytes(c.fragmentLength, 7))) << c.name;
        EXPECT_EQ(fresh.estimatedPercentComplete(), 0) << c.name;
    }
    // The largest acceptable shape is still taken.
    FountainDecoder large;
    // The sequence number is one past seqLen, so this is a drawn part, and the fragment choice has
    // to cope with the largest count too.
    EXPECT_TRUE(large.receive(BCUR::maxFragmentCount + 1, BCUR::maxFragmentCount, BCUR::maxFragmentCount, 0, Bytes(1, 7)));
}

TEST(BCURFountain, ACorruptedFragmentFailsForGood)
{
    const Message m = split("a corrupted fragment spoils it", 3);
    FountainDecoder decoder;
    feed(decoder, m, 1);
    Bytes bad = m.fragments[1];
    bad[0] ^= 0xFF;
    // The damaged part is taken because its header agrees with the first one; a single fragment
    // has no checksum of its own. The damage shows only when the third fragment completes the
    // message and the joined bytes are checked.
    EXPECT_TRUE(decoder.receive(2, 3, static_cast<int64_t>(m.bytes.size()), m.checksum, bad));
    EXPECT_TRUE(feed(decoder, m, 3));
    EXPECT_TRUE(decoder.failed());
    EXPECT_FALSE(decoder.result());
    // Sending the good fragments again does not repair a failed decoder. It still takes and counts
    // them: 3 parts before this loop and 19 in it make 22.
    for (uint32_t seqNum = 1; seqNum < 20; ++seqNum) EXPECT_TRUE(feed(decoder, m, seqNum));
    EXPECT_FALSE(decoder.result());
    EXPECT_EQ(decoder.processed(), 22);
}

} // namespace
} // namespace kovra
