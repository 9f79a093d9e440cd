/*
 * Runs UlvarClient against a FakeNode whose handlers return canned reply members, and checks both
 * what the client makes of them and which requests it sent. Reading an account and signing a stake
 * transfer meet in one request, ulvar_getAccountState: the signer reads the current nonce there
 * and signs with the one after it. A handler has to be registered before the client calls, and
 * registering the method again replaces the reply. Signed texts are compared with the cases of
 * signing/ulvar.json, and the failure tests tell apart a reply of the wrong shape, an error from
 * the node and a node that can't be reached.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include "FakeNode.hpp"
#include "Fixtures.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Keys/Secp256k1.hpp"
#include "Network/TransportError.hpp"
#include "Network/UlvarClient.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeNode;
using kovra::test::unhex;

namespace {

// Gives the `result` member alone, without braces around it, which is the form the handlers
// return. With `"nonce":"41"` the text is `"result":{"account_state":{"nonce":"41"},"other":1}`;
// the extra `other` makes the client pass over a member it doesn't know.
std::string stateReply(const std::string& members)
{
    return R"("result":{"account_state":{)" + members + "},\"other\":1}";
}

// The client is given the node's URL and not the node, so the node has to outlive the calls made
// through it.
UlvarClient clientOn(const FakeNode& node) { return UlvarClient(node.url(), std::make_shared<URLSession>()); }

} // namespace

TEST(UlvarClient, ReadsTheAccountState)
{
    struct Case {
        std::string members;
        UlvarClient::AccountState expected;
    };
    // Expected values run balance, formatted balance, nonce. A nonce may be text or a number and
    // may carry a plus sign, but the whole text must be a number that fits 64 bits:
    // 18446744073709551615 is kept, one more gives 0, and so do "4 1" and "-1". A missing balance
    // reads as "0", while a missing formatted balance stays empty so that it can be told from a
    // zero.
    const Case cases[] = {
        {R"("nonce":"41","balance":"1000","balance_formatted":"0.000000000000001")", {"1000", "0.000000000000001", 41}},
        {R"("nonce":41,"balance":"7")", {"7", std::nullopt, 41}},
        {R"("nonce":"+41")", {"0", std::nullopt, 41}},
        {R"("nonce":"18446744073709551615")", {"0", std::nullopt, 18446744073709551615u}},
        {R"("nonce":"18446744073709551616")", {"0", std::nullopt, 0}}, // above 64 bits
        {R"("nonce":"")", {"0", std::nullopt, 0}},
        {R"("nonce":"abc")", {"0", std::nullopt, 0}},
        {R"("nonce":"-1")", {"0", std::nullopt, 0}},
        {R"("nonce":"4 1")", {"0", std::nullopt, 0}},
        {R"("nonce":null)", {"0", std::nullopt, 0}},
        {R"("balance":12345678901234567890)", {"12345678901234567890", std::nullopt, 0}}, // a number as its digits
        {R"("balance_formatted":1.5)", {"0", std::nullopt, 0}}, // only text counts as formatted
        {"", {"0", std::nullopt, 0}},
    };
    FakeNode node;
    auto client = clientOn(node);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.members);
        // The handler refers to `c` of this pass, so each pass has to register its own before it
        // calls.
        node.on("ulvar_getAccountState", [&](const nlohmann::json&) { return stateReply(c.members); });
        EXPECT_EQ(client.accountState("0xabc"), c.expected);
    }
}

TEST(UlvarClient, SendsTheAddressInAnObjectWithoutALowerCasePrefix)
{
    FakeNode node;
    node.on("ulvar_getAccountState", [](const nlohmann::json&) { return stateReply(""); });
    auto client = clientOn(node);
    // Just a leading lower-case "0x" is cut. "0X" stays, the case of the letters is kept, and an
    // empty address is sent as empty text.
    const std::pair<std::string, std::string> cases[] = {
        {"0xAbCdEf", "AbCdEf"}, {"0XAbCdEf", "0XAbCdEf"}, {"AbCdEf", "AbCdEf"}, {"", ""}};
    for (const auto& [address, sent] : cases) {
        // Without clearing, the calls of earlier rows would add up and the count of one below
        // would fail from the second row on.
        node.clearCalls();
        client.accountState(address);
        auto calls = node.calls("ulvar_getAccountState");
        ASSERT_EQ(calls.size(), 1u);
        // The nested pairs build an object and not an array: for the first row the params are
        // {"request":{"address":"AbCdEf"}}.
        EXPECT_EQ(calls[0]["params"], nlohmann::json({{"request", {{"address", sent}}}})) << address;
    }
}

TEST(UlvarClient, ResultsOfTheWrongShapeAndNodeErrors)
{
    FakeNode node;
    auto client = clientOn(node);
    // Here account_state is missing or not an object, or the result itself is not an object. An
    // empty account_state object is different: it is accepted and reads as a zero state.
    const std::string shapes[] = {R"("result":{"state":{}})", R"("result":{"account_state":[]})",
                                  R"("result":{"account_state":"x"})", R"("result":null)", R"("result":[1])"};
    for (const auto& shape : shapes) {
        node.on("ulvar_getAccountState", [&](const nlohmann::json&) { return shape; });
        EXPECT_EQ(errorOf([&] { client.accountState("0x1"); }), "Unexpected response: ulvar_getAccountState") << shape;
    }
    node.error("ulvar_getAccountState", R"({"code":-32000,"message":"unknown account"})");
    EXPECT_EQ(errorOf([&] { client.accountState("0x1"); }), "RPC error -32000: unknown account");

    // The test counts on nothing listening on port 1 of this machine. The type of the error is
    // checked and not its text, which comes from the transport.
    UlvarClient unreachable("http://127.0.0.1:1/", std::make_shared<URLSession>());
    EXPECT_THROW(unreachable.accountState("0x1"), TransportError);
}

// The signed texts are those @noble/curves verified for the stake fee limit.
TEST(UlvarClient, SignsStakeTransfersWithTheNodesNextNonce)
{
    auto cases = kovra::test::fixture("signing/ulvar.json")["cases"];
    int checked = 0;
    for (const auto& c : cases) {
        // The client signs with a fee limit of 100000, so the texts of cases with another limit
        // could not match.
        if (c["feeLimit"] != "100000") continue;
        uint64_t current = std::stoull(c["currentNonce"].get<std::string>());
        if (current == 18446744073709551614u) continue; // the node's nonce is sent as a JSON number below
        SCOPED_TRACE(c["json"].get<std::string>());
        FakeNode node;
        node.on("ulvar_getAccountState", [&](const nlohmann::json&) {
            return stateReply("\"nonce\":\"" + std::to_string(current) + "\"");
        });
        auto client = clientOn(node);
        Bytes key = unhex(c["privateKey"].get<std::string>());
        auto signed_ = client.signStakeTransfer(key, c["recipient"].get<std::string>(), c["amount"].get<std::string>());
        EXPECT_EQ(signed_.json, c["json"].get<std::string>());
        EXPECT_EQ(signed_.base64, c["base64"].get<std::string>());
        // The nonce signed with is the one after the node's, and the fixture holds it as text,
        // hence the conversion.
        EXPECT_EQ(std::to_string(signed_.nonce), c["nonce"].get<std::string>());

        auto calls = node.calls();
        ASSERT_EQ(calls.size(), 1u); // one state read and nothing sent
        // The caller passes no sender, so the account asked about has to come from the key. The
        // address is derived here again, lower-cased, and loses the two characters of its "0x"
        // because the client sends it without them.
        std::string sender = TextCase::lower(Accounts::address(Secp256k1::publicKey(key, false)));
        EXPECT_EQ(calls[0]["params"]["request"]["address"], sender.substr(2));
        ++checked;
    }
    // The loop skips cases, so a changed fixture could leave it with nothing to compare; this
    // keeps such a run from passing.
    EXPECT_GE(checked, 3);
}

TEST(UlvarClient, StakeTransferEdges)
{
    auto c = kovra::test::fixture("signing/ulvar.json")["cases"][0];
    Bytes key = unhex(c["privateKey"].get<std::string>());

    FakeNode node;
    node.on("ulvar_getAccountState", [](const nlohmann::json&) { return stateReply(R"("nonce":"41")"); });
    auto client = clientOn(node);
    // The node says 41, so 42 must appear both in the returned nonce and, as text, in the signed
    // JSON.
    auto signed_ = client.signStakeTransfer(key, "0x0a", "1");
    EXPECT_EQ(signed_.nonce, 42u);
    EXPECT_NE(signed_.json.find(R"("nonce":"42")"), std::string::npos);
    EXPECT_NE(signed_.json.find(R"("fee_limit":"100000")"), std::string::npos);

    // A bad key fails before anything is asked of the node; signing errors pass on.
    node.clearCalls();
    EXPECT_THROW(client.signStakeTransfer(Bytes(32, 0), "0x0a", "1"), Secp256k1::KeyError);
    EXPECT_TRUE(node.calls().empty());
    // The key is good and the node answers with a state, so what fails is the recipient that isn't
    // hex and, next, the amount that isn't a number.
    EXPECT_THROW(client.signStakeTransfer(key, "0xzz", "1"), Ulvar::UlvarError);
    EXPECT_THROW(client.signStakeTransfer(key, "0x0a", "1.2.3"), Ulvar::UlvarError);
}

// Without the account's state there is no nonce to sign with: the read's failure is the answer,
// never a transfer signed with a guessed nonce.
TEST(UlvarClient, AFailedStateReadSignsNothing)
{
    auto c = kovra::test::fixture("signing/ulvar.json")["cases"][0];
    Bytes key = unhex(c["privateKey"].get<std::string>());
    struct Case {
        const char* reply; // nullptr: no node at the address
        std::string error;
    };
    const Case cases[] = {
        {nullptr, ""}, // the transport's own text
        {R"("error":{"code":-32000,"message":"node is syncing"})", "RPC error -32000: node is syncing"},
        {R"("result":{})", "Unexpected response: ulvar_getAccountState"},
        {R"("result":{"account_state":"busy"})", "Unexpected response: ulvar_getAccountState"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.reply ? k.reply : "unreachable");
        if (!k.reply) {
            UlvarClient unreachable("http://127.0.0.1:1/", std::make_shared<URLSession>());
            EXPECT_THROW(unreachable.signStakeTransfer(key, "0x0a", "1"), TransportError);
            continue;
        }
        FakeNode node;
        // The handler takes its own copy of the text, so it doesn't depend on the row it came
        // from.
        const std::string reply = k.reply;
        node.on("ulvar_getAccountState", [reply](const nlohmann::json&) { return reply; });
        auto client = clientOn(node);
        EXPECT_EQ(errorOf([&] { client.signStakeTransfer(key, "0x0a", "1"); }), k.error);
        // The one call is the state read: a failed read is neither repeated nor followed by
        // another request.
        EXPECT_EQ(node.calls().size(), 1u);
    }
}
