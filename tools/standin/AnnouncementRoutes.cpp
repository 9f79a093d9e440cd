#include "AnnouncementRoutes.hpp"

#include <algorithm>

#include "Envelopes.hpp"
#include "PortalRoutes.hpp"
#include "State.hpp"

namespace kovra::standin::AnnouncementRoutes {
namespace {

const std::string prefix = "/api/v2/portal/announcements";

bool isRead(const Json& desk, const std::string& wallet, const Json& id)
{
    const Json* reads = desk.find("reads")->find(wallet);
    if (!reads) return false;
    const JsonArray& ids = *reads->array();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void list(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string now = State::isoTime(exchange.state.now());
    const Json desk = exchange.state.desk().read();
    std::vector<Json> shown;
    for (const Json& announcement : exchange.state.seed().portalServices.announcements) {
        if (*announcement.find("published_at")->string() > now) continue;
        Json entry = announcement;
        entry.set("read", isRead(desk, *wallet, *announcement.find("id")));
        shown.push_back(std::move(entry));
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Json& a, const Json& b) {
        return *a.find("published_at")->string() > *b.find("published_at")->string();
    });
    Envelopes::portal(exchange, Json(JsonArray(shown.begin(), shown.end())));
}

void markRead(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json id(exchange.params.at("id"));
    const auto& seeded = exchange.state.seed().portalServices.announcements;
    if (std::none_of(seeded.begin(), seeded.end(), [&](const Json& entry) { return *entry.find("id") == id; }))
        return Envelopes::portalError(exchange, 404, "Announcement not found");
    exchange.state.desk().edit([&](Json& desk, uint64_t&) {
        if (isRead(desk, *wallet, id)) return;
        Json& reads = *desk.find("reads");
        if (!reads.find(*wallet)) reads.set(*wallet, Json::emptyArray());
        reads.find(*wallet)->push(id);
    });
    Json data = Json::emptyObject();
    data.set("id", id);
    data.set("read", true);
    Envelopes::portal(exchange, data);
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix, list);
    portal.post(prefix + "/:id/read", markRead);
}

} // namespace kovra::standin::AnnouncementRoutes
