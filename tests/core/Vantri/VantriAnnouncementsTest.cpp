// The announcement bell's rules: the list of a reply and its order, counts from loose replies,
// notification texts, the seen list, badge texts, links in announcement texts (against ICU's own
// regular expressions), card dates and the session-failure test.
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "Encoding/JS.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/WebAddress.hpp"
#include "Vantri/VantriAnnouncements.hpp"
#include "Vantri/VantriError.hpp"
#include "Wallet/WalletDates.hpp"
#include "WalletLocales.hpp"

using namespace kovra;
namespace A = kovra::VantriAnnouncements;

namespace {

// Checks the bell's functions one rule at a time, giving them literal JSON and comparing what
// comes back. The tests share no state, so they run in any order; most walk a local table whose
// failure message prints the input. Link detection is tested twice: first on hand-picked texts
// with their expected runs, then on random texts where ICU's regular expressions give the expected
// links. This helper parses texts whose top level may be a bare value, such as 3 or null, which
// the count and list tests need.
Json fragment(const char* text)
{
    return Json::parse(text, {.allowFragments = true});
}

// Reduces the items to their titles, so that one comparison shows both which items were kept and
// in what order.
std::vector<std::string> ids(const JsonArray& items)
{
    std::vector<std::string> out;
    for (const Json& item : items) out.push_back(JS::string(item.find("title")));
    return out;
}

} // namespace

TEST(VantriAnnouncements, ListIsNewestFirstAndUndatedLast)
{
    // The string entry is dropped, so nine entries give eight titles. The number 1790000000000 is
    // milliseconds since 1970, 21 September 2026, which puts "millis" between "new" and "old". The
    // entries are deliberately out of order in the reply.
    const Json reply = Json::parse(R"({"announcements":[
        {"title":"undated"},
        {"title":"old","published_at":"2026-01-01T00:00:00Z"},
        {"title":"bad date","published_at":"yesterday"},
        {"title":"new","published_at":"2026-12-01T09:00:00Z"},
        "not an object",
        {"title":"null date","published_at":null},
        {"title":"millis","published_at":1790000000000},
        {"title":"same as old","published_at":"2026-01-01T00:00:00.000Z"},
        {"title":"before 1970","published_at":"1960-01-01T00:00:00Z"}
    ],"unread_count":3})");
    // "old" and "same as old" are the same instant written in two ways, so they keep the reply's
    // order, as do the entries without a usable date. The 1960 entry has a negative time and must
    // not rise above the undated ones.
    EXPECT_EQ(ids(A::list(reply)), (std::vector<std::string>{"new", "millis", "old", "same as old", "undated", "bad date",
                                                              "null date", "before 1970"}));
    // Replies that hold no list.
    for (const char* text : {R"([1,2])", R"("text")", R"(null)", R"({})", R"({"announcements":{"a":1}})",
                             R"({"announcements":"list"})"})
        EXPECT_TRUE(A::list(fragment(text)).empty()) << text;
}

TEST(VantriAnnouncements, CountsReadLooselyAndClamp)
{
    constexpr int64_t max = std::numeric_limits<int64_t>::max();
    constexpr int64_t min = std::numeric_limits<int64_t>::min();
    // Fractions are cut towards zero, so -2.9 gives -2. Texts are trimmed and may be hexadecimal,
    // and a one-element array counts as its element. A finite number that is too large stops at
    // the limit of int64_t, while the text "Infinity" gives 0.
    const struct {
        const char* json;
        int64_t count;
    } cases[] = {
        {"3", 3},        {"\"7\"", 7},       {"\" 12 \"", 12},  {"2.9", 2},       {"-2.9", -2},      {"null", 0},
        {"true", 1},     {"\"x\"", 0},       {"{}", 0},         {"[]", 0},        {"[5]", 5},        {"\"0x10\"", 16},
        {"1e300", max},  {"-1e300", min},    {"9223372036854775807", max},        {"\"Infinity\"", 0},
    };
    for (const auto& c : cases) {
        const Json value = fragment(c.json);
        EXPECT_EQ(A::count(&value), c.count) << c.json;
    }
    // A null pointer is what a lookup of an absent member gives, and it counts as 0.
    EXPECT_EQ(A::count(nullptr), 0);
    EXPECT_EQ(A::total(2, 3), 5);
    // The sum stops at the limits. A plain max + 1 would be signed overflow, which is undefined in
    // C++.
    EXPECT_EQ(A::total(max, 1), max);
    EXPECT_EQ(A::total(max, max), max);
    EXPECT_EQ(A::total(min, -1), min);
}

TEST(VantriAnnouncements, NotificationTexts)
{
    // The last character is three code points, a woman, a zero-width joiner and a laptop, in 11
    // bytes. The whole is therefore 230 bytes and 222 code points, but 220 characters as a reader
    // counts them. Cutting by bytes or code points would split the emoji.
    const std::string long220 = std::string(219, 'a') + "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"; // 220 characters
    // An empty or non-text title falls back to the fixed one, while a non-text body is turned into
    // text: an array is joined with commas, and its null leaves an empty place. Markup is passed
    // on as it came.
    const struct {
        const char* json;
        std::string title;
        std::string body;
    } cases[] = {
        {R"({"title":"Fees","body":"Lower <b>fees</b>"})", "Fees", "Lower <b>fees</b>"},
        {R"({"title":"","body":null})", "Vantri Announcement", ""},
        {R"({"title":42})", "Vantri Announcement", ""},
        {R"({"body":12.5})", "Vantri Announcement", "12.5"},
        {R"({"body":[1,null,"x"]})", "Vantri Announcement", "1,,x"},
    };
    for (const auto& c : cases) {
        const Json item = Json::parse(c.json);
        EXPECT_EQ(A::notificationTitle(item), c.title) << c.json;
        EXPECT_EQ(A::notificationBody(item), c.body) << c.json;
    }
    // Cut at 220 user-perceived characters, a joined emoji counting as one, without an ellipsis.
    Json item = Json::emptyObject();
    // The four letters past the limit must go while the joined emoji before them stays whole.
    item.set("body", long220 + "tail");
    EXPECT_EQ(A::notificationBody(item), long220);
    // Exactly at the limit nothing is cut.
    item.set("body", long220);
    EXPECT_EQ(A::notificationBody(item), long220);
}

TEST(VantriAnnouncements, IdentityAndReadState)
{
    // Neither member is converted: a numeric identifier gives an empty one, and only a JSON true
    // counts as read, not "true" or 1.
    const struct {
        const char* json;
        std::string id;
        bool read;
    } cases[] = {
        {R"({"announcement_id":"a-1","is_read":true})", "a-1", true},
        {R"({"announcement_id":"","is_read":false})", "", false},
        {R"({"announcement_id":7,"is_read":"true"})", "", false},
        {R"({"is_read":1})", "", false},
    };
    for (const auto& c : cases) {
        const Json item = Json::parse(c.json);
        EXPECT_EQ(A::identifier(item), c.id) << c.json;
        EXPECT_EQ(A::isRead(item), c.read) << c.json;
    }
}

TEST(VantriAnnouncements, SeenListKeepsItsLast200)
{
    std::vector<std::string> seen;
    // Adds id-0 to id-200, one more than the cap.
    for (int i = 0; i < 201; ++i) A::remember(seen, "id-" + std::to_string(i));
    // An id already in the list is neither added again nor moved to the end; the size and the last
    // entry below show both.
    A::remember(seen, "id-5");
    // Remembering does not shorten the list; the cap is applied separately by capped.
    ASSERT_EQ(seen.size(), 201u);
    const auto kept = A::capped(seen);
    ASSERT_EQ(kept.size(), 200u);
    // The oldest entry, id-0, is the one dropped.
    EXPECT_EQ(kept.front(), "id-1");
    EXPECT_EQ(kept.back(), "id-200");
    EXPECT_EQ(A::capped({"a", "b"}), (std::vector<std::string>{"a", "b"}));
}

TEST(VantriAnnouncements, MarkedReadKeepsAnExistingTime)
{
    const std::string now = "2026-12-14T19:00:00.000Z";
    // An absent or null read_at takes the given time, while a time already there stays. is_read
    // becomes true whatever it held, even a text, and unrelated members such as x are kept.
    const struct {
        const char* json;
        const char* expected;
    } cases[] = {
        {R"({"announcement_id":"a","is_read":false,"x":1})",
         R"({"announcement_id":"a","is_read":true,"x":1,"read_at":"2026-12-14T19:00:00.000Z"})"},
        {R"({"announcement_id":"a","read_at":null})", R"({"announcement_id":"a","read_at":"2026-12-14T19:00:00.000Z","is_read":true})"},
        {R"({"read_at":"2026-01-01T00:00:00Z","is_read":"no"})", R"({"read_at":"2026-01-01T00:00:00Z","is_read":true})"},
    };
    for (const auto& c : cases) EXPECT_EQ(A::markedRead(Json::parse(c.json), now), Json::parse(c.expected)) << c.json;
}

TEST(VantriAnnouncements, BadgeTooltipAndSupportTexts)
{
    // Zero and negative totals show no badge. 99 is the last total shown in full on the badge;
    // from 100 on it reads "99+", while the tooltip still gives the exact number.
    const struct {
        int64_t total;
        const char* badge;
        const char* tooltip;
    } cases[] = {
        {-3, "", "Announcements"}, {0, "", "Announcements"},   {1, "1", "1 unread update"},
        {2, "2", "2 unread updates"}, {99, "99", "99 unread updates"}, {100, "99+", "100 unread updates"},
        {std::numeric_limits<int64_t>::max(), "99+", "9223372036854775807 unread updates"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(A::badge(c.total), c.badge) << c.total;
        EXPECT_EQ(A::tooltip(c.total), c.tooltip) << c.total;
    }
    EXPECT_EQ(A::supportLine(1), "1 new reply waiting in Support");
    EXPECT_EQ(A::supportLine(2), "2 new replies waiting in Support");
}

TEST(VantriAnnouncements, LinksInTheText)
{
    using Run = A::Run;
    const struct {
        const char* text;
        std::vector<Run> runs;
    } cases[] = {
        {"See https://x.y/a).", {{"See ", {}}, {"https://x.y/a", "https://x.y/a"}, {").", {}}}},
        {"no links here", {{"no links here", {}}}},
        {"", {}},
        {"http://a.b and https://c.d/e?f=1,", {{"", {}}, {"http://a.b", "http://a.b"}, {" and ", {}},
                                               {"https://c.d/e?f=1", "https://c.d/e?f=1"}, {",", {}}}},
        {"bare https:// then", {{"bare https:// then", {}}}},
        {"cut https://...", {{"cut https://...", {}}}},
        {"HTTPS://upper.case", {{"HTTPS://upper.case", {}}}},
        {"ftp://x.y", {{"ftp://x.y", {}}}},
        {"xhttps://a.b", {{"x", {}}, {"https://a.b", "https://a.b"}}},
        {"(https://a.b/c_(d))", {{"(", {}}, {"https://a.b/c_(d", "https://a.b/c_(d"}, {"))", {}}}},
        {"a\xC2\xA0https://a.b\xE3\x80\x80z", {{"a\xC2\xA0", {}}, {"https://a.b", "https://a.b"}, {"\xE3\x80\x80z", {}}}},
        // Unicode white space ends an address: no-break (U+00A0), figure (U+2007), ideographic (U+3000).
        {"https://a.b\xC2\xA0z", {{"", {}}, {"https://a.b", "https://a.b"}, {"\xC2\xA0z", {}}}},
        {"https://a.b\xE2\x80\x87z", {{"", {}}, {"https://a.b", "https://a.b"}, {"\xE2\x80\x87z", {}}}},
        {"https://a.b\xE3\x80\x80z", {{"", {}}, {"https://a.b", "https://a.b"}, {"\xE3\x80\x80z", {}}}},
        {"https://\xE2\x80\x87" "a.b", {{"https://\xE2\x80\x87" "a.b", {}}}},
        // A zero-width space is no white space; neither is a malformed byte.
        {"https://a.b/\xE2\x80\x8Bz y", {{"", {}}, {"https://a.b/\xE2\x80\x8Bz", "https://a.b/\xE2\x80\x8Bz"}, {" y", {}}}},
        {"https://a.b/\xFFz y", {{"", {}}, {"https://a.b/\xFFz", "https://a.b/\xFFz"}, {" y", {}}}},
    };
    for (const auto& c : cases) {
        // A copy, since the table is const.
        auto runs = c.runs;
        // An empty plain run only marks the start in the table.
        std::erase_if(runs, [](const Run& run) { return run.text.empty(); });
        EXPECT_EQ(A::body(c.text), runs) << c.text;
    }
}

namespace {

// The linked stretches that ICU's "https?://[^\s]+" finds, each without its trailing "[.,;:!?)]*".
std::vector<std::string> icuLinks(const std::string& text)
{
    // ICU calls share this status and do nothing once it holds a failure, so one check at the end
    // covers them all.
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to this string without copying it, so it must be a named variable that
    // outlives the matcher.
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    icu::RegexMatcher matcher(icu::UnicodeString(u"https?://[^\\s]+"), input, 0, status);
    std::vector<std::string> out;
    while (matcher.find(status)) {
        icu::UnicodeString match = matcher.group(status);
        icu::RegexMatcher trail(icu::UnicodeString(u"[.,;:!?)]*$"), match, 0, status);
        icu::UnicodeString trimmed = trail.replaceAll(icu::UnicodeString(), status);
        std::string piece;
        // toUTF8String appends, so each match needs a fresh string.
        trimmed.toUTF8String(piece);
        out.push_back(piece);
    }
    // EXPECT and not ASSERT, because ASSERT needs a function returning void.
    EXPECT_TRUE(U_SUCCESS(status));
    return out;
}

} // namespace

TEST(VantriAnnouncements, LinkStretchesMatchICU)
{
    // Small pieces let schemes also arise by chance, such as "http", ":", "/", "/". U+00A0 and
    // U+2028 are white space and U+200B is not. All pieces are valid UTF-8, because ICU would
    // replace malformed bytes and its links would no longer match byte for byte.
    static const char* const pieces[] = {"https://", "http://", "a.b", "/", ")", ".", ",", "!", "?", ";", ":", " ",
                                         "\t", "\n", "\xC2\xA0", "\xE2\x80\xA8", "\xE2\x80\x8B", "x", "\xC3\xA9", "http"};
    // A fixed seed gives the same texts on every run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(0x4e657773);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // The number of pieces is drawn once, in the initializer, and 0 gives an empty text.
        for (int i = std::uniform_int_distribution<int>(0, 12)(random); i > 0; --i)
            text += pieces[std::uniform_int_distribution<int>(0, std::size(pieces) - 1)(random)];
        std::string joined;
        std::vector<std::string> linked;
        for (const auto& run : A::body(text)) {
            joined += run.text;
            if (run.link) {
                EXPECT_EQ(*run.link, run.text);
                linked.push_back(run.text);
            }
        }
        EXPECT_EQ(joined, text); // nothing lost or added
        // ICU's stretches, less those without a host (cut down to a bare scheme): no link.
        auto expected = icuLinks(text);
        std::erase_if(expected, [](const std::string& link) { return WebAddress::hostOf(link).empty(); });
        EXPECT_EQ(linked, expected) << text;
    }
}

TEST(VantriAnnouncements, CardDates)
{
    // Set before the table, because the expected texts are formatted while the table is built.
    test::DateSettings settings("en_US", "UTC");
    // 2026-12-01T09:00:00Z in milliseconds since 1970, the same instant as the first two rows.
    const Json at(1'796'115'600'000.0);
    // A text that is no date is shown as it came, while empty, null and numeric values give
    // nothing.
    const struct {
        Json value;
        std::string text;
    } cases[] = {
        {Json("2026-12-01T09:00:00Z"), WalletDates::dateTime(&at)},
        {Json("2026-12-01T09:00:00.000Z"), WalletDates::dateTime(&at)},
        {Json("next week"), "next week"},
        {Json(""), ""},
        {Json(nullptr), ""},
        {Json(1796115600000.0), ""}, // a number sorts, but is no card date
    };
    for (const auto& c : cases) EXPECT_EQ(A::timestamp(&c.value), c.text) << c.value.dump();
    EXPECT_EQ(A::timestamp(nullptr), "");
    // The expected texts come from dateTime itself, so this makes sure that it gives a real date
    // and the rows above do not compare two empty texts.
    EXPECT_NE(WalletDates::dateTime(&at).find("2026"), std::string::npos);
}

TEST(VantriAnnouncements, SessionFailures)
{
    // A 401 or 403 counts whether it is the error's status or stands in the message, so a 500
    // saying "HTTP 401 upstream" is true. The last two rows are a thrown value that is no
    // std::exception and a null pointer, which must be caught before any rethrow because
    // rethrowing null is undefined.
    const struct {
        std::exception_ptr error;
        bool authLike;
    } cases[] = {
        {std::make_exception_ptr(VantriError(401, std::nullopt, "Unauthorized")), true},
        {std::make_exception_ptr(VantriError(403, std::nullopt, "Forbidden")), true},
        {std::make_exception_ptr(VantriError(400, std::nullopt, "Session token required")), true},
        {std::make_exception_ptr(VantriError(500, std::nullopt, "HTTP 401 upstream")), true},
        {std::make_exception_ptr(VantriError(500, std::nullopt, "Internal failure")), false},
        {std::make_exception_ptr(VantriError(0, std::nullopt, "session token required")), false},
        {std::make_exception_ptr(HTTPError::status(403, std::nullopt, {})), true},
        {std::make_exception_ptr(HTTPError::status(502, std::nullopt, {})), false},
        {std::make_exception_ptr(std::runtime_error("Request failed with 403")), true},
        {std::make_exception_ptr(std::runtime_error("offline")), false},
        {std::make_exception_ptr(42), false},
        {nullptr, false},
    };
    // The index names the failing row, since an exception_ptr has no readable text.
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(A::authLike(cases[i].error), cases[i].authLike) << i;
}
