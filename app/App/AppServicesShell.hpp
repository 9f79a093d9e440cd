/*
 * Lets the delegate drive the services through the ShellServices interface without seeing their
 * types. The object owns the services, so they end with it, and references obtained from it must
 * not outlive it.
 */
#pragma once
// The application's services (updater, notifier, platform-touch reporter, update loop) and its
// headless background runs, as the application delegate uses them.
#include <memory>

#include "App/ShellServices.hpp"

namespace kovra {

// A forward declaration is enough here, provided the constructor and destructor are defined where
// the type is complete.
class AppServices;

class AppServicesShell : public ShellServices {
public:
    explicit AppServicesShell(std::unique_ptr<AppServices> services);
    ~AppServicesShell() override;

    // For application code that needs a concrete service, such as the notifier; services_ must not
    // be null.
    AppServices& services() { return *services_; }

    void checkForUpdates() override;
    void restartIfReady() override;
    void setRestartsWhenReady(std::function<bool()> test) override;
    void startSyncLoop() override;
    void startHeartbeat(WalletsProvider wallets) override;
    void stopHeartbeat() override;
    void touch(const std::string& publicKey) override;
    void touchMany(const std::vector<std::string>& publicKeys) override;
    void setOnOpenUpdates(std::function<void()> action) override;
    void setOnOpenAnnouncements(std::function<void()> action) override;
    std::shared_ptr<ShellBackgroundRun> startBackgroundRun(const std::string& context,
                                                           std::function<void()> finish) override;

private:
    std::unique_ptr<AppServices> services_;
};

} // namespace kovra
