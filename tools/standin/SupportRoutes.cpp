/*
 * Serves the portal's support desk: tickets with their messages, ratings, and uploaded files.
 * Handlers get the wallet from signedIn, check the request, then read a copy of the desk or change
 * it inside desk().edit, and answer once the edit is over. Stored records use the desk's member
 * names, and the shown… functions turn them into the portal's. A file is uploaded first and then
 * named by id in a new ticket or reply, which copies its record into the message. A ticket takes
 * replies until it is closed, and can be rated once after that.
 */
#include "SupportRoutes.hpp"

#include <algorithm>

#include "Crypto/Primitives.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/Hex.hpp"
#include "Envelopes.hpp"
#include "Network/HTTPClient.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::SupportRoutes {
namespace {

// Shared by the routes in add() and the links in shownAttachment, so that a link leads back to the
// attachment route.
const std::string prefix = "/api/v2/portal/support/";
// The refusal texts below spell these limits out, so a changed number has to be changed there too.
constexpr std::size_t subjectLimit = 120;
constexpr std::size_t bodyLimit = 5000;
constexpr std::size_t noteLimit = 1000;
const std::string acknowledgement =
    "Thanks for reaching out. A member of the Vantri team will answer here, usually within a few hours.";

std::string now(Exchange& exchange)
{
    return State::isoTime(exchange.state.now());
}

// Counts the support side's messages the wallet has not opened. Both members are dereferenced
// unchecked, so every stored message must carry them, as message() sees to.
int64_t unread(const Json& ticket)
{
    int64_t count = 0;
    for (const Json& message : *ticket.find("messages")->array())
        if (*message.find("author") == Json("support") && *message.find("read") == Json(false)) ++count;
    return count;
}

// A ticket as the portal shows it: the desk's record under the portal's member names.
Json shownTicket(const Json& ticket)
{
    // Each find is dereferenced, so a stored ticket needs all these members even when they hold
    // null. The owner's wallet and the description are not passed on; the description still
    // reaches the wallet as the first message.
    Json out = Json::emptyObject();
    out.set("ticket_id", *ticket.find("id"));
    out.set("subject", *ticket.find("subject"));
    out.set("status", *ticket.find("status"));
    out.set("created_at", *ticket.find("created_at"));
    out.set("last_activity_at", *ticket.find("updated_at"));
    out.set("closed_at", *ticket.find("closed_at"));
    out.set("closed_by", *ticket.find("closed_by"));
    out.set("unread_count_user", unread(ticket));
    out.set("message_count", static_cast<int64_t>(ticket.find("messages")->size()));
    out.set("feedback_submitted_at", *ticket.find("rated_at"));
    out.set("feedback_rating", *ticket.find("rating"));
    out.set("feedback_note", *ticket.find("rating_note"));
    return out;
}

// An attachment with its public address: a path on the portal holding the file's key, so that
// whoever the wallet shows the address to (a picture loader without the session) can fetch it.
Json shownAttachment(const Json& record)
{
    Json out = Json::emptyObject();
    for (const char* key : {"id", "filename", "mime_type", "size"}) out.set(key, *record.find(key));
    // The key leaves the desk only inside this address, not as a member of its own. A file "att_7"
    // gets a path ending in "attachments/att_7?key=" and its key, which attachment() accepts
    // without a session.
    out.set("public_url", prefix + "attachments/" + *record.find("id")->string() + "?key=" + *record.find("key")->string());
    return out;
}

// The stored "read" mark is left out; the portal learns of it only through the ticket's unread
// count.
Json shownMessage(const Json& message)
{
    Json out = Json::emptyObject();
    out.set("message_id", *message.find("id"));
    out.set("sender_kind", *message.find("author"));
    out.set("body", *message.find("body"));
    out.set("created_at", *message.find("created_at"));
    JsonArray files;
    for (const Json& file : *message.find("attachments")->array()) files.push_back(shownAttachment(file));
    out.set("attachments", Json(std::move(files)));
    return out;
}

// {"ticket", "messages"}: the answer of a ticket, a new ticket and a reply.
Json shownDetail(const Json& ticket)
{
    Json out = Json::emptyObject();
    out.set("ticket", shownTicket(ticket));
    JsonArray messages;
    for (const Json& entry : *ticket.find("messages")->array()) messages.push_back(shownMessage(entry));
    out.set("messages", Json(std::move(messages)));
    return out;
}

// The shorter answer of closing and rating, which add no message.
Json onlyTicket(const Json& ticket)
{
    Json out = Json::emptyObject();
    out.set("ticket", shownTicket(ticket));
    return out;
}

// Compares the texts exactly, so the ticket must hold the wallet in the spelling signedIn gives.
bool owns(const Json& ticket, const std::string& wallet)
{
    return *ticket.find("wallet_address") == Json(wallet);
}

// The wallet's ticket of the path's id, edited under the desk's lock; false after the 404 answer.
bool withTicket(Exchange& exchange, const std::string& wallet, const std::function<void(Json& ticket, uint64_t& nextId)>& edit)
{
    // A malformed id, an unknown one and another wallet's ticket all end in the same 404, so an
    // answer does not reveal that someone else's ticket exists. True means only that edit ran: it
    // may have declined to change anything, which callers track in a flag of their own and answer
    // after the lock is released.
    auto id = PortalFields::pathId(exchange, "id");
    bool found = false;
    if (id) {
        exchange.state.desk().edit([&](Json& desk, uint64_t& nextId) {
            for (Json& ticket : *desk.find("tickets")->array()) {
                // Both sides are optionals. The id is known to hold a value here, so a ticket
                // whose id is not a whole number simply does not match.
                if (ticket.find("id")->exactInt64() != id || !owns(ticket, wallet)) continue;
                found = true;
                edit(ticket, nextId);
                return;
            }
        });
    }
    if (!found) Envelopes::portalError(exchange, 404, "Ticket not found");
    return found;
}

// The attachments a request names, as the wallet's stored records; none after the 400 answer.
std::optional<JsonArray> attachments(Exchange& exchange, const std::string& wallet, const Json* given)
{
    // A request without files must still send an empty array; leaving the member out is refused.
    if (!given || !given->array()) {
        Envelopes::portalError(exchange, 400, "attachments must be an array");
        return std::nullopt;
    }
    if (given->size() > maximumAttachments) {
        Envelopes::portalError(exchange, 400, "At most 5 attachments per message");
        return std::nullopt;
    }
    // A copy of its own, so the record pointers below stay valid while other requests edit the
    // desk.
    const Json stored = *exchange.state.desk().read().find("attachments");
    JsonArray out;
    for (const Json& item : *given->array()) {
        const Json* id = item.isObject() ? item.find("id") : nullptr;
        // Falls to null for an item that is no object, has no id or has an id that is not a text,
        // so each of these is refused like an unknown id.
        const Json* record = id && id->string() ? stored.find(*id->string()) : nullptr;
        // Another wallet's file gets the same answer as a missing one. One bad item refuses the
        // whole request.
        if (!record || *record->find("wallet_address") != Json(wallet)) {
            Envelopes::portalError(exchange, 400, "Unknown attachment");
            return std::nullopt;
        }
        Json kept = *record;
        // The ticket already names its owner. The key stays in the record because shownAttachment
        // needs it to build the address.
        kept.object()->erase("wallet_address");
        out.push_back(std::move(kept));
    }
    return out;
}

// The id counts within its ticket, not across the desk. A user's own message starts as read, so
// only support messages can raise the unread count.
Json message(uint64_t id, const std::string& author, Json body, JsonArray files, const std::string& at)
{
    Json out = Json::emptyObject();
    out.set("id", id);
    out.set("author", author);
    out.set("body", std::move(body));
    out.set("attachments", Json(std::move(files)));
    out.set("created_at", at);
    out.set("read", author == "user");
    return out;
}

void list(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    std::vector<Json> mine;
    const Json desk = exchange.state.desk().read();
    for (const Json& ticket : *desk.find("tickets")->array())
        if (owns(ticket, *wallet)) mine.push_back(shownTicket(ticket));
    // ISO times in UTC with a fixed width sort as text in time order, so comparing strings puts
    // the latest activity first. Tickets of the same second keep their stored order.
    std::stable_sort(mine.begin(), mine.end(), [](const Json& a, const Json& b) {
        return *a.find("last_activity_at")->string() > *b.find("last_activity_at")->string();
    });
    Json data = Json::emptyObject();
    data.set("tickets", Json(JsonArray(mine.begin(), mine.end())));
    Envelopes::portal(exchange, data);
}

// Both texts are trimmed before they are checked, so one of spaces alone counts as empty. The
// limits are measured with Graphemes::count rather than in bytes.
void create(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const std::string subject(Graphemes::trimWhitespace(PortalFields::text(body, "subject")));
    const std::string description(Graphemes::trimWhitespace(PortalFields::text(body, "description")));
    if (subject.empty() || Graphemes::count(subject) > subjectLimit)
        return Envelopes::portalError(exchange, 400, "Enter a subject of at most 120 characters");
    if (description.empty() || Graphemes::count(description) > bodyLimit)
        return Envelopes::portalError(exchange, 400, "Describe the problem in at most 5000 characters");
    auto files = attachments(exchange, *wallet, body ? body->find("attachments") : nullptr);
    if (!files) return;
    const std::string at = now(exchange);
    Json created;
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        // The new id is one above the highest in use, with 1000 as the floor: an empty desk gives
        // 1001, and tickets 1001 and 1004 give 1005. Searching inside the edit keeps two
        // simultaneous requests from picking the same id.
        uint64_t id = 1000;
        for (const Json& ticket : *desk.find("tickets")->array()) id = std::max(id, *ticket.find("id")->exactUInt64());
        Json ticket = Json::emptyObject();
        ticket.set("id", id + 1);
        ticket.set("wallet_address", *wallet);
        ticket.set("subject", subject);
        ticket.set("description", description);
        ticket.set("status", "open");
        ticket.set("created_at", at);
        ticket.set("updated_at", at);
        // Set to null rather than left out, because shownTicket dereferences them and rate() takes
        // a null rating to mean not yet rated.
        ticket.set("closed_at", Json());
        ticket.set("closed_by", Json());
        ticket.set("rating", Json());
        ticket.set("rating_note", Json());
        ticket.set("rated_at", Json());
        // The acknowledgement is a support message and so starts unread: a new ticket is shown
        // with two messages, one of them unread.
        JsonArray messages{message(1, "user", Json(description), *files, at),
                           message(2, "support", Json(acknowledgement), {}, at)};
        ticket.set("messages", Json(std::move(messages)));
        desk.find("tickets")->push(ticket);
        // The desk holds its own copy by now, so this one can be moved out and shown after the
        // lock is released.
        created = std::move(ticket);
    });
    Envelopes::portal(exchange, shownDetail(created), 201);
}

void show(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    Json shown;
    if (!withTicket(exchange, *wallet, [&](Json& ticket, uint64_t&) {
            // Copied before the messages are marked, so this answer still carries the unread count
            // from before the visit; the next one shows 0.
            shown = ticket;
            for (Json& entry : *ticket.find("messages")->array()) entry.set("read", true);
        }))
        return;
    Envelopes::portal(exchange, shownDetail(shown));
}

void reply(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    // A missing body is allowed when there is an attachment, but one that is present must be a
    // text, so an explicit null is refused.
    const Json* text = body && body->isObject() ? body->find("body") : nullptr;
    if (text && !text->string()) return Envelopes::portalError(exchange, 400, "body must be a text");
    const std::string trimmed = text ? std::string(Graphemes::trimWhitespace(*text->string())) : std::string();
    if (Graphemes::count(trimmed) > bodyLimit) return Envelopes::portalError(exchange, 400, "A message has at most 5000 characters");
    auto files = attachments(exchange, *wallet, body ? body->find("attachments") : nullptr);
    if (!files) return;
    if (trimmed.empty() && files->empty())
        return Envelopes::portalError(exchange, 400, "A message needs text or an attachment");
    Json updated;
    // The status is looked at inside the edit, so a close arriving during the checks above is
    // still noticed. The flag carries the refusal out to be answered.
    bool closed = false;
    const std::string at = now(exchange);
    if (!withTicket(exchange, *wallet, [&](Json& ticket, uint64_t&) {
            if (*ticket.find("status") == Json("closed")) {
                closed = true;
                return;
            }
            // Numbered by position: after the two messages from create(), the first reply is 3. A
            // missing body is stored as null, a blank one sent with a file as an empty text.
            ticket.find("messages")->push(message(ticket.find("messages")->size() + 1, "user", text ? Json(trimmed) : Json(), *files, at));
            // Whatever status other than closed the ticket had, the user's reply puts it back to
            // open.
            ticket.set("status", "open");
            ticket.set("updated_at", at);
            updated = ticket;
        }))
        return;
    if (closed) return Envelopes::portalError(exchange, 409, "This ticket is closed");
    Envelopes::portal(exchange, shownDetail(updated), 201);
}

// A second close gets a 409 and leaves the first closing time as it was.
void close(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    Json result;
    bool already = false;
    const std::string at = now(exchange);
    if (!withTicket(exchange, *wallet, [&](Json& ticket, uint64_t&) {
            already = *ticket.find("status") == Json("closed");
            if (already) return;
            ticket.set("status", "closed");
            ticket.set("updated_at", at);
            ticket.set("closed_at", at);
            ticket.set("closed_by", "user");
            result = onlyTicket(ticket);
        }))
        return;
    if (already) return Envelopes::portalError(exchange, 409, "This ticket is closed already");
    Envelopes::portal(exchange, result);
}

void rate(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const auto body = exchange.json();
    const Json* rating = body && body->isObject() ? body->find("rating") : nullptr;
    const Json* note = body && body->isObject() ? body->find("note") : nullptr;
    // Stays empty when the rating is missing or no number, and the check below tests for that
    // before it reads the value.
    auto stars = rating && rating->isNumber() ? rating->exactInt64() : std::nullopt;
    if (!stars || *stars < 1 || *stars > 5) return Envelopes::portalError(exchange, 400, "rating must be a whole number from 1 to 5");
    // The member must be sent even without a note, as null; a text is stored untrimmed.
    if (!note || !(note->isNull() || note->string()))
        return Envelopes::portalError(exchange, 400, "note is required: a text or null");
    if (note->string() && Graphemes::count(*note->string()) > noteLimit)
        return Envelopes::portalError(exchange, 400, "A note has at most 1000 characters");
    // Doubles as the flag: still empty after the edit means the rating was stored. Checking and
    // storing happen in one edit, so of two simultaneous ratings only the first is kept.
    std::string refusal;
    Json result;
    const std::string at = now(exchange);
    if (!withTicket(exchange, *wallet, [&](Json& ticket, uint64_t&) {
            if (*ticket.find("status") != Json("closed")) refusal = "Rate a ticket once it is closed";
            else if (!ticket.find("rating")->isNull()) refusal = "This ticket is rated already";
            if (!refusal.empty()) return;
            ticket.set("rating", *stars);
            ticket.set("rating_note", *note);
            ticket.set("rated_at", at);
            result = onlyTicket(ticket);
        }))
        return;
    if (!refusal.empty()) return Envelopes::portalError(exchange, 409, refusal);
    Envelopes::portal(exchange, result);
}

// Adds up the same count the ticket list shows per ticket. Asking for it marks nothing as read.
void unreadCount(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    int64_t count = 0;
    const Json desk = exchange.state.desk().read();
    for (const Json& ticket : *desk.find("tickets")->array())
        if (owns(ticket, *wallet)) count += unread(ticket);
    Json data = Json::emptyObject();
    data.set("count", count);
    Envelopes::portal(exchange, data);
}

// One part, named "file", whose name is already as the client's one rule cleans it, and at most
// 10 MiB of bytes, stored exactly as sent.
void upload(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Both tests are needed: the first refuses extra files, the second a single file sent under
    // another field name.
    if (exchange.request.files.size() != 1 || !exchange.request.has_file("file"))
        return Envelopes::portalError(exchange, 400, "Send one file in the form field \"file\"");
    const httplib::MultipartFormData part = exchange.request.get_file_value("file");
    if (part.filename.empty()) return Envelopes::portalError(exchange, 400, "The file has no name");
    // A name the rule would alter is refused rather than altered, so the name shown later is the
    // one that was sent.
    if (HTTPClient::partFileName(part.filename) != part.filename)
        return Envelopes::portalError(exchange, 400, "The file name holds characters a file name may not");
    if (part.content.empty()) return Envelopes::portalError(exchange, 400, "The file is empty");
    if (part.content.size() > maximumAttachmentBytes) return Envelopes::portalError(exchange, 413, "File is too large (10 MB at most)");
    Json record = Json::emptyObject();
    exchange.state.desk().edit([&](Json& desk, uint64_t& nextId) {
        // The desk's counter moves on under its lock, so each upload gets an id of its own.
        const std::string id = "att_" + std::to_string(nextId++);
        record.set("id", id);
        record.set("filename", part.filename);
        record.set("mime_type", HTTPClient::partContentType(part.content_type));
        record.set("size", static_cast<uint64_t>(part.content.size()));
        record.set("key", hex(Primitives::randomBytes(16)));
        // Only the stored copy names the wallet, which attachments() checks before a message may
        // use the file. The record left outside is what the answer shows.
        Json stored = record;
        stored.set("wallet_address", *wallet);
        desk.find("attachments")->set(id, std::move(stored));
    });
    // The bytes are kept apart from the desk's JSON, so reading the desk does not copy files. They
    // follow the record; until they are there, attachment() finds no file and answers 404.
    exchange.state.desk().storeFile(*record.find("id")->string(),
                                    {*wallet, *record.find("mime_type")->string(), part.content});
    Envelopes::portal(exchange, shownAttachment(record), 201);
}

// The bytes to whoever holds the file's public address (its key), else to the wallet that
// uploaded them.
void attachment(Exchange& exchange)
{
    const std::string id = exchange.params.at("id");
    const Json stored = exchange.state.desk().read();
    const Json* record = stored.find("attachments")->find(id);
    const std::string key = exchange.query("key");
    auto found = exchange.state.desk().file(id);
    // A given key decides alone: a wrong one is a 404 even for the owner's session, with no second
    // try by wallet.
    if (!key.empty()) {
        if (!found || !record || *record->find("key") != Json(key)) return Envelopes::portalError(exchange, 404, "Attachment not found");
        return exchange.text(200, found->bytes, found->contentType);
    }
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Someone else's file looks the same as a missing one.
    if (!found || found->wallet != *wallet) return Envelopes::portalError(exchange, 404, "Attachment not found");
    exchange.text(200, found->bytes, found->contentType);
}

} // namespace

// The ":id" segments are what withTicket and attachment() read back by that name, so the name has
// to stay the same in both places.
void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "tickets", list);
    portal.post(prefix + "tickets", create);
    portal.get(prefix + "tickets/:id", show);
    portal.post(prefix + "tickets/:id/messages", reply);
    portal.post(prefix + "tickets/:id/close", close);
    portal.post(prefix + "tickets/:id/feedback", rate);
    portal.get(prefix + "unread-count", unreadCount);
    portal.post(prefix + "upload", upload);
    portal.get(prefix + "attachments/:id", attachment);
}

} // namespace kovra::standin::SupportRoutes
