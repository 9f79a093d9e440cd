#pragma once
// Ulvar gas top-up: the maker's backend sends a little coin to a wallet whose balance cannot pay
// the Ulvar chain's gas. Asked before a swap from the chain (with a bounded wait for the coin) and
// after a swap that touched it. Nothing here ever fails a swap. Calls block; callers run them on
// workers.
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra {

class AccountSigner;
class SwapContext;

class UlvarGasTopup {
public:
    explicit UlvarGasTopup(SwapContext& context);

    static constexpr std::string_view topupPath = "api/v2/pyrin-pools/ulvar_verifyBalanceAndTransfer";
    static constexpr double topupWait = 20;
    static constexpr double topupPoll = 2;
    // The wallet's native balance on the Ulvar chain in whole coins; NaN when it cannot be read.
    double readUlvarNativeBalance(std::string_view address) const;
    // Not finite, or at most the threshold.
    static bool needsUlvarGasTopup(double balance);
    // One top-up request for the wallet; callers asking for the same address (any letter case)
    // while one is running share its answer. The parsed body (a bare value too), none when there
    // is none, it is null, or no request could be made. The signer signs the sign-in alone; while
    // it refuses, no request is made. Never throws.
    std::optional<Json> callTopup(std::string_view wallet, const AccountSigner& signer);
    // How many callers so far waited on another caller's running top-up request.
    int sharedTopups() const { return sharedTopups_.load(); }
    // Asks for a top-up when the balance needs one and waits on the engine's clock (its delay)
    // until the coin arrives, the backend says none is required, `wait` seconds pass or the task
    // is cancelled. Never throws.
    void ensureUlvarGasBeforeSwap(std::string_view wallet, const AccountSigner& signer, double wait, double poll);
    // Asks for a top-up when the balance needs one, without waiting for the coin. Never throws.
    void requestUlvarGasTopupIfNeeded(std::string_view wallet, const AccountSigner& signer);

private:
    SwapContext& context_;
    std::mutex lock_;
    std::map<std::string, std::shared_future<std::optional<Json>>> inFlight_; // by lower-case wallet
    std::atomic<int> sharedTopups_{0};
};

} // namespace kovra
