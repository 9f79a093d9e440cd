#pragma once
// The EVM networks of the bundle settings ("networks"."EVM": chain id text → {"Mainnet": {"rpc": …}}).
#include <cstdint>
#include <map>
#include <string>

namespace kovra::BundleSettings {

// The Mainnet RPC address of each EVM network, by chain id; networks without a usable id or
// address are left out.
std::map<int64_t, std::string> evmRpcs();
// The Mainnet block-explorer address of each EVM network, by chain id, likewise.
std::map<int64_t, std::string> evmExplorers();

} // namespace kovra::BundleSettings
