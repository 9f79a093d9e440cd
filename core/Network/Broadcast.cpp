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
        if (error.kind() == RPCError::Kind::rpc) throw;
        outcome.pendingReason = error.what();
    }
    return outcome;
}

} // namespace kovra::Broadcast
