#pragma once
// The accounts and contracts a deposit route pays or approves, as the portal names them, checked
// before anything is signed: a 20-byte non-zero address, and one the bundle settings know when
// they list that kind for the chain:
//   "depositContracts": {"42161": {"treasury": ["0x…"], "bridge": […], "swap": […], "custody": […], "router": […]}}
// A chain or kind the settings leave out is not limited. Settings that are there but malformed
// allow nothing: one bad entry and the whole list is not trusted.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::VantriNewPosition {

struct DepositContracts {
    enum class Kind { custody, treasury, bridge, swap, router };
    static constexpr std::string_view setting = "depositContracts";

    bool trusted = true;
    std::map<int64_t, std::map<Kind, std::set<std::string>>> chains; // lower-case addresses

    static DepositContracts from(const Json& settings);
    static DepositContracts fromSettings();

    // Throws Failure "The portal named an invalid <role> address, so nothing was signed." for no
    // usable address, and "The portal named a <role> Kovra does not know on chain <id>, so nothing
    // was signed." for one outside the list. Gives the address text.
    std::string check(Kind kind, int64_t chainId, const Json* address, std::string_view role) const;
};

// Throws Failure "The portal named chain <given> for a deposit on chain <chainId>, so nothing was
// signed." unless the given chain id (number, decimal or "0x" text) is the flow's chain.
void checkSameChain(const Json* given, int64_t chainId);

} // namespace kovra::VantriNewPosition
