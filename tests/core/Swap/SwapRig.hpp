#pragma once
// The swap engine over the stand-in's maker service and a real wallet storage in a temporary
// folder, on a manual clock, with bundle settings of its own (the Ulvar chain id and prefixes).
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Accounts/AccountInfo.hpp"
#include "Settings/BundleFile.hpp"
#include "Settings/BundleSettings.hpp"
#include "StandinServer.hpp"
#include "StorageSupport.hpp"
#include "Swap/SwapService.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

inline constexpr int64_t kUlvarChain = 4242424242;

// Points the bundle settings at a file holding `json` for as long as it lives.
class SwapBundle {
public:
    explicit SwapBundle(const std::string& json = R"({"ulvarChainId":4242424242,
        "ulvarExplorerTxPrefix":"https://explorer.ulvar.invalid/tx/"})")
    {
        const auto file = dir_.path() / "bundle.json";
        std::ofstream(file) << json;
        BundleSettings::useFile(file);
    }
    ~SwapBundle()
    {
        BundleSettings::useFile(std::nullopt);
    }

private:
    TempDir dir_;
};

// The routes of the swap catalogues on the maker's and deBridge's services.
inline const std::string kNetworksPath = "/api/v2/wulvar-swap/ulvar_getSupportedNetworks";
inline const std::string kTokensPath = "/api/v2/wulvar-swap/ulvar_getSupportedTokens";
inline const std::string kPyrinPath = "/api/v2/pyrin-pools/ulvar_fetchMultiSwapTokens";
inline const std::string kChainsPath = "/supported-chains-info";
inline const std::string kTokenListPath = "/token-list";

// The maker's envelope of a successful answer.
inline std::string envelope(const std::string& data) { return R"({"status":"success","data":)" + data + "}"; }

// How many requests the server took on a path.
inline int requestsTo(const FakeServer& server, const std::string& path)
{
    int n = 0;
    for (const auto& request : server.requests()) n += request.path == path;
    return n;
}

// The engine's account look-up when one EVM wallet signs on every chain.
inline std::function<std::optional<AccountInfo>(int64_t chainId)> evmSwapAccount(std::string address)
{
    return [address = std::move(address)](int64_t) {
        AccountInfo account;
        account.publicKey = address;
        account.type = "EVM";
        return std::optional<AccountInfo>(account);
    };
}

struct SwapRig {
    SwapBundle bundle;
    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer maker{state, "maker"};
    MemoryStack store;
    std::shared_ptr<URLSession> session = std::make_shared<URLSession>();
    std::shared_ptr<SwapService> swap = std::make_shared<SwapService>(SwapEndpoints{maker.url(), {}}, store.stack.storage,
                                                                      session, clock);
};

} // namespace kovra::test
