// The impermanent-loss scan and its neighbours: the event stream read as a table of streams, its
// bounds, its idle timeout, deadline and cancellation, the stand-in's scripted scans, the cached result,
// saving a scan and the e-mail registration.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "Network/TransportError.hpp"
#include "PortalRig.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"
#include "Vantri/VantriScanStream.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

// The route serves both ends of these tests: the fake server answers on it, and the scripted test
// compares it with the target the client really asked for.
const std::string streamPath = "/api/il-estimate-stream";
// The three sentences mark how far a scan got. This one stands for an answer other than 200 or a
// stream that ended with no result, parseFailed for a result event whose data is unusable, and
// scanFailed for an error_event that carries no text message.
const std::string fetchFailed = "Failed to fetch IL estimate. Please try again later.";
const std::string parseFailed = "Failed to parse scan results.";
const std::string scanFailed = "Something went wrong while scanning.";

// Holds either ending of a call, so a test can compare it without catching exceptions. On failure
// value stays a default Json, and transport is set only when the failure was a TransportError.
struct Outcome {
    bool ok = false;
    std::string error; // the VantriError's message, or "transport: " and its kind's text
    Json value;
    std::optional<TransportError::Kind> transport;
};

// Runs the call and turns the two expected exception types into an Outcome. An exception of
// another type is not caught here, so it fails the test instead of passing for a scan error.
template <typename F>
Outcome outcomeOf(F&& call)
{
    try {
        return {true, {}, call(), std::nullopt};
    } catch (const VantriError& error) {
        // A scan's VantriError must carry only its sentence. Even the table's 500 and 404 answers
        // have to arrive here with status 0 and no code.
        EXPECT_EQ(error.status(), 0);
        EXPECT_FALSE(error.code());
        return {false, error.message(), Json(), std::nullopt};
    } catch (const TransportError& error) {
        return {false, std::string("transport: ") + error.what(), Json(), error.kind()};
    }
}

class VantriScan : public ::testing::Test {
protected:
    // The rig must stay declared before the client: members are initialised in declaration order,
    // and makeClient() needs a finished rig. Destruction runs the other way, so this reference to
    // the client goes first.
    test::PortalRig rig;
    std::shared_ptr<VantriClient> client = rig.makeClient();
    test::DevAccount key0 = test::devAccount(0);

    Outcome scan() { return outcomeOf([&] { return client->impermanentLossScan(key0.address, "evm"); }); }
    // Scripts one complete answer and scans at once. The content type is that of an event stream
    // whatever the status, so in the failing cases the status alone makes the difference.
    Outcome streamOf(int status, const std::string& body)
    {
        rig.portal.reply("GET", streamPath, status, body, "text/event-stream");
        return scan();
    }
};

// Serves a stream chunk by chunk, each after its pause, and then, unless it hangs, ends it; a
// hanging stream stays silent until released. The server's thread may still be in the stream when
// the test moves on, so what it reads is shared.
class Paced {
public:
    struct Step {
        std::chrono::milliseconds pause;
        std::string text;
    };
    // Fills the shared Stream completely before registering the route, because a request may be
    // served on another thread as soon as the handler is in place.
    Paced(test::FakeServer& server, std::vector<Step> steps, bool hang) : stream_(std::make_shared<Stream>())
    {
        stream_->steps = std::move(steps);
        stream_->hang = hang;
        // The handler and the content provider each hold their own shared_ptr copy, not this. The
        // provider can therefore go on running after the Paced object has left its scope.
        server.on("GET", streamPath, [stream = stream_](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
            // httplib calls the provider again and again until the sink is done, so one call sends
            // one step. With three steps, calls one to three write and the fourth reaches the
            // ending below.
            response.set_chunked_content_provider("text/event-stream", [stream](size_t, httplib::DataSink& sink) {
                if (stream->next < stream->steps.size()) {
                    std::this_thread::sleep_for(stream->steps[stream->next].pause);
                    // The counter moves on after the pause and just before the write. A count of 1
                    // therefore means the first pause is over and its chunk is on its way.
                    const std::string& text = stream->steps[stream->next++].text;
                    return sink.write(text.data(), text.size());
                }
                while (stream->hang && !stream->released) std::this_thread::sleep_for(5ms);
                // Ends the chunked body in the regular way, so the client sees a finished stream
                // and not a broken connection. A hanging stream gets here too once it is released.
                sink.done();
                return true;
            });
        });
    }
    // Without this, a test that returns early would leave the server's thread looping in a hanging
    // stream.
    ~Paced() { release(); }
    void release() { stream_->released = true; }
    // How many of its chunks it has sent so far.
    std::size_t sent() const { return stream_->next; }

private:
    // The test's thread and the server's both use next and released, hence the atomics. The steps
    // and hang are written before the route exists and only read afterwards, so they need no lock.
    struct Stream {
        std::vector<Step> steps;
        std::atomic<std::size_t> next{0};
        bool hang = false;
        std::atomic<bool> released{false};
    };
    std::shared_ptr<Stream> stream_;
};

} // namespace

TEST_F(VantriScan, TheEventStreamAsATable)
{
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string value; // JSON text of the result; "" when it fails
        std::string error;
    };
    // A complete, valid result. It is also sent with statuses 500 and 201, to show that a good
    // body does not rescue an answer that is not 200.
    const std::string result = "event: result\ndata: {\"scan_results\":{\"total\":3}}\n\n";
    // The two unfinished endings differ by one line feed. With it, the data line counts and the
    // result is 7. Without it the line is dropped, which leaves a result event with no data, and
    // so the parse error and not the fetch error. The literals around \xff and \xbd are split
    // because a following b would be read as another hex digit.
    const std::vector<Case> cases = {
        {"progress, then the result, and nothing after it is read", 200,
         "event: progress\ndata: {\"step\":1}\n\n" + result + "event: error_event\ndata: {\"message\":\"unread\"}\n\n",
         R"({"total":3})", ""},
        {"CRLF lines", 200,
         "event: progress\r\ndata: {\"step\":1}\r\n\r\nevent: result\r\ndata: {\"scan_results\":{\"total\":3}}\r\n\r\n",
         R"({"total":3})", ""},
        {"data without a space", 200, "event: result\ndata:{\"results\":[1]}\n\n", "[1]", ""},
        {"data with spaces around", 200, "event: result\ndata:    {\"results\":[2]}   \n\n", "[2]", ""},
        {"an event name right after the colon", 200, "event:result\ndata: {\"scan_results\":true}\n\n", "true", ""},
        {"an event name padded with spaces and tabs", 200, "event: \t result \t\ndata: {\"scan_results\":null}\n\n", "null",
         ""},
        {"two data lines joined by a line feed", 200, "event: result\ndata: {\"scan_results\":\ndata: \"joined\"}\n\n",
         R"("joined")", ""},
        {"scan_results wins over results", 200, "event: result\ndata: {\"results\":2,\"scan_results\":1}\n\n", "1", ""},
        {"neither member: the whole object", 200, "event: result\ndata: {\"total\":5}\n\n", R"({"total":5})", ""},
        {"comments, ids, retries and an empty event are passed over", 200,
         ": keep-alive\nid: 4\nretry: 100\n\n\nevent: result\ndata: {\"scan_results\":\"ok\"}\n\n", R"("ok")", ""},
        {"the event name resets after each event", 200, "event: progress\ndata: {\"step\":1}\n\ndata: {\"scan_results\":2}\n\n",
         "", fetchFailed},
        {"a result whose data ends the stream with a line feed", 200, "event: result\ndata: {\"scan_results\":7}\n", "7", ""},
        {"a last line without a line feed is dropped", 200, "event: result\ndata: {\"scan_results\":7}", "", parseFailed},
        {"invalid UTF-8 is replaced", 200, "event: result\ndata: {\"scan_results\":\"a\xff" "b\"}\n\n",
         "\"a\xef\xbf\xbd" "b\"", ""},
        {"a result that is an array", 200, "event: result\ndata: [1,2]\n\n", "", parseFailed},
        {"a result that is not JSON", 200, "event: result\ndata: done\n\n", "", parseFailed},
        {"error_event with a message", 200, "event: progress\ndata: {}\n\nevent: error_event\ndata: {\"message\":\"RPC limit\"}\n\n",
         "", "RPC limit"},
        {"error_event without a message", 200, "event: error_event\ndata: {}\n\n", "", scanFailed},
        {"error_event with a message that is no text", 200, "event: error_event\ndata: {\"message\":5}\n\n", "", scanFailed},
        {"error_event that is not JSON", 200, "event: error_event\ndata: oops\n\n", "", scanFailed},
        {"a stream that ends without a result", 200, "event: progress\ndata: {\"step\":1}\n\n", "", fetchFailed},
        {"an empty stream", 200, "", "", fetchFailed},
        {"a 500", 500, result, "", fetchFailed},
        {"a 201 is not a 200 either", 201, result, "", fetchFailed},
        {"a 404 without a body", 404, "", "", fetchFailed},
    };
    for (const Case& c : cases) {
        Outcome out = streamOf(c.status, c.body);
        // An empty error marks a case that must succeed, so each row fills in either value or
        // error, and that choice also picks the comparison below.
        EXPECT_EQ(out.ok, c.error.empty()) << c.name << ": " << out.error;
        // Fragments must be allowed because several expected values, such as 1, true, null and a
        // quoted text, are neither an object nor an array.
        if (c.error.empty()) EXPECT_EQ(out.value, Json::parse(c.value, JsonParseOptions{.allowFragments = true})) << c.name;
        else EXPECT_EQ(out.error, c.error) << c.name;
    }
}

TEST_F(VantriScan, LinesAndEventsAreBounded)
{
    // One line that never ends, and one event whose data lines add up past the bound.
    Outcome line = streamOf(200, "event: result\ndata: " + std::string(VantriScanStream::maximumLineBytes + 1, 'x'));
    // The x's are never followed by a line feed, so the reader has to give up while still
    // collecting the line. It cannot wait for the line's end to measure it.
    EXPECT_EQ(line.error, VantriScanStream::tooLargeMessage);
    std::string many = "event: result\n";
    // Each chunk is a data line of its own with 1,048,576 bytes of text. No blank line stands
    // between them, so all five belong to one event and add up to 5,242,880 bytes.
    const std::string chunk = "data: " + std::string(1 << 20, 'y') + "\n";
    for (int i = 0; i < 5; ++i) many += chunk;
    Outcome event = streamOf(200, many + "\n");
    EXPECT_EQ(event.error, VantriScanStream::tooLargeMessage);
    // Lines just inside the bound are read.
    Outcome inside = streamOf(200, "event: result\ndata: {\"scan_results\":\"" + std::string((1 << 20) - 40, 'z') + "\"}\n\n");
    // The data line here has 6 + 17 + 1,048,536 + 2 = 1,048,561 bytes, which is 15 short of 1 MiB.
    EXPECT_TRUE(inside.ok) << inside.error;
}

TEST_F(VantriScan, TheWaitIsAnIdleOneAndCancelEndsIt)
{
    {
        // Thirty events 50 ms apart: slower in all than the idle timeout of 1 s, never silent for
        // even a tenth of it, however busy the machine.
        client->scanTimeout = 1;
        // 29 progress events and the result make 30 pauses of 50 ms, about 1.5 s in all against an
        // idle limit of 1 s.
        std::vector<Paced::Step> steps(29, {50ms, "event: progress\ndata: {}\n\n"});
        steps.push_back({50ms, "event: result\ndata: {\"scan_results\":1}\n\n"});
        Paced steady(rig.portal, steps, false);
        const auto start = std::chrono::steady_clock::now();
        Outcome out = scan();
        EXPECT_TRUE(out.ok) << out.error;
        // This guards the test itself: had the stream finished within a second, success would not
        // show that the limit restarts with each event.
        EXPECT_GT(std::chrono::steady_clock::now() - start, 1s) << "the whole stream took longer than the idle timeout";
    }
    client->scanTimeout = 0.2;
    {
        // Silent after its first event: the idle timeout ends it as the broken stream it is.
        Paced silent(rig.portal, {{0ms, "event: progress\ndata: {}\n\n"}}, true);
        const auto start = std::chrono::steady_clock::now();
        Outcome out = scan();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
        // The stream had already opened, so the timeout surfaces as a transport error. The mute
        // stream below hits the same limit before its first event and gives the plain fetch
        // message instead.
        EXPECT_EQ(out.transport, TransportError::Kind::timeout) << out.error;
        silent.release();
    }
    {
        // Silent from the start: it never opened.
        Paced mute(rig.portal, {}, true);
        EXPECT_EQ(scan().error, fetchFailed);
        mute.release();
    }
    {
        // Puts the normal idle limit back, so that the 0.2 s set above cannot end this scan before
        // the cancellation does.
        client->scanTimeout = VantriClient::scanTimeoutSeconds;
        Paced held(rig.portal, {{0ms, "event: progress\ndata: {}\n\n"}}, true);
        CancelToken token;
        // The scan needs a thread of its own, as it blocks until cancelled. The scope is opened on
        // that same thread, around the call it is meant to cover.
        auto call = std::async(std::launch::async, [&] {
            CancelScope scope(token);
            return scan();
        });
        // The scan waits in the stream once its first event has gone out.
        for (int i = 0; i < 20'000 && held.sent() == 0; ++i) std::this_thread::sleep_for(1ms);
        // Cancelling before this point would test a scan that has not reached the stream yet. The
        // loop above allows at least 20 s for the first chunk.
        ASSERT_EQ(held.sent(), 1u);
        const auto start = std::chrono::steady_clock::now();
        token.cancel();
        // The wait is bounded so that get() is only called on a finished scan.
        ASSERT_EQ(call.wait_for(30s), std::future_status::ready);
        // Within a few polls even on a busy machine, and long before the scan's own limits.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
        EXPECT_EQ(call.get().transport, TransportError::Kind::cancelled);
        held.release();
    }
}

// A stream that sends an event now and then is never idle for long, yet the scan ends at its own
// deadline however long the stream would trickle on.
TEST_F(VantriScan, ATricklingStreamEndsAtTheScansDeadline)
{
    EXPECT_EQ(VantriClient::scanDeadlineSeconds, 1800);
    // The idle limit is 20 times the gap between events, so it cannot be what ends this scan. Only
    // the 0.3 s deadline can, after roughly six of the events.
    client->scanTimeout = 1;
    client->scanDeadline = 0.3;
    // Forty progress events 50 ms apart, then the result: two seconds in all.
    std::vector<Paced::Step> steps(40, {50ms, "event: progress\ndata: {}\n\n"});
    // With this one there are 41 pauses, about 2.05 s. A scan that ignored its deadline would
    // reach the result and come back ok.
    steps.push_back({50ms, "event: result\ndata: {\"scan_results\":1}\n\n"});
    Paced trickle(rig.portal, steps, false);
    Outcome out = scan();
    // A passed deadline has the same kind as an idle timeout. If the scan succeeded by mistake,
    // the message shows its value, since error is then empty.
    EXPECT_EQ(out.transport, TransportError::Kind::timeout) << (out.ok ? out.value.dump() : out.error);
}

TEST_F(VantriScan, TheStandInScansAsScripted)
{
    // A second server over the same state as the rig's portal: what is scripted through this one
    // changes how the portal answers the client.
    test::StandinServer control{rig.state, "control"};
    // The ASSERT macros need a function that returns void and leave only this lambda. After a
    // failed one the test itself goes on.
    auto script = [&](const std::string& body) {
        httplib::Client http(control.url());
        auto answer = http.Post("/_standin/scan", body, "application/json");
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->status, 200) << answer->body;
    };
    // Gives the client a session for this wallet first. Without one, the check below that no
    // session token is sent would prove nothing.
    client->signAndConnect(key0.address, "bsc", key0.signer().sign);

    Outcome done = scan();
    ASSERT_TRUE(done.ok) << done.error;
    EXPECT_EQ(*done.value.find("positions_scanned"), Json(4));
    EXPECT_EQ(*done.value.find("wallet"), Json(key0.address));
    auto sent = rig.portal.last();
    // Besides the wallet and its type, the client adds the look-back and the page limit by itself.
    // The text is compared whole, so the order of the parameters counts too.
    EXPECT_EQ(sent.target, streamPath + "?lookback_days=3650&max_pages=150&wallet=" + key0.address + "&wallet_type=evm");
    EXPECT_EQ(sent.header("Accept"), "text/event-stream");
    EXPECT_FALSE(sent.hasHeader("X-Session-Token"));

    // For a dropped connection only the fact of a transport error is checked, not its wording, so
    // that row leaves error empty.
    struct Case {
        std::string script;
        std::string error;
        bool transport;
    };
    const std::vector<Case> cases = {
        {R"({"outcome":"error_event","message":"The chain's API is busy"})", "The chain's API is busy", false},
        {R"({"outcome":"error_event"})", scanFailed, false},
        {R"({"outcome":"end"})", fetchFailed, false},
        {R"({"outcome":"status_500"})", fetchFailed, false},
        {R"({"outcome":"drop"})", "", true},
    };
    for (const Case& c : cases) {
        script(c.script);
        Outcome out = scan();
        EXPECT_FALSE(out.ok) << c.script;
        if (c.transport) EXPECT_TRUE(out.transport) << c.script << ": " << out.error;
        else EXPECT_EQ(out.error, c.error) << c.script;
    }
    // Two scripted, then the seed's result again.
    script(R"({"outcome":"end","count":2})");
    EXPECT_FALSE(scan().ok);
    EXPECT_FALSE(scan().ok);
    EXPECT_TRUE(scan().ok);
    // A scan the stand-in cannot run (an unknown wallet type) never opened.
    EXPECT_EQ(outcomeOf([&] { return client->impermanentLossScan(key0.address, "btc"); }).error, fetchFailed);
}

TEST_F(VantriScan, TheCachedResultSavingAndTheEmail)
{
    client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    Json cached = client->impermanentLossCache(key0.address);
    // The seed's cached scan has 3 positions while the live scan gives 4, so the two sources
    // cannot be mistaken for each other.
    EXPECT_EQ(*cached.find("scan_results")->find("positions_scanned"), Json(3));
    auto sent = rig.portal.last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/il-estimate");
    EXPECT_EQ(sent.body, R"({"wallet":")" + key0.address + R"("})");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    EXPECT_FALSE(sent.hasHeader("X-Session-Token"));
    // A wallet with nothing cached gives a null value, not an exception.
    EXPECT_TRUE(client->impermanentLossCache(test::devAccount(1).address).isNull());

    JsonObject results = *Json::parse(R"({"total_il_usd":12.5,"pools":[]})").object();
    client->saveScanResults(key0.address, "evm", results);
    // The outer members are in alphabetical order, while the results keep their own, with
    // total_il_usd still before pools.
    EXPECT_EQ(rig.portal.last().body,
              R"({"scan_results":{"total_il_usd":12.5,"pools":[]},"wallet":")" + key0.address + R"(","wallet_type":"evm"})");
    // Reads the saved scan back through the cache route: it has taken the place of the seeded one
    // with 3 positions.
    EXPECT_EQ(*client->impermanentLossCache(key0.address).find("scan_results"), Json(results));

    struct Case {
        std::string name;
        int status;
        std::string body;
        std::string value; // "" when it fails
        std::string error;
    };
    // Unlike the scan, this call lets the HTTP status through: a 404 reads as HTTP 404, and a
    // message in the body is added after the status. An empty 200 body counts as null, not as bad
    // JSON.
    const std::vector<Case> cases = {
        {"an empty body", 200, "", "null", ""},
        {"a bare true", 200, "true", "true", ""},
        {"a text", 200, R"("cached")", R"("cached")", ""},
        {"not JSON", 200, "<html>", "", "Unexpected response: body is not JSON"},
        {"a 404", 404, "", "", "HTTP 404"},
        {"a 500 with a message", 500, R"({"error":"Scan store down"})", "", "HTTP 500: Scan store down"},
    };
    for (const Case& c : cases) {
        rig.portal.reply("POST", "/api/il-estimate", c.status, c.body);
        if (c.error.empty())
            EXPECT_EQ(client->impermanentLossCache(key0.address), Json::parse(c.value, JsonParseOptions{.allowFragments = true}))
                << c.name;
        else EXPECT_EQ(test::errorOf([&] { client->impermanentLossCache(key0.address); }), c.error) << c.name;
    }

    // Saving never fails, whatever the answer.
    rig.portal.reply("POST", "/api/save-scan", 500, "");
    // There is nothing to compare here. An exception from this call or from the unreachable client
    // below would fail the test.
    client->saveScanResults(key0.address, "evm", results);
    // A client whose address is a local port where no server is expected, so its requests fail on
    // connecting and not with a status.
    VantriClient nowhere("http://127.0.0.1:9", std::make_shared<URLSession>());
    nowhere.saveScanResults(key0.address, "evm", results);

    EXPECT_TRUE(client->submitEmail(key0.address, "  me@example.com \n"));
    sent = rig.portal.last();
    // The blanks and the line feed around the address are gone before it is sent.
    EXPECT_EQ(sent.body, R"({"email":"me@example.com","wallet":")" + key0.address + R"("})");
    EXPECT_FALSE(sent.hasHeader("X-Session-Token"));
    EXPECT_EQ(*rig.state.desk().read().find("emails")->at(0)->find("email"), Json("me@example.com"));
    EXPECT_FALSE(client->submitEmail(key0.address, "not-an-email")); // the stand-in's 400
    // A refusal by the portal and a failed connection both come back as false, so the caller
    // cannot tell them apart.
    EXPECT_FALSE(nowhere.submitEmail(key0.address, "me@example.com"));
}
