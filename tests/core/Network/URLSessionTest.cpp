#include <gtest/gtest.h>

#include <cstdlib>

#include <condition_variable>
#include <future>

#include "Base/CancelToken.hpp"
#include "FakeServer.hpp"
#include "Network/URLSession.hpp"

using namespace kovra;
using namespace std::chrono;
using kovra::test::BlackHole;
using kovra::test::FakeServer;

namespace {

std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TransportError::Kind transportFailure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TransportError& e) {
        return e.kind();
    }
    ADD_FAILURE() << "no TransportError";
    return TransportError::Kind::other;
}

HTTPRequest get(std::string url, milliseconds timeout = milliseconds(5000))
{
    HTTPRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    return request;
}

} // namespace

TEST(URLSession, SendsExactlyTheCallersRequest)
{
    FakeServer server;
    server.reply("POST", "/echo", 201, R"({"ok":true})");
    URLSession session;

    HTTPRequest request = get(server.url("/echo?a=1"));
    request.method = "POST";
    request.body = Bytes{'{', '}', 0x00, 0xFF};
    request.headers = {{"X-Custom", "yes"}, {"Content-Type", "application/json"}};
    HTTPResponse response = session.perform(request);

    EXPECT_EQ(response.head.status, 201);
    EXPECT_EQ(text(response.body), R"({"ok":true})");
    EXPECT_EQ(response.head.header("content-type"), "application/json");
    auto logged = server.last();
    EXPECT_EQ(logged.method, "POST");
    EXPECT_EQ(logged.target, "/echo?a=1");
    EXPECT_EQ(logged.body, std::string("{}\0\xFF", 4));
    EXPECT_EQ(logged.header("X-Custom"), "yes");
    EXPECT_EQ(logged.header("Content-Type"), "application/json");
    EXPECT_FALSE(logged.hasHeader("Expect"));
}

TEST(URLSession, AddsNoAcceptOrContentTypeOfItsOwn)
{
    FakeServer server;
    server.reply("POST", "/plain", 200, "");
    server.reply("GET", "/plain", 200, "");
    URLSession session;
    HTTPRequest post = get(server.url("/plain"));
    post.method = "POST";
    post.body = Bytes{'x'};
    session.perform(post);
    EXPECT_FALSE(server.last().hasHeader("Accept"));
    EXPECT_FALSE(server.last().hasHeader("Content-Type"));
    session.perform(get(server.url("/plain")));
    EXPECT_FALSE(server.last().hasHeader("Accept"));
}

TEST(URLSession, GivesEveryStatusBackWithoutThrowing)
{
    FakeServer server;
    // (A 1xx status is an interim answer in HTTP/1.1, never a final one, so it is not in the list.)
    for (int status : {204, 299, 300, 404, 500, 503}) {
        server.reply("GET", "/s" + std::to_string(status), status, status == 204 ? "" : "body");
        HTTPResponse response = URLSession().perform(get(server.url("/s" + std::to_string(status))));
        EXPECT_EQ(response.head.status, status);
    }
}

TEST(URLSession, MethodsWithAndWithoutBodies)
{
    FakeServer server;
    URLSession session;
    for (const char* method : {"PUT", "PATCH", "DELETE"}) {
        server.reply(method, "/m", 200, method);
        HTTPRequest request = get(server.url("/m"));
        request.method = method;
        request.body = Bytes{'b'};
        EXPECT_EQ(text(session.perform(request).body), method);
        EXPECT_EQ(server.last().method, method);
        EXPECT_EQ(server.last().body, "b");
    }
}

TEST(URLSession, FollowsRedirectsOnlyToHTTP)
{
    FakeServer server;
    server.on("GET", "/old", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/new");
    });
    server.reply("GET", "/new", 200, "moved");
    server.on("GET", "/to-file", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("file:///etc/passwd");
    });
    server.on("GET", "/to-ftp", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/x");
    });
    URLSession session;
    HTTPResponse response = session.perform(get(server.url("/old")));
    EXPECT_EQ(text(response.body), "moved");
    EXPECT_EQ(response.head.url, server.url("/new"));
    EXPECT_EQ(transportFailure([&] { session.perform(get(server.url("/to-file"))); }), TransportError::Kind::badURL);
    EXPECT_EQ(transportFailure([&] { session.perform(get(server.url("/to-ftp"))); }), TransportError::Kind::badURL);
    EXPECT_EQ(transportFailure([&] { session.perform(get("file:///etc/passwd")); }), TransportError::Kind::badURL);
}

// A request that started on https never drops its encryption on a redirect: an answer that
// moves it to http is refused before anything is sent there.
TEST(URLSession, ARequestThatStartedOnHTTPSFollowsOnlyHTTPSRedirects)
{
    FakeServer plain;
    plain.reply("GET", "/feed", 200, "plain answer");
    FakeServer secure{FakeServer::TLS{}};
    secure.reply("GET", "/feed", 200, "secure answer");
    secure.on("GET", "/to-https", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/feed");
    });
    const std::string plainFeed = plain.url("/feed");
    secure.on("GET", "/to-http", [plainFeed](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(plainFeed);
    });
    const std::string secureFeed = secure.url("/feed");
    plain.on("GET", "/to-https", [secureFeed](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secureFeed);
    });

    URLSession session(URLSession::Options{test::TestCertificate::loopback().pem});
    EXPECT_EQ(text(session.perform(get(secure.url("/to-https"))).body), "secure answer");
    EXPECT_EQ(transportFailure([&] { session.perform(get(secure.url("/to-http"))); }), TransportError::Kind::badURL);
    EXPECT_TRUE(plain.requests().empty()) << "nothing reached the plain server";
    // A plain start may move up to https.
    EXPECT_EQ(text(session.perform(get(plain.url("/to-https"))).body), "secure answer");
}

TEST(URLSession, NamesTheKindOfTransportFailure)
{
    URLSession session;
    // Nothing listens on port 9 of the loopback address.
    EXPECT_EQ(transportFailure([&] { session.perform(get("http://127.0.0.1:9/")); }), TransportError::Kind::connect);
    EXPECT_EQ(transportFailure([&] { session.perform(get("http://kovra-test.invalid/")); }), TransportError::Kind::dns);
    EXPECT_STREQ(TransportError(TransportError::Kind::timeout).what(), "The request timed out.");
    EXPECT_STREQ(TransportError(TransportError::Kind::dns).what(),
                 "A server with the specified hostname could not be found.");
}

namespace {

// A listening socket whose queue of connections is full: the kernel drops every further
// connection request, so a connect to it never completes (as with a server too busy to take it).
class FullBacklog {
public:
    FullBacklog()
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            ADD_FAILURE() << "no listening socket";
        port_ = ntohs(address.sin_port);
        // A backlog of 0 holds one connection that is never accepted: this one.
        filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(filler_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ADD_FAILURE() << "the first connection did not complete";
    }
    ~FullBacklog()
    {
        ::close(filler_);
        ::close(listener_);
    }
    FullBacklog(const FullBacklog&) = delete;
    FullBacklog& operator=(const FullBacklog&) = delete;

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    int listener_ = -1;
    int filler_ = -1;
    int port_ = 0;
};

// A route that takes each request whole, counts it and answers only once released (or after 10 s).
class HeldRoute {
public:
    HeldRoute(FakeServer& server, const std::string& method, const std::string& path)
    {
        server.on(method, path, [state = state_](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(state->mutex);
            ++state->arrived;
            state->changed.notify_all();
            state->changed.wait_for(lock, seconds(10), [&] { return state->released; });
            response.set_content("{}", "application/json");
        });
    }
    ~HeldRoute() { release(); }
    HeldRoute(const HeldRoute&) = delete;
    HeldRoute& operator=(const HeldRoute&) = delete;

    int arrived() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->arrived;
    }
    // Whether the server has had `count` requests on the route, within 10 s.
    bool waitForArrivals(int count) const
    {
        std::unique_lock lock(state_->mutex);
        return state_->changed.wait_for(lock, seconds(10), [&] { return state_->arrived >= count; });
    }
    void release() const
    {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int arrived = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace

// Real failures of a POST, and whether each says its request may have reached a server: a
// broadcast that fails only so is never reported as failed, and one whose request surely never
// left fails plainly. What decides is how far the transfer came, never the kind of failure alone: a
// timeout or a cancel may come before the connection stood or after the server had the request.
TEST(URLSession, SaysWhetherAFailedRequestMayHaveReachedTheServer)
{
    FakeServer server;
    server.on("POST", "/to-ftp", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("ftp://127.0.0.1/x", 307);
    });
    // Reads the request, promises an answer and breaks the connection instead.
    server.on("POST", "/lost", [](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(64, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
    });
    server.reply("GET", "/warm", 200, "");
    HeldRoute held(server, "POST", "/held");
    FakeServer secure{FakeServer::TLS{}}; // signed by an authority this session does not trust
    BlackHole hole;                         // takes connections and never reads or answers
    const std::string silentTLS = "https" + hole.url().substr(4);
    FullBacklog full;

    enum class Cancel { never, beforeStart, whileConnecting, onceTheServerHasIt };
    struct Case {
        const char* name;
        std::string url;
        bool overAnIdleConnection; // the last request left an open connection to the server
        Cancel cancel;
        TransportError::Kind kind;
        bool mayHaveReachedPeer;
    } cases[] = {
        {"no such name", "http://kovra-test.invalid/", false, Cancel::never, TransportError::Kind::dns, false},
        {"nothing listening", "http://127.0.0.1:9/", false, Cancel::never, TransportError::Kind::connect, false},
        {"untrusted certificate", secure.url("/"), false, Cancel::never, TransportError::Kind::tls, false},
        {"not http", "file:///etc/passwd", false, Cancel::never, TransportError::Kind::badURL, false},
        {"connect never completes", full.url(), false, Cancel::never, TransportError::Kind::timeout, false},
        {"TLS handshake never completes", silentTLS, false, Cancel::never, TransportError::Kind::timeout, false},
        {"cancelled before it started", server.url("/lost"), false, Cancel::beforeStart, TransportError::Kind::cancelled, false},
        {"cancelled while connecting", full.url(), false, Cancel::whileConnecting, TransportError::Kind::cancelled, false},
        {"redirected to ftp", server.url("/to-ftp"), false, Cancel::never, TransportError::Kind::badURL, true},
        {"answer lost", server.url("/lost"), false, Cancel::never, TransportError::Kind::connectionLost, true},
        {"no answer in time", hole.url(), false, Cancel::never, TransportError::Kind::timeout, true},
        {"no answer in time over a reused connection", server.url("/held"), true, Cancel::never,
         TransportError::Kind::timeout, true},
        {"cancelled once the server had it", server.url("/held"), false, Cancel::onceTheServerHasIt,
         TransportError::Kind::cancelled, true},
    };
    URLSession session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.overAnIdleConnection) session.perform(get(server.url("/warm")));
        // Only the cases about an idle limit get a short one. The others end by themselves or by a
        // cancel, and must not be overtaken by the limit where handshakes are slow (a busy
        // machine, a sanitizer build).
        const bool idleLimit = c.kind == TransportError::Kind::timeout;
        HTTPRequest request = get(c.url, idleLimit ? milliseconds(300) : milliseconds(10000));
        request.method = "POST";
        request.body = Bytes{'{', '}'};
        CancelToken token;
        if (c.cancel == Cancel::beforeStart) token.cancel();
        const int heldBefore = held.arrived();
        std::thread canceller([&] {
            // Whenever this cancel lands, the connection cannot have come up.
            if (c.cancel == Cancel::whileConnecting) std::this_thread::sleep_for(milliseconds(100));
            if (c.cancel == Cancel::onceTheServerHasIt && !held.waitForArrivals(heldBefore + 1)) return;
            if (c.cancel == Cancel::whileConnecting || c.cancel == Cancel::onceTheServerHasIt) token.cancel();
        });
        try {
            CancelScope scope(token);
            session.perform(request);
            ADD_FAILURE() << "no TransportError";
        } catch (const TransportError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.mayHaveReachedPeer(), c.mayHaveReachedPeer);
        }
        canceller.join();
    }
    held.release();
    const auto requests = server.requests();
    std::vector<std::string> paths;
    for (const auto& request : requests) paths.push_back(request.path);
    // Not the one cancelled before it started.
    EXPECT_EQ(paths, (std::vector<std::string>{"/to-ftp", "/lost", "/warm", "/held", "/held"}));
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[3].remotePort, requests[2].remotePort) << "the held request went over the warm connection";
}

TEST(URLSession, AnIdleAnswerTimesOutWhileASlowSteadyOneDoesNot)
{
    FakeServer server;
    // Answers only once the call has returned: the call can end by its idle limit alone.
    HeldRoute silent(server, "GET", "/silent");
    // One byte every 50 ms for 2 s: never near the 1 s idle limit, though the whole answer takes
    // twice as long. (Binary, so that the server does not compress it and hold bytes back.)
    const int pieces = 40;
    server.trickle("GET", "/trickle", "x", milliseconds(50), pieces);
    URLSession session;
    auto start = steady_clock::now();
    EXPECT_EQ(transportFailure([&] { session.perform(get(server.url("/silent"), milliseconds(300))); }),
              TransportError::Kind::timeout);
    EXPECT_LT(steady_clock::now() - start, seconds(5)) << "not by the server's hold of 10 s";
    EXPECT_TRUE(silent.waitForArrivals(1)) << "the request reached the server";
    silent.release();

    const milliseconds idleLimit(1000);
    start = steady_clock::now();
    HTTPResponse response = session.perform(get(server.url("/trickle"), idleLimit));
    EXPECT_GT(steady_clock::now() - start, idleLimit) << "the whole answer took longer than the idle limit";
    EXPECT_EQ(text(response.body), std::string(pieces, 'x'));
}

TEST(URLSession, CancellationEndsAnInFlightTransferPromptly)
{
    BlackHole hole;
    URLSession session;
    CancelToken token;
    std::promise<steady_clock::time_point> ended;
    std::thread caller([&] {
        CancelScope scope(token);
        try {
            session.perform(get(hole.url(), milliseconds(30000)));
        } catch (const TransportError& e) {
            EXPECT_EQ(e.kind(), TransportError::Kind::cancelled);
        }
        ended.set_value(steady_clock::now());
    });
    const bool waiting = hole.accepted();
    auto cancelledAt = steady_clock::now();
    token.cancel();
    auto endedAt = ended.get_future().get();
    caller.join();
    EXPECT_TRUE(waiting) << "the request was waiting for an answer";
    // Within a few polls even on a busy machine, and long before its 30 s limit.
    EXPECT_LT(endedAt - cancelledAt, seconds(3));
}

// Waits on a request that is never answered, made outside any cancel scope (as a pool worker makes
// it), and ends the process token; exits 0 when the request then ended as cancelled at once.
[[noreturn]] void endTheProcessDuringARequest()
{
    BlackHole hole;
    URLSession session;
    std::promise<std::pair<bool, steady_clock::time_point>> ended;
    std::thread caller([&] {
        bool cancelled = false;
        try {
            session.perform(get(hole.url(), milliseconds(30000)));
        } catch (const TransportError& e) {
            cancelled = e.kind() == TransportError::Kind::cancelled;
        }
        ended.set_value({cancelled, steady_clock::now()});
    });
    const bool waiting = hole.accepted();
    auto cancelledAt = steady_clock::now();
    CancelToken::process().cancel();
    auto [cancelled, endedAt] = ended.get_future().get();
    caller.join();
    std::exit(waiting && cancelled && endedAt - cancelledAt < seconds(3) ? 0 : 1);
}

// The application's quit ends every transfer still waiting, whatever thread made it: a quit never
// waits for a slow or silent server. (In a child process: the process token is cancelled for good.)
TEST(URLSessionDeathTest, TheEndOfTheProcessEndsEveryTransfer)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endTheProcessDuringARequest(), ::testing::ExitedWithCode(0), "");
}

TEST(URLSession, AnAlreadyCancelledTokenSendsNothing)
{
    FakeServer server;
    server.reply("GET", "/x", 200, "");
    CancelToken token;
    token.cancel();
    CancelScope scope(token);
    EXPECT_EQ(transportFailure([&] { URLSession().perform(get(server.url("/x"))); }), TransportError::Kind::cancelled);
    EXPECT_TRUE(server.requests().empty());
}

TEST(URLSession, RefusesAnAnswerLargerThanTheBound)
{
    FakeServer server;
    server.reply("GET", "/big", 200, std::string(100'000, 'a'));
    HTTPRequest request = get(server.url("/big"));
    request.maximumResponseBytes = 50'000;
    EXPECT_EQ(transportFailure([&] { URLSession().perform(request); }), TransportError::Kind::tooLarge);
    request.maximumResponseBytes = 100'000;
    EXPECT_EQ(URLSession().perform(request).body.size(), 100'000u);
}

TEST(URLSession, StreamsTheBodyAsItArrives)
{
    FakeServer server;
    std::mutex mutex;
    std::condition_variable seen;
    int chunksSeen = 0;
    // The server sends the second event only after the client has seen the first: the test can
    // only pass when pieces are delivered as they arrive.
    server.on("GET", "/events", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/event-stream", [&](size_t, httplib::DataSink& sink) {
            sink.write("data: one\n\n", 11);
            {
                std::unique_lock lock(mutex);
                if (!seen.wait_for(lock, seconds(60), [&] { return chunksSeen >= 1; })) return false;
            }
            sink.write("data: two\n\n", 11);
            sink.done();
            return true;
        });
    });
    URLSession session;
    std::string received;
    int status = 0;
    session.stream(
        get(server.url("/events")), [&](const HTTPResponseHead& head) { status = head.status; },
        [&](BytesView piece) {
            received.append(piece.begin(), piece.end());
            std::lock_guard lock(mutex);
            ++chunksSeen;
            seen.notify_all();
            return true;
        });
    EXPECT_EQ(status, 200);
    EXPECT_EQ(received, "data: one\n\ndata: two\n\n");
    EXPECT_GE(chunksSeen, 2);
}

TEST(URLSession, AReaderCanStopAStreamAndItsErrorsComeThrough)
{
    FakeServer server;
    server.reply("GET", "/long", 200, std::string(200'000, 'z'));
    URLSession session;
    std::size_t got = 0;
    session.stream(get(server.url("/long")), {}, [&](BytesView piece) {
        got += piece.size();
        return false;
    });
    EXPECT_GT(got, 0u);
    EXPECT_LT(got, 200'000u);
    EXPECT_THROW(session.stream(get(server.url("/long")), {}, [](BytesView) -> bool { throw std::runtime_error("reader"); }),
                 std::runtime_error);
    // The session still works afterwards.
    EXPECT_EQ(session.perform(get(server.url("/long"))).body.size(), 200'000u);
}

TEST(URLSession, SequentialRequestsReuseTheirConnection)
{
    FakeServer server;
    server.reply("GET", "/a", 200, "a");
    URLSession session;
    for (int i = 0; i < 5; ++i) session.perform(get(server.url("/a")));
    auto log = server.requests();
    ASSERT_EQ(log.size(), 5u);
    for (const auto& request : log) EXPECT_EQ(request.remotePort, log.front().remotePort);
}
