/*
 * Turns loose JSON records into structs and texts ready for display, and resolves attachment
 * references against a web origin. detail() hands its parts to ticket() and message(), and
 * message() hands its files to attachment(); an entry that is no object is read as an empty
 * record, so one bad entry does not lose the rest. Addresses pass through parseReference() and
 * then resolve(), which uses merge() and removeDotSegments() for the path. The chosen time zone is
 * the only state that changes, and timestamp() reads it through timeZone().
 */
#include "Vantri/SupportFormat.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Vantri/VantriEnv.hpp"

namespace kovra::SupportFormat {
namespace {

const std::string separator = " \u00B7 ";

// Held for each read and write of chosenZone. It is not recursive, so code that holds it must not
// call timeZone() or setTimeZone().
std::mutex zoneLock;
std::optional<std::string> chosenZone;

std::string systemZone()
{
    // ICU hands over ownership of the detected zone, hence the unique_ptr. A null zone and an
    // empty id both end as "UTC".
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    std::string out;
    if (zone) zone->getID(id).toUTF8String(out);
    return out.empty() ? "UTC" : out;
}

// JS.string of (value ?? ""): the text of a present, non-null value, else "".
std::string textOrEmpty(const Json* value)
{
    return value && !value->isNull() ? JS::string(value) : std::string();
}

// ---- RFC 3986 references ----

struct Reference {
    // An absent part differs from an empty one: "/a?" has an empty query and is written back with
    // its "?", while "/a" has none.
    std::optional<std::string> scheme, authority, query, fragment;
    std::string path;
};

bool isSchemeChar(char c, bool first)
{
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) return alpha;
    return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the characters a URI may hold, and "%" only before two hex digits.
bool isURIText(std::string_view text)
{
    static constexpr std::string_view allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text, so a cut-off "%4" at the end is refused. The
            // digits themselves then pass the loop as ordinary characters.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            continue;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && allowed.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<Reference> parseReference(std::string_view text)
{
    if (!isURIText(text)) return std::nullopt;
    Reference out;
    const std::size_t colon = text.find(':');
    const std::size_t stop = text.find_first_of("/?#");
    // A colon marks a scheme only before the first "/", "?" or "#", so "a/b:c" is a path with a
    // colon in it.
    if (colon != std::string_view::npos && (stop == std::string_view::npos || colon < stop)) {
        // A colon in the first segment is a scheme or nothing readable.
        if (colon == 0) return std::nullopt;
        for (std::size_t i = 0; i < colon; ++i)
            if (!isSchemeChar(text[i], i == 0)) return std::nullopt;
        out.scheme = TextCase::lower(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        // When no delimiter follows, the search gives npos, and the minimum turns that into the
        // length of the text.
        const std::size_t end = std::min(text.find_first_of("/?#"), text.size());
        out.authority = std::string(text.substr(0, end));
        text.remove_prefix(end);
    }
    const std::size_t pathEnd = std::min(text.find_first_of("?#"), text.size());
    out.path = std::string(text.substr(0, pathEnd));
    text.remove_prefix(pathEnd);
    if (!text.empty() && text.front() == '?') {
        const std::size_t end = std::min(text.find('#'), text.size());
        out.query = std::string(text.substr(1, end - 1));
        text.remove_prefix(end);
    }
    if (!text.empty() && text.front() == '#') out.fragment = std::string(text.substr(1));
    return out;
}

// RFC 3986 5.2.4.
std::string removeDotSegments(std::string input)
{
    // Each pass shortens the input, so the loop ends. For "/a/b/../c" the segments "/a" and "/b"
    // move to the output, "/../" takes "/b" back, and "/c" makes the result "/a/c".
    std::string output;
    while (!input.empty()) {
        if (input.rfind("../", 0) == 0) input.erase(0, 3);
        else if (input.rfind("./", 0) == 0) input.erase(0, 2);
        else if (input.rfind("/./", 0) == 0) input.replace(0, 3, "/");
        else if (input == "/.") input = "/";
        else if (input.rfind("/../", 0) == 0 || input == "/..") {
            // The slash behind the dots stays as the start of the next segment. With an empty
            // output there is nothing to take back, so extra ".." segments cannot climb above the
            // root.
            input = input.size() == 3 ? "/" : input.substr(3);
            const std::size_t cut = output.rfind('/');
            output.erase(cut == std::string::npos ? 0 : cut);
        } else if (input == "." || input == "..") input.clear();
        else {
            const std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
            const std::size_t take = next == std::string::npos ? input.size() : next;
            output += input.substr(0, take);
            input.erase(0, take);
        }
    }
    return output;
}

std::string merge(const Reference& base, const std::string& path)
{
    // A base with a host but no path counts as the root; without the added slash the path would
    // run into the host name. Otherwise the last segment of the base is replaced: "/a/b" with "c"
    // gives "/a/c".
    if (base.authority && base.path.empty()) return "/" + path;
    const std::size_t slash = base.path.rfind('/');
    return (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + path;
}

// RFC 3986 5.2.2 and 5.3; an empty path under an authority is written "/", as every web client
// asks for it.
std::string resolve(const Reference& base, const Reference& ref)
{
    Reference t;
    if (ref.scheme) {
        t = ref;
        t.path = removeDotSegments(ref.path);
    } else {
        if (ref.authority) {
            t.authority = ref.authority;
            t.path = removeDotSegments(ref.path);
            t.query = ref.query;
        } else {
            // A reference without a path keeps the base path, and the base query too unless it
            // brings its own: against "/a?y", "?x" gives "/a?x" and an empty reference gives
            // "/a?y".
            if (ref.path.empty()) {
                t.path = base.path;
                t.query = ref.query ? ref.query : base.query;
            } else {
                t.path = removeDotSegments(ref.path.front() == '/' ? ref.path : merge(base, ref.path));
                t.query = ref.query;
            }
            t.authority = base.authority;
        }
        t.scheme = base.scheme;
        // The base's fragment is never carried over; only the reference's own reaches the result.
        t.fragment = ref.fragment;
    }
    if (t.authority && t.path.empty()) t.path = "/";
    std::string out;
    if (t.scheme) out += *t.scheme + ":";
    if (t.authority) out += "//" + *t.authority;
    out += t.path;
    if (t.query) out += "?" + *t.query;
    if (t.fragment) out += "#" + *t.fragment;
    return out;
}

} // namespace

const std::set<std::string, std::less<>>& acceptedTypes()
{
    static const std::set<std::string, std::less<>> types{"application/pdf", "image/jpeg", "image/png",
                                                          "image/webp", "text/csv", "text/plain"};
    return types;
}

std::string timeZone()
{
    std::lock_guard lock(zoneLock);
    // The system is asked only while no zone is held. Its answer is then kept, so a later change
    // of the system's zone is not picked up here.
    if (!chosenZone) chosenZone = systemZone();
    return *chosenZone;
}

void setTimeZone(std::string_view zoneId)
{
    std::lock_guard lock(zoneLock);
    chosenZone = std::string(zoneId);
}

std::string timestamp(const Json* value)
{
    if (!value || !value->string() || value->string()->empty()) return {};
    const double ms = JS::dateMs(value);
    if (!std::isfinite(ms)) return {};
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString(u"dd/MM/yyyy, HH:mm:ss"), icu::Locale("en_GB"), status);
    // ICU reports a failed set-up through the status and does not throw, so it must be tested
    // before the formatter is used.
    if (U_FAILURE(status)) return {};
    // The formatter takes ownership of the zone, so it must not be deleted here. For an id it does
    // not know, ICU supplies a zone that behaves as GMT.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone())));
    icu::UnicodeString text;
    format.format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

Badge badge(const Json& ticket)
{
    const double unread = JS::number(ticket.find("unread_count_user"));
    if (std::isfinite(unread) && unread > 0) return {"NEW", "new"};
    const Json* status = ticket.find("status");
    const std::string s = JS::string(status);
    const std::string kind = s == "closed" ? "closed" : s == "open" ? "open" : "default";
    // The kind compares the status as given, while the label is raised to upper case: "Open" shows
    // "OPEN" with the kind "default". A falsy status also shows "OPEN" with the kind "default".
    return {JS::truthy(status) ? TextCase::upper(s) : "OPEN", kind};
}

std::string attachmentURL(const Json* value)
{
    return attachmentURL(value, VantriEnv::origin());
}

std::string attachmentURL(const Json* value, std::string_view origin)
{
    if (!value || !value->string() || value->string()->empty()) return {};
    const std::string& text = *value->string();
    auto reference = parseReference(text);
    auto base = parseReference(origin);
    if (!reference) return text;
    // Without a usable origin, an absolute address is still resolved, since its own scheme means
    // the base is not consulted. A relative one has nothing to stand on and stays as it is.
    if (!base || !base->scheme) return reference->scheme ? resolve(*reference, *reference) : text;
    return resolve(*base, *reference);
}

std::string mimeType(std::string_view filename)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> table{{
        {"pdf", "application/pdf"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"jfif", "image/jpeg"},
        {"pjpeg", "image/jpeg"},
        {"pjp", "image/jpeg"},
        {"png", "image/png"},
        {"webp", "image/webp"},
        {"csv", "text/csv"},
        {"txt", "text/plain"},
        {"text", "text/plain"},
    }};
    // The folder part goes first, so the dot in "a.b/c" is not taken for the start of an
    // extension. "A.JPG" is lowered and gives "image/jpeg"; a name that ends in a dot has an empty
    // extension, which matches no entry.
    const std::size_t slash = filename.rfind('/');
    if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
    const std::size_t dot = filename.rfind('.');
    if (dot == std::string_view::npos) return {};
    const std::string extension = TextCase::lower(filename.substr(dot + 1));
    for (const auto& [ext, type] : table)
        if (extension == ext) return std::string(type);
    return {};
}

std::string countLine(std::size_t count)
{
    return std::to_string(count) + " ticket" + (count == 1 ? "" : "s");
}

std::optional<int64_t> ticketId(const Json* value)
{
    const double number = std::trunc(JS::number(value));
    // 2^63 is the first double outside int64_t.
    if (!std::isfinite(number) || number < -9223372036854775808.0 || number >= 9223372036854775808.0) return std::nullopt;
    // Casting a double outside the range would be undefined, so both bounds are tested first.
    // -2^63 itself fits and passes, and 12.9 has already become 12.
    return static_cast<int64_t>(number);
}

// A rating of 3.5 exceeds 0, 1, 2 and 3 and lights four stars. Anything above 4 lights five, while
// zero, negative values and NaN light none.
int litStars(double rating)
{
    int lit = 0;
    for (int k = 0; k < 5; ++k)
        if (rating > k) ++lit;
    return lit;
}

std::string Ticket::rowLine() const
{
    return "Updated " + lastActivity + separator + "Created " + created;
}

std::string Ticket::headerLine() const
{
    return "Created " + created + separator + "Last activity " + lastActivity;
}

Ticket ticket(const Json& record)
{
    Ticket out;
    out.id = ticketId(record.find("ticket_id"));
    out.subject = textOrEmpty(record.find("subject"));
    out.lastActivity = timestamp(record.find("last_activity_at"));
    out.created = timestamp(record.find("created_at"));
    out.closed = JS::string(record.find("status")) == "closed";
    const Json* closedAt = record.find("closed_at");
    // Both conditions are needed: a ticket that was opened again may still carry "closed_at", and
    // then the line stays empty.
    if (out.closed && JS::truthy(closedAt)) {
        out.closedLine = "Closed " + timestamp(closedAt);
        const Json* by = record.find("closed_by");
        if (JS::truthy(by)) out.closedLine += " by " + JS::string(by);
    }
    out.badge = badge(record);
    const Json* rating = record.find("feedback_rating");
    // A rating of 0 is falsy and counts as not given. The number below is converted either way, so
    // feedbackRating means something only when feedbackGiven is true.
    out.feedbackGiven = JS::truthy(record.find("feedback_submitted_at")) && JS::truthy(rating);
    out.feedbackRating = JS::number(rating);
    const Json* note = record.find("feedback_note");
    if (JS::truthy(note)) out.feedbackNote = JS::string(note);
    return out;
}

Attachment attachment(const Json& record)
{
    return {attachmentURL(record.find("public_url")), textOrEmpty(record.find("mime_type")),
            textOrEmpty(record.find("filename"))};
}

Message message(const Json& record)
{
    Message out;
    // Only the exact text "user" marks the user's own message; any other sender is shown as
    // support.
    out.fromUser = JS::string(record.find("sender_kind")) == "user";
    out.author = out.fromUser ? "You" : "Vantri Support";
    out.time = timestamp(record.find("created_at"));
    const Json* body = record.find("body");
    if (JS::truthy(body)) out.body = JS::string(body);
    // An attachment that is no object still takes its place as an empty record, so the number and
    // order of files match the reply.
    if (const Json* files = record.find("attachments"); files && files->array())
        for (const Json& file : *files->array()) out.attachments.push_back(attachment(file.isObject() ? file : Json::emptyObject()));
    return out;
}

Detail detail(const Json& data)
{
    Detail out;
    const Json* record = data.find("ticket");
    out.ticket = ticket(record && record->isObject() ? *record : Json::emptyObject());
    if (const Json* messages = data.find("messages"); messages && messages->array())
        for (const Json& entry : *messages->array())
            out.messages.push_back(message(entry.isObject() ? entry : Json::emptyObject()));
    return out;
}

std::vector<Json> ticketRecords(const Json& data)
{
    std::vector<Json> out;
    const Json* tickets = data.isObject() ? data.find("tickets") : nullptr;
    if (!tickets || !tickets->array()) return out;
    // Each element gives one row in the same order, so a row's index is also its index in the
    // reply.
    for (const Json& entry : *tickets->array()) out.push_back(entry.isObject() ? entry : Json::emptyObject());
    return out;
}

} // namespace kovra::SupportFormat
