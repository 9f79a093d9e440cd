// The support desk's rules from tables: dates against node's Intl, addresses against WHATWG URL,
// badges, types, counts, stars and the readers of loose ticket records.
#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "Vantri/SupportFormat.hpp"

using namespace kovra;

namespace {

Json parsed(const std::string& text)
{
    return Json::parse(text);
}

// Restores the zone the other tests see.
class ZoneScope {
public:
    explicit ZoneScope(const std::string& zone) : saved_(SupportFormat::timeZone()) { SupportFormat::setTimeZone(zone); }
    ~ZoneScope() { SupportFormat::setTimeZone(saved_); }

private:
    std::string saved_;
};

} // namespace

TEST(SupportFormat, TimestampsMatchIntlInEveryZone)
{
    const auto cases = test::fixture("vantri/support-format.json").at("timestamps");
    ASSERT_GT(cases.size(), 30u);
    for (const auto& c : cases) {
        ZoneScope zone(c.at("zone").get<std::string>());
        const Json text(c.at("text").get<std::string>());
        EXPECT_EQ(SupportFormat::timestamp(&text), c.at("shown").get<std::string>()) << c.dump();
    }
}

TEST(SupportFormat, TimestampsOneHourEastAndOfValuesThatAreNoDateText)
{
    const Json march("2025-03-05T14:07:09Z");
    {
        ZoneScope zone("UTC");
        EXPECT_EQ(SupportFormat::timestamp(&march), "05/03/2025, 14:07:09");
    }
    {
        ZoneScope zone("Etc/GMT-1"); // one hour east, no daylight saving
        EXPECT_EQ(SupportFormat::timestamp(&march), "05/03/2025, 15:07:09");
    }
    ZoneScope zone("UTC");
    const std::vector<std::pair<std::string, Json>> empty = {
        {"an epoch number", Json(int64_t{1741183629000})},
        {"zero", Json(0)},
        {"null", Json()},
        {"the empty text", Json("")},
        {"a word", Json("yesterday")},
        {"a month out of range", Json("2025-13-01T00:00:00Z")},
        {"true", Json(true)},
        {"an object", parsed(R"({"at":"2025-03-05T14:07:09Z"})")},
    };
    for (const auto& [name, value] : empty) EXPECT_EQ(SupportFormat::timestamp(&value), "") << name;
    EXPECT_EQ(SupportFormat::timestamp(nullptr), "");
    const Json before1970("1960-01-02T03:04:05Z");
    EXPECT_EQ(SupportFormat::timestamp(&before1970), "02/01/1960, 03:04:05");
}

TEST(SupportFormat, Badges)
{
    const std::vector<std::tuple<std::string, SupportFormat::Badge>> cases = {
        {R"({"unread_count_user":"2","status":"closed"})", {"NEW", "new"}},
        {R"({"unread_count_user":1,"status":"open"})", {"NEW", "new"}},
        {R"({})", {"OPEN", "default"}},
        {R"({"status":"Closed"})", {"CLOSED", "default"}},
        {R"({"status":"open","unread_count_user":0})", {"OPEN", "open"}},
        {R"({"status":"closed","unread_count_user":-3})", {"CLOSED", "closed"}},
        {R"({"status":"pending","unread_count_user":"x"})", {"PENDING", "default"}},
        {R"({"status":null})", {"OPEN", "default"}},
        {R"({"status":""})", {"OPEN", "default"}},
        {R"({"status":false})", {"OPEN", "default"}},
        {R"({"status":"straße"})", {"STRASSE", "default"}},
        {R"({"unread_count_user":"Infinity","status":"open"})", {"OPEN", "open"}},
    };
    for (const auto& [ticket, expected] : cases) EXPECT_EQ(SupportFormat::badge(parsed(ticket)), expected) << ticket;
}

TEST(SupportFormat, AttachmentAddressesMatchWHATWGForOrdinaryReferences)
{
    const auto cases = test::fixture("vantri/support-format.json").at("addresses");
    ASSERT_GT(cases.size(), 40u);
    for (const auto& c : cases) {
        const Json reference(c.at("reference").get<std::string>());
        EXPECT_EQ(SupportFormat::attachmentURL(&reference, c.at("origin").get<std::string>()),
                  c.at("resolved").get<std::string>())
            << c.dump();
    }
}

TEST(SupportFormat, AttachmentAddressesOfOddValues)
{
    const std::string origin = "https://portal.example";
    const std::vector<std::tuple<std::string, Json, std::string>> cases = {
        {"a number", Json(42), ""},
        {"the empty text", Json(""), ""},
        {"null", Json(), ""},
        {"a text with a blank comes back as it is", Json("/a b.png"), "/a b.png"},
        {"a broken escape comes back as it is", Json("/a%zz.png"), "/a%zz.png"},
        {"another scheme keeps its own form", Json("javascript:alert(1)"), "javascript:alert(1)"},
        {"a file address", Json("file:///etc/passwd"), "file:///etc/passwd"},
        {"dot segments do not climb above the root", Json("/../../etc/passwd"), "https://portal.example/etc/passwd"},
    };
    for (const auto& [name, value, expected] : cases) EXPECT_EQ(SupportFormat::attachmentURL(&value, origin), expected) << name;
    EXPECT_EQ(SupportFormat::attachmentURL(nullptr, origin), "");
}

TEST(SupportFormat, MimeTypesByExtension)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Report.PDF", "application/pdf"}, {"photo.jpeg.exe", ""}, {"archive.tar.gz", ""}, {"README", ""},
        {"a.jpg", "image/jpeg"}, {"a.JFIF", "image/jpeg"}, {"a.pjpeg", "image/jpeg"}, {"a.pjp", "image/jpeg"},
        {"a.jpe", ""}, {"shot.png", "image/png"}, {"x.webp", "image/webp"}, {"t.csv", "text/csv"},
        {"notes.txt", "text/plain"}, {"notes.text", "text/plain"}, {"dir.pdf/file", ""}, {"trailing.", ""},
        {"/home/u/Documents/scan.Pdf", "application/pdf"},
    };
    for (const auto& [name, type] : cases) {
        EXPECT_EQ(SupportFormat::mimeType(name), type) << name;
        EXPECT_TRUE(type.empty() || SupportFormat::acceptedTypes().contains(type)) << name;
    }
    EXPECT_EQ(SupportFormat::acceptedTypes().size(), 6u);
    EXPECT_FALSE(SupportFormat::acceptedTypes().contains("IMAGE/PNG"));
}

TEST(SupportFormat, LimitsCountsIdsAndStars)
{
    EXPECT_EQ(SupportFormat::maxBytes, 10'485'760u);
    EXPECT_EQ(SupportFormat::maxAttachments, 3u);
    EXPECT_EQ(SupportFormat::listPoll, std::chrono::seconds(30));
    EXPECT_EQ(SupportFormat::detailPoll, std::chrono::seconds(10));

    const std::vector<std::pair<std::size_t, std::string>> counts = {{0, "0 tickets"}, {1, "1 ticket"}, {2, "2 tickets"}, {11, "11 tickets"}};
    for (const auto& [n, text] : counts) EXPECT_EQ(SupportFormat::countLine(n), text);

    const std::vector<std::pair<Json, std::optional<int64_t>>> ids = {
        {Json("42"), 42}, {Json(42.9), 42}, {Json(-3.7), -3}, {Json(" 7 "), 7}, {Json("x"), std::nullopt},
        {Json(), 0}, {Json(1e300), std::nullopt}, {Json("0x10"), 16},
    };
    for (const auto& [value, id] : ids) EXPECT_EQ(SupportFormat::ticketId(&value), id) << value.dump();
    EXPECT_EQ(SupportFormat::ticketId(nullptr), std::nullopt);

    const std::vector<std::pair<double, int>> stars = {{3.5, 4}, {0, 0}, {1, 1}, {4, 4}, {5, 5}, {9, 5}, {-1, 0}, {0.1, 1}};
    for (const auto& [rating, lit] : stars) EXPECT_EQ(SupportFormat::litStars(rating), lit) << rating;
}

TEST(SupportFormat, TicketRecordsAndTheirFallbacks)
{
    ZoneScope zone("UTC");
    const auto closed = SupportFormat::ticket(parsed(R"({"ticket_id":"12","subject":"Refund","status":"closed",
        "created_at":"2025-03-05T14:07:09Z","last_activity_at":"2025-03-06T09:00:00Z","closed_at":"2025-03-06T09:00:00Z",
        "closed_by":"support","feedback_submitted_at":"2025-03-06T10:00:00Z","feedback_rating":3.5,"feedback_note":"Thanks"})"));
    EXPECT_EQ(closed.id, 12);
    EXPECT_EQ(closed.rowLine(), "Updated 06/03/2025, 09:00:00 \u00B7 Created 05/03/2025, 14:07:09");
    EXPECT_EQ(closed.headerLine(), "Created 05/03/2025, 14:07:09 \u00B7 Last activity 06/03/2025, 09:00:00");
    EXPECT_EQ(closed.closedLine, "Closed 06/03/2025, 09:00:00 by support");
    EXPECT_TRUE(closed.feedbackGiven);
    EXPECT_EQ(SupportFormat::litStars(closed.feedbackRating), 4);
    EXPECT_EQ(closed.feedbackNote, "Thanks");

    const auto empty = SupportFormat::ticket(Json::emptyObject());
    EXPECT_EQ(empty.subject, "");
    EXPECT_EQ(empty.rowLine(), "Updated  \u00B7 Created ");
    EXPECT_FALSE(empty.closed);
    EXPECT_EQ(empty.badge, (SupportFormat::Badge{"OPEN", "default"}));

    const std::vector<std::tuple<std::string, std::string, bool, bool>> cases = {
        // record, closed line, closed, feedback given
        {R"({"subject":null,"status":"Closed","closed_at":"2025-03-06T09:00:00Z"})", "", false, false},
        {R"({"status":"closed"})", "", true, false},
        {R"({"status":"closed","closed_at":"2025-03-06T09:00:00Z","closed_by":""})", "Closed 06/03/2025, 09:00:00", true, false},
        {R"({"status":"closed","feedback_rating":4})", "", true, false},
        {R"({"status":"closed","feedback_submitted_at":"x","feedback_rating":0})", "", true, false},
    };
    for (const auto& [record, line, isClosed, given] : cases) {
        const auto t = SupportFormat::ticket(parsed(record));
        EXPECT_EQ(t.closedLine, line) << record;
        EXPECT_EQ(t.closed, isClosed) << record;
        EXPECT_EQ(t.feedbackGiven, given) << record;
        EXPECT_EQ(t.subject, "") << record;
    }
}

TEST(SupportFormat, DetailsMessagesAndLists)
{
    ZoneScope zone("UTC");
    const auto detail = SupportFormat::detail(parsed(R"({"ticket":"no record","messages":[
        {"sender_kind":"user","body":"Hello <b>there</b>","created_at":"2025-03-05T14:07:09Z",
         "attachments":[{"public_url":"/u/1.png","mime_type":"image/png","filename":"1.png"},7,{"mime_type":"IMAGE/PNG"}]},
        {"body":"","attachments":{"public_url":"/u/2.pdf"}},
        "text",
        {"sender_kind":"User","body":0}]})"));
    EXPECT_EQ(detail.ticket.subject, "");
    ASSERT_EQ(detail.messages.size(), 4u);
    const auto& mine = detail.messages[0];
    EXPECT_TRUE(mine.fromUser);
    EXPECT_EQ(mine.author, "You");
    EXPECT_EQ(mine.body, "Hello <b>there</b>");
    EXPECT_EQ(mine.time, "05/03/2025, 14:07:09");
    ASSERT_EQ(mine.attachments.size(), 3u);
    EXPECT_TRUE(mine.attachments[0].isImage());
    EXPECT_EQ(mine.attachments[0].filename, "1.png");
    EXPECT_EQ(mine.attachments[1].url, "");
    EXPECT_FALSE(mine.attachments[2].isImage());
    EXPECT_EQ(detail.messages[1].body, std::nullopt);
    EXPECT_TRUE(detail.messages[1].attachments.empty());
    EXPECT_EQ(detail.messages[2].author, "Vantri Support");
    EXPECT_FALSE(detail.messages[3].fromUser);

    EXPECT_TRUE(SupportFormat::ticketRecords(parsed(R"([{"ticket_id":1}])")).empty());
    EXPECT_TRUE(SupportFormat::ticketRecords(parsed(R"({"tickets":{"ticket_id":1}})")).empty());
    EXPECT_TRUE(SupportFormat::ticketRecords(Json()).empty());
    const auto rows = SupportFormat::ticketRecords(parsed(R"({"tickets":[{"ticket_id":1},"text",null]})"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], Json::emptyObject());
    EXPECT_EQ(SupportFormat::ticket(rows[1]).badge, (SupportFormat::Badge{"OPEN", "default"}));
}
