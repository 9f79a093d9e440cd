#pragma once
// The rules of the portal's announcement bell, apart from its polling: the announcement list of a
// reply (newest first), counts read from loose replies, what a notification says, the seen list's
// cap, the badge and tooltip texts, the links found in an announcement's text, the date of a card,
// a card after "Mark as read", and which failures mean that the portal session is gone. Pure;
// safe from any thread.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::VantriAnnouncements {

// The seen list: the ids recorded so far, oldest first, under this user-defaults key.
inline constexpr std::string_view seenKey = "vantri_announcement_seen_ids";
inline constexpr std::size_t seenLimit = 200;
// The most user-perceived characters of a notification's body.
inline constexpr std::size_t notificationBodyLimit = 220;
inline constexpr std::string_view defaultTitle = "Vantri Announcement";

// The reply's "announcements" when the reply is an object and that member a list: its objects
// (anything else in it dropped), newest "published_at" first. A date that does not read counts as
// 1970; equal dates keep the portal's order.
JsonArray list(const Json& reply);

// A count of a reply: ECMAScript Number() of the value, 0 when that is not finite, cut toward zero
// and held inside the 64-bit range.
int64_t count(const Json* value);
// The two counts added, held inside the 64-bit range.
int64_t total(int64_t first, int64_t second);

// The announcement's "announcement_id" when it is a non-empty text, else "".
std::string identifier(const Json& announcement);
// "is_read" is the Boolean true.
bool isRead(const Json& announcement);

// The notification of a new announcement: its title when that is a non-empty text, else
// defaultTitle; the body is String() of "body" ("" when missing or null), cut to its first
// notificationBodyLimit user-perceived characters without an ellipsis. Both plain text.
std::string notificationTitle(const Json& announcement);
std::string notificationBody(const Json& announcement);

// The ids with `id` appended when it is not there yet.
void remember(std::vector<std::string>& seen, const std::string& id);
// The last seenLimit ids.
std::vector<std::string> capped(std::vector<std::string> seen);

// The announcement once marked read: "is_read" true, and "read_at" set to `now` when it is missing
// or null (an existing time stays).
Json markedRead(Json announcement, std::string_view now);

// The bell's count badge: "" below 1, the count up to 99, "99+" from 100.
std::string badge(int64_t total);
// The bell's tooltip: "Announcements" below 1, else "N unread update" with "s" unless N is 1.
std::string tooltip(int64_t total);
// The support shortcut's line: "N new reply waiting in Support", "replies" unless N is 1.
std::string supportLine(int64_t count);

// A stretch of an announcement's text, linked or plain.
struct Run {
    std::string text;
    std::optional<std::string> link; // an http or https address
    bool operator==(const Run&) const = default;
};
// The text with a link on every web address: each "http://" or "https://" followed by anything
// up to white space, without the closing punctuation it ends in (. , ; : ! ? and ")"), which stays
// as plain text. An address that is not a well-formed URL stays plain.
std::vector<Run> body(std::string_view text);

// The date of a card: "" when "published_at" is missing, not a text or empty; the text itself
// when it does not read as a date; else the user's date and time (WalletDates::dateTime).
std::string timestamp(const Json* publishedAt);

// The failure says the portal session is gone: a status of 401 or 403, or a text with "401",
// "403" or "Session token required".
bool authLike(const std::exception& error);
bool authLike(std::exception_ptr error);

} // namespace kovra::VantriAnnouncements
