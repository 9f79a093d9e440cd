#pragma once
// How a send that hands a signed transaction to a node ends when its request fails on the way.
// Once the request may have reached the node the transaction may land: the send is pending under
// the transaction's own hash or signature (the receipt wait or the confirmation poll tells the
// rest), never a failure that invites the user to send again. That holds for a connection lost
// after the request left, and as much for an HTTP error status (a gateway's 502 can come after the
// node took the transaction) or an answer that cannot be read. Only the node's own refusal (a
// JSON-RPC error object) of a request sent once, and a request that surely never left, fail as
// they are.
#include <functional>
#include <optional>
#include <string>

#include "Encoding/Json.hpp"

namespace kovra::Broadcast {

struct Outcome {
    Json answer; // the node's answer; null when there was none
    // Set when the request failed after it may have reached the node: the failure's words.
    std::optional<std::string> pendingReason;
};

// Runs `send`, the one request that hands the transaction over. A transport failure whose request
// surely never left is thrown on; so are the node's refusal of a request sent once and every other
// error.
Outcome send(const std::function<Json()>& send);

} // namespace kovra::Broadcast
