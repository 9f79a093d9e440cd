/*
 * Checks JSONRPCClient from request to result or error, the hex numbers read and written by
 * Quantity, and what Broadcast makes of a refused send. Most tests script one reply on a
 * FakeServer, make a call and look at the value, the error text or the logged request. The tests
 * of a repeated request need a connection that dies between two requests, so they run against a
 * small socket server with a fixed script: one connection answered once and dropped, then a second
 * one that is refused.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include <mutex>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Encoding/Gzip.hpp"
#include "FakeServer.hpp"
#include "Network/Broadcast.hpp"
#include "Network/JSONRPCClient.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeServer;

TEST(JSONRPCClient, SendsAStrictRequestAndNumbersIt)
{
    FakeServer server;
    // A null result is still a result; a reply without the member fails, as the table of answers
    // below shows.
    server.reply("POST", "/rpc", 200, R"({"jsonrpc":"2.0","id":99,"result":null})");
    JSONRPCClient client(server.url("/rpc"), std::make_shared<URLSession>());
    JsonArray params{Json("0xabc"), Json("latest")};
    EXPECT_TRUE(client.call("eth_getBalance", Json(params)).isNull()); // another id is accepted
    auto first = server.last();
    // The whole body is compared, so the order of the members is fixed too.
    EXPECT_EQ(first.body, R"({"jsonrpc":"2.0","id":1,"method":"eth_getBalance","params":["0xabc","latest"]})");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_FALSE(first.hasHeader("Accept"));

    server.reply("POST", "/rpc", 500, "down", "text/plain");
    EXPECT_THROW(client.call("eth_chainId", Json::emptyArray()), RPCError);
    // This reply has neither `jsonrpc` nor `id` and is accepted all the same.
    server.reply("POST", "/rpc", 200, R"({"result":"0x1"})");
    client.call("eth_chainId", Json::emptyArray());
    EXPECT_NE(server.last().body.find(R"("id":3)"), std::string::npos); // a failed call used up id 2
}

TEST(JSONRPCClient, AsksForGzipAloneAndReadsIt)
{
    FakeServer server;
    const std::string answer = R"({"jsonrpc":"2.0","id":1,"result":"0x12a05f200"})";
    // The answer is packed whatever the client asked for, so the call succeeds only if the client
    // unpacks it.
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
    // An `error` object wins over a `result` beside it. A code that is no whole number counts as 0
    // and a message that is no text as empty. An `error` that is no object is passed over, which
    // leaves "no result". With a failing status the body isn't read as JSON: up to 200 characters
    // of it follow the colon, which stays even when nothing follows.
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
    // All threads share one client, so its counter must hand out each id once even when calls
    // overlap.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) client.call("m", Json::emptyArray());
        });
    for (auto& thread : threads) thread.join();
    std::set<int64_t> ids;
    // Read after the joins, when the log is complete. The set drops duplicates, so 80 entries mean
    // that no id was used twice.
    for (const auto& request : server.requests()) ids.insert(*Json::parse(request.body).find("id")->exactInt64());
    ASSERT_EQ(ids.size(), 80u);
    EXPECT_EQ(*ids.begin(), 1);
    // With 80 different ids, the smallest 1 and the largest 80 also prove that there are no gaps.
    EXPECT_EQ(*ids.rbegin(), 80);
}

TEST(Quantity, DecodesOnlyLowerCasePrefixedHexStrings)
{
    EXPECT_EQ(Quantity::decode(Json("0x1a")), UIntBytes(26));
    // A blank after the digits is tolerated, but one in front is refused because the text must
    // begin with 0x. Only the prefix is bound to lower case; the digits may be either.
    EXPECT_EQ(Quantity::decode(Json("0x1a ")), UIntBytes(26));
    EXPECT_EQ(Quantity::decode(Json("0x0")), UIntBytes(0));
    EXPECT_EQ(Quantity::decode(Json("0xABC")), UIntBytes(0xABC));
    const std::pair<Json, const char*> refused[] = {
        {Json(26), "26"},     {Json("26"), "26"}, {Json("0X1A"), "0X1A"}, {Json(" 0x1a"), " 0x1a"},
        {Json("0x"), "0x"},   {Json("0xzz"), "0xzz"}, {Json(), "null"},   {Json(true), "true"},
    };
    // The error shows a text without its quotes and other values as JSON, so the number 26 and the
    // text "26" read the same.
    for (const auto& [value, shown] : refused)
        EXPECT_EQ(errorOf([&] { Quantity::decode(value); }),
                  std::string("Unexpected response: expected a hex quantity, got ") + shown);
}

TEST(Quantity, SixtyFourBitsAndEncoding)
{
    EXPECT_EQ(Quantity::decodeUInt64(Json("0xffffffffffffffff")), UINT64_MAX);
    // The size is judged by value and not by digits: 18 digits, but only 255.
    EXPECT_EQ(Quantity::decodeUInt64(Json("0x0000000000000000ff")), 255u);
    // 2^64, one more than the largest value that fits. It is well formed, so it gets its own error
    // and not the one for a bad quantity.
    EXPECT_EQ(errorOf([] { Quantity::decodeUInt64(Json("0x10000000000000000")); }),
              "Unexpected response: quantity too large");
    // Zero keeps one digit even when made from no bytes. Otherwise leading zeros go, down to half
    // a byte: 256 is the bytes 01 00 and is written 0x100, not 0x0100.
    EXPECT_EQ(Quantity::encode(UIntBytes()), "0x0");
    EXPECT_EQ(Quantity::encode(UIntBytes(1)), "0x1");
    EXPECT_EQ(Quantity::encode(UIntBytes(255)), "0xff");
    EXPECT_EQ(Quantity::encode(UIntBytes(256)), "0x100");
    EXPECT_EQ(Quantity::encode(UIntBytes(4096)), "0x1000");
}

namespace {

// A node behind a connection that dies: it answers the first request and keeps the connection,
// reads the second request over it and closes it without a byte of answer, so libcurl sends that
// request again over a fresh connection, which gets `refusal`. Every request it read is kept.
class ResendingNode {
public:
    explicit ResendingNode(std::string refusal) : refusal_(std::move(refusal))
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays 0, so the system picks a free one, and getsockname below reads it back
        // for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last: the socket already listens, so a client may connect before accept is
        // reached and waits in the queue. All members exist by now, including the mutex declared
        // after the thread.
        thread_ = std::thread([this] { serve(); });
    }
    ~ResendingNode()
    {
        ::shutdown(listener_, SHUT_RDWR);
        // The shutdown above makes a waiting accept fail, and serve() then returns. Closing must
        // wait for the join, or the thread could still use a descriptor number that the system has
        // given to something else.
        thread_.join();
        ::close(listener_);
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/rpc"; }
    // Returns a copy made under the lock, since the serving thread may still be adding.
    std::vector<std::string> bodies() const
    {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    // One request's body, or empty when the connection ended first.
    std::string readRequest(int connection)
    {
        std::string data;
        char buffer[4096];
        for (;;) {
            // A request may arrive in pieces, so each round first looks whether headers and body
            // are complete and reads on only if not. The 4 skips the blank line and the 16 is the
            // length of "Content-Length: ". Bytes past the body would be lost with `data`, so a
            // client must wait for its answer before it sends more.
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                const auto at = data.find("Content-Length: ");
                const std::size_t length = at == std::string::npos ? 0 : std::stoul(data.substr(at + 16));
                if (data.size() >= end + 4 + length) return data.substr(end + 4, length);
            }
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            // 0 means that the peer closed and a negative value an error; either way no whole
            // request came.
            if (got <= 0) return {};
            data.append(buffer, static_cast<std::size_t>(got));
        }
    }
    void answer(int connection, const std::string& body)
    {
        const std::string text = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\n\r\n" + body;
        // Without MSG_NOSIGNAL, writing to a connection the client has closed would raise SIGPIPE
        // and end the whole test program.
        [[maybe_unused]] auto sent = ::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
    }
    void keep(std::string body)
    {
        std::lock_guard lock(mutex_);
        bodies_.push_back(std::move(body));
    }
    void serve()
    {
        const int first = ::accept(listener_, nullptr, nullptr);
        if (first < 0) return;
        keep(readRequest(first));
        // Sent without a "Connection: close", so under HTTP/1.1 the connection stays open and the
        // next request comes over it. libcurl repeats a request by itself only when a reused
        // connection dies before any answer.
        answer(first, R"({"jsonrpc":"2.0","id":1,"result":"0x1"})");
        keep(readRequest(first)); // taken, and never answered
        ::close(first);
        // The repeated request needs a fresh connection, as the first is closed. After this one
        // the script is used up.
        const int second = ::accept(listener_, nullptr, nullptr);
        if (second < 0) return;
        keep(readRequest(second));
        answer(second, refusal_);
        ::close(second);
    }

    std::string refusal_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> bodies_;
};

} // namespace

// A refusal of a request that libcurl sent a second time is no proof that the node refused the
// transaction: the first copy may have been taken ("already known" is then the node's answer).
// A send refused so is pending, never a failure that invites the user to pay again; a refusal of
// a request sent once stays a plain failure.
TEST(JSONRPCClient, ARefusalOfARequestSentAgainSaysSoAndLeavesTheSendPending)
{
    const std::string refusal = R"({"jsonrpc":"2.0","id":2,"error":{"code":-32000,"message":"already known"}})";
    ResendingNode node(refusal);
    JSONRPCClient client(node.url(), std::make_shared<URLSession>());
    // This call opens the connection that the send reuses. Without it the send would be the first
    // request and would simply be answered.
    EXPECT_EQ(*client.call("eth_chainId", Json::emptyArray()).string(), "0x1");
    const Json params(JsonArray{Json("0x02f8")});
    try {
        client.call("eth_sendRawTransaction", params);
        ADD_FAILURE() << "no refusal";
    } catch (const RPCError& error) {
        EXPECT_EQ(error.kind(), RPCError::Kind::rpc);
        EXPECT_TRUE(error.sentAgain());
    }
    const auto bodies = node.bodies();
    // The chain id call, the send and its repeat. Fewer would make the indexing below invalid, so
    // the test stops here.
    ASSERT_EQ(bodies.size(), 3u);
    // Equal down to the id, so the repeat was made below the JSON-RPC client, which would have
    // numbered a new call 3.
    EXPECT_EQ(bodies[1], bodies[2]) << "libcurl sent the same request again";

    // The first node has served both its connections, so this case needs a new one.
    ResendingNode again(refusal);
    JSONRPCClient sender(again.url(), std::make_shared<URLSession>());
    sender.call("eth_chainId", Json::emptyArray());
    // The same refusal as above, but Broadcast::send returns it as a pending outcome and doesn't
    // throw. The node's words are kept in the reason.
    const Broadcast::Outcome outcome = Broadcast::send([&] { return sender.call("eth_sendRawTransaction", params); });
    ASSERT_TRUE(outcome.pendingReason.has_value());
    EXPECT_NE(outcome.pendingReason->find("already known"), std::string::npos);

    // Where the node's word stands.
    FakeServer server;
    server.reply("POST", "/rpc", 200, refusal);
    server.on("POST", "/moved", [](const httplib::Request&, httplib::Response& response) {
        // 307 keeps the method and the body, so the transaction reaches /rpc as the same POST.
        response.set_redirect("/rpc", 307);
    });
    const struct {
        const char* name;
        const char* path;
    } standing[] = {
        {"sent once and refused", "/rpc"},
        {"sent on through a redirect and refused there (the server that redirected took nothing)", "/moved"},
    };
    // Each row gets a new client and so a new connection, which leaves no reused one that could
    // die and cause a repeat.
    for (const auto& c : standing) {
        SCOPED_TRACE(c.name);
        JSONRPCClient once(server.url(c.path), std::make_shared<URLSession>());
        try {
            // With sentAgain() false the refusal is final, so Broadcast::send lets the RPCError
            // through to the caller.
            Broadcast::send([&] { return once.call("eth_sendRawTransaction", params); });
            ADD_FAILURE() << "no refusal";
        } catch (const RPCError& error) {
            EXPECT_FALSE(error.sentAgain());
        }
    }
}
