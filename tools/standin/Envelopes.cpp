/*
 * Builds each answer as one complete JSON object and sends it through Exchange::reply, with
 * success and failure told apart inside the body as well as by the HTTP status.
 */
#include "Envelopes.hpp"

namespace kovra::standin::Envelopes {

void portal(Exchange& exchange, const Json& data, int status)
{
    Json body = Json::emptyObject();
    body.set("ok", true);
    body.set("data", data);
    exchange.reply(status, body);
}

void portalError(Exchange& exchange, int status, const std::string& message)
{
    Json error = Json::emptyObject();
    error.set("message", message);
    Json body = Json::emptyObject();
    body.set("ok", false);
    body.set("error", std::move(error));
    exchange.reply(status, body);
}

void maker(Exchange& exchange, const Json& data, int status)
{
    Json body = Json::emptyObject();
    body.set("status", "success");
    body.set("data", data);
    body.set("message", "");
    exchange.reply(status, body);
}

void makerError(Exchange& exchange, int status, const std::string& message)
{
    Json body = Json::emptyObject();
    body.set("status", "error");
    // Json() is null: data stays present in a failure, so both answers carry the same three
    // members.
    body.set("data", Json());
    body.set("message", message);
    exchange.reply(status, body);
}

} // namespace kovra::standin::Envelopes
