// The stand-in's call data for the deposit mocks, against the call data ethers builds from the
// mocks' ABI (tests/fixtures/evm/deposit-mocks.json): a wrong word would make every local deposit
// call some other function or move some other amount.
#include <gtest/gtest.h>

#include "CallData.hpp"
#include "Encoding/TextCase.hpp"
#include "JsonFile.hpp"

using namespace kovra;
using namespace kovra::standin;

TEST(StandinCallData, EncodesTheDepositMockCallsAsEthersDoes)
{
    const Json fixture = readJsonFile(KOVRA_FIXTURES_DIR "/evm/deposit-mocks.json");
    const JsonArray& calls = *fixture.find("calls")->array();
    ASSERT_EQ(calls.size(), 6u);
    for (const Json& call : calls) {
        const std::string signature = *call.find("signature")->string();
        const std::string expected = *call.find("data")->string();
        // Each argument is an address (0x and 40 hex digits), a bytes32 or an unsigned integer text.
        Bytes words;
        for (const Json& argument : *call.find("args")->array()) {
            const std::string text = *argument.string();
            Bytes word;
            if (text == "true" || text == "false") word = CallData::uint(BigUInt(text == "true" ? 1 : 0));
            else if (text.size() == 42 && text.starts_with("0x")) word = CallData::address(text);
            else if (text.starts_with("0x")) word = CallData::uint(*BigUInt::fromHex(text.substr(2)));
            else word = CallData::uint(*BigUInt::jsInteger(text));
            words.insert(words.end(), word.begin(), word.end());
        }
        const std::string data = CallData::encode(signature, words);
        EXPECT_EQ(data, expected) << signature;
        EXPECT_EQ(CallData::selector(signature), expected.substr(0, 10)) << signature;
        // Reading the words back gives the arguments.
        const JsonArray& args = *call.find("args")->array();
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string text = *args[i].string();
            if (text.size() == 42 && text.starts_with("0x")) {
                EXPECT_EQ(CallData::addressArgument(data, i), TextCase::lower(text)) << signature << " " << i;
            } else if (!text.starts_with("0x") && text != "true" && text != "false") {
                EXPECT_EQ(CallData::uintArgument(data, i), BigUInt::jsInteger(text)) << signature << " " << i;
            }
        }
        EXPECT_EQ(CallData::uintArgument(data, args.size()), std::nullopt) << "past the last word of " << signature;
    }
    // A word with bits above 160 is no address; short data has no word.
    const std::string high = "0x12345678" + std::string(23, '0') + "1" + std::string(40, 'a');
    EXPECT_EQ(CallData::addressArgument(high, 0), std::nullopt);
    EXPECT_EQ(CallData::uintArgument("0x12345678" + std::string(63, '0'), 0), std::nullopt);
    EXPECT_THROW(CallData::uint(BigUInt::pow10(78)), Error);
}
