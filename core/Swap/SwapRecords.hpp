#pragma once
// The plain values the swap engine and its screens pass around: a network and a token offered for
// swapping, one side of a swap, the route kind, the Pyrin exchange's contracts and the engine's
// constants. Addresses, the Ulvar chain id and the explorer prefix are bundle settings.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

// The route of a swap. The raw text is what the history records store.
enum class SwapType { debridgeSameChain, debridgeCrossChain, ulvarPyrinDex, wulvarSwap, unsupported };

std::string_view rawValue(SwapType type);
// Only the exact raw texts convert; any other text (a differently cased one too) gives none.
std::optional<SwapType> swapTypeFromRaw(std::string_view raw);

struct SwapNetwork {
    int64_t chainId = 0;
    std::string color;
    std::optional<std::string> logoURI; // absent when none is known, which differs from an empty one
    std::string name;
    std::string rpc; // empty when none is known
    std::string symbol;

    // "chainId", "color", "name", "rpc", "symbol", and "logoURI" only when present.
    Json json() const;
    bool operator==(const SwapNetwork&) const = default;
};

struct SwapToken {
    int64_t decimals = 0;
    bool isNative = false;
    std::optional<std::string> logoURI;
    std::string name;
    std::string symbol;
    std::string tokenAddress; // the zero address, "" or "0x" for the native coin

    // The zero address for a native coin, else the stored address with its letter case.
    std::string debridgeAddress() const;
    // "decimals", "isNative", "name", "symbol", "tokenAddress", and "logoURI" only when present.
    Json json() const;
    bool operator==(const SwapToken&) const = default;
};

struct SwapSelection {
    SwapNetwork network;
    SwapToken token;
    bool operator==(const SwapSelection&) const = default;
};

struct PyrinDexConfig {
    std::string router;
    std::string poolFactory;
    std::string feeManager;
    bool operator==(const PyrinDexConfig&) const = default;

    // The bundle's "pyrinDexFallback" {router, poolFactory, feeManager}, used while the backend's
    // configuration cannot be fetched; empty texts where the bundle has none.
    static PyrinDexConfig fallback();
};

namespace SwapConstants {

inline constexpr std::string_view nativeTokenAddress = "0x0000000000000000000000000000000000000000";
inline constexpr int64_t pyrinDefaultFee = 3000;
inline constexpr double defaultSlippage = 1.0;
inline constexpr int64_t deadlineBuffer = 300;          // seconds after the latest block
inline constexpr double ulvarGasTopupThreshold = 0.1; // Ulvar coins
inline constexpr std::string_view noRoute = "No swap route found for this token pair";
inline constexpr std::string_view quoteExpired = "Quote expired — please try again";
inline constexpr std::string_view unsupportedNetwork = "Swap is not supported on this network";

// Bundle settings: "ulvarChainId" (0 when missing), "wulvarAddress", "dexCustodyWallet",
// "ulvarEthTokenAddress", "ulvarExplorerTxPrefix" (empty texts when missing).
int64_t ulvarChainId();
std::string wulvarAddress();
std::string dexCustodyWallet();
std::string ulvarEthTokenAddress();
std::string ulvarBscTokenAddress(); // "ulvarBscTokenAddress"
std::string ulvarExplorerTxPrefix();

// Absent, empty, "0x" and the zero address (in any case) stand for the native coin.
bool isNative(const std::optional<std::string_view>& address);

} // namespace SwapConstants

} // namespace kovra
