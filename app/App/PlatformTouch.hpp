#pragma once
// Tells the Vantri portal that a wallet is used in this desktop application, and with which
// version: each wallet at most once every 6 hours, remembered across restarts in the user
// defaults. Fire-and-forget: a report never signs in, never waits and never fails. Main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "App/Timers.hpp"
#include "Base/Clock.hpp"

class QThreadPool;

namespace kovra {

class UserDefaults;

class PlatformTouch : public QObject {
    Q_OBJECT
public:
    static constexpr std::string_view keyPrefix = "platformTouch:lastSent:";
    static constexpr double throttleMilliseconds = 21'600'000; // 6 hours
    static constexpr std::chrono::milliseconds heartbeatInterval{86'400'000};

    using WalletProvider = std::function<std::vector<std::string>()>;
    struct Options {
        // Sends one report (the address as WalletAddress::comparable gives it, version); blocks,
        // runs on `pool`, never throws.
        std::function<void(const std::string& wallet, const std::string& version)> send;
        UserDefaults* defaults = nullptr;
        const Clock* clock = nullptr;
        TimerSource* timers = nullptr;
        QThreadPool* pool = nullptr;
        std::string version = "0";
    };
    // The running application: its own portal client (no session, never signs in) on the portal
    // origin, the standard defaults, the bundle's version.
    static Options applicationOptions();

    explicit PlatformTouch(Options options, QObject* parent = nullptr);

    void touch(std::string_view address);
    // Skips later addresses that are the same as an earlier one (WalletAddress::same).
    void touchMany(const std::vector<std::string>& addresses);
    // Reports the provider's wallets now and every 86,400 s; replaces a running heartbeat.
    void startHeartbeat(WalletProvider provider);
    void stopHeartbeat() { heartbeat_.reset(); }
    bool heartbeatRunning() const { return heartbeat_ != nullptr; }

private:
    Options options_;
    std::unique_ptr<ScheduledTimer> heartbeat_;
};

} // namespace kovra
