#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include <set>
#include <thread>

#include "Encoding/Gzip.hpp"
#include "FakeServer.hpp"
#include "Network/JSONRPCClient.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeServer;

TEST(JSONRPCClient, SendsAStrictRequestAndNumbersIt)
{
    FakeServer server;
    server.reply("POST", "/rpc", 200, R"({"jsonrpc":"2.0","id":99,"result":null})");
    JSONRPCClient client(server.url("/rpc"), std::make_shared<URLSession>());
    JsonArray params{Json("0xabc"), Json("latest")};
    EXPECT_TRUE(client.call("eth_getBalance", Json(params)).isNull()); // another id is accepted
    auto first = server.last();
    EXPECT_EQ(first.body, R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":["0xabc","latest"]})");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_FALSE(first.hasHeader("Accept"));

    server.reply("POST", "/rpc", 500, "down", "text/plain");
    EXPECT_THROW(client.call("eth_chainId", Json::emptyArray()), RPCError);
    server.reply("POST", "/rpc", 200, R"({"result":"0x1"})");
    client.call("eth_chainId", Json::emptyArray());
    EXPECT_NE(server.last().body.find(R"("id":3)"), std::string::npos); // a failed call used up id 2
}

TEST(JSONRPCClient, AsksForGzipAloneAndReadsIt)
{
    FakeServer server;
    const std::string answer = R"({"jsonrpc":"2.0","id":1,"result":"0x12a05f200"})";
    server.on("POST", "/rpc", [&](const httplib::Request&, httplib::Response& response) {
        const Bytes packed = Gzip::compress(asBytes(answer));
        response.set_content(std::string(packed.begin(), packed.end()), "application/json");
        response.set_header("Content-Encoding", "gzip");
    });
    JSONRPCClient client(server.url("/rpc"), std::make_shared<URLSession>());
    EXPECT_EQ(client.call("eth_blockNumber", Json::emptyArray()).dump(), "\"0x12a05f200\"");
    EXPECT_EQ(server.last().header("Accept-Encoding"), "gzip");
}

TEST(JSONRPCClient, AnswersAndTheirErrors)
{
    FakeServer server;
    JSONRPCClient client(server.url("/rpc"), std::make_shared<URLSession>());
    std::string html(5000, 'h');
    std::string accented, accented200;
    for (int i = 0; i < 250; ++i) accented += "e\xCC\x81";
    for (int i = 0; i < 200; ++i) accented200 += "e\xCC\x81";
    struct Case {
        int status;
        std::string body;
        std::string error;
    };
    const Case cases[] = {
        {200, R"({"error":{"code":-32000,"message":"nonce too low"},"result":"0x1"})", "RPC error -32000: nonce too low"},
        {200, R"({"error":{}})", "RPC error 0: "},
        {200, R"({"error":{"code":1.5,"message":7}})", "RPC error 0: "},
        {200, R"({"error":"boom"})", "Unexpected response: no result"},
        {200, R"({"jsonrpc":"2.0"})", "Unexpected response: no result"},
        {200, R"([{"result":1}])", "Unexpected response: not a JSON object"},
        {200, "not json", "Unexpected response: not a JSON object"},
        {200, "\"fragment\"", "Unexpected response: not a JSON object"},
        {502, html, "HTTP 502: " + html.substr(0, 200)},
        {503, "", "HTTP 503: "},
        {502, accented, "HTTP 502: " + accented200}, // cut at characters, not bytes
        {500, "\xff\xfe", "HTTP 500: "},
    };
    for (const auto& c : cases) {
        server.reply("POST", "/rpc", c.status, c.body, "text/plain");
        EXPECT_EQ(errorOf([&] { client.call("m", Json::emptyArray()); }), c.error) << c.body.substr(0, 40);
    }
    server.reply("POST", "/rpc", 200, R"({"result":{"a":[1,2]}})");
    EXPECT_EQ(client.call("m", Json::emptyArray()).dump(), R"({"a":[1,2]})");
}

TEST(JSONRPCClient, IdsIncreaseUnderConcurrentCalls)
{
    FakeServer server;
    server.reply("POST", "/rpc", 200, R"({"result":true})");
    JSONRPCClient client(server.url("/rpc"), std::make_shared<URLSession>());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) client.call("m", Json::emptyArray());
        });
    for (auto& thread : threads) thread.join();
    std::set<int64_t> ids;
    for (const auto& request : server.requests()) ids.insert(*Json::parse(request.body).find("id")->exactInt64());
    ASSERT_EQ(ids.size(), 80u);
    EXPECT_EQ(*ids.begin(), 1);
    EXPECT_EQ(*ids.rbegin(), 80);
}

TEST(Quantity, DecodesOnlyLowerCasePrefixedHexStrings)
{
    EXPECT_EQ(Quantity::decode(Json("0x1a")), UIntBytes(26));
    EXPECT_EQ(Quantity::decode(Json("0x1a ")), UIntBytes(26));
    EXPECT_EQ(Quantity::decode(Json("0x0")), UIntBytes(0));
    EXPECT_EQ(Quantity::decode(Json("0xABC")), UIntBytes(0xABC));
    const std::pair<Json, const char*> refused[] = {
        {Json(26), "26"},     {Json("26"), "26"}, {Json("0X1A"), "0X1A"}, {Json(" 0x1a"), " 0x1a"},
        {Json("0x"), "0x"},   {Json("0xzz"), "0xzz"}, {Json(), "null"},   {Json(true), "true"},
    };
    for (const auto& [value, shown] : refused)
        EXPECT_EQ(errorOf([&] { Quantity::decode(value); }),
                  std::string("Unexpected response: expected a hex quantity, got ") + shown);
}

TEST(Quantity, SixtyFourBitsAndEncoding)
{
    EXPECT_EQ(Quantity::decodeUInt64(Json("0xffffffffffffffff")), UINT64_MAX);
    EXPECT_EQ(Quantity::decodeUInt64(Json("0x0000000000000000ff")), 255u);
    EXPECT_EQ(errorOf([] { Quantity::decodeUInt64(Json("0x10000000000000000")); }),
              "Unexpected response: quantity too large");
    EXPECT_EQ(Quantity::encode(UIntBytes()), "0x0");
    EXPECT_EQ(Quantity::encode(UIntBytes(1)), "0x1");
    EXPECT_EQ(Quantity::encode(UIntBytes(255)), "0xff");
    EXPECT_EQ(Quantity::encode(UIntBytes(256)), "0x100");
    EXPECT_EQ(Quantity::encode(UIntBytes(4096)), "0x1000");
}
