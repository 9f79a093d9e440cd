/*
 * Prepares announcements for display: it orders a reply's list, reads single fields with
 * fallbacks, writes counts and splits body text into plain and linked runs. list() sorts by
 * sortKey(), while body() finds addresses with nextAddress() and collects the pieces through
 * append(). It also trims the list of seen ids and tells authorization failures from other errors.
 * No state is kept between calls; remember() changes the list its caller passes in.
 */
#include "Vantri/VantriAnnouncements.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextPatterns.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/WebAddress.hpp"
#include "Vantri/VantriError.hpp"
#include "Wallet/WalletDates.hpp"

namespace kovra::VantriAnnouncements {
namespace {

// A missing date and an unreadable one both count as 0, the start of 1970, and so sort behind any
// later date. NaN must not reach the comparison, where its differences could not order anything.
double sortKey(const Json& announcement)
{
    const Json* date = announcement.find("published_at");
    if (!date || date->isNull()) return 0;
    const double ms = JS::dateMs(date);
    return std::isfinite(ms) ? ms : 0;
}

using TextPatterns::spaceAt;

// Where the next "http://" or "https://" begins at or after `from` with at least one character
// that is not white space after it, and where that address ends (at white space or the end).
std::optional<std::pair<std::size_t, std::size_t>> nextAddress(std::string_view text, std::size_t from)
{
    while (from < text.size()) {
        const std::size_t start = text.find("http", from);
        if (start == std::string_view::npos) return std::nullopt;
        std::size_t at = start + 4;
        if (at < text.size() && text[at] == 's') ++at;
        if (text.substr(at, 3) == "://" && at + 3 < text.size() && spaceAt(text, at + 3) == 0) {
            std::size_t end = at + 3;
            while (end < text.size() && spaceAt(text, end) == 0) ++end;
            return std::pair{start, end};
        }
        // Moves on by one character only, so a second "http" directly behind a failed one is still
        // found.
        from = start + 1;
    }
    return std::nullopt;
}

bool isLinkable(std::string_view address)
{
    // A link needs a host; an address cut down to "https://" stays plain.
    return !WebAddress::hostOf(address).empty();
}

// Neighbouring plain pieces grow into one run, while a link gets a run of its own. This lets
// body() hand over trailing punctuation and the text behind it separately.
void append(std::vector<Run>& runs, std::string_view text, std::optional<std::string> link)
{
    if (text.empty()) return;
    if (!link && !runs.empty() && !runs.back().link) {
        runs.back().text += text;
        return;
    }
    runs.push_back({std::string(text), std::move(link)});
}

} // namespace

JsonArray list(const Json& reply)
{
    std::vector<Json> items;
    if (const Json* announcements = reply.isObject() ? reply.find("announcements") : nullptr;
        announcements && announcements->isArray()) {
        for (const Json& item : *announcements->array())
            if (item.isObject()) items.push_back(item);
    }
    // The difference is b minus a, which puts the newest first: with a at 1000 and b at 2000 it is
    // positive, so b goes ahead.
    items = JS::sorted(std::move(items), [](const Json& a, const Json& b) { return sortKey(b) - sortKey(a); });
    return JsonArray(std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

int64_t count(const Json* value)
{
    const double number = JS::number(value);
    // Infinity counts as 0, just as NaN does; only finite numbers are held at the ends of the
    // range.
    if (!std::isfinite(number)) return 0;
    // 2^63 itself does not fit; everything from there on is held at the largest count.
    constexpr double limit = 9223372036854775808.0;
    if (number >= limit) return std::numeric_limits<int64_t>::max();
    if (number < -limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(std::trunc(number));
}

int64_t total(int64_t first, int64_t second)
{
    int64_t sum = 0;
    if (!__builtin_add_overflow(first, second, &sum)) return sum;
    // A sum can overflow only when both numbers have the same sign, so the sign of the first tells
    // which end was passed.
    return first > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

std::string identifier(const Json& announcement)
{
    const Json* id = announcement.find("announcement_id");
    return id && id->isString() ? *id->string() : std::string();
}

bool isRead(const Json& announcement)
{
    const Json* read = announcement.find("is_read");
    return read && read->isBool() && *read->boolean();
}

std::string notificationTitle(const Json& announcement)
{
    const Json* title = announcement.find("title");
    if (title && title->isString() && !title->string()->empty()) return *title->string();
    return std::string(defaultTitle);
}

std::string notificationBody(const Json& announcement)
{
    const Json* body = announcement.find("body");
    if (!body || body->isNull()) return {};
    return Graphemes::prefix(JS::string(body), notificationBodyLimit);
}

void remember(std::vector<std::string>& seen, const std::string& id)
{
    // An id already present keeps its place and does not move to the end, so its age in the list
    // is that of its first sighting.
    if (std::find(seen.begin(), seen.end(), id) == seen.end()) seen.push_back(id);
}

std::vector<std::string> capped(std::vector<std::string> seen)
{
    // remember() appends, so the oldest ids stand at the front and are dropped first. The size
    // test keeps the end of the erased range from falling before the beginning.
    if (seen.size() > seenLimit) seen.erase(seen.begin(), seen.end() - static_cast<std::ptrdiff_t>(seenLimit));
    return seen;
}

Json markedRead(Json announcement, std::string_view now)
{
    if (!announcement.isObject()) return announcement;
    announcement.set("is_read", true);
    const Json* readAt = announcement.find("read_at");
    // A time already recorded is kept, so marking an announcement again does not move it.
    if (!readAt || readAt->isNull()) announcement.set("read_at", std::string(now));
    return announcement;
}

std::string badge(int64_t total)
{
    if (total < 1) return {};
    // 99 is still written out and 100 becomes "99+"; tooltip() gives the full number.
    return total < 100 ? std::to_string(total) : "99+";
}

std::string tooltip(int64_t total)
{
    if (total < 1) return "Announcements";
    return std::to_string(total) + " unread update" + (total == 1 ? "" : "s");
}

std::string supportLine(int64_t count)
{
    return std::to_string(count) + " new " + (count == 1 ? "reply" : "replies") + " waiting in Support";
}

std::vector<Run> body(std::string_view text)
{
    std::vector<Run> runs;
    std::size_t cursor = 0;
    while (auto address = nextAddress(text, cursor)) {
        const auto [start, end] = *address;
        append(runs, text.substr(cursor, start - cursor), std::nullopt);
        std::string_view linked = text.substr(start, end - start);
        // Closing punctuation belongs to the sentence, not the address: one followed by ")." loses
        // both characters from the link, and they go into the plain text behind it.
        std::size_t keep = linked.size();
        while (keep > 0 && std::string_view(".,;:!?)").find(linked[keep - 1]) != std::string_view::npos) --keep;
        const std::string_view trail = linked.substr(keep);
        linked = linked.substr(0, keep);
        if (isLinkable(linked)) append(runs, linked, std::string(linked));
        else append(runs, linked, std::nullopt);
        append(runs, trail, std::nullopt);
        // The search resumes behind the whole address, punctuation included. Each character thus
        // lands in exactly one run, and joining the runs gives the text back.
        cursor = end;
    }
    append(runs, text.substr(cursor), std::nullopt);
    return runs;
}

std::string timestamp(const Json* publishedAt)
{
    if (!publishedAt || !publishedAt->isString() || publishedAt->string()->empty()) return {};
    const double ms = JS::dateMs(publishedAt);
    // A text that is no readable date is shown as it stands.
    if (!std::isfinite(ms)) return *publishedAt->string();
    const Json milliseconds(ms);
    return WalletDates::dateTime(&milliseconds);
}

bool authLike(const std::exception& error)
{
    if (const auto* portal = dynamic_cast<const VantriError*>(&error);
        portal && (portal->status() == 401 || portal->status() == 403))
        return true;
    if (const auto* http = dynamic_cast<const HTTPError*>(&error)) {
        const auto status = http->statusCode();
        if (status && (*status == 401 || *status == 403)) return true;
    }
    // The text is searched for other error types and also for typed errors with another status, so
    // a message containing "401" or "403" counts whatever its type.
    const std::string_view text = error.what();
    return text.find("401") != std::string_view::npos || text.find("403") != std::string_view::npos ||
           text.find("Session token required") != std::string_view::npos;
}

bool authLike(std::exception_ptr error)
{
    // Rethrowing a null pointer is not allowed, so it is answered first. Something thrown that is
    // no std::exception offers neither status nor text and counts as no authorization failure.
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return authLike(e);
    } catch (...) {
        return false;
    }
}

} // namespace kovra::VantriAnnouncements
