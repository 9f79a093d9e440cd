/*
 * Splits one JSON-RPC endpoint between a method worked out here and plain forwarding to the local
 * node. Control enters at node(), which finds the chain, reads just the method and id of the
 * request and picks the branch. Replies built here leave through rpcAnswer in one envelope, while
 * forwarded replies keep the status and body the node gave.
 */
#include "UlvarNodeRoutes.hpp"

#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Network/JSONRPCClient.hpp"
#include "State.hpp"

namespace kovra::standin::UlvarNodeRoutes {
namespace {

void rpcAnswer(Exchange& exchange, const Json& id, const char* member, Json value)
{
    Json body = Json::emptyObject();
    body.set("jsonrpc", "2.0");
    body.set("id", id);
    body.set(member, std::move(value));
    exchange.reply(200, body);
}

// The failure travels in the JSON body: the HTTP status stays 200, as for a result.
void rpcError(Exchange& exchange, const Json& id, int code, const std::string& message)
{
    Json error = Json::emptyObject();
    error.set("code", code);
    error.set("message", message);
    rpcAnswer(exchange, id, "error", std::move(error));
}

// The address is read from params.request.address. When a level is missing or has another type,
// the address stays empty, becomes "0x" below and is refused with -32602, before any call to the
// node.
void accountState(Exchange& exchange, const Json& request, const std::string& rpc)
{
    const Json null;
    const Json* id = request.find("id");
    const Json* params = request.find("params");
    const Json* inner = params && params->isObject() ? params->find("request") : nullptr;
    const Json* given = inner && inner->isObject() ? inner->find("address") : nullptr;
    std::string address = given && given->string() ? *given->string() : std::string();
    if (address.rfind("0x", 0) != 0) address.insert(0, "0x");
    if (!Accounts::isEVMAddress(address)) return rpcError(exchange, id ? *id : null, -32602, "invalid address");

    JSONRPCClient chain(rpc, URLSession::shared());
    // The node answers in hex quantities, while the state carries decimal text: a count of "0x10"
    // goes out as "16".
    const uint64_t nonce = Quantity::decodeUInt64(chain.call("eth_getTransactionCount", Json(JsonArray{address, "latest"})));
    const std::string balance = Quantity::decode(chain.call("eth_getBalance", Json(JsonArray{address, "latest"}))).description();
    Json state = Json::emptyObject();
    state.set("nonce", std::to_string(nonce));
    state.set("balance", balance);
    state.set("balance_formatted", Units::format(balance, 18));
    Json result = Json::emptyObject();
    result.set("account_state", std::move(state));
    rpcAnswer(exchange, id ? *id : null, "result", std::move(result));
}

void node(Exchange& exchange)
{
    auto chain = exchange.state.chain(exchange.state.ulvarChainId());
    const auto request = exchange.json();
    const Json* method = request && request->isObject() ? request->find("method") : nullptr;
    const Json* id = request && request->isObject() ? request->find("id") : nullptr;
    // Checked before the branch, since both ways need the chain's rpc address.
    if (!chain) return rpcError(exchange, id ? *id : Json(), -32000, "no local Ulvar chain");
    if (method && method->string() && *method->string() == "ulvar_getAccountState")
        return accountState(exchange, *request, chain->rpc);

    httplib::Client client(chain->rpc);
    auto forwarded = client.Post("/", exchange.request.body, "application/json");
    if (!forwarded) return exchange.text(502, "", "text/plain");
    exchange.text(forwarded->status, forwarded->body, "application/json");
    // Mining follows the node's reply but comes before the handler returns. Its own result is
    // dropped, so a failed call leaves the reply set above as it is.
    if (method && method->string() && *method->string() == "eth_sendRawTransaction")
        client.Post("/", R"({"jsonrpc":"2.0","id":0,"method":"evm_mine","params":[]})", "application/json");
}

} // namespace

void add(RouteSet& routes)
{
    routes.service("ulvar").post("/", node);
}

} // namespace kovra::standin::UlvarNodeRoutes
