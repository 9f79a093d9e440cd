#include <gtest/gtest.h>

#include "BackendHostileAnswers.hpp"
#include "BackendTestSupport.hpp"

#include "Backend/BackupTransport.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kBackups = "/api/v1/backups";

struct BackupRig : MakerRig {
    BackupTransport transport = *BackupTransport::make(maker.url(kBackups), session);
};

// Writes an error as "kind status retry seconds: message". A missing status shows as "-" and a
// missing retry delay is left out, so a row also proves that a member is absent. For example,
// rateLimited with 429 and 30.0 starts "rate_limited 429 retry 30: ", and a network error starts
// "network -: ".
std::string describe(const BackupTransportError& error)
{
    std::string text(BackupTransportError::rawValue(error.kind()));
    text += error.status() ? " " + std::to_string(*error.status()) : " -";
    text += error.retryAfter() ? " retry " + Json(*error.retryAfter()).dump() : "";
    return text + ": " + error.message();
}

// What a call made of the answer: "ok" and the reply, or the error described.
std::string outcome(const std::function<std::string()>& call)
{
    // Catches the transport's own error type and nothing else. Any other exception leaves this
    // function, and the test fails instead of comparing a text.
    try {
        return "ok " + call();
    } catch (const BackupTransportError& error) {
        return describe(error);
    }
}

Json record() { return Json::objectOf({{"vault", Json("sealed")}, {"version", Json(3)}}); }

} // namespace

TEST(BackupTransport, TakesHttpsAndPlainHttpOnlyToThisMachine)
{
    const std::vector<std::pair<std::string, bool>> rows = {
        {"https://backup.example", true},
        {"https://backup.example:8443/api/v1/backups/", true},
        {"https://192.168.1.10/backups", true},
        {"http://localhost", true},
        {"http://localhost:8080/backups", true},
        {"http://127.0.0.1:9000", true},
        {"http://[::1]:9000/backups", true},
        {"http://192.168.1.10/backups", false},
        {"http://192.168.1.10:8080", false},
        {"http://backup.example/backups", false},
        {"http://localhost.backup.example/", false},
        {"http://localhost@backup.example/", false},
        {"ftp://localhost/backups", false},
        {"HTTPS://backup.example", false},
        {"Http://localhost", false},
        {"backup.example/backups", false},
        {"", false},
    };
    auto session = std::make_shared<URLSession>();
    for (const auto& [address, accepted] : rows)
        EXPECT_EQ(BackupTransport::make(address, session).has_value(), accepted) << address;
    // The slash at the end is dropped, so adding "/" and an id later does not give a double slash.
    EXPECT_EQ(BackupTransport::make("https://backup.example/api/v1/backups/", session)->endpoint(),
              "https://backup.example/api/v1/backups");
}

TEST(BackupTransport, UploadsOnceForEachIdempotencyKeyAndDeletes)
{
    BackupRig rig;
    Json first = rig.transport.upload(record(), "key-1");
    EXPECT_EQ(first.dump(), R"({"id":"backup-1"})");
    auto sent = rig.maker.last();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, kBackups);
    EXPECT_EQ(sent.header("Idempotency-Key"), "key-1");
    EXPECT_EQ(sent.header("Accept"), "application/json");
    // Both sides go through dump after parsing, so the comparison is of JSON content and not of
    // the spacing in the sent body.
    EXPECT_EQ(Json::parse(sent.body).dump(), record().dump());

    // The retried upload gets the record it stored, not a second one.
    EXPECT_EQ(rig.transport.upload(record(), "key-1").dump(), first.dump());
    EXPECT_EQ(rig.transport.upload(record()).dump(), R"({"id":"backup-2"})");
    // Without a key the header is left out altogether, not sent empty.
    EXPECT_FALSE(rig.maker.last().hasHeader("Idempotency-Key"));

    rig.transport.remove("backup-1");
    EXPECT_EQ(rig.maker.last().method, "DELETE");
    EXPECT_EQ(rig.maker.last().target, kBackups + "/backup-1");
    // Already gone: the server answers 404, which is what the caller wanted.
    rig.transport.remove("backup-1");
    // Both deletes reached the server. The client keeps no note of what it has removed; it sends
    // the second request and accepts the 404, and an exception there would have failed the test.
    EXPECT_EQ(rig.count("DELETE", kBackups + "/backup-1"), 2);
}

TEST(BackupTransport, SortsTheStandInsRefusals)
{
    BackupRig rig;
    for (int i = 1; i <= 3; ++i) rig.transport.upload(record(), "key-" + std::to_string(i));
    EXPECT_EQ(outcome([&] { return rig.transport.upload(record(), "key-4").dump(); }),
              "quota 409: Backup limit reached. Delete an old backup and try again.");
    // Frees one place, after which the same "key-4" succeeds: the refusal was not stored as that
    // key's answer. The new id is "backup-4", so the freed number 2 is not handed out again.
    rig.transport.remove("backup-2");
    EXPECT_EQ(outcome([&] { return rig.transport.upload(record(), "key-4").dump(); }), R"(ok {"id":"backup-4"})");

    // The first rig is back at three backups, where the quota could answer first. An empty one
    // makes sure that the size and the shape of the body are what is refused.
    BackupRig fresh;
    const Json big = Json::objectOf({{"blob", Json(std::string(70'000, 'x'))}});
    EXPECT_EQ(outcome([&] { return fresh.transport.upload(big).dump(); }),
              "too_large 413: This backup is too large to upload.");
    EXPECT_EQ(outcome([&] { return fresh.transport.upload(Json::parse("[1]")).dump(); }),
              "bad_request 400: The backup must be a JSON object.");
}

// An id is percent-encoded so that it cannot add a path segment, a query or a fragment. "/"
// becomes %2F, and "é" becomes its two UTF-8 bytes, %C3%A9. The dots of ".." are encoded too,
// since a plain ".." segment means the parent path and URL handling may resolve it away; a dot
// among other characters stays. An empty id leaves the path ending in "/".
TEST(BackupTransport, KeepsAnIdOneSegmentOfThePath)
{
    BackupRig rig;
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"a/b c", "a%2Fb%20c"},   {"x?y#z", "x%3Fy%23z"}, {"..", "%2E%2E"},
        {"-_.!~*'()", "-_.!~*'()"}, {"é", "%C3%A9"},      {"", ""},
    };
    for (const auto& [id, escaped] : rows) {
        rig.transport.remove(id); // none is kept: each is answered 404
        EXPECT_EQ(rig.maker.last().target, kBackups + "/" + escaped) << id;
    }
}

// Gives upload and remove the same reply and lists what each makes of it. They part in two places:
// a success without an "id" in an object fails an upload but not a delete, and a 404 counts as
// done for a delete only.
TEST(BackupTransport, SortsEveryReply)
{
    struct Row {
        std::string name;
        int status;
        std::string body;
        std::string retryAfter; // header, when not empty
        std::string upload;     // what upload gives
        std::string remove;     // what remove gives
    };
    // An "id" key is enough for an upload, even with a null value. For 400, 404 and 500 the
    // server's text is used when "error" is a string, otherwise a fixed sentence. 409 and 422 keep
    // their fixed sentences whatever the body says. Retry-After is read for 429 alone and only as
    // a finite number of seconds: a date or "inf" leaves the delay absent, and the 503 row ignores
    // a valid 30.
    const std::vector<Row> rows = {
        {"201 with an id", 201, R"({"id":7})", "", R"(ok {"id":7})", "ok "},
        {"200 with a null id", 200, R"({"id":null,"at":1})", "", R"(ok {"id":null,"at":1})", "ok "},
        {"200 without an id", 200, R"({"ok":true})", "", "server 200: Backup server did not return an id.", "ok "},
        {"200 with a list", 200, R"([{"id":7}])", "", "server 200: Backup server did not return an id.", "ok "},
        {"204 empty", 204, "", "", "server 204: Backup server did not return an id.", "ok "},
        {"400 with an error", 400, R"({"error":"Missing checksum"})", "", "bad_request 400: Missing checksum",
         "bad_request 400: Missing checksum"},
        {"400 without one", 400, "", "", "bad_request 400: The backup could not be accepted.",
         "bad_request 400: The backup could not be accepted."},
        {"400 with an error object", 400, R"({"error":{"message":"x"}})", "",
         "bad_request 400: The backup could not be accepted.", "bad_request 400: The backup could not be accepted."},
        {"404", 404, R"({"error":"No such backup"})", "", "server 404: No such backup", "ok "},
        {"409 with an error", 409, R"({"error":"ignored"})", "",
         "quota 409: Backup limit reached. Delete an old backup and try again.",
         "quota 409: Backup limit reached. Delete an old backup and try again."},
        {"413", 413, "", "", "too_large 413: This backup is too large to upload.",
         "too_large 413: This backup is too large to upload."},
        {"422", 422, R"({"error":"ignored"})", "", "checksum 422: Backup integrity check failed. It will retry.",
         "checksum 422: Backup integrity check failed. It will retry."},
        {"429 with Retry-After 30", 429, "", "30",
         "rate_limited 429 retry 30: Too many backups in a short time. It will retry shortly.",
         "rate_limited 429 retry 30: Too many backups in a short time. It will retry shortly."},
        {"429 with a date", 429, "", "Wed, 21 Oct 2026 07:28:00 GMT",
         "rate_limited 429: Too many backups in a short time. It will retry shortly.",
         "rate_limited 429: Too many backups in a short time. It will retry shortly."},
        {"429 with inf", 429, "", "inf", "rate_limited 429: Too many backups in a short time. It will retry shortly.",
         "rate_limited 429: Too many backups in a short time. It will retry shortly."},
        {"503 with Retry-After 30", 503, "", "30", "server 503: Backup server responded with 503.",
         "server 503: Backup server responded with 503."},
        {"500 with an error", 500, R"({"error":"Disk full"})", "", "server 500: Disk full", "server 500: Disk full"},
        {"302 off the origin", 302, "", "", "server 302: Backup server responded with 302.",
         "server 302: Backup server responded with 302."},
    };
    for (const Row& row : rows) {
        // A new rig per row, so no route or stored state carries over from the row before.
        BackupRig rig;
        auto handler = [row](const httplib::Request&, httplib::Response& response) {
            response.status = row.status;
            if (!row.retryAfter.empty()) response.set_header("Retry-After", row.retryAfter);
            if (!row.body.empty()) response.set_content(row.body, "application/json");
        };
        rig.maker.on("POST", kBackups, handler);
        rig.maker.on("DELETE", kBackups + "/b-1", handler);
        // A success reads "ok " and the reply. For the delete below, which returns nothing, the
        // lambda gives an empty string and the row expects a bare "ok ".
        EXPECT_EQ(outcome([&] { return rig.transport.upload(record(), "k").dump(); }), row.upload) << row.name;
        EXPECT_EQ(outcome([&] {
                      rig.transport.remove("b-1");
                      return std::string();
                  }),
                  row.remove)
            << row.name;
    }
}

// Nothing is expected to listen on port 1, so the connection fails before there is any reply. The
// error therefore has no status, shown as "-", and its message puts the session's own text after
// the transport's prefix.
TEST(BackupTransport, AnUnreachableServerIsANetworkErrorWithoutAStatus)
{
    auto transport = *BackupTransport::make("http://127.0.0.1:1/backups", std::make_shared<URLSession>());
    const std::string expected = "network -: Could not reach the backup server: Could not connect to the server.";
    EXPECT_EQ(outcome([&] { return transport.upload(record(), "k").dump(); }), expected);
    EXPECT_EQ(outcome([&] {
                  transport.remove("b-1");
                  return std::string();
              }),
              expected);
}

// Each unequal case changes one member and keeps the other three, so leaving any of them out of
// the comparison would fail a line here.
TEST(BackupTransport, ErrorsCompareAllFourMembersAndKindsReadTheirRawText)
{
    using Kind = BackupTransportError::Kind;
    const BackupTransportError limited(Kind::rateLimited, "slow down", 429, 30.0);
    EXPECT_TRUE(limited == BackupTransportError(Kind::rateLimited, "slow down", 429, 30.0));
    EXPECT_FALSE(limited == BackupTransportError(Kind::rateLimited, "slow down", 429, 31.0));
    EXPECT_FALSE(limited == BackupTransportError(Kind::rateLimited, "slow down", 503, 30.0));
    EXPECT_FALSE(limited == BackupTransportError(Kind::rateLimited, "slow", 429, 30.0));
    EXPECT_FALSE(limited == BackupTransportError(Kind::server, "slow down", 429, 30.0));
    // Builds the error straight from a status, an empty body and a retry delay, without a request,
    // and gets the fixed 429 sentence.
    EXPECT_EQ(BackupTransport::error(429, {}, 30.0), BackupTransportError(Kind::rateLimited,
              "Too many backups in a short time. It will retry shortly.", 429, 30.0));

    // Turns every listed kind into its raw text and back. A new kind has to be added to this list
    // by hand to be covered.
    for (Kind kind : {Kind::network, Kind::badRequest, Kind::quota, Kind::tooLarge, Kind::checksum, Kind::rateLimited,
                      Kind::server})
        EXPECT_EQ(BackupTransportError::kindOf(BackupTransportError::rawValue(kind)), kind);
    EXPECT_EQ(BackupTransportError::rawValue(Kind::badRequest), "bad_request");
    // Reading a kind is exact: capitals, the enumerator's spelling "badRequest" in place of
    // "bad_request", and empty text all give no kind.
    EXPECT_EQ(BackupTransportError::kindOf("Quota"), std::nullopt);
    EXPECT_EQ(BackupTransportError::kindOf("badRequest"), std::nullopt);
    EXPECT_EQ(BackupTransportError::kindOf(""), std::nullopt);
}

// Uploads against the shared hostile answers. None of the successful replies holds an "id", so
// they all end as "server 200", and the body over the size limit counts as a network error without
// a status. The texts differ from jsonReadOutcomes because this client takes the server's words
// from a string under "error": the 500 gives "Internal failure" here and "Something broke" there.
TEST(BackupTransport, HostileAnswers)
{
    BackupRig rig;
    const std::map<std::string, std::string> expected = {
        {"bad JSON", "server 200: Backup server did not return an id."},
        {"wrong types", "server 200: Backup server did not return an id."},
        {"top-level array", "server 200: Backup server did not return an id."},
        {"empty body", "server 200: Backup server did not return an id."},
        {"huge body",
         "network -: Could not reach the backup server: The requested resource exceeds the maximum size allowed."},
        {"400 with a message", "bad_request 400: The backup could not be accepted."},
        {"404 without a message", "server 404: Backup server responded with 404."},
        {"500 with a message", "server 500: Internal failure"},
        {"503 without a message", "server 503: Backup server responded with 503."},
        {"HTML error page", "server 502: Backup server responded with 502."},
        {"slow", "server 200: Backup server did not return an id."},
    };
    // The inner outcome already turns transport errors into text, so a "throws ..." result from
    // the loop would mean that another exception type got out.
    expectHostileAnswers(rig.maker, "POST", kBackups, expected,
                         [&] { return outcome([&] { return rig.transport.upload(record(), "k").dump(); }); });
}
