// Where a request may go and for how long: a request that carries a credential or a signature
// follows no redirect off its origin (libcurl would keep every header but Authorization and
// Cookie, and a 307 or 308 sends the body again), and every exchange ends at its deadline however
// a server trickles.
#include <gtest/gtest.h>

#include <chrono>

#include "FakeServer.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/URLSession.hpp"
#include "Network/WebAddress.hpp"

using namespace kovra;
using namespace std::chrono;
using kovra::test::FakeServer;

namespace {

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Redirects with the status to wherever the route's location names.
void redirect(FakeServer& server, const std::string& method, const std::string& path, int status, std::string location)
{
    server.on(method, path, [status, location](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(location, status);
    });
}

} // namespace

TEST(URLSessionRedirects, ACredentialedRequestFollowsNoRedirectOffItsOrigin)
{
    FakeServer portal;
    FakeServer elsewhere; // must receive nothing
    elsewhere.reply("GET", "/api/v2/portal/me", 200, "elsewhere");
    elsewhere.reply("POST", "/api/v2/portal/auth/connect", 200, "elsewhere");
    portal.reply("GET", "/here", 200, "here");
    portal.reply("POST", "/here", 200, "here");
    const std::string port = std::to_string(portal.port());

    struct Case {
        std::string name;
        std::string method;
        int status;
        std::string location;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"307 of a GET to another server", "GET", 307, elsewhere.url("/api/v2/portal/me"), false},
        {"302 of a GET to another server", "GET", 302, elsewhere.url("/api/v2/portal/me"), false},
        {"301 of a GET to another server", "GET", 301, elsewhere.url("/api/v2/portal/me"), false},
        {"307 of a POST to another server", "POST", 307, elsewhere.url("/api/v2/portal/auth/connect"), false},
        {"308 of a POST to another server", "POST", 308, elsewhere.url("/api/v2/portal/auth/connect"), false},
        {"303 of a POST to another server", "POST", 303, elsewhere.url("/api/v2/portal/me"), false},
        {"a scheme-relative address of another server", "GET", 307,
         "//127.0.0.1:" + std::to_string(elsewhere.port()) + "/api/v2/portal/me", false},
        {"the same host and port over https", "POST", 308, "https://127.0.0.1:" + port + "/here", false},
        {"the same server under another name", "GET", 307, "http://localhost:" + port + "/here", false},
        {"an address that does not read", "GET", 307, "http://[::1/here", false},
        {"a path of the same origin", "GET", 307, "/here", true},
        {"a path of the same origin, by a POST", "POST", 308, "/here", true},
        {"the same origin written out", "POST", 307, "http://127.0.0.1:" + port + "/here", true},
    };
    URLSession session;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string path = "/moved/" + std::to_string(i);
        redirect(portal, c.method, path, c.status, c.location);
        HTTPRequest request;
        request.method = c.method;
        request.url = portal.url(path);
        request.headers = {{"X-Session-Token", "token-of-the-wallet"}};
        if (c.method == "POST") request.body = Bytes{'{', '}'};
        request.redirects = HTTPRequest::Redirects::sameOrigin;
        try {
            HTTPResponse response = session.perform(request);
            EXPECT_TRUE(c.followed) << "followed to " << response.head.url;
            EXPECT_EQ(text(response.body), "here");
        } catch (const TransportError& error) {
            EXPECT_FALSE(c.followed) << error.what();
            EXPECT_EQ(error.kind(), TransportError::Kind::redirectRefused);
            // The user reads why; the request did reach the first server.
            EXPECT_STREQ(error.what(), TransportError::text(TransportError::Kind::redirectRefused));
            EXPECT_TRUE(error.mayHaveReachedPeer());
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty()) << elsewhere.requests().size() << " requests reached the other server";
    // The token went only to the portal, and the session still works afterwards.
    for (const auto& sent : portal.requests()) EXPECT_EQ(sent.header("X-Session-Token"), "token-of-the-wallet");
    HTTPRequest plain;
    plain.url = portal.url("/here");
    EXPECT_EQ(text(session.perform(plain).body), "here");
}

// The rule belongs to the request: one without credentials (a public feed, a picture) still
// follows a redirect to another server.
TEST(URLSessionRedirects, ARequestWithoutCredentialsStillFollowsToAnotherServer)
{
    FakeServer first;
    FakeServer second;
    second.reply("GET", "/picture", 200, "picture");
    redirect(first, "GET", "/picture", 302, second.url("/picture"));
    HTTPRequest request;
    request.url = first.url("/picture");
    EXPECT_EQ(text(URLSession().perform(request).body), "picture");
    EXPECT_EQ(second.requests().size(), 1u);
}

TEST(URLSessionRedirects, HTTPClientsKeepTheirRequestsOnTheirOrigin)
{
    FakeServer service;
    FakeServer elsewhere;
    redirect(service, "GET", "/me", 307, elsewhere.url("/me"));
    redirect(service, "POST", "/upload", 307, elsewhere.url("/upload"));
    HTTPClient client(service.url(), std::make_shared<URLSession>());
    client.redirects = HTTPRequest::Redirects::sameOrigin;
    const HTTPHeaderMap bearer{{"Authorization", "Bearer secret"}, {"X-Session-Token", "secret"}};
    EXPECT_THROW(client.json(HTTPClient::Method::get, "me", {}, std::nullopt, bearer), TransportError);
    EXPECT_THROW(client.upload("upload", "file", "a.png", "image/png", asBytes("png"), bearer), TransportError);
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(WebAddress, TheOriginOfAnAddressAndOfAReferenceResolvedAgainstIt)
{
    using WebAddress::Origin;
    struct Case {
        std::string address;
        std::string reference;
        std::optional<Origin> origin;
        std::string authority; // "" without an origin
    };
    const std::vector<Case> cases = {
        {"https://Portal.Example/api", "", Origin{"https", "portal.example", 443}, "portal.example"},
        {"HTTP://127.0.0.1:8080/x", "", Origin{"http", "127.0.0.1", 8080}, "127.0.0.1:8080"},
        {"http://example.com:80/", "", Origin{"http", "example.com", 80}, "example.com"},
        {"https://example.com:80/", "", Origin{"https", "example.com", 80}, "example.com:80"},
        {"http://user:pass@[::1]:9/", "", Origin{"http", "[::1]", 9}, "[::1]:9"},
        {"https://a.example/x/y", "/z", Origin{"https", "a.example", 443}, "a.example"},
        {"https://a.example/x/y", "z?q=1", Origin{"https", "a.example", 443}, "a.example"},
        {"https://a.example/x", "//b.example/y", Origin{"https", "b.example", 443}, "b.example"},
        {"https://a.example/x", "http://a.example/x", Origin{"http", "a.example", 80}, "a.example"},
        {"ftp://a.example/x", "", std::nullopt, ""},
        {"https://a.example/x", "ftp://a.example/x", std::nullopt, ""},
        {"https://a.example/x", "file:///etc/passwd", std::nullopt, ""},
        {"not an address", "", std::nullopt, ""},
        {"", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " + " + c.reference);
        const auto origin = WebAddress::originOf(c.address, c.reference);
        EXPECT_EQ(origin, c.origin);
        EXPECT_EQ(origin ? origin->authority() : "", c.authority);
    }
}

// A server that sends a byte now and then never trips the idle timeout; the deadline ends the
// exchange, streamed or not.
TEST(URLSessionDeadline, ATricklingAnswerEndsAtTheDeadline)
{
    FakeServer server;
    // 100 bytes, 20 ms apart: two seconds in all, never 20 ms without a byte.
    server.trickle("GET", "/trickle", "x", milliseconds(20), 100);
    URLSession session;
    HTTPRequest request;
    request.url = server.url("/trickle");
    request.timeout = milliseconds(1000);
    request.deadline = milliseconds(250);
    for (bool streamed : {false, true}) {
        SCOPED_TRACE(streamed ? "streamed" : "whole");
        std::size_t received = 0;
        try {
            if (streamed) {
                session.stream(request, {}, [&](BytesView piece) {
                    received += piece.size();
                    return true;
                });
            } else {
                received = session.perform(request).body.size();
            }
            ADD_FAILURE() << "the whole trickle of " << received << " bytes was read";
        } catch (const TransportError& error) {
            EXPECT_EQ(error.kind(), TransportError::Kind::timeout);
            EXPECT_STREQ(error.what(), "The request timed out.");
        }
        EXPECT_LT(received, 100u);
    }
    // Within its deadline the same answer is whole.
    request.deadline = milliseconds(20'000);
    server.trickle("GET", "/short", "x", milliseconds(5), 10);
    request.url = server.url("/short");
    EXPECT_EQ(text(session.perform(request).body), "xxxxxxxxxx");
}

TEST(URLSessionDeadline, AJSONClientsRequestsEndAtItsDeadline)
{
    FakeServer server;
    // (Not labelled JSON: the server would compress it and hold the bytes back.)
    server.trickle("GET", "/slow", " ", milliseconds(20), 100);
    HTTPClient client(server.url(), std::make_shared<URLSession>(), {}, 1);
    EXPECT_EQ(client.deadline, 120) << "about two minutes for a JSON API";
    client.deadline = 0.25;
    try {
        client.json(HTTPClient::Method::get, "slow");
        ADD_FAILURE() << "read to the end";
    } catch (const TransportError& error) {
        EXPECT_EQ(error.kind(), TransportError::Kind::timeout);
    }
}

// Downloads and uploads get the time their size needs at a slow but working rate, on top of the
// API's two minutes; a size past reason is capped at a day.
TEST(URLSessionDeadline, ATransferIsGivenTheTimeItsSizeNeeds)
{
    struct Case {
        uint64_t bytes;
        milliseconds deadline;
    };
    const std::vector<Case> cases = {
        {0, milliseconds(120'000)},
        {1, milliseconds(120'000)},
        {32 * 1024, milliseconds(121'000)},
        {32 * 1024 + 16 * 1024, milliseconds(121'500)},
        {100u << 20, milliseconds(120'000 + 3'200'000)},
        {UINT64_MAX, milliseconds(120'000 + 24 * 3600 * 1000)},
    };
    for (const Case& c : cases) EXPECT_EQ(HTTPRequest::transferDeadline(c.bytes), c.deadline) << c.bytes;
}
