/*
 * Answers four portal GET routes with JSON shaped from the signed-in wallet's book. Once add has
 * registered the handlers, each one resolves the wallet first, stops if there is none, reads the
 * book and passes its data to Envelopes::portal. The two request lists use the book as it stands,
 * while holdings and position details take it from RouterPositions::settledBook. The handlers
 * share no state of their own, and what they change for an answer is a copy.
 */
#include "SnapshotRoutes.hpp"
#include "PortalFields.hpp"

#include <algorithm>

#include "Envelopes.hpp"
#include "PortalRoutes.hpp"
#include "RouterPositions.hpp"
#include "State.hpp"

namespace kovra::standin::SnapshotRoutes {
namespace {

const std::string prefix = "/api/v2/portal/";
// A status missing from this list counts as pending, so a new end state has to be added here or
// its requests stay in the pending answers.
const std::vector<std::string> finalStatuses = {"completed", "settled", "partial_settled", "failed_terminal",
                                                "cancelled", "expired", "needs_review", "failed"};

using PortalFields::textOf;

bool isFinal(const std::string& status)
{
    return std::find(finalStatuses.begin(), finalStatuses.end(), status) != finalStatuses.end();
}

// "pending" asks for every request not yet final; another status for exactly that one.
bool wanted(const std::string& asked, const std::string& status)
{
    if (asked.empty()) return true;
    // Comes before the plain comparison because "pending" names a group: a request whose status is
    // "processing" matches it although the texts differ.
    if (asked == "pending") return !isFinal(status);
    return asked == status;
}

// Seeded requests come first, then withdrawals, then intents, with no sorting across them. The
// three lists are dereferenced unchecked, so the book must hold each as an array, even if empty.
void withdrawRequests(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const std::string asked = exchange.query("status");
    const Json book = exchange.state.book().read(*wallet);
    JsonArray requests;
    for (const Json& request : *book.find("withdrawRequests")->array())
        if (wanted(asked, textOf(request, "status"))) requests.push_back(request);
    // What the wallet asked for here leaves the vault's chain.
    for (const char* list : {"withdrawals", "intents"})
        for (const Json& made : *book.find(list)->array()) {
            if (!wanted(asked, textOf(made, "status"))) continue;
            Json request = made;
            request.set("source_chain", "bsc");
            requests.push_back(std::move(request));
        }
    Json data = Json::emptyObject();
    data.set("requests", Json(std::move(requests)));
    Envelopes::portal(exchange, data);
}

void repositionRequests(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    const Json book = exchange.state.book().read(*wallet);
    Json data = *book.find("reposition");
    // A book without a reposition object still answers with a zero buffer and an empty list, so
    // the shape stays the same.
    if (!data.isObject()) {
        data = Json::emptyObject();
        data.set("buffer_usd", 0);
        data.set("requests", Json::emptyArray());
    }
    Envelopes::portal(exchange, data);
}

void briselHoldings(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    // Kept as one expression because find points into the book, which must live until the answer
    // is made.
    Envelopes::portal(exchange, *RouterPositions::settledBook(exchange.state, *wallet).find("brisel"));
}

// "1,2,3" as its ids; none when one of them is not a whole number or there are too many.
std::optional<std::vector<std::string>> detailIds(const std::string& text)
{
    std::vector<std::string> ids;
    std::size_t start = 0;
    // The <= gives the text after a last comma its own turn: "1," yields "1" and then an empty id,
    // which refuses the whole list, as does an empty text.
    while (start <= text.size()) {
        std::size_t end = std::min(text.find(',', start), text.size());
        std::string id = text.substr(start, end - start);
        if (id.empty() || id.size() > 16 || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        ids.push_back(std::move(id));
        // Checked after the push, so 50 ids pass and the 51st refuses the list.
        if (ids.size() > maximumDetailIds) return std::nullopt;
        start = end + 1;
    }
    return ids;
}

void positionDetails(Exchange& exchange)
{
    auto wallet = PortalRoutes::signedIn(exchange);
    if (!wallet) return;
    auto ids = detailIds(exchange.query("ids"));
    if (!ids) return Envelopes::portalError(exchange, 400, "ids must be up to 50 position ids, separated by commas");
    const Json book = RouterPositions::settledBook(exchange.state, *wallet);
    const Json& extra = *book.find("detailPools");
    JsonArray items;
    // Items follow the order of the asked ids; a repeated id repeats its item, and an unknown one
    // is left out without an error.
    for (const std::string& id : *ids) {
        for (const Json& position : *book.find("positions")->array()) {
            const Json* own = position.find("id");
            // Compared as text, so "07" passes detailIds but does not find position 7.
            if (!own || !own->exactUInt64() || std::to_string(*own->exactUInt64()) != id) continue;
            Json item = position;
            JsonArray pools = *position.find("pools")->array();
            if (const Json* rows = extra.find(id)) pools.insert(pools.end(), rows->array()->begin(), rows->array()->end());
            item.set("pools", Json(std::move(pools)));
            items.push_back(std::move(item));
        }
    }
    Json data = Json::emptyObject();
    data.set("items", Json(std::move(items)));
    const std::string source = exchange.query("live_fee_source");
    data.set("live_fee_source", source.empty() ? Json() : Json(source));
    Envelopes::portal(exchange, data);
}

} // namespace

void add(RouteSet& routes)
{
    Router& portal = routes.service("portal");
    portal.get(prefix + "withdraw/requests", withdrawRequests);
    portal.get(prefix + "reposition/requests", repositionRequests);
    portal.get(prefix + "brisel/holdings", briselHoldings);
    portal.get(prefix + "positions/details", positionDetails);
}

} // namespace kovra::standin::SnapshotRoutes
