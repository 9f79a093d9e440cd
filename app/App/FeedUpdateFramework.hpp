#pragma once
// The update framework of this application: an https JSON feed (see core/Update/UpdateFeed.hpp),
// the update file downloaded to the cache folder and verified against the bundle's Ed25519 public
// key before it is staged, installed on quit or at once (with a relaunch) by atomically replacing
// the executable. Network and file work runs on worker threads; reports arrive on the main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/UpdateFramework.hpp"
#include "Base/Bytes.hpp"
#include "Update/UpdateFeed.hpp"

namespace kovra {

class URLSession;

class FeedUpdateFramework final : public UpdateFramework {
public:
    struct Settings {
        std::string feedURL;
        std::string publicKey; // 64 hex digits
        std::string currentVersion;
        std::filesystem::path cacheFolder;
        std::filesystem::path executable;
        std::shared_ptr<URLSession> session;
        // Starts the new executable and quits this process.
        std::function<void()> relaunch;
        // Loopback tests only: a production feed is https.
        bool allowInsecureHTTP = false;

        // The running application: the bundle's two update settings, $XDG_CACHE_HOME/kovra-desktop
        // /updates, this executable and a relaunch with no arguments.
        static Settings application(std::string currentVersion);
    };

    explicit FeedUpdateFramework(Settings settings);
    ~FeedUpdateFramework() override;

    void setDelegate(UpdateDelegate* delegate) override { delegate_ = delegate; }
    void setUserDriver(UpdateUserDriver* driver) override { driver_ = driver; }
    void setAutomaticChecks(bool on) override { automaticChecks_ = on; }
    void setAutomaticDownloads(bool on) override { automaticDownloads_ = on; }
    void start() override;
    void checkInBackground() override { runCycle(false); }
    void checkByUser() override;

    // Installs the staged update now, if the delegate allowed it (called when the app quits).
    void installOnQuit();
    bool cycleRunning() const { return running_; }

private:
    struct Staged {
        UpdateFeedEntry entry;
        std::filesystem::path file;
    };
    using Outcome = std::function<void()>;

    void runCycle(bool byUser);
    void feedRead(const UpdateFeedEntry& entry, bool byUser);
    void downloaded(const UpdateFeedEntry& entry, const std::filesystem::path& file);
    void offerStaged(bool byUser);
    void installAndRelaunch();
    void fail(const UpdateFailure& failure);
    void finish(const std::optional<UpdateFailure>& failure);
    // Runs `work` on a worker thread and `done` (with its result) on the main thread, unless this
    // framework is gone by then.
    void inBackground(std::function<Outcome()> work);

    Settings settings_;
    Bytes publicKey_;
    UpdateDelegate* delegate_ = nullptr;
    UpdateUserDriver* driver_ = nullptr;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
    bool started_ = false;
    bool running_ = false;
    bool installOnQuit_ = false;
    std::optional<Staged> staged_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kovra
