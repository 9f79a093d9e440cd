// The portal client's support, announcement and feedback endpoints over the stand-in's routes:
// every request's shape, the desk as a person uses it, and the attachment upload with its exact
// bytes, its own 401/403 sign-in retry, its failure texts and hostile answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "ClientHostileAnswers.hpp"
#include "Network/TransportError.hpp"
#include "PortalRig.hpp"
#include "SupportRoutes.hpp"
#include "TestSupport.hpp"
#include "Vantri/VantriClient.hpp"

using namespace kovra;

namespace {

// Ends in a slash, so the rows below append paths without a leading one.
const std::string p = "/api/v2/portal/";
const std::string uploadPath = "/api/v2/portal/support/upload";

// Lets a test compare a call's success and its failure by value. The status is 0 after a normal
// return, the portal error's own status after a VantriError, and -2 after a TransportError, so a
// broken connection can't pass for a refusal by the portal.
struct Outcome {
    bool ok = false;
    int status = -1;
    std::string message;
    Json data;
};

// The call must return something a Json can be made from. An exception of another type is not
// caught here: it leaves the helper and fails the test instead of turning into an Outcome.
template <typename F>
Outcome outcomeOf(F&& call)
{
    try {
        return {true, 0, {}, call()};
    } catch (const VantriError& error) {
        return {false, error.status(), error.message(), Json()};
    } catch (const TransportError& error) {
        return {false, -2, error.what(), Json()};
    }
}

// Returns by value, so a pointer taken from the result, as in *parsed(...).object(), holds only
// until the end of that full expression. The callers either use it in the same statement or copy
// what it points to.
Json parsed(const std::string& text)
{
    return Json::parse(text);
}

// Copies the elements out before the parsed value goes away. The text must hold a JSON array,
// because the pointer is dereferenced unchecked.
JsonArray array(const std::string& text)
{
    return *Json::parse(text).array();
}

// Takes one request on a loopback port exactly as it arrives and answers it with a fixed reply.
class RawCapture {
public:
    // The socket is listening before the constructor returns, so a client that connects at once
    // waits in the backlog even if the thread has not reached accept() yet.
    explicit RawCapture(std::string reply) : reply_(std::move(reply))
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port stays 0 and the system picks a free one; tests running side by side
        // don't compete for a fixed number.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        // Reads back the port that the system picked, in network byte order, for url() to hand
        // out.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started in the body and not in the initialiser list: request_ is declared after thread_,
        // and it must exist before serve() appends to it.
        thread_ = std::thread([this] { serve(); });
    }
    // The shutdown wakes an accept() that is still waiting when no client ever connected; without
    // it the join below would hang.
    ~RawCapture()
    {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        // A thread that request() has joined already is no longer joinable. One that is still
        // joinable must be joined here, since destroying it would end the program.
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The whole request (head and body) once it has been answered.
    std::string request()
    {
        // Waits for the answer to be sent and makes the thread's writes to request_ visible here.
        // Call it after the client's request, because without a connection it blocks. A second
        // call skips the join and returns the same text.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    // Serves a single connection and a single request, then ends the thread. It reads until the
    // head and the announced body are complete, so that the reply is not sent while the client is
    // still writing.
    void serve()
    {
        int client = ::accept(fd_, nullptr, nullptr);
        // Reached when the destructor shuts the listening socket down before a client came.
        if (client < 0) return;
        char buffer[65536];
        // npos means that the head is still incomplete; afterwards this is the size of the whole
        // request in bytes.
        std::size_t expected = std::string::npos;
        while (expected == std::string::npos || request_.size() < expected) {
            ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // The peer closed or the read failed: what has arrived so far is kept and still
            // answered.
            if (n <= 0) break;
            request_.append(buffer, static_cast<std::size_t>(n));
            // Searches all the gathered text and not just the new bytes, because the blank line
            // may be split between two reads.
            auto end = request_.find("\r\n\r\n");
            if (expected == std::string::npos && end != std::string::npos) {
                std::string head = request_.substr(0, end);
                // Header names may come in any case, so the search uses a lower-case copy;
                // request_ keeps the bytes as they were sent.
                for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                auto at = head.find("content-length: ");
                // 16 is the length of "content-length: ". Without that header the body counts as
                // empty, and the request ends with its head.
                std::size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
                // With the blank line found at 200 and a length of 350, the request is complete at
                // 200 + 4 + 350 = 554 bytes.
                expected = end + 4 + length;
            }
        }
        ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(client);
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::string request_;
};

// Gives each test its own rig and a client bound to the first development account, signed in
// before the test body runs. The members are built in the order written, so the rig has to stay
// first.
class VantriSupport : public ::testing::Test {
protected:
    test::PortalRig rig;
    std::shared_ptr<VantriClient> shared = rig.makeClient();
    // Asks for the account again instead of using key0, which is declared below and not yet built
    // at this point.
    std::shared_ptr<VantriClient> client = shared->forWallet(test::devAccount(0).address); // key0's requests
    test::DevAccount key0 = test::devAccount(0);

    void SetUp() override
    {
        // This is the first sign-in that rig.signIns() counts, so the upload tests start from 1.
        // The signer is passed in directly, and rig.providerCalls stays at 0.
        client->signAndConnect(key0.address, "bsc", key0.signer().sign);
    }
    // The flag reconnect decides whether a 401 or 403 leads to a new sign-in and a repeat or is
    // reported at once.
    Outcome upload(const std::string& name, const std::string& type, const std::string& bytes, bool reconnect = true)
    {
        return outcomeOf([&] { return client->uploadSupportAttachment(name, type, asBytes(bytes), reconnect); });
    }
};

} // namespace

// Checks the requests alone, so ids such as 501 need no matching state. Two differences matter:
// addSupportMessage leaves out the key "body" when there is no text but sends an empty text as it
// is, while rateSupportTicket sends a missing note as null. Ids that are texts are escaped, so
// "a/b c" becomes a%2Fb%20c and its slash can't start a new path segment.
TEST_F(VantriSupport, EveryEndpointSendsItsRequestShape)
{
    // Each row holds a name, the call, and the method, path and body expected of it; an empty body
    // text stands for a request without one.
    rig.expectRequests({
        {"supportTickets", [&] { client->supportTickets(); }, "GET", p + "support/tickets", ""},
        {"createSupportTicket", [&] { client->createSupportTicket("Help", "It broke", array(R"([{"id":"att_1"}])")); },
         "POST", p + "support/tickets", R"({"subject":"Help","description":"It broke","attachments":[{"id":"att_1"}]})"},
        {"supportTicket", [&] { client->supportTicket(501); }, "GET", p + "support/tickets/501", ""},
        {"addSupportMessage without a body", [&] { client->addSupportMessage(501, std::nullopt, {}); }, "POST",
         p + "support/tickets/501/messages", R"({"attachments":[]})"},
        {"addSupportMessage with an empty body", [&] { client->addSupportMessage(501, "", {}); }, "POST",
         p + "support/tickets/501/messages", R"({"attachments":[],"body":""})"},
        {"addSupportMessage with both", [&] { client->addSupportMessage(501, "Thanks", array(R"([{"id":"att_2"}])")); },
         "POST", p + "support/tickets/501/messages", R"({"attachments":[{"id":"att_2"}],"body":"Thanks"})"},
        {"closeSupportTicket", [&] { client->closeSupportTicket(501); }, "POST", p + "support/tickets/501/close", ""},
        {"rateSupportTicket without a note", [&] { client->rateSupportTicket(502, 4, std::nullopt); }, "POST",
         p + "support/tickets/502/feedback", R"({"rating":4,"note":null})"},
        {"rateSupportTicket with a note", [&] { client->rateSupportTicket(502, 5, "Quick"); }, "POST",
         p + "support/tickets/502/feedback", R"({"rating":5,"note":"Quick"})"},
        {"supportUnreadCount", [&] { client->supportUnreadCount(); }, "GET", p + "support/unread-count", ""},
        {"announcements", [&] { client->announcements(); }, "GET", p + "announcements", ""},
        {"markAnnouncementRead keeps one segment", [&] { client->markAnnouncementRead("a/b c"); }, "POST",
         p + "announcements/a%2Fb%20c/read", ""},
        {"markAnnouncementRead", [&] { client->markAnnouncementRead("fees-2026-12"); }, "POST",
         p + "announcements/fees-2026-12/read", ""},
        {"activeFeedback", [&] { client->activeFeedback(); }, "GET", p + "feedback/active", ""},
        {"submitFeedback",
         [&] { client->submitFeedback(*parsed(R"({"cycle_id":"2026-q4","answers":{"satisfaction":4}})").object()); },
         "POST", p + "feedback/submit", R"({"cycle_id":"2026-q4","answers":{"satisfaction":4}})"},
        {"refundDeposit escapes its id", [&] { client->refundDeposit("a/b 1"); }, "POST", p + "deposits/a%2Fb%201/refund",
         ""},
    });
    // The envelope's "data" as it came; null when there is none.
    rig.portal.reply("GET", p + "support/unread-count", 200, R"({"ok":true})");
    // A missing "data" gives the same result as an explicit null below, so callers have one case
    // to handle.
    EXPECT_TRUE(client->supportUnreadCount().isNull());
    rig.portal.reply("GET", p + "support/unread-count", 200, R"({"ok":true,"data":null})");
    EXPECT_TRUE(client->supportUnreadCount().isNull());
    rig.portal.reply("GET", p + "support/unread-count", 200, R"({"ok":true,"data":"7"})");
    // The text "7" stays a text: the client neither turns it into a number nor insists on an
    // object with a count.
    EXPECT_EQ(client->supportUnreadCount(), Json("7"));
}

TEST_F(VantriSupport, TicketsFromOpeningToRating)
{
    EXPECT_EQ(client->supportUnreadCount(), parsed(R"({"count":1})"));
    // Copied into a Json of its own, because the answer that find() points into is gone after this
    // statement.
    Json tickets = *client->supportTickets().find("tickets");
    // Stops the test on a wrong size, since the lines below dereference the elements 0 to 2
    // unchecked.
    ASSERT_EQ(tickets.size(), 3u);
    EXPECT_EQ(*tickets.at(0)->find("ticket_id"), Json(501)); // the most recently active first
    EXPECT_EQ(*tickets.at(0)->find("unread_count_user"), Json(1));
    EXPECT_EQ(*tickets.at(2)->find("feedback_rating"), Json(5));
    EXPECT_EQ(*tickets.at(2)->find("feedback_note"), Json("Clear answer, thank you."));
    EXPECT_EQ(*tickets.at(1)->find("closed_by"), Json("support"));

    // Reading a ticket reads its replies.
    const Json seeded = client->supportTicket(501);
    ASSERT_EQ(seeded.find("messages")->size(), 2u);
    EXPECT_EQ(*seeded.find("messages")->at(1)->find("sender_kind"), Json("support"));
    EXPECT_EQ(*seeded.find("messages")->at(1)->find("attachments")->at(0)->find("mime_type"), Json("application/pdf"));
    // Ticket 501 held the only unread reply, so fetching it empties the total.
    EXPECT_EQ(client->supportUnreadCount(), parsed(R"({"count":0})"));

    // The object that the upload returns is itself the attachment to pass on, so it is kept whole.
    Json file = upload("receipt.png", "image/png", "\x89PNG bytes").data;
    // The subject carries blanks at both ends to show below that it is stored trimmed.
    Json ticket = client->createSupportTicket("  Refund missing ", "The refund of deposit 9002 has not arrived.",
                                              JsonArray{file});
    const int64_t id = *ticket.find("ticket")->find("ticket_id")->exactInt64();
    EXPECT_EQ(*ticket.find("ticket")->find("subject"), Json("Refund missing"));
    EXPECT_EQ(*ticket.find("ticket")->find("status"), Json("open"));
    // The attachment comes back with all the fields the upload gave, not just its id.
    EXPECT_EQ(*ticket.find("messages")->at(0)->find("attachments")->at(0), file);
    EXPECT_EQ(*client->supportUnreadCount().find("count"), Json(1)); // the desk's acknowledgement

    // Holds the call unrun, so that a table can be built first and each refusal tried in turn. The
    // lambdas refer to the test's locals and must not outlive them.
    struct Refusal {
        std::string name;
        std::function<Json()> call;
        int status;
        std::string message;
    };
    // These are tried while the ticket is still open; the rating is refused for that reason alone,
    // as 4 is within the range.
    const std::vector<Refusal> beforeClosing = {
        {"an empty message", [&] { return client->addSupportMessage(id, std::nullopt, {}); }, 400,
         "A message needs text or an attachment"},
        {"a blank message", [&] { return client->addSupportMessage(id, "  ", {}); }, 400,
         "A message needs text or an attachment"},
        {"someone else's attachment", [&] { return client->addSupportMessage(id, "x", array(R"([{"id":"att_99"}])")); },
         400, "Unknown attachment"},
        {"a rating of an open ticket", [&] { return client->rateSupportTicket(id, 4, std::nullopt); }, 409,
         "Rate a ticket once it is closed"},
        {"an unknown ticket", [&] { return client->supportTicket(7); }, 404, "Ticket not found"},
        {"a ticket without a subject", [&] { return client->createSupportTicket(" ", "text", {}); }, 400,
         "Enter a subject of at most 120 characters"},
    };
    for (const Refusal& r : beforeClosing) {
        Outcome out = outcomeOf(r.call);
        EXPECT_EQ(out.status, r.status) << r.name;
        EXPECT_EQ(out.message, r.message) << r.name;
    }
    // Picks the text of the newest message. The detail must hold at least one, or size() - 1 would
    // wrap round.
    const auto lastBody = [](const Json& detail) { return *detail.find("messages")->at(detail.find("messages")->size() - 1)->find("body"); };
    EXPECT_EQ(lastBody(client->addSupportMessage(id, "Here is the hash.", {})), Json("Here is the hash."));
    // An attachment is enough for a message; its missing text reads back as null and not as an
    // empty text.
    EXPECT_EQ(lastBody(client->addSupportMessage(id, std::nullopt, JsonArray{file})), Json());

    const Json closed = *client->closeSupportTicket(id).find("ticket");
    EXPECT_EQ(*closed.find("status"), Json("closed"));
    EXPECT_EQ(*closed.find("closed_by"), Json("user"));
    EXPECT_TRUE(closed.find("closed_at")->isString());
    // The rating of 6 is tried only now, so that its range is the one thing wrong with it and an
    // open ticket can't explain the refusal.
    const std::vector<Refusal> afterClosing = {
        {"closing twice", [&] { return client->closeSupportTicket(id); }, 409, "This ticket is closed already"},
        {"writing to a closed ticket", [&] { return client->addSupportMessage(id, "more", {}); }, 409,
         "This ticket is closed"},
        {"a rating out of range", [&] { return client->rateSupportTicket(id, 6, std::nullopt); }, 400,
         "rating must be a whole number from 1 to 5"},
    };
    for (const Refusal& r : afterClosing) {
        Outcome out = outcomeOf(r.call);
        EXPECT_EQ(out.status, r.status) << r.name;
        EXPECT_EQ(out.message, r.message) << r.name;
    }
    const Json rated = *client->rateSupportTicket(id, 4, std::nullopt).find("ticket");
    EXPECT_EQ(*rated.find("ticket_id"), Json(id));
    EXPECT_EQ(*rated.find("feedback_rating"), Json(4));
    EXPECT_EQ(*rated.find("feedback_note"), Json());
    EXPECT_TRUE(rated.find("feedback_submitted_at")->isString());
    // A ticket takes one rating; a second one with a valid value is a conflict and not a bad
    // request.
    EXPECT_EQ(outcomeOf([&] { return client->rateSupportTicket(id, 5, "again"); }).status, 409);

    // Another wallet sees none of it.
    const auto key1 = test::devAccount(1);
    // Sessions are kept by address, so signing in through the client bound to key0 still opens the
    // session that the client for key1 uses below.
    client->signAndConnect(key1.address, "bsc", key1.signer().sign);
    const auto theirs = shared->forWallet(key1.address);
    EXPECT_EQ(theirs->supportTickets(), parsed(R"({"tickets":[]})"));
    // Someone else's ticket gives the same 404 as the unknown ticket 7 above, which does not
    // reveal that it exists.
    EXPECT_EQ(outcomeOf([&] { return theirs->supportTicket(id); }).status, 404);
}

TEST_F(VantriSupport, AnnouncementsAndTheFeedbackSurvey)
{
    // Fetches the list anew on each call, so is_read shows the state at that moment and not the
    // one held in data.
    auto item = [&](std::size_t index) -> Json { return *client->announcements().find("announcements")->at(index); };
    Json data = client->announcements();
    ASSERT_EQ(data.find("announcements")->size(), 5u);
    EXPECT_EQ(*data.find("unread_count"), Json(4));
    EXPECT_EQ(*item(0).find("announcement_id"), Json("fees-2026-12"));
    EXPECT_EQ(*item(0).find("is_read"), Json(false));
    EXPECT_EQ(client->markAnnouncementRead("fees-2026-12"), parsed(R"({"announcement_id":"fees-2026-12","is_read":true})"));
    EXPECT_EQ(*item(0).find("is_read"), Json(true));
    EXPECT_EQ(*item(1).find("is_read"), Json(false));
    // Marking one announcement takes the count from 4 to 3; the check on the next item shows that
    // the others keep their state.
    EXPECT_EQ(*client->announcements().find("unread_count"), Json(3));
    Outcome unknown = outcomeOf([&] { return client->markAnnouncementRead("a/b c"); });
    EXPECT_EQ(unknown.status, 404);

    // The seed's wallet answered the survey before: its answers come with the cycle.
    Json active = client->activeFeedback();
    EXPECT_EQ(*active.find("cycle")->find("cycle_id"), Json(12));
    EXPECT_EQ(*active.find("already_submitted"), Json(true));
    EXPECT_EQ(active.find("previous_submission")->find("category_notes")->dump(),
              R"({"experience":"Charts load slowly on the first visit."})");
    struct Case {
        std::string payload;
        int status;
        std::string message;
    };
    // Each payload breaks a different rule. In the third the value "4" is a text, and it is
    // refused even though it reads as a number within the range. In the second no question is
    // answered, and the message names the first one.
    const std::vector<Case> refused = {
        {R"({"cycle_id":11,"responses":[]})", 400, "cycle_id must name the open survey"},
        {R"({"cycle_id":12,"responses":[]})", 400, R"(Answer "The portal makes my positions easy to follow.")"},
        {R"({"cycle_id":12,"responses":[{"question_version_id":101,"scale_value":"4"}]})", 400,
         R"("The portal makes my positions easy to follow." takes a whole number from 1 to 5)"},
        {R"({"cycle_id":12,"responses":[{"question_version_id":999,"scale_value":4}]})", 400,
         "Each response names a question of the survey"},
        {R"({"cycle_id":12})", 400, "responses must be an array"},
    };
    for (const Case& c : refused) {
        Outcome out = outcomeOf([&] { return client->submitFeedback(*parsed(c.payload).object()); });
        EXPECT_EQ(out.status, c.status) << c.payload;
        EXPECT_EQ(out.message, c.message) << c.payload;
    }
    // The adjacent literals join into one payload, and the object is copied because the parsed
    // value lasts only for this statement.
    const JsonObject answers = *parsed(R"({"cycle_id":12,"category_notes":{},"responses":[)"
                                       R"({"question_version_id":101,"scale_value":5},{"question_version_id":102,"scale_value":10},)"
                                       R"({"question_version_id":201,"selected_values":["Better reports"]}]})")
                                    .object();
    EXPECT_EQ(client->submitFeedback(answers), parsed(R"({"cycle_id":12,"submitted":true})"));
    // Again while the cycle is open: the latest answers are the ones read back.
    EXPECT_EQ(client->submitFeedback(answers), parsed(R"({"cycle_id":12,"submitted":true})"));
    // The list that was sent comes back keyed by question version: the response for 101 with the
    // value 5 turns into "101":{"scale_value":5}. Comparing the dumped text also fixes the order
    // of the keys.
    EXPECT_EQ(client->activeFeedback().find("previous_submission")->dump(),
              R"({"responses_by_version":{"101":{"scale_value":5},"102":{"scale_value":10},)"
              R"("201":{"selected_values":["Better reports"]}},"category_notes":{}})");
    // Out of the survey's window there is none.
    rig.state.advance(std::chrono::hours(24 * 200));
    // The clock has moved 24 * 200 = 4800 hours, which is 200 days. The answer is still a success,
    // with a null cycle in place of the survey.
    EXPECT_TRUE(client->activeFeedback().find("cycle")->isNull());
}

TEST_F(VantriSupport, UploadSendsExactlyOnePartWithTheTokenOnly)
{
    const std::string answer = R"({"ok":true,"data":{"id":"att_7"}})";
    // The length is computed from the answer, and the connection is announced as closing because
    // RawCapture hangs up after one reply.
    RawCapture capture("HTTP/1.1 201 Created\r\nContent-Type: application/json\r\nContent-Length: " +
                       std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer);
    // A second client at the capture's address that shares the rig's sessions, so the token from
    // SetUp goes out without a new sign-in.
    VantriClient direct(capture.url(), std::make_shared<URLSession>(), rig.sessions);
    // The explicit length is needed: the text holds a zero byte after eight others, where a plain
    // literal would end. That byte, the line breaks and the 0xff must all arrive unchanged.
    const std::string bytes("\x89PNG\r\n\x1a\n\0\xff", 10);
    Json data = direct.forWallet(key0.address)->uploadSupportAttachment("my \"shot\"\r\n.png", "image/png\r\nX-Injected: 1", asBytes(bytes));
    EXPECT_EQ(data, parsed(R"({"id":"att_7"})"));

    const std::string request = capture.request();
    const auto headEnd = request.find("\r\n\r\n");
    const std::string head = request.substr(0, headEnd);
    const std::string body = request.substr(headEnd + 4);
    // With the position 0, rfind tests only whether the head starts with this text.
    EXPECT_EQ(head.rfind("POST /api/v2/portal/support/upload HTTP/1.1\r\n", 0), 0u) << head;
    const std::string marker = "Content-Type: multipart/form-data; boundary=";
    const auto at = head.find(marker);
    ASSERT_NE(at, std::string::npos) << head;
    // 42 characters are the 6 of "kovra-" and 36 more, the length of a UUID written as text.
    const std::string boundary = head.substr(at + marker.size(), 42);
    ASSERT_EQ(boundary.rfind("kovra-", 0), 0u);
    EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF-", 6), std::string::npos);
    EXPECT_NE(head.find("\r\nX-Session-Token: " + *rig.sessions->token(key0.address) + "\r\n"), std::string::npos);
    // The session token alone tells the portal whose upload this is.
    EXPECT_EQ(head.find("X-Wallet-Address"), std::string::npos);
    // The line break in the given type must not open a header of its own.
    EXPECT_EQ(head.find("X-Injected"), std::string::npos);
    EXPECT_EQ(head.find("Cache-Control"), std::string::npos);
    // Compares the whole body, so extra parts or fields would fail too. In the name each quote
    // became "_" and the line break was dropped: my "shot", CR, LF, .png gives my _shot_.png. The
    // type with a line break was replaced as a whole by application/octet-stream.
    EXPECT_EQ(body, "--" + boundary + "\r\n" +
                        "Content-Disposition: form-data; name=\"file\"; filename=\"my _shot_.png\"\r\n" +
                        "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--" + boundary + "--\r\n");
}

TEST_F(VantriSupport, UploadStatusRules)
{
    // The field data counts only when ok is true; failStatus and message count only when it is
    // false.
    struct Case {
        std::string name;
        int status;
        std::string body;
        bool ok;
        Json data;
        int failStatus;
        std::string message;
    };
    // A 2xx answer succeeds unless its "ok" is the boolean false: a body that isn't JSON gives
    // null data, and the text "false" doesn't count as a refusal. A failure takes its text from
    // the body where there is one, and otherwise reads "Upload failed (413)" with the status in
    // it.
    const std::vector<Case> cases = {
        {"201 with a data object", 201, R"({"ok":true,"data":{"id":"att_3"}})", true, parsed(R"({"id":"att_3"})"), 0, ""},
        {"200 not JSON", 200, "stored", true, Json(), 0, ""},
        {"200 ok as a text", 200, R"({"ok":"false","data":1})", true, Json(1), 0, ""},
        {"200 ok false with a text error", 200, R"({"ok":false,"error":"Quota reached"})", false, Json(), 200,
         "Quota reached"},
        {"413 empty", 413, "", false, Json(), 413, "Upload failed (413)"},
        {"415 with a message", 415, R"({"message":"Only images"})", false, Json(), 415, "Only images"},
    };
    for (const Case& c : cases) {
        rig.portal.reply("POST", uploadPath, c.status, c.body);
        Outcome out = upload("a.png", "image/png", "x");
        EXPECT_EQ(out.ok, c.ok) << c.name;
        if (c.ok) EXPECT_EQ(out.data, c.data) << c.name;
        else {
            EXPECT_EQ(out.status, c.failStatus) << c.name;
            EXPECT_EQ(out.message, c.message) << c.name;
        }
    }
    // Runs the shared set of hostile answers against the upload; the function supplies the text
    // expected when an answer has no usable message.
    test::expectClientHostileAnswers(
        rig.portal, "POST", uploadPath, [](int status) { return "Upload failed (" + std::to_string(status) + ")"; },
        [&] { client->uploadSupportAttachment("a.png", "image/png", asBytes(std::string("x")), true); });
    // Still the one sign-in from SetUp, so none of these answers set off the retry.
    EXPECT_EQ(rig.signIns(), 1);
}

// The counts of sign-ins and requests add up over the whole test, so each block's numbers include
// those of the blocks before it.
TEST_F(VantriSupport, UploadSignsInOnceOnA401OrA403)
{
    // A 401, then the stand-in's own answer: one sign-in, one repeat.
    std::atomic<int> refusals{1};
    rig.portal.on("POST", uploadPath, [&](const httplib::Request& request, httplib::Response& response) {
        if (refusals-- > 0) {
            response.status = 401;
            return;
        }
        standin::answer(standin::RouteSet::standard(), rig.state, "portal", request, response);
    });
    Json file = upload("notes.txt", "text/plain", "hello").data;
    EXPECT_EQ(*file.find("filename"), Json("notes.txt"));
    // One from SetUp and one for the retry; the two uploads counted next are the refused one and
    // its repeat.
    EXPECT_EQ(rig.signIns(), 2);
    EXPECT_EQ(rig.count("POST", uploadPath), 2);

    // A 403 every time: one sign-in, one repeat, then the 403 of the repeat.
    rig.portal.reply("POST", uploadPath, 403, R"({"ok":false,"error":{"message":"Forbidden for uploads"}})");
    Outcome out = upload("a.png", "image/png", "x");
    EXPECT_EQ(out.status, 403);
    EXPECT_EQ(out.message, "Forbidden for uploads");
    // The second refusal does not lead to another sign-in, so the total grows by one, to 3, and
    // the uploads by two, to 4.
    EXPECT_EQ(rig.signIns(), 3);
    EXPECT_EQ(rig.count("POST", uploadPath), 4);
    // The token from the new sign-in was refused as well, so it is dropped too and the wallet ends
    // up signed out.
    EXPECT_FALSE(client->isAuthenticated());
    // One call for each of the two retries; the sign-in in SetUp brought its own signer.
    EXPECT_EQ(rig.providerCalls, 2);

    // Without reconnecting: the refusal at once, the token dropped, nobody asked to sign in.
    // The refused token is stored nowhere any more; a session opened at the portal is stored.
    EXPECT_FALSE(rig.sessions->token(key0.address));
    // Puts a working session in place without a sign-in, so the counts of 3 and 2 must hold to the
    // end of the test.
    rig.sessions->setToken(rig.state.openSession(key0.address), key0.address);
    // Without a session here, the later check that the client is signed out would prove nothing.
    ASSERT_TRUE(client->isAuthenticated());
    rig.portal.reply("POST", uploadPath, 401, "");
    out = upload("a.png", "image/png", "x", false);
    EXPECT_EQ(out.status, 401);
    EXPECT_EQ(out.message, "Upload failed (401)");
    EXPECT_FALSE(client->isAuthenticated());
    EXPECT_EQ(rig.signIns(), 3);
    EXPECT_EQ(rig.providerCalls, 2);
}

TEST_F(VantriSupport, TheStandInStoresUploadsForTheirWalletOnly)
{
    const std::string bytes = "%PDF-1.7 statement";
    Json file = upload("statement.pdf", "application/pdf", bytes).data;
    EXPECT_EQ(*file.find("filename"), Json("statement.pdf"));
    EXPECT_EQ(*file.find("mime_type"), Json("application/pdf"));
    // The size counts bytes of the content, here the length of the text that was sent.
    EXPECT_EQ(*file.find("size"), Json(static_cast<int64_t>(bytes.size())));
    // A path on the portal holding the file's key: whoever is shown it may fetch the file.
    const std::string url = *file.find("public_url")->string();
    // Cuts off the query with the key, which leaves a path that needs some other proof of access.
    const std::string path = url.substr(0, url.find('?'));
    ASSERT_EQ(path, "/api/v2/portal/support/attachments/" + *file.find("id")->string());

    // A plain HTTP client, so a request carries no session token unless the test adds one.
    httplib::Client http(rig.portal.url());
    auto shown = http.Get(url.c_str());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->status, 200);
    EXPECT_EQ(shown->body, bytes);
    auto guessed = http.Get((path + "?key=00").c_str());
    ASSERT_TRUE(guessed);
    // A wrong key gets a 404, the same answer as the other wallet's session below.
    EXPECT_EQ(guessed->status, 404);
    // The owner's session opens the file without the key.
    auto mine = http.Get(path.c_str(), {{"X-Session-Token", *rig.sessions->token(key0.address)}});
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, 200);
    EXPECT_EQ(mine->body, bytes);
    EXPECT_EQ(mine->get_header_value("Content-Type"), "application/pdf");

    const auto key1 = test::devAccount(1);
    client->signAndConnect(key1.address, "bsc", key1.signer().sign);
    // This session is valid, so the refusal comes from the owner of the file and not from a
    // missing sign-in.
    auto theirs = http.Get(path.c_str(), {{"X-Session-Token", *rig.sessions->token(key1.address)}});
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->status, 404);

    Outcome large = upload("video.mp4", "video/mp4", std::string(standin::SupportRoutes::maximumAttachmentBytes + 1, 'v'));
    EXPECT_EQ(large.status, 413);
    EXPECT_EQ(large.message, "File is too large (10 MB at most)");
    EXPECT_EQ(upload("empty.txt", "text/plain", "").message, "The file is empty");
}

TEST_F(VantriSupport, TheStandInTakesOneCleanFilePartOfAtMostTenMebibytes)
{
    httplib::Client http(rig.portal.url());
    const httplib::Headers token{{"X-Session-Token", *rig.sessions->token(key0.address)}};
    const std::string onePart = "Send one file in the form field \"file\"";
    const std::string unclean = "The file name holds characters a file name may not";
    struct Case {
        std::string name;
        // Each item lists the field name, the content, the file name and the type; an empty file
        // name makes it a plain field.
        httplib::MultipartFormDataItems items;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"two parts", {{"file", "a", "a.txt", "text/plain"}, {"file", "b", "b.txt", "text/plain"}}, onePart},
        {"a file and a field", {{"file", "a", "a.txt", "text/plain"}, {"note", "b", "", ""}}, onePart},
        {"another field name", {{"upload", "a", "a.txt", "text/plain"}}, onePart},
        {"a backslash in the name", {{"file", "a", "..\\a.txt", "text/plain"}}, unclean},
        {"a control character in the name", {{"file", "a", "a\x01.txt", "text/plain"}}, unclean},
        {"invalid UTF-8 in the name", {{"file", "a", "a\xff.txt", "text/plain"}}, unclean},
    };
    for (const Case& c : cases) {
        auto answer = http.Post(uploadPath.c_str(), token, c.items);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, 400) << c.name;
        // The message is searched for in its JSON form, where its quotes are escaped. Dropping the
        // first character removes the opening quote; the closing one stays, so the message in the
        // body must end at the same place.
        EXPECT_NE(answer->body.find(Json(c.message).dump().substr(1)), std::string::npos) << c.name << ": " << answer->body;
    }

    // Exactly the limit goes through and comes back byte for byte; one byte more does not.
    std::string limit(standin::SupportRoutes::maximumAttachmentBytes, 'b');
    // A zero byte at the start and an invalid UTF-8 byte at the end show that the content is
    // handled as bytes and neither cut short nor converted.
    limit.front() = '\0';
    limit.back() = '\xff';
    Outcome at = upload("exact.txt", "text/plain", limit);
    ASSERT_TRUE(at.ok) << at.message;
    // The address holds the file's key, so this request needs no token.
    auto back = http.Get(at.data.find("public_url")->string()->c_str());
    ASSERT_TRUE(back);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both large contents on a failure.
    EXPECT_TRUE(back->body == limit);
    EXPECT_EQ(upload("over.txt", "text/plain", limit + "x").status, 413);
    // The client's own rule makes any name acceptable.
    Outcome odd = upload("..\\odd\x01\xff\".txt", "text/plain", "x");
    ASSERT_TRUE(odd.ok) << odd.message;
    EXPECT_EQ(*odd.data.find("filename"), Json(".._odd\xef\xbf\xbd_.txt"));
}
