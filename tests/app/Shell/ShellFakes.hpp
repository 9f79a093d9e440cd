#pragma once
// A recording application model and services bundle for the delegate's tests.
#include <memory>
#include <string>
#include <vector>

#include "App/ShellModel.hpp"
#include "App/ShellServices.hpp"

namespace kovra::test {

class FakeModel : public ShellModel {
public:
    bool unlocked = false;
    bool session = true;
    int loads = 0;
    int locks = 0;
    int becameKey = 0;
    int resignedKey = 0;
    std::vector<QString> routes;
    std::vector<std::string> evm = {"0xAaA1", "0xbbb2"};
    SessionHooks hooks;
    std::function<void(const std::string&)> accountActivated;
    std::function<void()> signedUp;
    bool announcementsOpen = false;
    std::weak_ptr<ShellServices> services;
    // Tells a call that gave an empty or expired pointer from no call at all; `services` alone
    // looks the same in both cases.
    bool servicesSet = false;
    double zoomValue = 1.0;

    bool isUnlocked() const override { return unlocked; }
    void go(const QString& path) override { routes.push_back(path); }
    // Opens at once unless told to hold; `opened` is kept for a later attempt.
    bool holdOpening = false;
    int openings = 0;
    std::function<void()> opened;
    void openStorage(std::function<void()> callback) override
    {
        ++openings;
        opened = std::move(callback);
        // The callback runs inside this call, after the count and the stored copy are in place, so
        // it can already read both. When held, the test calls `opened()` itself to end the wait.
        if (!holdOpening) opened();
    }
    // Whether the first screen waits for storage; false is a stored wallet known of at the start.
    bool decidesFirstScreen = true;
    bool storageDecidesFirstScreen() const override { return decidesFirstScreen; }
    bool hasSession() const override { return session; }
    void loadSession() override { ++loads; }
    void lockSession() override
    {
        ++locks;
        // isUnlocked() answers false right after the lock; `session` is left as it was, so
        // hasSession() does not change.
        unlocked = false;
    }
    void windowDidBecomeKey() override { ++becameKey; }
    void windowDidResignKey() override { ++resignedKey; }
    void setSessionHooks(SessionHooks installed) override { hooks = std::move(installed); }
    std::vector<std::string> evmPublicKeys() const override { return evm; }
    void setOnAccountActivated(std::function<void(const std::string&)> callback) override
    {
        accountActivated = std::move(callback);
    }
    void setOnSignedUp(std::function<void()> callback) override { signedUp = std::move(callback); }
    void setAnnouncementsOpen(bool open) override { announcementsOpen = open; }
    void setServices(std::weak_ptr<ShellServices> given) override
    {
        services = std::move(given);
        servicesSet = true;
    }
    double zoom() const override { return zoomValue; }
    void setZoom(double zoom) override { zoomValue = zoom; }
};

class FakeRun : public ShellBackgroundRun {
public:
    std::string context;
    std::function<void()> finishAction;
    bool running = true;
    int stayOpenCalls = 0;

    bool active() const override { return running; }
    void stayOpen() override
    {
        running = false;
        ++stayOpenCalls;
    }
    void finish()
    {
        // Cleared before the action runs, so an action that asks active() already gets false.
        // stayOpen() clears the same flag but leaves the action uncalled.
        running = false;
        finishAction();
    }
};

class FakeServices : public ShellServices {
public:
    // One ordered log, so a test can check which call came before another; touches and setter
    // calls are not in it.
    std::vector<std::string> calls;
    std::function<bool()> restartsWhenReady;
    std::function<void()> openUpdates;
    std::function<void()> openAnnouncements;
    WalletsProvider heartbeatWallets;
    std::vector<std::string> touched;
    std::vector<std::vector<std::string>> touchedMany;
    std::vector<std::shared_ptr<FakeRun>> runs;

    void checkForUpdates() override { calls.push_back("check"); }
    void restartIfReady() override { calls.push_back("restartIfReady"); }
    void setRestartsWhenReady(std::function<bool()> test) override { restartsWhenReady = std::move(test); }
    void startSyncLoop() override { calls.push_back("startSyncLoop"); }
    void startHeartbeat(WalletsProvider wallets) override
    {
        calls.push_back("startHeartbeat");
        heartbeatWallets = std::move(wallets);
    }
    void stopHeartbeat() override { calls.push_back("stopHeartbeat"); }
    void touch(const std::string& key) override { touched.push_back(key); }
    void touchMany(const std::vector<std::string>& keys) override { touchedMany.push_back(keys); }
    void setOnOpenUpdates(std::function<void()> action) override { openUpdates = std::move(action); }
    void setOnOpenAnnouncements(std::function<void()> action) override { openAnnouncements = std::move(action); }
    std::shared_ptr<ShellBackgroundRun> startBackgroundRun(const std::string& context,
                                                           std::function<void()> finish) override
    {
        auto run = std::make_shared<FakeRun>();
        run->context = context;
        run->finishAction = std::move(finish);
        // Shared with the caller, so the test can still call finish() or read stayOpenCalls after
        // the code under test has dropped its pointer.
        runs.push_back(run);
        calls.push_back("backgroundRun " + context);
        return run;
    }
    // Matches whole entries: a run started with context "x" is counted by "backgroundRun x", not
    // by "backgroundRun".
    int count(const std::string& call) const { return static_cast<int>(std::count(calls.begin(), calls.end(), call)); }
};

} // namespace kovra::test
