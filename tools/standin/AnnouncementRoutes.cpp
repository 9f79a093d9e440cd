/*
 * Serves the announcement list, the read marks and the pictures to the portal, and lets the
 * control service publish new entries. The handlers share two sources: the seed's fixed list and
 * the desk, a JSON document whose "published" array and "reads" object hold what changed while
 * running. Reading goes through everyAnnouncement and readAt, which merge the two; writing goes
 * through the desk's edit callback, which leaves its verdict in a local flag so that the reply is
 * sent after the edit.
 */
#include "AnnouncementRoutes.hpp"

#include <algorithm>

#include "Artwork.hpp"
#include "ControlRoutes.hpp"
#include "Envelopes.hpp"
#include "PortalFields.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::AnnouncementRoutes {
namespace {

const std::string prefix = "/api/v2/portal/announcements";

// The seeded announcements and those published since, in that order.
JsonArray everyAnnouncement(Exchange& exchange, const Json& desk)
{
    // Works on a copy, so appending here leaves the seed as it was. The desk must already hold a
    // "published" array, since the result of find is used unchecked.
    JsonArray all = exchange.state.seed().portalServices.announcements;
    for (const Json& published : *desk.find("published")->array()) all.push_back(published);
    return all;
}

// When the wallet read the announcement: its own mark, else the seed's read time for everyone.
const Json* readAt(const Json& desk, const std::string& wallet, const Json& announcement)
{
    // Marks are kept by wallet, then by announcement id, so an entry without an id can't be looked
    // up and counts as unread. A wallet's own mark wins over the seed's "read_at".
    const Json* id = announcement.find("id");
    if (!id) return nullptr;
    if (const Json* reads = desk.find("reads")->find(wallet))
        if (const Json* at = reads->find(*id->string())) return at;
    return announcement.find("read_at");
}

void list(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string now = State::isoTime(exchange.state.now());
    // One reading of the desk serves the whole answer, so the rows and the unread count agree with
    // each other.
    const Json desk = exchange.state.desk().read();
    std::vector<Json> shown;
    int64_t unread = 0;
    for (const Json& announcement : everyAnnouncement(exchange, desk)) {
        const Json* published = announcement.find("published_at");
        // The times are compared as text, which gives time order only while both sides use the
        // same ISO form. An entry dated exactly now is shown.
        if (published && *published->string() > now) continue;
        Json entry = Json::emptyObject();
        if (const Json* id = announcement.find("id")) entry.set("announcement_id", *id);
        for (const char* key : {"title", "body", "level", "published_at", "image_path"})
            if (const Json* value = announcement.find(key)) entry.set(key, *value);
        const Json* at = readAt(desk, *wallet, announcement);
        entry.set("is_read", at != nullptr);
        entry.set("read_at", at ? *at : Json());
        if (!at) ++unread;
        shown.push_back(std::move(entry));
    }
    // Newest first by text comparison. An undated entry compares as an empty string and so ends up
    // last; the stable sort leaves equal dates in seed-then-published order.
    std::stable_sort(shown.begin(), shown.end(), [](const Json& a, const Json& b) {
        const Json* left = a.find("published_at");
        const Json* right = b.find("published_at");
        return (left ? *left->string() : std::string()) > (right ? *right->string() : std::string());
    });
    Json data = Json::emptyObject();
    data.set("announcements", Json(JsonArray(shown.begin(), shown.end())));
    data.set("unread_count", unread);
    Envelopes::portal(exchange, data);
}

void markRead(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string id = exchange.params.at("id");
    const std::string now = State::isoTime(exchange.state.now());
    bool known = false;
    // The id is checked against the same desk that receives the mark. An unknown id leaves the
    // callback before anything is written, so no stray marks build up.
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        const JsonArray all = everyAnnouncement(exchange, desk);
        known = std::any_of(all.begin(), all.end(), [&](const Json& entry) {
            const Json* seeded = entry.find("id");
            return seeded && *seeded->string() == id;
        });
        if (!known) return;
        Json& reads = *desk.find("reads");
        if (!reads.find(*wallet)) reads.set(*wallet, Json::emptyObject());
        Json& marks = *reads.find(*wallet);
        // Only the first reading sets the time; marking again changes nothing and still answers
        // with success.
        if (!marks.find(id)) marks.set(id, now);
    });
    if (!known) return Envelopes::portalError(exchange, 404, "Announcement not found");
    Json data = Json::emptyObject();
    data.set("announcement_id", id);
    data.set("is_read", true);
    Envelopes::portal(exchange, data);
}

void picture(Exchange& exchange)
{
    std::string name = exchange.params.at("name");
    // Cuts at the first dot, so "launch.svg" draws "launch". Without a dot, find gives npos and
    // the whole name is kept.
    name = name.substr(0, name.find('.'));
    exchange.text(200, Artwork::banner(name), "image/svg+xml");
}

// Publishes an announcement at the stand-in's current time.
void publish(Exchange& exchange)
{
    const auto body = exchange.json();
    const std::string id = PortalFields::text(body, "id");
    const std::string title = PortalFields::text(body, "title");
    const std::string text = PortalFields::text(body, "body");
    // An absent image is fine, but one that is present must be a string, or the request gets a
    // 400.
    const Json* image = body && body->isObject() ? body->find("image_path") : nullptr;
    if (id.empty() || title.empty() || text.empty() || (image && !image->isString()))
        return Envelopes::portalError(exchange, 400,
                                      "expected {\"id\", \"title\", \"body\" and an optional \"image_path\"}");
    Json entry = Json::emptyObject();
    entry.set("id", id);
    entry.set("title", title);
    entry.set("body", text);
    entry.set("level", "info");
    entry.set("published_at", State::isoTime(exchange.state.now()));
    if (image) entry.set("image_path", *image);
    bool taken = false;
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        const JsonArray all = everyAnnouncement(exchange, desk);
        taken = std::any_of(all.begin(), all.end(), [&](const Json& other) {
            const Json* existing = other.find("id");
            return existing && *existing->string() == id;
        });
        // The id must be new among seeded and published entries alike, because read marks are
        // found by id alone. The stored entry has no "read_at", so it starts out unread for every
        // wallet.
        if (!taken) desk.find("published")->push(entry);
    });
    if (taken) return Envelopes::portalError(exchange, 409, "the announcement id is taken");
    Envelopes::portal(exchange, entry);
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix, list);
    portal.post(prefix + "/:id/read", markRead);
    portal.get("/static/announcements/:name", picture);
    // The path is joined without a separator, so the control prefix has to end in a slash.
    routes.service("control").post(std::string(ControlRoutes::prefix) + "announcements", publish);
}

} // namespace kovra::standin::AnnouncementRoutes
