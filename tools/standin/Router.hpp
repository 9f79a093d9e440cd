#pragma once
// The route tables of the stand-in: one table per service (one origin of the maker), each route a
// method, a path pattern and a handler. Patterns are literal segments, ":name" parameters and a
// final "*" for the rest; the most specific match wins, whatever order the routes were added in,
// so a later issue's route is never shadowed by an earlier catch-all. Handlers keep no state of
// their own: everything they remember lives in the State handed to them.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

#include "Encoding/Json.hpp"

namespace kovra::standin {

class State;

// One request being answered.
struct Exchange {
    const httplib::Request& request;
    httplib::Response& response;
    State& state;
    std::string service;
    std::map<std::string, std::string, std::less<>> params; // path parameters (the server decoded the path)

    // The body parsed as a JSON value; none when it is not JSON.
    std::optional<Json> json() const;
    // A header or a query value; empty when absent.
    std::string header(std::string_view name) const;
    std::string query(std::string_view name) const;

    void reply(int status, const Json& body);
    void text(int status, std::string body, const std::string& contentType);
};

using Handler = std::function<void(Exchange&)>;

class Router {
public:
    void on(std::string method, std::string pattern, Handler handler);
    void get(std::string pattern, Handler handler) { on("GET", std::move(pattern), std::move(handler)); }
    void post(std::string pattern, Handler handler) { on("POST", std::move(pattern), std::move(handler)); }
    void patch(std::string pattern, Handler handler) { on("PATCH", std::move(pattern), std::move(handler)); }
    void del(std::string pattern, Handler handler) { on("DELETE", std::move(pattern), std::move(handler)); }

    // The handler of the best match and the path parameters it takes; none when nothing matches.
    const Handler* match(std::string_view method, std::string_view path,
                         std::map<std::string, std::string, std::less<>>& params) const;

private:
    struct Route {
        std::string method;
        std::vector<std::string> segments;
        Handler handler;
    };
    std::vector<Route> routes_;
};

// Every service's table. A route file adds its routes to the services it serves.
class RouteSet {
public:
    Router& service(const std::string& name) { return services_[name]; }
    const Router* find(std::string_view name) const;
    std::vector<std::string> names() const;

    // The stand-in's whole table: every route file's routes (see Routes.cpp).
    static const RouteSet& standard();

private:
    std::map<std::string, Router, std::less<>> services_;
};

// Answers one request of a service: an injected fault first (see State::addFault), else the
// matching route, else 404. A handler that throws answers 500 with its message.
void answer(const RouteSet& routes, State& state, const std::string& service, const httplib::Request& request,
            httplib::Response& response);

} // namespace kovra::standin
