#pragma once
// The support desk's rules shared by its screens: the attachment limits, the two refresh
// intervals, the texts of dates, badges and counts, attachment addresses and types, and the
// readers of the portal's loose ticket, message and attachment records. Pure; main thread only
// for setTimeZone.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::SupportFormat {

inline constexpr std::size_t maxAttachments = 3;
// A file is too large only above this size: exactly 10 MiB is accepted.
inline constexpr std::uint64_t maxBytes = 10'485'760;
inline constexpr std::chrono::seconds listPoll{30};
inline constexpr std::chrono::seconds detailPoll{10};

// The MIME types that may be attached (exact, case-sensitive membership).
const std::set<std::string, std::less<>>& acceptedTypes();

// The IANA zone timestamp() writes in: the system's zone until set.
std::string timeZone();
void setTimeZone(std::string_view zoneId);

// "dd/MM/yyyy, HH:mm:ss" in en_GB and timeZone() for a date text; "" for anything that is not
// a date text (numbers included) or does not parse.
std::string timestamp(const Json* value);

// A ticket's pill: unread support replies first ("NEW", "new"), else the status in upper case
// with the kind "open", "closed" or "default".
struct Badge {
    std::string label;
    std::string kind;
    bool operator==(const Badge&) const = default;
};
Badge badge(const Json& ticket);

// An attachment's "public_url" resolved against the portal's web origin (RFC 3986); an absolute
// address keeps its own scheme and host; "" when there is no text; a text that is no URI
// reference comes back unchanged. Callers still check the scheme before opening or loading.
std::string attachmentURL(const Json* value);
std::string attachmentURL(const Json* value, std::string_view origin);

// The MIME type of a file name's extension, "" when it may not be attached.
std::string mimeType(std::string_view filename);

// "0 tickets", "1 ticket", "2 tickets".
std::string countLine(std::size_t count);

// A ticket id as the portal gives it (number or numeric text), truncated toward zero; none when
// it is missing or outside the integer range.
std::optional<int64_t> ticketId(const Json* value);

// How many of five stars a given rating lights: star k (0…4) is lit when the rating exceeds k.
int litStars(double rating);

// A ticket record as the list row, the header and the feedback card read it.
struct Ticket {
    std::optional<int64_t> id;
    std::string subject;
    std::string lastActivity; // timestamps, "" when missing
    std::string created;
    bool closed = false;       // status exactly "closed"
    std::string closedLine;    // "Closed <time>[ by <who>]" for a closed ticket with "closed_at", else ""
    Badge badge;
    bool feedbackGiven = false; // both "feedback_submitted_at" and "feedback_rating" truthy
    double feedbackRating = 0;
    std::string feedbackNote;   // "" when none

    std::string rowLine() const;    // "Updated … · Created …"
    std::string headerLine() const; // "Created … · Last activity …"
};
Ticket ticket(const Json& record);

struct Attachment {
    std::string url;      // attachmentURL of "public_url"
    std::string mimeType; // as given
    std::string filename; // as given; shown as plain text
    bool isImage() const { return mimeType.rfind("image/", 0) == 0; }
};
Attachment attachment(const Json& record);

struct Message {
    bool fromUser = false;
    std::string author; // "You" or "Vantri Support"
    std::string time;
    std::optional<std::string> body; // none when "body" is falsy
    std::vector<Attachment> attachments;
};
Message message(const Json& record);

// A ticket detail: "ticket" (an empty record when unusable) and "messages" (elements that are no
// dictionaries become empty records).
struct Detail {
    Ticket ticket;
    std::vector<Message> messages;
};
Detail detail(const Json& data);

// The rows of a list answer: {"tickets": [...]}, elements that are no dictionaries as empty
// records; an empty list for anything else.
std::vector<Json> ticketRecords(const Json& data);

} // namespace kovra::SupportFormat
