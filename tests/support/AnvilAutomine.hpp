#pragma once
// The automine switch of the anvil node, for tests that need transactions to wait in its pool.
#include "Network/JSONRPCClient.hpp"

namespace kovra::test {

// Mining stays off on the node for the life of the guard; what was sent meanwhile is mined when
// it ends.
class NoAutomine {
public:
    explicit NoAutomine(JSONRPCClient& rpc) : rpc_(rpc) { rpc_.call("evm_setAutomine", Json(JsonArray{Json(false)})); }
    ~NoAutomine()
    {
        rpc_.call("evm_setAutomine", Json(JsonArray{Json(true)}));
        rpc_.call("evm_mine", Json::emptyArray());
    }
    NoAutomine(const NoAutomine&) = delete;
    NoAutomine& operator=(const NoAutomine&) = delete;

private:
    JSONRPCClient& rpc_;
};

} // namespace kovra::test
