// The EVM client against a scripted node: what a real node will not do on demand.
#include <algorithm>

#include <gtest/gtest.h>

#include "DiagnosticLines.hpp"
#include "FakeNode.hpp"
#include "Network/EVMClient.hpp"
#include "Network/EthersErrors.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeNode;
using kovra::test::unhex;
using nlohmann::json;

namespace {

// Signing key shared by the tests. The sender address below is derived from it and is also written
// out inside several expected JSON requests, so changing the key means changing all of those
// together.
const Bytes key = unhex("4646464646464646464646464646464646464646464646464646464646464646");
// Kept in lower case because the client puts addresses into its requests that way, and tests
// compare this text directly with the recorded parameters.
const std::string sender = "0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f"; // of `key`
const std::string recipient = "0x3535353535353535353535353535353535353535";
// Mixed case on purpose: requests must show it in lower case, while a signed token transfer
// carries it exactly as given.
const std::string token = "0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48";

// Builds the whole "result" member of a reply. Handlers set with on() return such a member, or an
// "error" one, whereas FakeNode's result() takes the bare JSON value.
std::string result(const std::string& jsonText) { return "\"result\":" + jsonText; }

std::string word(const std::string& hexDigits) { return test::abiWord(hexDigits); }

// One client wired to its own scripted node and hand-driven clock. Members are built in
// declaration order and the client's initializer reads both fake and clock, so it has to stay
// last. A new Node per case keeps recorded calls and sleep counts from leaking between cases.
struct Node {
    FakeNode fake;
    ManualClock clock;
    EVMClient client{fake.url(), 1, std::make_shared<URLSession>(), clock};

    // A London chain: base fee 100 gwei, tip 2 gwei, gas price 3 gwei, nonce 7, estimate 21000.
    void london()
    {
        // Tests call london() first and then replace single answers, relying on a later result()
        // for the same method to win over the earlier one. Dropping baseFeePerGas from this block,
        // for instance, turns the chain into a legacy one.
        fake.result("eth_getBlockByNumber", R"({"number":"0x10","baseFeePerGas":"0x174876e800"})");
        fake.result("eth_gasPrice", R"("0xb2d05e00")");
        fake.result("eth_maxPriorityFeePerGas", R"("0x77359400")");
        fake.result("eth_getTransactionCount", R"("0x7")");
        fake.result("eth_estimateGas", R"("0x5208")");
        fake.result("eth_sendRawTransaction", "\"0x" + std::string(64, 'e') + "\"");
    }
    // Takes the first parameter of the first broadcast. at(0) throws when nothing was sent, so a
    // missing broadcast fails the test rather than reading past the end.
    std::string rawSent() const { return fake.calls("eth_sendRawTransaction").at(0)["params"][0]; }
};

// Builds the transaction a send is expected to sign; tests sign it themselves and compare the raw
// bytes. Chain id 1 matches the Node's client, the gas limit matches the London estimate of 21000,
// and the value matches the 1000 those tests pass. Comparing raw bytes works because signing the
// same content with the same key gives the same signature.
Ethereum::Transaction transfer(uint64_t nonce, Ethereum::Transaction::Fees fees)
{
    Ethereum::Transaction tx;
    tx.chainId = 1;
    tx.nonce = nonce;
    tx.gasLimit = UIntBytes(21000);
    tx.to = recipient;
    tx.value = UIntBytes(1000);
    tx.fees = std::move(fees);
    return tx;
}

} // namespace

// Ties the two constants together: if this fails, the expected "from" members in the other tests
// no longer belong to the key. The lower-case constant goes through checksum() first because
// address() returns the mixed-case form.
TEST(EVMClient, SenderAddressOfTheTestKey)
{
    EXPECT_EQ(Accounts::checksum(sender), Accounts::address(Secp256k1::publicKey(key, false)));
}

TEST(EVMClient, ConnectReadsTheChainId)
{
    // The outcome holds either the decimal chain id or the error text, so one table covers both
    // accepted and refused answers.
    struct Case {
        std::string answer;
        std::string outcome;
    };
    // Sixteen f digits are 2^64−1, the largest id that fits; a 1 followed by sixteen zeros is 2^64
    // and is refused rather than wrapped to 0. A quantity without its 0x prefix is refused too,
    // even when its digits are valid.
    const Case cases[] = {
        {R"("0x1")", "1"},
        {R"("0x7a69")", "31337"},
        {R"("0xffffffffffffffff")", "18446744073709551615"},
        {R"("1")", "Unexpected response: expected a hex quantity, got 1"},
        {R"("0x10000000000000000")", "Unexpected response: quantity too large"},
        {"null", "Unexpected response: expected a hex quantity, got null"},
    };
    // One node serves all the cases, each answer replacing the last, so the parameter check after
    // the loop looks at the final connect alone.
    FakeNode node;
    for (const auto& c : cases) {
        node.result("eth_chainId", c.answer);
        std::string outcome;
        try {
            outcome = std::to_string(EVMClient::connect(node.url(), std::make_shared<URLSession>())->chainId());
        } catch (const RPCError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.answer;
    }
    // The parameters must be sent as an empty array even though the method takes none.
    EXPECT_EQ(node.calls().back()["params"], json::array());
}

// Runs feeData() against combinations of present, missing and garbled answers. A missing or
// unreadable gas price leaves that field empty, a missing or unreadable tip becomes 1 gwei, and an
// unusable base fee empties the fee cap and the tip, so the chain counts as legacy.
TEST(EVMClient, FeeData)
{
    using F = EVMClient::FeeData;
    const UIntBytes gwei(1'000'000'000);
    struct Case {
        const char* note;
        std::string block;
        std::string gasPrice;    // answer text or "" for method not found
        std::string priorityFee; // the same
        // Initialised in the order gas price, fee cap, tip, base fee. Rows that give fewer values
        // leave the remaining fields at their defaults.
        F expected;
    };
    // The cap is twice the base fee plus the tip: base 0x64 is 100 and tip 2, so 2·100 + 2 = 202.
    // With the 1 gwei fallback it is 200 + 1,000,000,000. A base fee of zero is still a base fee:
    // UIntBytes() is a present zero, unlike std::nullopt, so that row keeps its cap.
    const Case cases[] = {
        {"London block", R"({"baseFeePerGas":"0x64"})", R"("0x5")", R"("0x2")", F{UIntBytes(5), UIntBytes(202), UIntBytes(2), UIntBytes(100)}},
        {"no tip method: 1 gwei", R"({"baseFeePerGas":"0x64"})", R"("0x5")", "", F{UIntBytes(5), UIntBytes(1'000'000'200), gwei, UIntBytes(100)}},
        {"garbled tip: 1 gwei", R"({"baseFeePerGas":"0x64"})", "", R"("12")", F{std::nullopt, UIntBytes(1'000'000'200), gwei, UIntBytes(100)}},
        {"zero base fee", R"({"baseFeePerGas":"0x0"})", R"("0x5")", R"("0x0")", F{UIntBytes(5), UIntBytes(), UIntBytes(), UIntBytes()}},
        // A tip far above the block's price is held to three times the base fee, or to 50 gwei.
        {"tip above three base fees", R"({"baseFeePerGas":"0x174876e800"})", R"("0x5")", R"("0xe8d4a51000")",
         F{UIntBytes(5), UIntBytes(500'000'000'000), UIntBytes(300'000'000'000), UIntBytes(100'000'000'000)}},
        {"tip above 50 gwei on a free block", R"({"baseFeePerGas":"0x0"})", R"("0x5")", R"("0x1e08ffca00")",
         F{UIntBytes(5), UIntBytes(50'000'000'000), UIntBytes(50'000'000'000), UIntBytes()}},
        {"tip of 50 gwei on a tiny base fee", R"({"baseFeePerGas":"0x7"})", R"("0x5")", R"("0xba43b7400")",
         F{UIntBytes(5), UIntBytes(50'000'000'014), UIntBytes(50'000'000'000), UIntBytes(7)}},
        {"no base fee", R"({"number":"0x1"})", R"("0x5")", R"("0x2")", F{UIntBytes(5), std::nullopt, std::nullopt}},
        {"base fee not hex", R"({"baseFeePerGas":"abc"})", R"("0x5")", R"("0x2")", F{UIntBytes(5), std::nullopt, std::nullopt}},
        {"base fee a number", R"({"baseFeePerGas":100})", R"("0x5")", R"("0x2")", F{UIntBytes(5), std::nullopt, std::nullopt}},
        {"null block", "null", R"("0x5")", R"("0x2")", F{UIntBytes(5), std::nullopt, std::nullopt}},
        {"nothing at all", R"({})", "", "", F{}},
        {"gas price garbled", R"({})", R"({"x":1})", "", F{}},
    };
    // The limit on the tip is the larger of the two bounds. At a base fee of 100 gwei a tip of
    // 1000 gwei is cut to 300, giving a cap of 200 + 300 = 500 gwei. At a base fee of 7 wei three
    // times the base is just 21 wei, so the 50 gwei bound applies and a tip of exactly 50 gwei
    // passes unchanged.
    for (const auto& c : cases) {
        Node node;
        node.fake.result("eth_getBlockByNumber", c.block);
        if (!c.gasPrice.empty()) node.fake.result("eth_gasPrice", c.gasPrice);
        if (!c.priorityFee.empty()) node.fake.result("eth_maxPriorityFeePerGas", c.priorityFee);
        F fees = node.client.feeData();
        EXPECT_EQ(fees, c.expected) << c.note;
        // supportsEIP1559() has to agree with the presence of the cap, since the cap is what a
        // fee-market transaction is signed with.
        EXPECT_EQ(fees.supportsEIP1559(), c.expected.maxFeePerGas.has_value()) << c.note;
        EXPECT_EQ(node.fake.calls("eth_getBlockByNumber").at(0)["params"], json::parse(R"(["latest",false])"));
        // The gas price is asked for in every case, including those where the block already gives
        // a base fee.
        EXPECT_EQ(node.fake.calls("eth_gasPrice").at(0)["params"], json::array());
    }
}

// Uses the largest 256-bit base fee and an equal tip, so the sum needs 258 bits. Fixed 32-byte
// arithmetic would drop the top digit and give a far smaller cap. The tip is below three times the
// base fee, so it is not cut and the full sum is visible.
TEST(EVMClient, FeeDataCapAddsWithoutLosingTheCarry)
{
    Node node;
    node.fake.result("eth_getBlockByNumber", R"({"baseFeePerGas":"0x)" + std::string(64, 'f') + R"("})");
    node.fake.result("eth_maxPriorityFeePerGas", R"("0x)" + std::string(64, 'f') + R"(")");
    auto fees = node.client.feeData();
    // 3·(2^256−1) is 2·2^256 + (2^256−3): a leading 2, then 63 f digits, then d, which makes 65
    // hex digits.
    EXPECT_EQ(Quantity::encode(*fees.maxFeePerGas), "0x2" + std::string(63, 'f') + "d"); // 3·(2^256−1)
}

// The block request is the one part of feeData() whose failure reaches the caller; the failures of
// the other two are absorbed, as the FeeData table shows. The error text carries the node's code
// and message but not its "data" member.
TEST(EVMClient, FeeDataFailsOnlyWithTheBlockRequest)
{
    Node node;
    node.fake.error("eth_getBlockByNumber", R"({"code":-32000,"message":"header not found","data":"0x01"})");
    node.fake.result("eth_gasPrice", R"("0x5")");
    node.fake.result("eth_maxPriorityFeePerGas", R"("0x2")");
    EXPECT_EQ(errorOf([&] { node.client.feeData(); }), "RPC error -32000: header not found");
    // A reply with neither "result" nor "error" is an error. It differs from a "result" of null,
    // which the FeeData table accepts as a block without a base fee.
    node.fake.on("eth_getBlockByNumber", [](const json&) { return std::string(R"("nothing":1)"); });
    EXPECT_EQ(errorOf([&] { node.client.feeData(); }), "Unexpected response: no result");
}

// Optional members are left out of the request instead of being sent as empty or zero, with
// sendZeroValue as the way to force a zero value in.
TEST(EVMClient, EstimateGasSendsOnlyWhatItHas)
{
    struct Case {
        const char* note;
        UIntBytes value;
        Bytes data;
        std::optional<uint64_t> nonce;
        bool sendZeroValue;
        std::string expected;
    };
    // A nonce of 0 is a real nonce and goes out as "0x0"; std::nullopt is what leaves the member
    // out. The value 4096 becomes "0x1000". Comparing parsed JSON means the order of the members
    // does not matter.
    const Case cases[] = {
        {"bare", UIntBytes(), {}, std::nullopt, false, R"({"from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f","to":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"})"},
        {"zero value sent", UIntBytes(), {}, std::nullopt, true, R"({"from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f","to":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48","value":"0x0"})"},
        {"all", UIntBytes(4096), {0xAB, 0x01}, 0, false, R"({"data":"0xab01","from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f","nonce":"0x0","to":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48","value":"0x1000"})"},
    };
    for (const auto& c : cases) {
        Node node;
        node.fake.result("eth_estimateGas", R"("0x5208")");
        EXPECT_EQ(node.client.estimateGas(Accounts::checksum(sender), token, c.value, c.data, c.nonce, c.sendZeroValue), UIntBytes(21000));
        auto params = node.fake.calls("eth_estimateGas").at(0)["params"];
        // ASSERT rather than EXPECT, so a wrong count stops the test before the element below is
        // read.
        ASSERT_EQ(params.size(), 1u) << c.note; // no block tag
        EXPECT_EQ(params[0], json::parse(c.expected)) << c.note;
    }
    Node node;
    // A revert during estimation surfaces as an ordinary RPC error with the node's own code and
    // message; the revert data is not part of the text.
    node.fake.error("eth_estimateGas", R"({"code":3,"message":"execution reverted: nope","data":"0x08c379a0"})");
    EXPECT_EQ(errorOf([&] { node.client.estimateGas(sender, token, UIntBytes(), {}, std::nullopt, false); }),
              "RPC error 3: execution reverted: nope");
}

TEST(EVMClient, CallResults)
{
    struct Case {
        std::string answer;
        std::string outcome; // hex of the bytes, or the error
    };
    // The first two characters are dropped, and what is left must be an even number of hex digits.
    // "0x123" leaves three digits and is refused, while "0x" leaves none and is a valid empty
    // result. Answers that are not strings are refused with the same text.
    const Case cases[] = {
        {R"("0x")", ""},
        {R"("0x00ff")", "00ff"},
        {R"("0XABcd")", "abcd"},           // the prefix is skipped unread
        {R"("zz12")", "12"},
        {R"("")", ""},
        {R"("0x123")", "Unexpected response: eth_call result"},
        {R"("0xgg")", "Unexpected response: eth_call result"},
        {"null", "Unexpected response: eth_call result"},
        {"12", "Unexpected response: eth_call result"},
    };
    for (const auto& c : cases) {
        Node node;
        node.fake.result("eth_call", c.answer);
        std::string outcome;
        try {
            outcome = hex(node.client.call(token, Bytes{0x12}, std::string_view(sender)));
        } catch (const RPCError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.answer;
        // The optional sender appears as "from", and unlike a gas estimate the call names a block,
        // "latest".
        EXPECT_EQ(node.fake.calls("eth_call").at(0)["params"],
                  json::parse(R"([{"data":"0x12","from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f","to":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"},"latest"])"));
    }
    Node node;
    node.fake.result("eth_call", R"("0x")");
    // Without a sender "from" is left out. Empty data still goes out as "0x", whereas estimateGas
    // omits it.
    node.client.call(token, {});
    EXPECT_EQ(node.fake.calls("eth_call").at(0)["params"][0], json::parse(R"({"data":"0x","to":"0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48"})"));
}

// Both reads send the address in lower case even when given its checksummed form. The caller
// chooses the block tag for the nonce; the balance is read at "latest".
TEST(EVMClient, ReadsNonceAndBalance)
{
    Node node;
    node.fake.result("eth_getTransactionCount", R"("0x1f")");
    node.fake.result("eth_getBalance", R"("0xde0b6b3a7640000")");
    EXPECT_EQ(node.client.nonce(Accounts::checksum(sender), "pending"), 31u);
    EXPECT_EQ(node.fake.calls("eth_getTransactionCount").at(0)["params"], json::array({sender, "pending"}));
    EXPECT_EQ(node.client.balance(Accounts::checksum(sender)).description(), "1000000000000000000");
    EXPECT_EQ(node.fake.calls("eth_getBalance").at(0)["params"], json::array({sender, "latest"}));
    node.fake.result("eth_getTransactionCount", R"("abc")");
    EXPECT_EQ(errorOf([&] { node.client.nonce(sender, "latest"); }), "Unexpected response: expected a hex quantity, got abc");
    // A quantity needs at least one digit, so a bare "0x" is refused here although eth_call
    // accepts it as empty bytes.
    node.fake.result("eth_getBalance", R"("0x")");
    EXPECT_EQ(errorOf([&] { node.client.balance(sender); }), "Unexpected response: expected a hex quantity, got 0x");
}

TEST(EVMClient, TokenInfo)
{
    // An ABI-encoded string: offset 0x20, length 4, then the four ASCII bytes of USDT padded with
    // zeros to a full 32-byte word (8 + 56 = 64 digits).
    const std::string standard = word("20") + word("4") + "55534454" + std::string(56, '0');
    // An empty argument here still gives a successful reply of "0x". That differs from an empty
    // string in the table, which makes the handler answer with a node error.
    auto answer = [](std::string hexDigits) { return result("\"0x" + hexDigits + "\""); };
    struct Case {
        const char* note;
        std::string name, symbol, decimals, supply; // call answers ("" for a node error)
        std::string outcome;
    };
    // The failing rows fix the order of checks: decimals, then name, then symbol, then supply.
    // With decimals 0x100 (256) and a failing name, the decimals error is the one reported; 0xff
    // (255) is the largest accepted. The "zero decimals" row returns its symbol as one bare padded
    // word without offset and length, and it must still decode to USDT.
    const Case cases[] = {
        {"token", answer(standard), answer(standard), answer(word("6")), answer(word("f4240")), "USDT/USDT/6/1000000"},
        {"zero decimals", answer(standard), answer("55534454" + std::string(56, '0')), answer(word("0")), answer(word("0")), "USDT/USDT/0/0"},
        {"decimals 255", answer(standard), answer(standard), answer(word("ff")), answer(word("1")), "USDT/USDT/255/1"},
        {"decimals 256 beats a failing name", "", answer(standard), answer(word("100")), answer(word("1")),
         "Unexpected response: decimals out of range"},
        {"name decoded before symbol is read", answer("00"), "", answer(word("6")), answer(word("1")),
         "Unexpected response: not an ABI string"},
        {"symbol fails before supply", answer(standard), "", answer(word("6")), answer("00"), "RPC error 3: execution reverted"},
        {"short supply", answer(standard), answer(standard), answer(word("6")), answer("00"),
         "Unexpected response: expected a 32-byte word, got 1 bytes"},
        {"not a token", answer(""), answer(""), answer(""), answer(""), "Unexpected response: expected a 32-byte word, got 0 bytes"},
    };
    for (const auto& c : cases) {
        Node node;
        // All four reads arrive as eth_call, so the handler tells them apart by the selector in
        // "data"; anything other than the three named ones is answered as the supply. The lambda
        // captures c by reference, which holds because the node lives within the same loop pass.
        node.fake.on("eth_call", [&](const json& params) {
            std::string data = params[0]["data"];
            const std::string& reply = data == "0x06fdde03" ? c.name : data == "0x95d89b41" ? c.symbol
                                     : data == "0x313ce567" ? c.decimals : c.supply;
            return reply.empty() ? std::string(R"("error":{"code":3,"message":"execution reverted"})") : reply;
        });
        std::string outcome;
        try {
            auto info = node.client.tokenInfo(token);
            outcome = info.name + "/" + info.symbol + "/" + std::to_string(info.decimals) + "/" + info.totalSupply.description();
        } catch (const RPCError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.note;
    }
}

// The owner is accepted with a capital 0X and capital digits. In the call data it follows the
// four-byte selector in lower case, left-padded with 24 zero digits to fill one 32-byte word.
TEST(EVMClient, TokenBalance)
{
    Node node;
    node.fake.result("eth_call", "\"0x" + word("2a") + "\"");
    EXPECT_EQ(node.client.tokenBalance(token, "0X" + std::string("9D8A62F656A8D1615C1294FD71E9CFB3E4855A4F")), UIntBytes(42));
    EXPECT_EQ(node.fake.calls("eth_call").at(0)["params"][0]["data"],
              "0x70a08231000000000000000000000000" + sender.substr(2));
    // One digit short (39), forty characters that are not hex, and 43 characters without a prefix.
    // Each must be refused before any request is made, so the record is cleared first of the
    // successful call above.
    for (std::string owner : {sender.substr(0, 41), std::string("0x") + std::string(40, 'g'), std::string(42, '0') + "0"}) {
        node.fake.clearCalls();
        EXPECT_EQ(errorOf([&] { node.client.tokenBalance(token, owner); }), "invalid address: " + owner);
        EXPECT_TRUE(node.fake.calls().empty());
    }
}

TEST(EVMClient, WithBuffer)
{
    // One fifth is added and the result rounded down: 101 gives 121.2 and so 121, 999 gives 1198.8
    // and so 1198, and 1 stays 1.
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 0}, {1, 1}, {101, 121}, {21000, 25200}, {999, 1198}};
    for (auto [gas, buffered] : cases) EXPECT_EQ(EVMClient::withBuffer(UIntBytes(gas)), UIntBytes(buffered)) << gas;
    // Beyond 64 bits the same rounding, in wider arithmetic.
    EXPECT_EQ(EVMClient::withBuffer(*UIntBytes::fromText("100000000000000000000")).description(), "120000000000000000000");
}

// The fee kind follows the block: with a base fee the transaction is signed as EIP-1559, without
// one as legacy at the node's gas price. Comparing raw bytes checks nonce, gas limit, value and
// fees all at once.
TEST(EVMClient, SendNativePicksTheFeeCase)
{
    {
        Node node;
        node.london();
        std::string hash = node.client.sendNative(key, recipient, UIntBytes(1000)).hash;
        // Fee cap 2·100 + 2 gwei and tip 2 gwei; nonce at "pending"; the estimate used as it is.
        auto expected = Ethereum::sign(transfer(7, Ethereum::Transaction::EIP1559{UIntBytes(202'000'000'000), UIntBytes(2'000'000'000)}), key);
        EXPECT_EQ(node.rawSent(), expected.raw);
        EXPECT_EQ(hash, expected.hash);
        EXPECT_EQ(node.fake.calls("eth_getTransactionCount").at(0)["params"], json::array({sender, "pending"}));
        // A native send estimates without a nonce, unlike send() and sendToken(), which include
        // theirs. 0x3e8 is the 1000 wei being sent.
        EXPECT_EQ(node.fake.calls("eth_estimateGas").at(0)["params"][0],
                  json::parse(R"({"from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f","to":"0x3535353535353535353535353535353535353535","value":"0x3e8"})"));
    }
    {
        Node node;
        node.london();
        // Replacing the block with one that has no base fee is enough to switch to legacy pricing
        // at 3 gwei, even though the node still answers the tip request.
        node.fake.result("eth_getBlockByNumber", R"({"number":"0x1"})");
        node.client.sendNative(key, recipient, UIntBytes(1000));
        EXPECT_EQ(node.rawSent(), Ethereum::sign(transfer(7, Ethereum::Transaction::Legacy{UIntBytes(3'000'000'000)}), key).raw);
    }
}

// With neither a base fee nor a gas price there is nothing to price a transaction with. feeData()
// itself tolerates this and returns empty fields, so each of the three send operations has to stop
// on its own before signing.
TEST(EVMClient, NoFeeDataSignsNothing)
{
    for (int operation = 0; operation < 3; ++operation) {
        Node node;
        node.london();
        node.fake.result("eth_getBlockByNumber", R"({"number":"0x1"})");
        node.fake.error("eth_gasPrice", R"({"code":-32601,"message":"no"})");
        std::string error = errorOf([&] {
            if (operation == 0) node.client.sendNative(key, recipient, UIntBytes(1));
            if (operation == 1) node.client.send(key, recipient, {}, UIntBytes(1));
            if (operation == 2) node.client.sendToken(key, token, recipient, UIntBytes(1));
        });
        EXPECT_EQ(error, "Unexpected response: no fee data from the network") << operation;
        EXPECT_TRUE(node.fake.calls("eth_sendRawTransaction").empty());
    }
}

// A gas limit or nonce given by the caller replaces the matching request, and the signed
// transaction must carry the given value. The nonce comes before the estimate because the estimate
// includes it.
TEST(EVMClient, SendTokenSkipsWhatItIsGiven)
{
    struct Case {
        std::optional<UIntBytes> gasLimit;
        std::optional<uint64_t> nonce;
        std::vector<std::string> requests; // besides the three fee requests
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, {"eth_getTransactionCount", "eth_estimateGas", "eth_sendRawTransaction"}},
        {std::nullopt, 3, {"eth_estimateGas", "eth_sendRawTransaction"}},
        {UIntBytes(60000), std::nullopt, {"eth_getTransactionCount", "eth_sendRawTransaction"}},
        {UIntBytes(60000), 3, {"eth_sendRawTransaction"}},
    };
    for (const auto& c : cases) {
        Node node;
        node.london();
        node.client.sendToken(key, token, recipient, UIntBytes(5), c.gasLimit, c.nonce);
        std::vector<std::string> others;
        // The three fee requests are filtered out so that the comparison covers the remaining
        // requests and their order, without fixing the order in which the fee requests arrive.
        for (const auto& method : node.fake.methods())
            if (method != "eth_getBlockByNumber" && method != "eth_gasPrice" && method != "eth_maxPriorityFeePerGas")
                others.push_back(method);
        EXPECT_EQ(others, c.requests);

        // The expected transaction takes the caller's values where given and otherwise the London
        // answers, nonce 7 and gas 21000. The estimate goes in without an added margin.
        Ethereum::Transaction tx;
        tx.chainId = 1;
        tx.nonce = c.nonce.value_or(7);
        tx.gasLimit = c.gasLimit.value_or(UIntBytes(21000));
        tx.to = token; // as given, value 0
        tx.data = Ethereum::erc20TransferData(recipient, UIntBytes(5));
        tx.fees = Ethereum::Transaction::EIP1559{UIntBytes(202'000'000'000), UIntBytes(2'000'000'000)};
        EXPECT_EQ(node.rawSent(), Ethereum::sign(tx, key).raw);
        if (!c.gasLimit) {
            auto estimate = node.fake.calls("eth_estimateGas").at(0)["params"][0];
            // A token transfer moves no native value, and the zero is left out of the estimate
            // rather than sent as "0x0".
            EXPECT_FALSE(estimate.contains("value"));
            EXPECT_EQ(estimate["to"], "0xa0b86991c6218b36c1d19d4a2e9eb0ce3606eb48");
            // The estimate must use the same nonce that gets signed, whether it was given (3) or
            // read from the node (7).
            EXPECT_EQ(estimate["nonce"], c.nonce ? "0x3" : "0x7");
            EXPECT_EQ(estimate["data"], "0x" + hex(tx.data));
        }
        if (!c.nonce) {
            EXPECT_EQ(node.fake.calls("eth_getTransactionCount").at(0)["params"][1], "pending");
        }
    }
    Node node;
    node.london();
    // The recipient is encoded into the call data, so a bad one is caught before the first
    // request, fees included.
    EXPECT_EQ(errorOf([&] { node.client.sendToken(key, token, "0x1234", UIntBytes(5)); }), "invalid address: 0x1234");
    EXPECT_TRUE(node.fake.calls().empty());
}

TEST(EVMClient, SendEstimatesWithWhatItHas)
{
    Node node;
    node.london();
    // Empty data and a zero value are both left out of the estimate, but the nonce is included.
    // The address and nonce are all that remain beside the sender.
    node.client.send(key, recipient, {}, UIntBytes());
    EXPECT_EQ(node.fake.calls("eth_estimateGas").at(0)["params"][0],
              json::parse(R"({"from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f","nonce":"0x7","to":"0x3535353535353535353535353535353535353535"})"));
    EXPECT_EQ(node.fake.calls("eth_getTransactionCount").at(0)["params"][1], "pending");
    auto tx = transfer(7, Ethereum::Transaction::EIP1559{UIntBytes(202'000'000'000), UIntBytes(2'000'000'000)});
    // transfer() fills in a value of 1000, while this send carries none.
    tx.value = UIntBytes();
    EXPECT_EQ(node.rawSent(), Ethereum::sign(tx, key).raw);

    // A gas limit from the caller removes the estimate request altogether, even when data and a
    // value are present.
    Node withGas;
    withGas.london();
    withGas.client.send(key, recipient, Bytes{1, 2}, UIntBytes(9), UIntBytes(50000));
    EXPECT_TRUE(withGas.fake.calls("eth_estimateGas").empty());
}

TEST(EVMClient, FailuresComeBeforeAnythingIsBroadcast)
{
    {
        Node node;
        node.london();
        // The key is checked before the network is touched, so a refused key costs no request at
        // all, not even for fees.
        EXPECT_EQ(errorOf([&] { node.client.sendNative(Bytes(32, 0), recipient, UIntBytes(1)); }), "invalid private key");
        EXPECT_TRUE(node.fake.calls().empty());
    }
    {
        // The nonce's failure is reported before the estimate's, whatever arrives first.
        Node node;
        node.london();
        // Both requests are scripted to fail so the test can show which error wins. A fixed order
        // keeps the reported error the same from run to run.
        node.fake.error("eth_getTransactionCount", R"({"code":-32000,"message":"nonce failed"})");
        node.fake.error("eth_estimateGas", R"({"code":-32000,"message":"insufficient funds for transfer","data":{"x":1}})");
        EXPECT_EQ(errorOf([&] { node.client.sendNative(key, recipient, UIntBytes(1)); }), "RPC error -32000: nonce failed");
        // With the nonce answered, the estimate's error becomes visible. Its structured "data"
        // object must not disturb the error text.
        node.fake.result("eth_getTransactionCount", R"("0x1")");
        EXPECT_EQ(errorOf([&] { node.client.sendNative(key, recipient, UIntBytes(1)); }),
                  "RPC error -32000: insufficient funds for transfer");
        EXPECT_TRUE(node.fake.calls("eth_sendRawTransaction").empty());
    }
    {
        Node node;
        node.london();
        // Here the test rules out a broadcast but not earlier reads, unlike sendToken(), where a
        // bad recipient stops everything before the first request.
        EXPECT_EQ(errorOf([&] { node.client.sendNative(key, "0x12", UIntBytes(1)); }), "invalid address: 0x12");
        EXPECT_TRUE(node.fake.calls("eth_sendRawTransaction").empty());
    }
    {
        Node node;
        node.london();
        // An error reply to the broadcast is passed on to the caller. That is different from a
        // successful reply with an odd content, which broadcast() accepts.
        node.fake.error("eth_sendRawTransaction", R"({"code":-32000,"message":"replacement transaction underpriced"})");
        EXPECT_EQ(errorOf([&] { node.client.sendNative(key, recipient, UIntBytes(1)); }),
                  "RPC error -32000: replacement transaction underpriced");
    }
}

// The hash is the signed transaction's own, whatever the node answers: a node naming another
// well-formed hash is broken or hostile, so it is logged and never followed; the other answers name
// no hash at all.
TEST(EVMClient, BroadcastKeepsTheSignedTransactionsOwnHash)
{
    // Signed here independently of the client, so the expected hash and raw bytes owe nothing to
    // what the node answers.
    const auto tx = transfer(1, Ethereum::Transaction::Legacy{UIntBytes(5)});
    const Ethereum::SignedTransaction signedTx = Ethereum::sign(tx, key);
    const std::string own = signedTx.hash;
    std::string upper = own;
    // Starts after the first two characters so the 0x prefix stays as it is and just the hex
    // digits change case.
    std::transform(upper.begin() + 2, upper.end(), upper.begin() + 2,
                   [](char c) { return c >= 'a' && c <= 'f' ? char(c - 'a' + 'A') : c; });
    const std::string foreign = "0x" + std::string(64, 'e');
    struct Case {
        std::string answer;
        bool logged;
    };
    // A line is logged when the answer is a well-formed hash that differs from the signed one,
    // ignoring case. The last two rows probe the shape: 0x with 63 digits is too short, and 66
    // characters without 0x have the right length but no prefix, so length alone cannot be the
    // test.
    const std::vector<Case> cases = {
        {"null", false},
        {"12", false},
        {"{}", false},
        {R"("0xnode")", false},
        {'"' + own + '"', false},
        {'"' + upper + '"', false},                 // the same hash in capitals
        {'"' + foreign + '"', true},                // another transaction's
        {'"' + foreign.substr(0, 65) + '"', false}, // one digit short: no hash
        {'"' + foreign.substr(2) + "ee\"", false},   // no 0x: no hash
    };
    // Lives across the loop, so take() must also empty the collection: the rows after the logged
    // one expect no lines.
    test::DiagnosticLines lines;
    for (const Case& c : cases) {
        Node node;
        node.fake.result("eth_sendRawTransaction", c.answer);
        // The return value is the same in every row; the answers differ in nothing but whether a
        // line is logged.
        EXPECT_EQ(node.client.broadcast(tx, key), own) << c.answer;
        EXPECT_EQ(node.fake.calls("eth_sendRawTransaction").at(0)["params"], json::array({signedTx.raw})) << c.answer;
        const std::vector<std::string> logged = lines.take();
        if (c.logged)
            EXPECT_EQ(logged, std::vector<std::string>{"eth_sendRawTransaction answered " + foreign + " for transaction " +
                                                       own + "; kept " + own});
        else
            EXPECT_TRUE(logged.empty()) << c.answer;
    }
}

TEST(EVMClient, ReceiptParsing)
{
    const std::string hash = "0x" + std::string(64, 'a');
    struct Case {
        const char* note;
        std::string receipt;
        std::string outcome; // hash/block/succeeded/gasUsed/effectiveGasPrice, or the error
    };
    // Block number and gas used are required, with the block number checked first; a missing one
    // reads as empty text, which is why those errors end in "got ". The other members are lenient:
    // a missing or non-text hash falls back to the one asked for, an unreadable price becomes
    // none, and success needs the text "0x1" exactly, so the number 1 does not count.
    const Case cases[] = {
        {"mined", R"({"transactionHash":"0xbb","blockNumber":"0x10","status":"0x1","gasUsed":"0x5208","effectiveGasPrice":"0x3b9aca00"})",
         "0xbb/16/1/21000/1000000000"},
        {"no hash, status 0x2", R"({"blockNumber":"0x1","status":"0x2","gasUsed":"0x0"})", hash + "/1/0/0/-"},
        {"status missing", R"({"blockNumber":"0x1","gasUsed":"0x1"})", hash + "/1/0/1/-"},
        {"status 1 as a number", R"({"blockNumber":"0x1","status":1,"gasUsed":"0x1"})", hash + "/1/0/1/-"},
        {"hash not a text", R"({"transactionHash":5,"blockNumber":"0x1","status":"0x1","gasUsed":"0x1"})", hash + "/1/1/1/-"},
        {"effective price not hex", R"({"blockNumber":"0x1","status":"0x1","gasUsed":"0x1","effectiveGasPrice":"12"})", hash + "/1/1/1/-"},
        {"no block number", R"({"status":"0x1","gasUsed":"0x1"})", "Unexpected response: expected a hex quantity, got "},
        {"block number checked before gas", R"({"blockNumber":"1","status":"0x1"})", "Unexpected response: expected a hex quantity, got 1"},
        {"no gas used", R"({"blockNumber":"0x1","status":"0x1"})", "Unexpected response: expected a hex quantity, got "},
        {"block past 64 bits", R"({"blockNumber":"0x10000000000000000","gasUsed":"0x1"})", "Unexpected response: quantity too large"},
    };
    for (const auto& c : cases) {
        Node node;
        node.fake.result("eth_getTransactionReceipt", c.receipt);
        std::string outcome;
        try {
            auto r = node.client.receipt(hash);
            // ASSERT leaves the test here when there is no receipt, so the dereferences below are
            // never reached with an empty optional.
            ASSERT_TRUE(r.has_value());
            outcome = r->transactionHash + "/" + std::to_string(r->blockNumber) + "/" + std::to_string(r->succeeded) + "/" +
                      r->gasUsed.description() + "/" + (r->effectiveGasPrice ? r->effectiveGasPrice->description() : "-");
        } catch (const RPCError& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome) << c.note;
        EXPECT_EQ(node.fake.calls("eth_getTransactionReceipt").at(0)["params"], json::array({hash}));
    }
    Node node;
    // A null answer means no receipt yet and gives an empty optional, not an error.
    // waitForReceipt() depends on this to keep polling.
    node.fake.result("eth_getTransactionReceipt", "null");
    EXPECT_FALSE(node.client.receipt(hash).has_value());
}

TEST(EVMClient, WaitForReceipt)
{
    const std::string hash = "0x" + std::string(64, 'c');
    {
        // The hash the node never knows: a poll every 2 s for 120 s, then the not-mined text.
        Node node;
        node.fake.result("eth_getTransactionReceipt", "null");
        EXPECT_EQ(errorOf([&] { node.client.waitForReceipt(hash, 120, 2); }),
                  "Unexpected response: transaction " + hash + " not mined after 120s");
        // Polls fall at 0, 2, ... 118 seconds, which makes 60. The last one is followed by a sleep
        // too, hence as many sleeps as polls. The manual clock counts them, so the test does not
        // spend two real minutes.
        EXPECT_EQ(node.fake.calls().size(), 60u);
        EXPECT_EQ(node.clock.sleeps(), 60);
    }
    struct Limit {
        double timeout;
        double interval;
        std::size_t polls;
        std::string shown;
    };
    // A poll happens while the elapsed time is below the timeout, so zero or less means none at
    // all. A timeout of 2.9 with interval 2 polls at 0 and 2; a timeout of 1 with interval 0.3
    // polls at 0, 0.3, 0.6 and 0.9. The message shows the timeout cut to whole seconds, so 2.9
    // reads "2" and 0.5 reads "0".
    const Limit limits[] = {{0, 2, 0, "0"}, {-3, 2, 0, "-3"}, {2.9, 2, 2, "2"}, {1, 0.3, 4, "1"}, {0.5, 2, 1, "0"}};
    for (const auto& l : limits) {
        Node node;
        node.fake.result("eth_getTransactionReceipt", "null");
        auto error = errorOf([&] { node.client.waitForReceipt(hash, l.timeout, l.interval); });
        EXPECT_EQ(error, "Unexpected response: transaction " + hash + " not mined after " + l.shown + "s") << l.timeout;
        EXPECT_EQ(node.fake.calls().size(), l.polls) << l.timeout;
    }
    {
        // Mined on the third poll.
        Node node;
        int polls = 0;
        node.fake.on("eth_getTransactionReceipt", [&](const json&) {
            // The counter grows inside the handler, so the first two polls see null and the third
            // sees the receipt.
            return result(++polls < 3 ? "null" : R"({"blockNumber":"0x5","status":"0x1","gasUsed":"0x5208"})");
        });
        auto receipt = node.client.waitForReceipt(hash, 120, 2);
        EXPECT_EQ(receipt, (EVMClient::Receipt{hash, 5, true, UIntBytes(21000), std::nullopt}));
        EXPECT_EQ(polls, 3);
        // Two sleeps for three polls: a receipt is returned at once, with no sleep after it.
        EXPECT_EQ(node.clock.sleeps(), 2);
    }
    {
        // Status 0x2 or none is a receipt that did not succeed, not a revert.
        for (std::string status : {R"("status":"0x2",)", ""}) {
            Node node;
            node.fake.result("eth_getTransactionReceipt", "{" + status + R"("blockNumber":"0x5","gasUsed":"0x1"})");
            EXPECT_FALSE(node.client.waitForReceipt(hash, 10, 1).succeeded);
        }
    }
    {
        // A reverted receipt is reported even without a block number.
        Node node;
        // receipt() would refuse this for its missing block number, so the wait has to recognise
        // status "0x0" before it parses the other members. Otherwise the caller would see a parse
        // error instead of the revert.
        const std::string receipt = R"({"status":"0x0","gasUsed":"0x1","from":"0x9d8a62f656a8d1615c1294fd71e9cfb3e4855a4f"})";
        node.fake.result("eth_getTransactionReceipt", receipt);
        try {
            node.client.waitForReceipt(hash, 120, 2);
            // Reached when the wait returns normally; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << "no revert";
        } catch (const EthersErrors::Reverted& reverted) {
            // The message is built from the node's raw receipt. It shows the sender in checksummed
            // form and lists the absent block number as null.
            EXPECT_EQ(reverted.message(), EthersErrors::revertMessage(Json::parse(receipt)));
            EXPECT_NE(reverted.message().find("\"from\": \"" + Accounts::checksum(sender) + "\""), std::string::npos);
            EXPECT_NE(reverted.message().find("\"blockNumber\": null"), std::string::npos);
        }
    }
    {
        // A failing poll ends the wait at once.
        Node node;
        // Errors from the node are not retried: one poll, no matter how much of the 120 seconds is
        // left.
        node.fake.error("eth_getTransactionReceipt", R"({"code":-32005,"message":"rate limited","data":{"retry":1}})");
        EXPECT_EQ(errorOf([&] { node.client.waitForReceipt(hash, 120, 2); }), "RPC error -32005: rate limited");
        EXPECT_EQ(node.fake.calls().size(), 1u);
    }
    {
        // Cancelling the waiting thread's token ends the wait in its sleep.
        Node node;
        // This local token hides the file's token address within the block. The handler captures a
        // copy, and cancelling that copy has to reach the one given to the scope.
        CancelToken token;
        node.fake.on("eth_getTransactionReceipt", [token](const json&) {
            // Cancelled while the first poll is being answered, so that poll still returns null
            // and the cancellation is noticed in the sleep that follows. The single recorded call
            // confirms that no second poll is made.
            token.cancel();
            return result("null");
        });
        // Puts the token in force for this thread, so it must exist before the wait begins and
        // stay alive until it ends.
        CancelScope scope(token);
        EXPECT_THROW(node.client.waitForReceipt(hash, 120, 2), Error);
        EXPECT_EQ(node.fake.calls().size(), 1u);
    }
}

// The ceiling can limit the total fee, the price per gas, or both. The signed cap is the lowest of
// the network's cap and those limits, and the send is refused once that falls below base fee plus
// tip, here 102 gwei. The tip itself is not lowered.
TEST(EVMClient, ASendKeepsWithinTheReviewedFeeOrSignsNothing)
{
    // The London chain: base fee 100 gwei, tip 2 gwei, so 202 gwei at most per gas, 21000 gas.
    using Fees = Ethereum::Transaction::EIP1559;
    const uint64_t gwei = 1'000'000'000;
    auto perGas = [](uint64_t wei) { return std::optional<UIntBytes>(UIntBytes(wei)); };
    // Turns a price per gas into a total for the London estimate of 21000 gas, so the table can
    // state both kinds of limit in the same unit.
    auto total = [](uint64_t weiPerGas) { return std::optional<UIntBytes>(UIntBytes(21000 * weiPerGas)); };
    struct Case {
        const char* note;
        EVMClient::FeeCeiling ceiling;
        std::optional<uint64_t> signedMaxFee; // none: refused
    };
    // A total worth 150 gwei per gas lowers the cap from 202 to 150, which still covers 102. With
    // a total worth 102 and a price limit of 300, the smaller one decides. One wei per gas less
    // than 102 gwei, or a limit of 101 gwei, leaves too little and is refused.
    const Case cases[] = {
        {"no ceiling", {}, 202 * gwei},
        {"the fee as reviewed", {total(202 * gwei), perGas(202 * gwei)}, 202 * gwei},
        {"a lower reviewed fee that still pays the block", {total(150 * gwei), std::nullopt}, 150 * gwei},
        {"a price per gas alone", {std::nullopt, perGas(102 * gwei)}, 102 * gwei},
        {"the base fee and the tip exactly", {total(102 * gwei), perGas(300 * gwei)}, 102 * gwei},
        {"one wei short of the base fee and the tip", {total(102 * gwei - 1), std::nullopt}, std::nullopt},
        {"a price per gas below the block's", {std::nullopt, perGas(101 * gwei)}, std::nullopt},
    };
    for (const auto& c : cases) {
        Node node;
        node.london();
        if (!c.signedMaxFee) {
            // The refusal has its own fixed sentence, so the fee rise can be told apart from a
            // node error.
            EXPECT_EQ(errorOf([&] { node.client.sendNative(key, recipient, UIntBytes(1000), c.ceiling); }),
                      FeeRiseError::sentence)
                << c.note;
            EXPECT_TRUE(node.fake.calls("eth_sendRawTransaction").empty()) << c.note;
            continue;
        }
        node.client.sendNative(key, recipient, UIntBytes(1000), c.ceiling);
        EXPECT_EQ(node.rawSent(), Ethereum::sign(transfer(7, Fees{UIntBytes(*c.signedMaxFee), UIntBytes(2 * gwei)}), key).raw)
            << c.note;
    }

    // A legacy chain's price is signed as the node gives it, or not at all.
    for (uint64_t reviewed : {uint64_t{3 * gwei}, uint64_t{3 * gwei - 1}}) {
        Node node;
        node.london();
        node.fake.result("eth_getBlockByNumber", R"({"number":"0x10"})");
        const EVMClient::FeeCeiling ceiling{total(reviewed), std::nullopt};
        if (reviewed < 3 * gwei) {
            EXPECT_EQ(errorOf([&] { node.client.send(key, recipient, {}, UIntBytes(1000), std::nullopt, ceiling); }),
                      FeeRiseError::sentence);
            EXPECT_TRUE(node.fake.calls("eth_sendRawTransaction").empty());
        } else {
            node.client.send(key, recipient, {}, UIntBytes(1000), std::nullopt, ceiling);
            EXPECT_EQ(node.rawSent(), Ethereum::sign(transfer(7, Ethereum::Transaction::Legacy{UIntBytes(3 * gwei)}), key).raw);
        }
    }
}
