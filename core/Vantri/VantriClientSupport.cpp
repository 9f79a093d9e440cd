// The portal client's conversations with the operator: support tickets and their attachments,
// announcements and feedback surveys.
#include "Vantri/VantriClient.hpp"

namespace kovra {
namespace {

using Method = HTTPClient::Method;

// The identifier is a number, so it cannot hold a slash and needs no segment(), unlike the text
// identifier in markAnnouncementRead.
std::string ticketPath(int64_t id)
{
    return "support/tickets/" + std::to_string(id);
}

} // namespace

Json VantriClient::supportTickets()
{
    return data(Method::get, "support/tickets");
}

Json VantriClient::createSupportTicket(const std::string& subject, const std::string& description,
                                       const JsonArray& attachments)
{
    Json body = Json::emptyObject();
    body.set("subject", subject);
    body.set("description", description);
    body.set("attachments", Json(attachments));
    return data(Method::post, "support/tickets", {}, body);
}

Json VantriClient::supportTicket(int64_t id)
{
    return data(Method::get, ticketPath(id));
}

Json VantriClient::addSupportMessage(int64_t ticket, const std::optional<std::string>& body,
                                     const JsonArray& attachments)
{
    Json message = Json::emptyObject();
    message.set("attachments", Json(attachments));
    // A message without text leaves the key out altogether, while "attachments" is always sent, as
    // an empty array if there are none. A message may therefore consist of attachments alone.
    if (body) message.set("body", *body);
    return data(Method::post, ticketPath(ticket) + "/messages", {}, message);
}

Json VantriClient::closeSupportTicket(int64_t id)
{
    return data(Method::post, ticketPath(id) + "/close");
}

Json VantriClient::rateSupportTicket(int64_t id, int64_t rating, const std::optional<std::string>& note)
{
    Json body = Json::emptyObject();
    body.set("rating", rating);
    // Here a missing note is sent as an explicit null, unlike the message text in
    // addSupportMessage, whose key is dropped.
    body.set("note", note ? Json(*note) : Json());
    return data(Method::post, ticketPath(id) + "/feedback", {}, body);
}

Json VantriClient::supportUnreadCount()
{
    return data(Method::get, "support/unread-count");
}

Json VantriClient::announcements()
{
    return data(Method::get, "announcements");
}

Json VantriClient::markAnnouncementRead(const std::string& id)
{
    return data(Method::post, "announcements/" + segment(id) + "/read");
}

Json VantriClient::activeFeedback()
{
    return data(Method::get, "feedback/active");
}

Json VantriClient::submitFeedback(const JsonObject& payload)
{
    return data(Method::post, "feedback/submit", {}, Json(payload));
}

// The target is settled once, before the first attempt, and then handed along, so the token that
// is dropped and the sign-in that follows belong to the target the upload started with.
Json VantriClient::uploadSupportAttachment(const std::string& filename, const std::string& mimeType, BytesView data,
                                           bool allowReconnect)
{
    return upload(sending(target()), filename, mimeType, data, allowReconnect);
}

// Its own status rules: a 403 is treated like a 401 (no whitelist hook), and the retry after the
// one sign-in is the whole upload again.
Json VantriClient::upload(const Target& target, const std::string& filename, const std::string& mimeType,
                          BytesView data, bool allowReconnect)
{
    // The headers are built afresh on each attempt, so the retry carries the token of the new
    // sign-in. Without a token the header is left out.
    HTTPHeaderMap headers;
    if (target.token) headers["X-Session-Token"] = *target.token;
    auto [status, body] = http_.upload("api/v2/portal/support/upload", "file", filename, mimeType, data, headers);
    JsonObject answer;
    try {
        Json parsed = Json::parse(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
        if (JsonObject* members = parsed.object()) answer = std::move(*members);
    } catch (const JsonError&) {
        // Not JSON: an empty object.
    }
    if (status == 401 || status == 403) {
        // The refused token is dropped even when no reconnect is allowed, so it is not kept for a
        // later call.
        dropToken(target);
        if (allowReconnect) {
            // The retry passes false for allowReconnect, which limits the recursion to one further
            // attempt. If the sign-in yields no target, control falls through to the error below
            // with the 401 or 403.
            if (auto fresh = signInAgain(target)) return upload(sending(*fresh), filename, mimeType, data, false);
        }
    } else if (status >= 200 && status <= 299) {
        const Json* ok = answer.find("ok");
        // Only an explicit boolean false counts as a refusal; a missing "ok" or one of another
        // type still passes as success. With false, a 200 goes on to the throw below and the error
        // carries status 200.
        if (!(ok && ok->isBool() && !*ok->boolean())) {
            const Json* result = answer.find("data");
            return result ? *result : Json();
        }
    }
    // Refused sign-ins, other statuses outside 200 to 299 and answers with "ok" false all end
    // here. Without a message in the answer the text becomes, for example, "Upload failed (413)".
    std::string message = errorMessage(answer);
    if (message.empty()) message = "Upload failed (" + std::to_string(status) + ")";
    throw VantriError(status, std::nullopt, std::move(message));
}

} // namespace kovra
