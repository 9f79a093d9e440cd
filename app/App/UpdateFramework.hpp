#pragma once
// The application-update framework as the updater drives it: a feed is read, an update is
// downloaded in the background and installed on quit or at once with a relaunch. Every stage is
// told to a delegate (the updater) and every question to a user-interface driver, so the
// framework itself never shows a window. Reports and questions arrive on the main thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kovra {

// One update offered by the feed.
struct UpdateItem {
    std::string displayVersion;
    std::optional<std::chrono::system_clock::time_point> date;
    std::optional<std::string> title;
    std::optional<std::string> notes;
};

// The framework's own error domain, and its code for "no update available".
inline constexpr std::string_view updateErrorDomain = "KovraUpdater";
inline constexpr int noUpdateErrorCode = 1001;

// A failure of the framework. Its own domain with code 1001 means "no update available", which
// is an outcome, not a fault.
struct UpdateFailure {
    std::string domain;
    int code = 0;
    std::string description;
};

class UpdateDelegate {
public:
    virtual ~UpdateDelegate() = default;
    virtual void updateFound(const UpdateItem& item) = 0;
    // The downloaded update will be installed when the application quits; `installNow` installs
    // it at once and relaunches. The answer says whether the install on quit may happen.
    virtual bool willInstallOnQuit(const UpdateItem& item, std::function<void()> installNow) = 0;
    virtual void cycleFinished(const std::optional<UpdateFailure>& failure) = 0;
    // An install (at once or on quit) failed: the running version stays.
    virtual void installFailed(const UpdateFailure& failure) = 0;
};

class UpdateUserDriver {
public:
    enum class Choice { install, dismiss, skip };
    enum class Stage { notDownloaded = 0, downloaded = 1, installing = 2 };
    struct Permission {
        bool automaticChecks = false;
        bool sendSystemProfile = false;
    };

    virtual ~UpdateUserDriver() = default;
    virtual Permission automaticCheckPermission() = 0;
    virtual void userInitiatedCheckStarted(std::function<void()> cancel) = 0;
    virtual void updateFound(const UpdateItem& item, Stage stage, std::function<void(Choice)> reply) = 0;
    virtual void noUpdateFound(std::function<void()> acknowledge) = 0;
    virtual void updaterError(const UpdateFailure& failure, std::function<void()> acknowledge) = 0;
    virtual void downloadStarted() = 0;
    virtual void downloadProgress(std::uint64_t received, std::optional<std::uint64_t> expected) = 0;
    virtual void readyToInstallAndRelaunch(std::function<void(Choice)> reply) = 0;
    virtual void installing(bool applicationTerminated, std::function<void()> retryTerminating) = 0;
    virtual void installedAndRelaunched(std::function<void()> acknowledge) = 0;
    virtual void dismissInstallation() = 0;
};

class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;

    // Both are set before start() and live as long as the framework.
    virtual void setDelegate(UpdateDelegate* delegate) = 0;
    virtual void setUserDriver(UpdateUserDriver* driver) = 0;
    virtual void setAutomaticChecks(bool on) = 0;
    virtual void setAutomaticDownloads(bool on) = 0;

    // Throws UpdateFailure when the framework cannot run (feed address or key unusable).
    virtual void start() = 0;

    // A check that shows nothing and reports through the delegate.
    virtual void checkInBackground() = 0;
    // A check the user asked for: a downloaded update is offered to the driver again.
    virtual void checkByUser() = 0;
};

} // namespace kovra
