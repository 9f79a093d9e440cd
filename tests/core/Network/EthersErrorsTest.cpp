/*
 * Checks the text that EthersErrors writes for a reverted transaction against literal
 * expectations. In most cases a receipt goes through receiptJSON, which reshapes it, and then
 * stringify, which writes it; revertMessage puts the whole sentence around such a receipt. A small
 * helper cuts one member out of the written text, so a table row can hold just the member it is
 * about. One test compares with recorded messages from a JSON fixture, after levelling the two
 * differences that are expected.
 */
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Network/EthersErrors.hpp"

using namespace kovra;

namespace {

Json parse(const std::string& text) { return Json::parse(text); }

std::string receiptText(const std::string& receipt) { return EthersErrors::stringify(EthersErrors::receiptJSON(parse(receipt))); }

// The member's text inside the written receipt: `"key": value` up to the next ", " at depth 0.
std::string member(const std::string& written, const std::string& key)
{
    // The closing quote keeps `logs` from matching `logsBloom`. The first hit counts at whatever
    // depth it lies, which is how a case reaches the `removed` of a log nested in the receipt.
    std::string needle = "\"" + key + "\": ";
    auto at = written.find(needle);
    if (at == std::string::npos) return "<absent>";
    at += needle.size();
    int depth = 0;
    std::size_t end = at;
    for (; end < written.size(); ++end) {
        // Brackets are counted even inside strings, so an expected text value must hold no bracket
        // and no ", ". For `"logs": [  ], "logsBloom"` the depth goes to 1 and back to 0, and the
        // comma after `]` ends the value.
        char c = written[end];
        if (c == '{' || c == '[') ++depth;
        if (c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the enclosing object, so the value was its
            // last member. The space before that bracket is then still in the value and is trimmed
            // below.
            if (depth == 0) break;
            --depth;
        }
        if (depth == 0 && written.compare(end, 2, ", ") == 0) break;
    }
    std::string value = written.substr(at, end - at);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

} // namespace

TEST(EthersErrors, TheMinimalReceiptText)
{
    Json receipt = parse(R"({"blockHash": "0xab", "blockNumber": "0x10", "cumulativeGasUsed": "0x5208",
        "effectiveGasPrice": "0x3b9aca00", "from": "0x0000000000000000000000000000000000000000", "gasUsed": "0x5208",
        "logs": [], "logsBloom": "0x00", "status": "0x0", "to": "0x0000000000000000000000000000000000000000",
        "transactionHash": "0xcd", "transactionIndex": "0x1"})");
    // Block number, index and status come out as numbers (0x10 is 16), gas and price as quoted
    // decimals (0x5208 is "21000"). effectiveGasPrice is written as gasPrice, and transactionHash
    // and transactionIndex as hash and index. Members the receipt lacks are written as null, not
    // left out.
    EXPECT_EQ(EthersErrors::revertMessage(receipt),
              R"(transaction execution reverted (action="sendTransaction", data=null, reason=null, invocation=null, revert=null, transaction={ "data": "", "from": "0x0000000000000000000000000000000000000000", "to": "0x0000000000000000000000000000000000000000" }, receipt={ "_type": "TransactionReceipt", "blobGasPrice": null, "blobGasUsed": null, "blockHash": "0xab", "blockNumber": 16, "contractAddress": null, "cumulativeGasUsed": "21000", "from": "0x0000000000000000000000000000000000000000", "gasPrice": "1000000000", "gasUsed": "21000", "hash": "0xcd", "index": 1, "logs": [  ], "logsBloom": "0x00", "root": null, "status": 0, "to": "0x0000000000000000000000000000000000000000" }, code=CALL_EXCEPTION, version=6.16.0))");
    EthersErrors::Reverted error(EthersErrors::revertMessage(receipt));
    EXPECT_EQ(std::string(error.what()), error.message());
    // Two errors with the same message are equal, so one rebuilt from its own text equals the
    // first.
    EXPECT_EQ(error, EthersErrors::Reverted(error.message()));
}

namespace {

// The value of every log's "removed" member blanked out: ethers' receipt reader never reads that
// member of a receipt's logs and writes null, where our text gives the log's own flag (false
// when it has none).
std::string withoutRemoved(std::string text)
{
    const std::string key = "\"removed\": ";
    // The key stays in the text, so the search must resume one past it or it would find the same
    // place forever. Since keys are sorted, `topics` follows `removed` and a comma ends the value:
    // `"removed": false, "topics"` becomes `"removed": ?, "topics"`.
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        auto start = at + key.size();
        auto end = text.find(',', start);
        text.replace(start, end - start, "?");
    }
    return text;
}

} // namespace

// ethers v6 itself, for a reverted transfer mined by anvil and for fixed receipts. The fixture
// was made with ethers 6.15.0, whose texts end in its own version; ours name 6.16.0.
TEST(EthersErrors, MatchesEthers)
{
    auto fixture = test::fixture("evm/ethers-errors.json");
    const std::string theirVersion = ", version=" + fixture["ethers"].get<std::string>() + ")";
    // Without a lower bound an emptied fixture would pass, as the loop would compare nothing.
    ASSERT_GE(fixture["cases"].size(), 5u);
    for (const auto& c : fixture["cases"]) {
        std::string expected = c["message"];
        // The replacement below counts back from the end of the text, so the ending must be known
        // to be there first.
        ASSERT_TRUE(expected.ends_with(theirVersion));
        expected.replace(expected.size() - theirVersion.size(), theirVersion.size(), ", version=6.16.0)");
        // Dumping and parsing again turns the fixture's JSON value into the Json that
        // revertMessage takes.
        std::string ours = EthersErrors::revertMessage(Json::parse(c["receipt"].dump()));
        EXPECT_EQ(withoutRemoved(ours), withoutRemoved(expected)) << c["note"];
        // A receipt without logs has no `removed` member, so here the texts must agree with
        // nothing blanked out.
        if (c["receipt"]["logs"].empty()) {
            EXPECT_EQ(ours, expected) << c["note"];
        }
    }
}

TEST(EthersErrors, ReceiptMembers)
{
    struct Case {
        const char* note;
        std::string receipt;
        std::string key;
        std::string expected;
    };
    const std::string log = R"({"address":"0x3c44cdddb6a900fa2b585dd299e03d12fa4293bc","blockNumber":"0x2","logIndex":"0x3","transactionIndex":"0x4"})";
    // effectiveGasPrice decides by being present, even as null. Block number and index lose their
    // first two characters and the rest is read as hex: "1610" leaves "10", which is 16, while
    // "16" leaves nothing and gives null, as does a value past 64 bits. Amounts may be hex or
    // decimal text with blanks around it and have no such limit: 0x1 with 20 zeros is 2^80. One
    // entry that is not an object empties the whole list of logs.
    const Case cases[] = {
        {"null effectiveGasPrice wins over gasPrice", R"({"effectiveGasPrice":null,"gasPrice":"0x5"})", "gasPrice", "null"},
        {"gasPrice without effectiveGasPrice", R"({"gasPrice":"0x5"})", "gasPrice", R"("5")"},
        {"log without removed and topics", R"({"logs":[)" + log + "]}", "logs",
         R"([ { "_type": "log", "address": "0x3C44CdDdB6a900fa2b585dd299e03d12FA4293BC", "blockHash": null, "blockNumber": 2, "data": null, "index": 3, "removed": false, "topics": [  ], "transactionHash": null, "transactionIndex": 4 } ])"},
        {"removed as text is false", R"({"logs":[{"removed":"true"}]})", "removed", "false"},
        {"removed true", R"({"logs":[{"removed":true}]})", "removed", "true"},
        {"logs with a non-object", R"({"logs":[)" + log + ",1]}", "logs", "[  ]"},
        {"logs not an array", R"({"logs":{}})", "logs", "[  ]"},
        {"no logs", R"({})", "logs", "[  ]"},
        {"status 0x0", R"({"status":"0x0"})", "status", "0"},
        {"status 0x", R"({"status":"0x"})", "status", "null"},
        {"status 0x1", R"({"status":"0x1"})", "status", "1"},
        {"two-character block number", R"({"blockNumber":"16"})", "blockNumber", "null"},
        {"prefix dropped whatever it is", R"({"blockNumber":"1610"})", "blockNumber", "16"},
        {"upper-case hex", R"({"blockNumber":"0xFF"})", "blockNumber", "255"},
        {"index past 64 bits", R"({"transactionIndex":"0x10000000000000000"})", "index", "null"},
        {"sign in an index", R"({"transactionIndex":"0x-1"})", "index", "null"},
        {"number instead of text", R"({"cumulativeGasUsed":21000})", "cumulativeGasUsed", "null"},
        {"decimal amount text", R"({"cumulativeGasUsed":" 21000 "})", "cumulativeGasUsed", R"("21000")"},
        {"amount past 64 bits", R"({"gasUsed":"0x100000000000000000000"})", "gasUsed", R"("1208925819614629174706176")"},
        {"bad amount", R"({"gasUsed":"0xzz"})", "gasUsed", "null"},
        {"lower-case from gets its checksum", R"({"from":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266"})", "from",
         R"("0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266")"},
        {"address not a text", R"({"to":5})", "to", "null"},
        {"slash not escaped", R"({"blockHash":"a/b"})", "blockHash", R"("a/b")"},
        {"quote escaped", R"({"blockHash":"a\"b"})", "blockHash", R"("a\"b")"},
        {"backslash escaped", R"({"blockHash":"a\\b"})", "blockHash", R"("a\\b")"},
        {"copied values keep their type", R"({"root":{"z":1,"a":[true,1.5]}})", "root", R"({ "a": [ true, 1.5 ], "z": 1 })"},
    };
    // A member missing from the text reads as <absent>, so it can't pass for one written as null.
    for (const auto& c : cases) EXPECT_EQ(member(receiptText(c.receipt), c.key), c.expected) << c.note;
}

TEST(EthersErrors, KeysSortByCharacterCode)
{
    std::string text = receiptText("{}");
    // `_` has code 95, after the upper-case letters and before the lower-case ones. So `_type`
    // leads the receipt, whose other keys begin in lower case, yet `B` comes before `_` in the
    // last check.
    EXPECT_TRUE(text.starts_with(R"({ "_type": "TransactionReceipt", "blobGasPrice": null)")) << text;
    EXPECT_LT(text.find("\"logs\""), text.find("\"logsBloom\""));
    // An empty receipt still gets its full set of members, whatever the node left out.
    EXPECT_EQ(EthersErrors::receiptJSON(parse("{}")).size(), 17u);
    EXPECT_EQ(EthersErrors::stringify(parse(R"({"b":1,"B":2,"_":3,"a":[]})")), R"({ "B": 2, "_": 3, "a": [  ], "b": 1 })");
}

TEST(EthersErrors, StringifyScalars)
{
    EXPECT_EQ(EthersErrors::stringify(nullptr), "null");
    EXPECT_EQ(EthersErrors::stringify(Json()), "null");
    EXPECT_EQ(EthersErrors::stringify(Json(true)), "true");
    EXPECT_EQ(EthersErrors::stringify(Json(16)), "16");
    // JavaScript's number format: 1e21 is the first power of ten that it writes with an exponent,
    // plus sign included.
    EXPECT_EQ(EthersErrors::stringify(Json(1e21)), "1e+21");
    EXPECT_EQ(EthersErrors::stringify(Json(0.1)), "0.1");
    // The opening and closing brackets each bring their own space, so an empty object or array
    // shows two.
    EXPECT_EQ(EthersErrors::stringify(Json::emptyObject()), "{  }");
    // The line break is escaped, but the two UTF-8 bytes of the accented letter go out as they
    // are.
    EXPECT_EQ(EthersErrors::stringify(Json("line\nbreak \xc3\xa9")), "\"line\\nbreak \xc3\xa9\"");
}
