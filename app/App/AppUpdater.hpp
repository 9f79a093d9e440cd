#pragma once
// The application's one update driver: runs the update framework without any window of its own,
// publishes every stage for the screens, posts a desktop notice when an update is found and when
// it is ready, restarts into a ready update when the window is open, and lets a headless
// background run wait for one whole update cycle. Lives on the main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>

#include "App/Timers.hpp"
#include "App/UpdateFramework.hpp"
#include "App/UpdateStatus.hpp"
#include "Base/Clock.hpp"

namespace kovra {

class Json;

// Answers every question of the framework without showing anything, and logs.
class SilentUserDriver final : public UpdateUserDriver {
public:
    using LogSink = std::function<void(std::string_view)>;
    explicit SilentUserDriver(LogSink log) : log_(std::move(log)) {}

    std::function<void()> onReadyToInstall;
    bool installRequested = false;

    Permission automaticCheckPermission() override { return {true, false}; }
    void userInitiatedCheckStarted(std::function<void()>) override {}
    void updateFound(const UpdateItem& item, Stage stage, std::function<void(Choice)> reply) override;
    void noUpdateFound(std::function<void()> acknowledge) override { acknowledge(); }
    void updaterError(const UpdateFailure& failure, std::function<void()> acknowledge) override;
    void downloadStarted() override {}
    void downloadProgress(std::uint64_t, std::optional<std::uint64_t>) override {}
    void readyToInstallAndRelaunch(std::function<void(Choice)> reply) override;
    void installing(bool, std::function<void()>) override {}
    void installedAndRelaunched(std::function<void()> acknowledge) override { acknowledge(); }
    void dismissInstallation() override {}

private:
    LogSink log_;
};

class AppUpdater : public QObject, private UpdateDelegate {
    Q_OBJECT
public:
    using Status = UpdateStatus;
    using Time = std::chrono::system_clock::time_point;
    using LogSink = std::function<void(std::string_view)>;

    static constexpr std::string_view unsupportedText = "In-app updates are only available in packaged builds.";
    // The bundle settings the feed framework reads: the feed's https address and the hex text of
    // the Ed25519 public key that signs every update.
    static constexpr std::string_view feedURLSetting = "updateFeedURL";
    static constexpr std::string_view publicKeySetting = "updatePublicKey";
    static constexpr std::chrono::milliseconds restartDelay{350};

    struct Options {
        // Both update settings are present in the bundle (any value).
        bool supported = false;
        std::string currentVersion = "0";
        std::function<std::unique_ptr<UpdateFramework>()> makeFramework;
        const Clock* clock = &Clock::system();
        TimerSource* timers = nullptr; // TimerSource::main() when none
        LogSink log;                   // Log::info when none
    };

    // Presence of both settings decides; their values are the framework's business.
    static bool isSupported(const Json& bundleSettings);
    static std::string_view rawValue(Status status);

    explicit AppUpdater(Options options, QObject* parent = nullptr);
    ~AppUpdater() override;

    // Published values; changed() follows every change.
    Status status() const { return status_; }
    const std::optional<std::string>& availableVersion() const { return availableVersion_; }
    const std::optional<std::string>& downloadedVersion() const { return downloadedVersion_; }
    const std::optional<Time>& releaseDate() const { return releaseDate_; }
    const std::optional<std::string>& releaseName() const { return releaseName_; }
    const std::vector<std::string>& releaseNotes() const { return releaseNotes_; }
    const std::optional<double>& progressPercent() const { return progressPercent_; }
    const std::optional<Time>& checkedAt() const { return checkedAt_; }
    const std::optional<std::string>& error() const { return error_; }
    const std::string& currentVersion() const { return currentVersion_; }
    // Whether a started framework is held (none when unsupported or its start failed).
    bool hasFramework() const { return framework_ != nullptr; }
    SilentUserDriver& driver() { return driver_; }
    bool installAfterDownload() const { return installAfterDownload_; }

    void check();
    // Starts a check when none runs and calls `resume` when the current cycle ends; at once when
    // there is no framework or an update is already downloaded.
    void checkAndWait(std::function<void()> resume);
    void installAndRestart();
    void restartIfReady();

    // Set by the owner: posts a desktop notification (title, body).
    std::function<void(const std::string&, const std::string&)> notify;
    // Set by the owner: whether a ready update may restart the application now.
    std::function<bool()> restartsWhenReady;

signals:
    void changed();

private:
    void updateFound(const UpdateItem& item) override;
    bool willInstallOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
    void cycleFinished(const std::optional<UpdateFailure>& failure) override;
    void installFailed(const UpdateFailure& failure) override;

    void readyToInstall(std::optional<std::string> version, std::function<void()> install);
    void finishCycle();
    void log(std::string_view line) const;

    LogSink log_;
    const Clock& clock_;
    TimerSource& timers_;
    SilentUserDriver driver_;
    std::unique_ptr<UpdateFramework> framework_;

    Status status_ = Status::idle;
    std::optional<std::string> availableVersion_;
    std::optional<std::string> downloadedVersion_;
    std::optional<Time> releaseDate_;
    std::optional<std::string> releaseName_;
    std::vector<std::string> releaseNotes_;
    std::optional<double> progressPercent_;
    std::optional<Time> checkedAt_;
    std::optional<std::string> error_;
    std::string currentVersion_;

    std::function<void()> installNow_;
    std::optional<std::string> notifiedAvailable_;
    std::optional<std::string> notifiedDownloaded_;
    bool installAfterDownload_ = false;
    std::vector<std::function<void()>> cycleWaiters_;
    std::vector<std::unique_ptr<ScheduledTimer>> restarts_;
};

} // namespace kovra
