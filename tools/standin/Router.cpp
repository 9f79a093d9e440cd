/*
 * Turns a request for a named service into an answer. Paths and patterns are cut into segments by
 * the same function, each matching route gets a score, and the highest score picks the handler,
 * which then works through an Exchange holding the request, the response, the state and the path
 * parameters. An injected fault is taken before routing and can delay, replace or cut off the
 * answer.
 */
#include "Router.hpp"

#include <thread>

#include "State.hpp"

namespace kovra::standin {
namespace {

// Empty segments are dropped, so "/a//b/" and "a/b" both give a, b, and "/" gives an empty list.
// No segment is ever empty, which is what lets the code below call front() on one without a check.
std::vector<std::string> split(std::string_view path)
{
    std::vector<std::string> out;
    while (!path.empty()) {
        if (path.front() == '/') {
            path.remove_prefix(1);
            continue;
        }
        auto slash = path.find('/');
        out.emplace_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash);
    }
    return out;
}

// Higher is more specific: every literal segment outweighs any parameter, a parameter outweighs
// the rest-wildcard.
long specificity(const std::vector<std::string>& segments)
{
    long score = 0;
    for (const auto& segment : segments) {
        if (segment == "*") continue;
        score += segment.front() == ':' ? 1 : 1000;
    }
    return score * 2 + (segments.empty() || segments.back() != "*" ? 1 : 0);
}

} // namespace

std::optional<Json> Exchange::json() const
{
    try {
        return Json::parse(request.body, JsonParseOptions{.allowFragments = true});
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

std::string Exchange::header(std::string_view name) const
{
    return request.get_header_value(std::string(name).c_str());
}

std::string Exchange::query(std::string_view name) const
{
    return request.get_param_value(std::string(name).c_str());
}

void Exchange::reply(int status, const Json& body)
{
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

void Exchange::text(int status, std::string body, const std::string& contentType)
{
    response.status = status;
    response.set_content(std::move(body), contentType.c_str());
}

void Router::on(std::string method, std::string pattern, Handler handler)
{
    routes_.push_back({std::move(method), split(pattern), std::move(handler)});
}

// Scores each route of the method that fits and keeps the best, writing params only on success.
// The returned pointer leads into the route list, so adding a route afterwards may invalidate it.
const Handler* Router::match(std::string_view method, std::string_view path,
                             std::map<std::string, std::string, std::less<>>& params) const
{
    const std::vector<std::string> segments = split(path);
    const Route* best = nullptr;
    // Starts below zero because a lone "*" scores 0 and must still be able to win.
    long bestScore = -1;
    std::map<std::string, std::string, std::less<>> bestParams;
    for (const Route& route : routes_) {
        if (route.method != method) continue;
        std::map<std::string, std::string, std::less<>> found;
        // A "*" stands for the rest only as the last segment; anywhere else it is compared as
        // literal text.
        bool rest = !route.segments.empty() && route.segments.back() == "*";
        std::size_t fixed = rest ? route.segments.size() - 1 : route.segments.size();
        if (rest ? segments.size() < fixed : segments.size() != fixed) continue;
        bool matches = true;
        for (std::size_t i = 0; i < fixed && matches; ++i) {
            const std::string& want = route.segments[i];
            if (want.front() == ':') found[want.substr(1)] = segments[i];
            else matches = want == segments[i];
        }
        if (!matches) continue;
        long score = specificity(route.segments);
        // The strict comparison means that of two routes with equal scores, the one added first
        // wins.
        if (score > bestScore) {
            best = &route;
            bestScore = score;
            bestParams = std::move(found);
        }
    }
    if (!best) return nullptr;
    params = std::move(bestParams);
    return &best->handler;
}

// Unlike service(), this lookup does not create a table for an unknown name.
const Router* RouteSet::find(std::string_view name) const
{
    auto found = services_.find(name);
    return found == services_.end() ? nullptr : &found->second;
}

std::vector<std::string> RouteSet::names() const
{
    std::vector<std::string> out;
    for (const auto& [name, router] : services_) out.push_back(name);
    return out;
}

void answer(const RouteSet& routes, State& state, const std::string& service, const httplib::Request& request,
            httplib::Response& response)
{
    if (auto fault = state.takeFault(service, request.method, request.path)) {
        // The delay applies to each kind of fault and runs on the state's clock.
        if (fault->delay.count() > 0) state.clock().sleepFor(fault->delay);
        if (fault->hangUp) {
            // The handler still runs, but into a response that is thrown away, so its changes to
            // the state remain while the client loses the answer. This lets a client's retry after
            // a lost reply be exercised. An exception is dropped because no error body would be
            // delivered.
            httplib::Response handled;
            Exchange exchange{request, handled, state, service, {}};
            const Router* router = routes.find(service);
            const Handler* handler = router ? router->match(request.method, request.path, exchange.params) : nullptr;
            try {
                if (handler) (*handler)(exchange);
            } catch (const std::exception&) {
            }
            // A head that promises a body, then a closed connection.
            response.status = handled.status > 0 ? handled.status : 200;
            // The announced length is one byte more than the handler's body, so it is above zero
            // even for an empty one. The provider returns false without writing, which makes the
            // server abandon the transfer.
            response.set_content_provider(handled.body.size() + 1, "application/json",
                                          [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        response.status = fault->status;
        response.set_content(fault->body, fault->contentType.c_str());
        return;
    }
    Exchange exchange{request, response, state, service, {}};
    const Router* router = routes.find(service);
    const Handler* handler = router ? router->match(request.method, request.path, exchange.params) : nullptr;
    // An unknown service and an unmatched path or method share this answer.
    if (!handler) {
        exchange.reply(404, Json::parse(R"({"ok":false,"error":{"message":"Not found"}})"));
        return;
    }
    try {
        (*handler)(exchange);
    } catch (const std::exception& error) {
        // The reply overwrites the status and body the handler may have set, but state changes
        // made before the throw are not undone.
        Json body = Json::emptyObject();
        body.set("ok", false);
        Json message = Json::emptyObject();
        message.set("message", std::string(error.what()));
        body.set("error", std::move(message));
        exchange.reply(500, body);
    }
}

} // namespace kovra::standin
