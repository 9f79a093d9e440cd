// The support page's model over the stand-in's desk: the portal session's wallet, the list and its
// poll, creating and opening a ticket, the conversation's poll, replies, closing and rating, and
// hostile answers.
#include <gtest/gtest.h>

#include "SupportApp.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

using namespace std::chrono_literals;

// Runs the page model and its open ticket against the desk, with time moved by hand through
// timers. Each test starts with open(), which signs in the first account and waits for the list.
// It then acts on the model, waits with until for the answer, and compares the model's state with
// the requests the portal logged. Scripted routes replace the desk's own answers until
// clearRoutes() restores them.
class SupportPage : public SupportApp {
protected:
    // Time for a request that a tick might have started to reach the stand-in (200 ms at most).
    static void settleNetwork()
    {
        // That no request was sent cannot be waited for, so a fixed time passes instead: twenty
        // rounds, each with a 10 ms sleep and up to 5 ms of event handling. Counting requests
        // straight after a tick could miss one still on its way.
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    Json lastBody(const std::string& path) const
    {
        // Walks a copy of the log from its newest entry, so the last POST to exactly this path
        // wins and GETs of the same path are passed over. The path is given without portalPath. A
        // null Json means that none was sent.
        const auto log = portal().portal.requests();
        for (auto it = log.rbegin(); it != log.rend(); ++it)
            if (it->method == "POST" && it->path == portalPath + path) return Json::parse(it->body);
        return Json();
    }
};

} // namespace

TEST_F(SupportPage, ListsTheWalletsTickets)
{
    SupportModel& desk = open();
    ASSERT_EQ(desk.tickets().size(), 3u);
    EXPECT_EQ(desk.countLine(), "3 tickets");
    EXPECT_EQ(desk.error(), "");
    EXPECT_EQ(SupportFormat::ticket(desk.tickets()[0]).subject, "Deposit from Ethereum still pending");
    EXPECT_EQ(SupportFormat::ticket(desk.tickets()[0]).badge, (SupportFormat::Badge{"NEW", "new"}));
    // openRow takes a position in the list, not a ticket id: row 2 is ticket 502.
    desk.openRow(2);
    // The ticket's detail comes with a request of its own, so both the model and the end of its
    // loading are awaited before detail() is dereferenced.
    ASSERT_TRUE(until([&] { return desk.ticket() && !desk.ticket()->loading(); }));
    EXPECT_EQ(desk.ticket()->ticketId(), 502);
    EXPECT_TRUE(desk.ticket()->detail()->ticket.feedbackGiven);
    desk.back();
    EXPECT_EQ(desk.ticket(), nullptr);
}

// The desk is the portal session's wallet's: with an active account that cannot sign in (no key),
// the page asks for the tickets of the wallet the session chose, not of the active key.
TEST_F(SupportPage, ListsTheTicketsOfThePortalSessionsWallet)
{
    WalletAccount watched = evmAccount(key1, "Watched");
    watched.privateKey = SecretString();
    // The account without a key comes first and index 0 makes it active, while key0 stays
    // available for signing in.
    store({watched, evmAccount(key0, "Main")}, 0);
    ASSERT_EQ(app->activeAccount().publicKey(), key1.address);
    SupportModel& desk = open();
    EXPECT_EQ(desk.error(), "");
    EXPECT_EQ(desk.tickets().size(), 3u);
    // The session's wallet is key0 although key1 is the active account, and the three tickets
    // above are key0's.
    EXPECT_EQ(portalHost->portal()->wallet(), std::optional<std::string>(key0.address));
}

TEST_F(SupportPage, HostileListAnswers)
{
    SupportModel& desk = open();
    struct Case {
        std::string name;
        int status;
        std::string body;
        std::size_t rows; // the previous three stay on a failure
        QString error;
    };
    // The cases share one page, so their order matters. The second empties the list, which is why
    // the failures after it keep a count of 0. Each case differs from the one before in its rows
    // or its error, so the wait can tell a new answer from the old one.
    const std::vector<Case> cases = {
        {"a list of no records", 200, R"({"ok":true,"data":{"tickets":["text",null,{"subject":null},7]}})", 4, ""},
        {"no tickets key", 200, R"({"ok":true,"data":{"items":[]}})", 0, ""},
        {"a server failure with words", 500, R"({"ok":false,"error":{"message":"  Desk offline\n"}})", 0, "Desk offline"},
        {"a server failure without words", 502, "<html>bad gateway</html>", 0, "Vantri API error: 502"},
        // The client reads a body that is no JSON as no data: an empty list.
        {"an answer that is not JSON", 200, R"({"ok":true,"data":)", 0, ""},
    };
    for (const Case& c : cases) {
        portal().portal.reply("GET", portalPath + "support/tickets", c.status, c.body);
        desk.loadTickets();
        // Rows are compared only when no error is expected, since a failure leaves the list as it
        // was.
        const auto shown = [&] {
            return desk.error() == c.error && (!c.error.isEmpty() || desk.tickets().size() == c.rows);
        };
        ASSERT_TRUE(until(shown)) << c.name << ": " << desk.error().toStdString();
        // A failure keeps the last list, and its count.
        EXPECT_EQ(desk.countLine(), c.error.isEmpty() ? QString("%1 tickets").arg(c.rows) : QString("0 tickets")) << c.name;
        if (c.name == "a list of no records") {
            // The first entry is the bare text "text". An entry that is no record still takes a
            // row, with the default badge.
            EXPECT_EQ(SupportFormat::ticket(desk.tickets()[0]).badge, (SupportFormat::Badge{"OPEN", "default"})) << c.name;
            desk.openRow(0); // no id: nothing opens
            EXPECT_EQ(desk.ticket(), nullptr);
        }
    }
}

TEST_F(SupportPage, CreatesReloadsAndOpensTheNewTicket)
{
    SupportModel& desk = open();
    desk.openSheet();
    // The new ticket's attachments and its refusals both go through these drafts. They are used
    // only while the sheet is open.
    SupportDrafts& drafts = *desk.sheetDrafts();
    drafts.pick({file("receipt.png", 64)});
    ASSERT_TRUE(until([&] { return settled(drafts, 1); }));
    const std::vector<std::tuple<QString, QString, QString>> refusals = {
        {"   ", "Text", "Subject and description are required."},
        {"Subject", "\n\n", "Subject and description are required."},
    };
    // Text of blanks or line breaks alone counts as missing. The refusal is there as soon as
    // create returns, so nothing is awaited.
    for (const auto& [subject, description, message] : refusals) {
        desk.create(subject, description);
        EXPECT_EQ(drafts.error(), message);
    }
    // Taken after the first load. The timers stand still in this test, so the difference counts
    // just the reload that follows the creation.
    const int loadsBefore = listLoads();
    desk.create("  Refund missing ", "Deposit 9002\nhas not arrived. ");
    EXPECT_TRUE(desk.creating());
    // The ticket opens last: once it is there, the sheet is closed and the list already reloaded
    // with its fourth entry.
    ASSERT_TRUE(until([&] { return desk.ticket() != nullptr; }));
    EXPECT_FALSE(desk.sheetOpen());
    EXPECT_FALSE(desk.creating());
    EXPECT_EQ(listLoads() - loadsBefore, 1);
    EXPECT_EQ(desk.tickets().size(), 4u);
    const Json sent = lastBody("support/tickets");
    // Blanks around the subject and description are cut off, while the line break inside the
    // description stays.
    EXPECT_EQ(*sent.find("subject"), Json("Refund missing"));
    EXPECT_EQ(*sent.find("description"), Json("Deposit 9002\nhas not arrived."));
    EXPECT_EQ(sent.find("attachments")->size(), 1u);
    // Opening the ticket starts another load, so its detail needs a second wait.
    ASSERT_TRUE(until([&] { return !desk.ticket()->loading(); }));
    EXPECT_EQ(desk.ticket()->detail()->ticket.subject, "Refund missing");
    // The description becomes the conversation's first message, and the sheet's files are attached
    // to it.
    EXPECT_EQ(desk.ticket()->detail()->messages[0].attachments[0].filename, "receipt.png");
}

TEST_F(SupportPage, AFailedCreationSaysWhyAndKeepsTheSheet)
{
    SupportModel& desk = open();
    // The desk's own words are shown trimmed, and a failure without words gives its status. A 201
    // whose data is a list holds no ticket, so it counts as a failure too.
    const std::vector<std::tuple<int, std::string, QString>> cases = {
        {400, R"({"ok":false,"error":{"message":" Enter a subject of at most 120 characters "}})", "Enter a subject of at most 120 characters"},
        {500, "", "Vantri API error: 500"},
        {201, R"({"ok":true,"data":[1]})", "Failed to create the ticket."},
    };
    for (const auto& [status, body, message] : cases) {
        portal().portal.reply("POST", portalPath + "support/tickets", status, body);
        desk.openSheet();
        desk.create("Subject", "Text");
        ASSERT_TRUE(until([&] { return !desk.creating(); }));
        EXPECT_TRUE(desk.sheetOpen());
        // The three messages differ, so one left from the previous round cannot pass here.
        EXPECT_EQ(desk.sheetDrafts()->error(), message);
        EXPECT_EQ(desk.ticket(), nullptr);
    }
}

TEST_F(SupportPage, PollsNeverOverlapAndTheNewestAnswerWins)
{
    SupportModel& desk = open();
    const int loadsAtStart = listLoads();
    portal().portal.reply("GET", portalPath + "support/tickets", 200, R"({"ok":true,"data":{"tickets":[{"ticket_id":8},{"ticket_id":9}]}})");
    // The list is polled every 30 s, so this fires exactly one load.
    timers.advance(30s);
    ASSERT_TRUE(until([&] { return desk.tickets().size() == 2u; }));
    EXPECT_EQ(listLoads(), loadsAtStart + 1);

    // A load held under way: ticks start nothing more.
    Gate gate;
    // The held answer is an empty list: were it accepted later, the page would show no tickets
    // instead of one.
    hold("GET", portalPath + "support/tickets", gate, 200, R"({"ok":true,"data":{"tickets":[]}})");
    timers.advance(30s);
    ASSERT_TRUE(until([&] { return gate.arrived() == 1; }));
    // Three more poll intervals pass while the load is held.
    timers.advance(90s);
    settleNetwork();
    // One poll that was answered and one that is held; the three ticks since added nothing.
    EXPECT_EQ(listLoads(), loadsAtStart + 2);
    // "Try again" meanwhile is newer: the held answer is dropped.
    portal().portal.reply("GET", portalPath + "support/tickets", 200,
                          R"({"ok":true,"data":{"tickets":[{"ticket_id":9,"subject":"Newest"}]}})");
    // Unlike a tick, an explicit load starts even while another is running.
    desk.loadTickets();
    // Opened only after the newer load began, so the older answer arrives when it is already out
    // of date.
    gate.open();
    ASSERT_TRUE(until([&] { return desk.tickets().size() == 1u; }));
    // Gives the dropped answer one more chance to arrive before the list is checked again.
    QCoreApplication::processEvents();
    EXPECT_EQ(SupportFormat::ticket(desk.tickets()[0]).subject, "Newest");

    // The open ticket reloads every 10 s, one load at a time.
    portal().portal.clearRoutes();
    // With the routes cleared, the desk's own ticket 501 answers the first load, before its polls
    // are held.
    TicketModel& ticket = openTicket(501);
    const int detailBefore = portalRequests("GET", "support/tickets/501");
    Gate held;
    hold("GET", portalPath + "support/tickets/501", held, 200, R"({"ok":true,"data":{"ticket":{"subject":"Held"}}})");
    timers.advance(10s);
    ASSERT_TRUE(until([&] { return held.arrived() == 1; }));
    // Three more ticket ticks, none of which may add to the one request under way.
    timers.advance(30s);
    settleNetwork();
    EXPECT_EQ(portalRequests("GET", "support/tickets/501") - detailBefore, 1);
    held.open();
    // No newer load replaced this one, so its answer must be taken, however late it is.
    ASSERT_TRUE(until([&] { return ticket.detail() && ticket.detail()->ticket.subject == "Held"; }));
}

TEST_F(SupportPage, AReplyWithTextAndTwoAttachments)
{
    open();
    TicketModel& ticket = openTicket(501);
    ASSERT_EQ(ticket.detail()->messages.size(), 2u);
    EXPECT_EQ(ticket.detail()->messages[1].attachments.size(), 2u);

    // Text of blanks alone with no file is nothing to send.
    ticket.setBody("  \n ");
    ticket.send();
    EXPECT_EQ(ticket.composerError(), "Write a message or attach at least one file.");
    // While a file uploads, nothing is sent.
    Gate gate;
    hold("POST", uploadPath, gate, 201, R"({"ok":true,"data":{"id":"att_held"}})");
    ticket.drafts().pick({file("held.png", 10)});
    // Waits until the upload has really reached the portal, so the refusals below meet a running
    // upload rather than one about to start.
    ASSERT_TRUE(until([&] { return gate.arrived() == 1 && ticket.drafts().uploading(); }));
    EXPECT_FALSE(ticket.canSend());
    const int repliesBefore = portalRequests("POST", "support/tickets/501/messages");
    ticket.setBody("Too early");
    // Refused outright, not queued: the count of replies is still the same after the upload ends.
    ticket.send();
    EXPECT_EQ(ticket.composerError(), "Please wait for attachments to finish uploading.");
    gate.open();
    ASSERT_TRUE(until([&] { return settled(ticket.drafts(), 1); }));
    EXPECT_EQ(portalRequests("POST", "support/tickets/501/messages"), repliesBefore);
    // The id "att_held" came from the held route and not from the desk, so this draft goes before
    // the real reply is sent.
    ticket.drafts().remove(ticket.drafts().drafts()[0].id);
    portal().portal.clearRoutes();

    ticket.drafts().pick({file("a.png", 10), file("b.pdf", 10)});
    ASSERT_TRUE(until([&] { return settled(ticket.drafts(), 2); }));
    ticket.setBody("  Here are the receipts.\nThanks ");
    ticket.send();
    EXPECT_TRUE(ticket.sending());
    ASSERT_TRUE(until([&] { return !ticket.sending(); }));
    EXPECT_EQ(ticket.problem(), "");
    // A reply that succeeded empties the composer, both text and drafts; one that failed keeps the
    // text for another try.
    EXPECT_EQ(ticket.body(), "");
    EXPECT_TRUE(ticket.drafts().drafts().empty());
    EXPECT_EQ(ticket.composerError(), "");
    // The new message is in the conversation by the time sending ends, which makes 2 + 1 = 3.
    ASSERT_EQ(ticket.detail()->messages.size(), 3u);
    EXPECT_EQ(ticket.detail()->messages[2].body, "Here are the receipts.\nThanks");
    EXPECT_EQ(ticket.detail()->messages[2].attachments.size(), 2u);
    EXPECT_EQ(*lastBody("support/tickets/501/messages").find("body"), Json("Here are the receipts.\nThanks"));
}

TEST_F(SupportPage, AFailedReplyShowsTheErrorAndKeepsTheText)
{
    SupportModel& desk = open();
    TicketModel& ticket = openTicket(501);
    // A 409 with words stands for a reply the desk turns down.
    portal().portal.reply("POST", portalPath + "support/tickets/501/messages", 409,
                          R"({"ok":false,"error":{"message":"This ticket is closed"}})");
    ticket.setBody("Still there?");
    const int listBefore = listLoads();
    ticket.send();
    ASSERT_TRUE(until([&] { return !ticket.sending(); }));
    EXPECT_EQ(ticket.problem(), "This ticket is closed");
    EXPECT_EQ(ticket.body(), "Still there?");
    // A failed reply changes nothing on the desk, so the list is not loaded again.
    EXPECT_EQ(listLoads(), listBefore);
    // The next load brings the conversation back with the text still there.
    portal().portal.clearRoutes();
    // One ticket poll. Its successful answer clears the problem but must leave the unsent text
    // alone.
    timers.advance(10s);
    ASSERT_TRUE(until([&] { return ticket.problem().isEmpty(); }));
    EXPECT_EQ(ticket.body(), "Still there?");
    (void)desk;
}

TEST_F(SupportPage, ClosesThenRates)
{
    SupportModel& desk = open();
    TicketModel& ticket = openTicket(501);
    const int listBefore = listLoads();
    ticket.close();
    ASSERT_TRUE(until([&] { return ticket.detail()->ticket.closed; }));
    EXPECT_EQ(ticket.detail()->messages.size(), 2u); // the messages stay
    // Closing changes the ticket's row as well, so the list is loaded once more. That load may
    // come after the detail, hence the wait.
    EXPECT_TRUE(until([&] { return listLoads() == listBefore + 1; }));

    // A closed ticket cannot be rated until a number of stars is chosen.
    EXPECT_FALSE(ticket.canRate());
    ticket.setRating(4);
    ticket.setNote("   ");
    ticket.rate();
    EXPECT_TRUE(ticket.savingFeedback());
    ASSERT_TRUE(until([&] { return !ticket.savingFeedback(); }));
    // The whole body is compared: a note of blanks goes out as null, not as an empty text.
    EXPECT_EQ(lastBody("support/tickets/501/feedback"), Json::parse(R"({"rating":4,"note":null})"));
    EXPECT_TRUE(ticket.detail()->ticket.feedbackGiven);
    EXPECT_EQ(SupportFormat::litStars(ticket.detail()->ticket.feedbackRating), 4);

    // A second rating is refused by the desk: the page's error, the form's values kept.
    ticket.setRating(5);
    ticket.rate();
    ASSERT_TRUE(until([&] { return !ticket.savingFeedback(); }));
    // The desk's refusal lands in the ticket's problem, while the chosen 5 stays in the form.
    EXPECT_EQ(ticket.problem(), "This ticket is rated already");
    EXPECT_EQ(ticket.rating(), 5);
    // Closing twice: the desk's words.
    ticket.close();
    // The problem still holds the rating's refusal at first, so the wait is for these exact words
    // rather than for any problem.
    ASSERT_TRUE(until([&] { return ticket.problem() == "This ticket is closed already"; }));
    (void)desk;
}
