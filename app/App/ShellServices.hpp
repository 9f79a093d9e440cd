#pragma once
// What the application delegate uses of the application's services: the updater, the
// platform-touch reporter, the notifier's click actions, the update loop and the headless
// background run. The services bundle provides it; tests use a fake.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kovra {

// One headless run: an update check, then its finish action (at most 180 s later).
class ShellBackgroundRun {
public:
    virtual ~ShellBackgroundRun() = default;
    virtual bool active() const = 0;
    // The user opened the window: the run stops counting and its finish action never runs.
    virtual void stayOpen() = 0;
};

class ShellServices {
public:
    using WalletsProvider = std::function<std::vector<std::string>()>;

    virtual ~ShellServices() = default;

    virtual void checkForUpdates() = 0;
    // Installs a downloaded update and restarts; nothing when none is ready.
    virtual void restartIfReady() = 0;
    virtual void setRestartsWhenReady(std::function<bool()> test) = 0;
    // The update loop: one check at once, then every 120 s.
    virtual void startSyncLoop() = 0;

    virtual void startHeartbeat(WalletsProvider wallets) = 0;
    virtual void stopHeartbeat() = 0;
    virtual void touch(const std::string& publicKey) = 0;
    virtual void touchMany(const std::vector<std::string>& publicKeys) = 0;

    virtual void setOnOpenUpdates(std::function<void()> action) = 0;
    virtual void setOnOpenAnnouncements(std::function<void()> action) = 0;

    // Starts a background run; `context` names it in the log lines.
    virtual std::shared_ptr<ShellBackgroundRun> startBackgroundRun(const std::string& context,
                                                                   std::function<void()> finish) = 0;
};

} // namespace kovra
