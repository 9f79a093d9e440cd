// The announcement bell reads the portal's replies and shows their texts as notifications and
// cards. Whatever the reply, nothing crashes, counts stay numbers, a notification body stays
// within its length, the seen list within its cap, and an announcement's text split into runs is
// the text again, each link an http or https address.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UTF8.hpp"
#include "Vantri/VantriAnnouncements.hpp"

using namespace kovra;
namespace A = kovra::VantriAnnouncements;

namespace {

void require(bool condition)
{
    if (!condition) std::abort();
}

void checkAnnouncement(const Json& announcement)
{
    (void)A::identifier(announcement);
    (void)A::isRead(announcement);
    require(!A::notificationTitle(announcement).empty());
    const std::string body = A::notificationBody(announcement);
    require(Graphemes::count(body) <= A::notificationBodyLimit);
    // Marked read, a card reads as read (anything but a card stays as it is).
    const Json read = A::markedRead(announcement, "2026-12-01T10:00:00Z");
    require(announcement.isObject() ? A::isRead(read) : read == announcement);
    (void)A::timestamp(announcement.find("published_at"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (UTF8::isValid(text)) {
        std::string joined;
        for (const A::Run& run : A::body(text)) {
            joined += run.text;
            if (run.link) require(run.link->starts_with("http://") || run.link->starts_with("https://"));
        }
        require(joined == text);
    }

    Json reply;
    try {
        reply = Json::parse(text, {.allowFragments = true, .maxDepth = 64});
    } catch (const JsonError&) {
        return 0;
    }
    const JsonArray list = A::list(reply);
    std::vector<std::string> seen;
    for (const Json& announcement : list) {
        require(announcement.isObject());
        checkAnnouncement(announcement);
        A::remember(seen, A::identifier(announcement));
    }
    checkAnnouncement(reply);
    require(A::capped(seen).size() <= A::seenLimit);
    const int64_t first = A::count(reply.find("unread_count")), second = A::count(&reply);
    const int64_t total = A::total(first, second);
    (void)A::badge(total);
    (void)A::tooltip(total);
    (void)A::supportLine(first);
    return 0;
}
