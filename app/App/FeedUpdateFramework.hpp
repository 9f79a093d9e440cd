#pragma once
// The update framework of this application: an https JSON feed whose manifest is signed with the
// bundle's Ed25519 key (see core/Update/UpdateFeed.hpp), the update file downloaded to the cache
// folder and checked against the manifest's hash and length before it is staged, installed on
// quit or at once (with a relaunch) by atomically replacing the executable. Only a release newer
// than the version compiled into this program is taken; a release installed once is never fetched
// or installed again, and a staged one is not downloaded again (core/Update/UpdateRecord.hpp).
// Network and file work runs on worker threads; reports arrive on the main thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "App/UpdateFramework.hpp"
#include "Base/Bytes.hpp"
#include "Update/UpdateFeed.hpp"
#include "Update/UpdateRecord.hpp"

namespace kovra {

class URLSession;

class FeedUpdateFramework final : public UpdateFramework {
public:
    struct Settings {
        std::string feedURL;
        std::string publicKey; // 64 hex digits
        std::string currentVersion; // the version compiled into the running program
        std::filesystem::path cacheFolder;
        std::filesystem::path executable;
        std::shared_ptr<URLSession> session;
        // Starts the new executable and quits this process.
        std::function<void()> relaunch;
        // Loopback tests only: a production feed is https.
        bool allowInsecureHTTP = false;

        // The running application: the bundle's two update settings, the compiled-in version,
        // $XDG_CACHE_HOME/kovra-desktop/updates, this executable and a relaunch with no arguments.
        static Settings application();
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

    // Starts `executable` (no arguments) once this process has ended. It must not start earlier:
    // this process holds the single-instance lock until it exits, and a second start would only
    // hand its arguments over and leave. The child closes every inherited descriptor (so it holds
    // no lock), waits for its parent to go and replaces itself with the executable; between fork
    // and exec it uses only async-signal-safe calls.
    static void relaunchAfterExit(const std::filesystem::path& executable);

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
    // Installs the staged file; records it, or reports the failure. True when installed.
    bool installStaged();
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
    std::unique_ptr<UpdateRecord> record_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kovra
