#pragma once
// Where the swap engine's services live. The maker's addresses are configuration values of the
// bundle settings.
#include <cstdint>
#include <map>
#include <string>

namespace kovra {

struct SwapEndpoints {
    std::string makerOrigin; // the maker's API origin: swap backend, wrapped-Ulvar swap, sign-in
    std::map<int64_t, std::string> rpcs; // chain id → the EVM network's RPC address

    // The addresses the application uses.
    static SwapEndpoints production();
};

} // namespace kovra
