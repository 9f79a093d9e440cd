#include "Network/Broadcast.hpp"

#include "Network/JSONRPCClient.hpp"
#include "Network/TransportError.hpp"

namespace kovra::Broadcast {

Outcome send(const std::function<Json()>& send)
{
    Outcome outcome;
    try {
        outcome.answer = send();
    } catch (const TransportError& error) {
        if (!error.mayHaveReachedPeer()) throw;
        outcome.pendingReason = error.what();
    } catch (const RPCError& error) {
        // A refusal is the node's word on the copy it refused. When libcurl sent the request again
        // (a reused connection died with no answer), the node may have taken the first copy, and
        // it refuses the second because it already has the transaction.
        if (error.kind() == RPCError::Kind::rpc && !error.sentAgain()) throw;
        outcome.pendingReason = error.what();
    }
    return outcome;
}

} // namespace kovra::Broadcast
