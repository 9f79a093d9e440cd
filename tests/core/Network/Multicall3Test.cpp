/*
 * Holds the aggregate3 encoder and decoder to bytes written elsewhere. A JSON fixture supplies
 * calls and results together with their encodings, parsed once and shared by the tests through
 * vectors(). The encoder is compared as hex, the decoder as a list of results. The other tests
 * feed both with bad input: a target that is no address must raise a signing error carrying that
 * target, and a truncated or overreaching answer must raise a bad response.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "Encoding/Hex.hpp"
#include "Network/JSONRPCClient.hpp"
#include "Network/Multicall3.hpp"
#include "Signing/Ethereum.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::readFile;
using kovra::test::unhex;

namespace {

// Call data and answers written by ethers' ABI coder.
const nlohmann::json& vectors()
{
    static const nlohmann::json parsed = nlohmann::json::parse(readFile(std::string(KOVRA_FIXTURES_DIR) + "/evm/multicall3.json"));
    return parsed;
}

// Writes one 32-byte ABI word as 64 hex digits: 48 zeros, then the 16 digits of the eight
// big-endian bytes. So word(33) ends in 21.
std::string word(uint64_t value)
{
    std::string digits = kovra::hex(Bytes{static_cast<uint8_t>(value >> 56), static_cast<uint8_t>(value >> 48),
                                          static_cast<uint8_t>(value >> 40), static_cast<uint8_t>(value >> 32),
                                          static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                                          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
    return std::string(48, '0') + digits;
}

} // namespace

TEST(Multicall3, EncodesAsTheABICoderDoes)
{
    // An empty fixture list would let the loop pass without a single check.
    ASSERT_FALSE(vectors()["calls"].empty());
    for (const auto& vector : vectors()["calls"]) {
        std::vector<Multicall3Call> calls;
        for (const auto& call : vector["calls"])
            calls.push_back({call["target"].get<std::string>(), unhex(call["data"].get<std::string>())});
        EXPECT_EQ(kovra::hex(ABI::aggregate3(calls)), vector["encoded"].get<std::string>()) << calls.size();
    }
}

TEST(Multicall3, DecodesWhatTheABICoderWrites)
{
    ASSERT_FALSE(vectors()["answers"].empty());
    for (const auto& vector : vectors()["answers"]) {
        std::vector<Multicall3Result> expected;
        for (const auto& result : vector["results"])
            expected.push_back({result["success"].get<bool>(), unhex(result["data"].get<std::string>())});
        EXPECT_EQ(ABI::decodeAggregate3(unhex(vector["encoded"].get<std::string>())), expected) << expected.size();
    }
}

TEST(Multicall3, RefusesATargetThatIsNoAddress)
{
    // Too short, a last character that is not hex, 42 characters without the 0x prefix, and empty.
    // The bad target stands second, after a good one, so checking the first alone would miss it.
    for (const std::string& bad : {std::string("0x1234"), "0x" + std::string(39, 'a') + "g", std::string(42, 'a'), std::string()}) {
        try {
            ABI::aggregate3({{"0x" + std::string(40, '1'), {}}, {bad, {}}});
            ADD_FAILURE() << bad;
        } catch (const Ethereum::SigningError& e) {
            EXPECT_EQ(e.kind(), Ethereum::SigningError::Kind::invalidAddress);
            EXPECT_EQ(e.payload(), bad);
        }
    }
}

TEST(Multicall3, RefusesShortAnswers)
{
    const std::string full = vectors()["answers"][3]["encoded"].get<std::string>();
    // An answer is the list's offset, its count and one offset per result, which leads to the
    // success flag, the data's offset and its length. In the row with word(33), 33 bytes are
    // claimed where 64 digits hold 32.
    const std::string cases[] = {
        "",
        word(32),
        // Claims more results than its bytes hold.
        word(32) + word(1000),
        word(32) + word(2) + word(64),
        // An offset past the end, and one that overflows.
        word(32) + word(1) + word(4096),
        word(0x7fffffffffffffffull) + word(1),
        // Data that runs past the end.
        word(32) + word(1) + word(32) + word(1) + word(64) + word(33) + std::string(64, 'a'),
        full.substr(0, full.size() - 64),
    };
    for (const std::string& answer : cases)
        EXPECT_EQ(errorOf([&] { ABI::decodeAggregate3(unhex(answer)); }), RPCError::badResponse("short aggregate3 result").what())
            << answer.size();
    // A word above the signed 64-bit range reads as 0: here an empty list.
    EXPECT_TRUE(ABI::decodeAggregate3(unhex(word(32) + std::string(16, 'f') + word(0).substr(16))).empty());
}
