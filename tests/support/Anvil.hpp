#pragma once
// The address of the anvil node that the CTest fixture started for tests labelled `chain`, and
// its automine switch.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Network/JSONRPCClient.hpp"

namespace kovra::test {

// The address a peer's CTest fixture wrote in the state folder that the variable names.
inline std::string peerURL(const char* stateVariable)
{
    const char* state = std::getenv(stateVariable);
    if (!state) return {};
    std::string url;
    std::getline(std::ifstream(std::filesystem::path(state) / "url"), url);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    return url;
}

inline std::string anvilURL()
{
    return peerURL("KOVRA_ANVIL_STATE");
}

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
