// The Ulvar balance of an account through the stand-in's Ulvar node, single answers replaced.
#include <gtest/gtest.h>

#include "BackendTestSupport.hpp"

#include "Network/UlvarClient.hpp"
#include "Tesmo/TesmoData.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// The base is built first, so the node can share its state; the client gets a session of its own,
// apart from the one for the backend.
struct NodeRig : MakerRig {
    StandinServer node{state, "ulvar"};
    std::shared_ptr<URLSession> nodeSession = std::make_shared<URLSession>();
    UlvarClient client{node.url("/"), nodeSession};

    // accountState is pasted in as raw JSON, so a case can also put a plain string where the
    // object belongs. The id stays 1 however many requests the test sends.
    void answer(const std::string& accountState)
    {
        node.reply("POST", "/", 200, R"({"jsonrpc":"2.0","id":1,"result":{"account_state":)" + accountState + "}}");
    }
    Json lastRequest() const { return Json::parse(node.requests().back().body); }
};

} // namespace

TEST(TesmoBalance, SendsTheAddressWithoutItsPrefixInAnObject)
{
    struct Case {
        const char* address;
        const char* sent;
    };
    // Only a lower-case 0x at the start is cut off: 0X stays, and so does a 0x further in. The
    // bare prefix leaves an empty address, which is still sent.
    const Case cases[] = {{"0xabc", "abc"}, {"0XABC", "0XABC"}, {"abc", "abc"}, {"0x", ""}, {"x0xabc", "x0xabc"}};
    NodeRig rig;
    rig.answer(R"({"balance_formatted":"1.5"})");
    for (const auto& c : cases) {
        EXPECT_EQ(TesmoData::balance(rig.client, c.address).plainText(), "1.5") << c.address;
        const Json request = rig.lastRequest();
        EXPECT_EQ(request.find("method")->string() ? *request.find("method")->string() : "", "ulvar_getAccountState");
        // params is an object with the address nested under request, not a positional list.
        const Json expected = Json::objectOf({{"request", Json::objectOf({{"address", Json(c.sent)}})}});
        EXPECT_EQ(*request.find("params"), expected) << c.address;
    }
}

TEST(TesmoBalance, ReadsTheFormattedBalanceFirst)
{
    struct Case {
        const char* state;
        const char* coins;
    };
    // balance counts base units, 10^18 to a coin, so 5000000000000000000 gives 5 and 0x10 gives 16
    // units. It is read when balance_formatted is missing or null; a formatted text that is no
    // number gives 0 without falling back to it.
    const Case cases[] = {
        {R"({"balance_formatted":"2.25","balance":"5000000000000000000"})", "2.25"},
        {R"({"balance_formatted":"0","balance":"5000000000000000000"})", "0"}, // a formatted 0 is final
        {R"({"balance_formatted":null,"balance":"5000000000000000000"})", "5"},
        {R"({"balance":2500000000000000000})", "2.5"},
        {R"({"balance_formatted":7})", "7"},
        {R"({"balance_formatted":"-3"})", "-3"},
        {R"({"balance_formatted":"abc","balance":"1000000000000000000"})", "0"}, // NaN gives 0
        {R"({"balance":"0x10"})", "0.000000000000000016"},
        {R"({})", "0"},
        {R"("none")", "0"},
        // Every wei counts: no double holds these.
        {R"({"balance":"900000000000000000001"})", "900.000000000000000001"},
        {R"({"balance_formatted":"500.000000000000000001"})", "500.000000000000000001"},
    };
    NodeRig rig;
    for (const auto& c : cases) {
        rig.answer(c.state);
        EXPECT_EQ(TesmoData::balance(rig.client, "0xabc").plainText(), c.coins) << c.state;
    }
}

TEST(TesmoBalance, AFailingNodeGivesZero)
{
    NodeRig rig;
    // The stand-in's own answer without a local chain is a JSON-RPC error.
    EXPECT_TRUE(TesmoData::balance(rig.client, "0x" + std::string(40, 'a')).isZero());
    for (const auto& hostile : hostileAnswers()) {
        answerWith(rig.node, "POST", "/", hostile);
        EXPECT_TRUE(TesmoData::balance(rig.client, "0xabc").isZero()) << hostile.name;
    }
    // Here the HTTP status is 200 and the JSON valid, so the error member alone has to lead to
    // zero.
    rig.node.reply("POST", "/", 200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"down"}})");
    EXPECT_TRUE(TesmoData::balance(rig.client, "0xabc").isZero());
}
