/*
 * Turns the update framework's callbacks into one published status and decides when a ready update
 * restarts the application. A check moves the status to checking, a found update to downloading,
 * and a ready one to downloaded, where it stays staged or is installed after a short delay. The
 * silent driver answers the framework's questions, while the updater, as its delegate, records the
 * stages. Callers waiting for a cycle are resumed once it ends or an update is ready.
 */
#include "App/AppUpdater.hpp"

#include <QPointer>

#include "App/Log.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Json.hpp"

namespace kovra {
namespace {

// White space and line breaks at both ends, as the release notes are published.
std::string trimmed(std::string_view text)
{
    // Removing one kind of blank can expose another, so passes repeat until one leaves the size
    // unchanged. For a newline, U+2028, U+0085 and then text, the first pass strips the newline
    // and U+2028, and U+0085 is gone by the second at the latest.
    for (;;) {
        std::size_t before = text.size();
        while (!text.empty() && std::string_view(" \t\n\r\v\f").find(text.front()) != std::string_view::npos)
            text.remove_prefix(1);
        while (!text.empty() && std::string_view(" \t\n\r\v\f").find(text.back()) != std::string_view::npos)
            text.remove_suffix(1);
        for (std::string_view lineBreak : {"\u0085", "\u2028", "\u2029"}) {
            if (text.substr(0, lineBreak.size()) == lineBreak) text.remove_prefix(lineBreak.size());
            // The size test keeps the subtraction from wrapping below zero on text shorter than
            // the line break; the check at the front needs none, since substr shortens its count.
            if (text.size() >= lineBreak.size() && text.substr(text.size() - lineBreak.size()) == lineBreak)
                text.remove_suffix(lineBreak.size());
        }
        text = Blanks::trim(text);
        if (text.size() == before) return std::string(text);
    }
}

} // namespace

void SilentUserDriver::updateFound(const UpdateItem&, Stage stage, std::function<void(Choice)> reply)
{
    log_("updater driver: update found, stage " + std::to_string(static_cast<int>(stage)));
    // An update not yet downloaded is accepted so that its download proceeds. At a later stage it
    // is put off unless an install was requested.
    if (stage == Stage::notDownloaded || installRequested) reply(Choice::install);
    else reply(Choice::dismiss);
}

void SilentUserDriver::updaterError(const UpdateFailure& failure, std::function<void()> acknowledge)
{
    log_("updater driver: error " + failure.description);
    acknowledge();
}

void SilentUserDriver::readyToInstallAndRelaunch(std::function<void(Choice)> reply)
{
    log_(installRequested ? "updater driver: ready to install (installing now)" : "updater driver: ready to install");
    if (installRequested) {
        // The request counts once: it is cleared before the reply, so a later ready update is not
        // installed on the strength of an old request.
        installRequested = false;
        reply(Choice::install);
        return;
    }
    // The framework gets its answer before the owner is told, so the owner's reaction comes after
    // this offer has been declined.
    reply(Choice::dismiss);
    if (onReadyToInstall) onReadyToInstall();
}

bool AppUpdater::isSupported(const Json& bundleSettings)
{
    return bundleSettings.find(feedURLSetting) && bundleSettings.find(publicKeySetting);
}

std::string_view AppUpdater::rawValue(Status status)
{
    switch (status) {
    case Status::idle: return "idle";
    case Status::unsupported: return "unsupported";
    case Status::checking: return "checking";
    case Status::available: return "available";
    case Status::notAvailable: return "not-available";
    case Status::downloading: return "downloading";
    case Status::downloaded: return "downloaded";
    case Status::error: return "error";
    }
    // Reached only by a value outside the enumeration.
    return "error";
}

AppUpdater::AppUpdater(Options options, QObject* parent)
    : QObject(parent)
    , log_(options.log ? std::move(options.log) : LogSink([](std::string_view line) { Log::info(line); }))
    , clock_(options.clock ? *options.clock : Clock::system())
    , timers_(options.timers ? *options.timers : TimerSource::main())
    , driver_(log_)
    , currentVersion_(std::move(options.currentVersion))
{
    // Without support or a factory framework_ stays null, which makes check() do nothing and
    // checkAndWait() resume at once.
    if (!options.supported || !options.makeFramework) {
        status_ = Status::unsupported;
        error_ = std::string(unsupportedText);
        return;
    }
    auto framework = options.makeFramework();
    framework->setUserDriver(&driver_);
    framework->setDelegate(this);
    framework->setAutomaticChecks(true);
    framework->setAutomaticDownloads(true);
    QPointer<AppUpdater> self(this);
    driver_.onReadyToInstall = [self] {
        if (!self) return;
        // The offer was dismissed, so installing later means asking again: the flag is set first,
        // then a user check leads the driver back to the ready question, which it now answers with
        // install.
        self->readyToInstall(self->availableVersion_, [self] {
            if (!self) return;
            self->driver_.installRequested = true;
            if (self->framework_) self->framework_->checkByUser();
        });
    };
    try {
        // Driver, delegate and settings are in place before the start. The framework is kept only
        // if start does not throw; otherwise the updater holds the error and no framework.
        framework->start();
        framework_ = std::move(framework);
    } catch (const UpdateFailure& failure) {
        status_ = Status::error;
        error_ = failure.description;
    }
}

AppUpdater::~AppUpdater()
{
    // The framework may still call its delegate while it is torn down.
    framework_.reset();
}

void AppUpdater::log(std::string_view line) const { log_(line); }

void AppUpdater::check()
{
    if (!framework_) return;
    // A repeated check, such as one from the periodic loop, must not disturb a running cycle or
    // discard a staged update. After an error or a no-update result a new check is allowed.
    if (status_ == Status::checking || status_ == Status::downloading || status_ == Status::downloaded) return;
    status_ = Status::checking;
    error_.reset();
    progressPercent_.reset();
    checkedAt_ = clock_.now();
    emit changed();
    framework_->checkInBackground();
}

void AppUpdater::checkAndWait(std::function<void()> resume)
{
    if (!framework_ || status_ == Status::downloaded) {
        resume();
        return;
    }
    // Queued before the check starts, so a cycle that ends during the call still finds this
    // waiter. If a check or download is already under way, the caller simply joins it.
    cycleWaiters_.push_back(std::move(resume));
    if (status_ != Status::checking && status_ != Status::downloading) check();
}

void AppUpdater::finishCycle()
{
    // The list is taken out first, so a waiter that calls checkAndWait() again joins a fresh list
    // and each one is resumed once.
    auto waiters = std::move(cycleWaiters_);
    cycleWaiters_.clear();
    for (auto& resume : waiters) resume();
}

void AppUpdater::updateFound(const UpdateItem& item)
{
    log("updater: found " + item.displayVersion);
    std::string notes = trimmed(item.notes.value_or(""));
    status_ = Status::downloading;
    availableVersion_ = item.displayVersion;
    downloadedVersion_.reset();
    releaseDate_ = item.date;
    releaseName_ = item.title;
    releaseNotes_ = notes.empty() ? std::vector<std::string>{} : std::vector<std::string>{notes};
    emit changed();
    // One notice per version: finding 1.4 twice in a row posts once, and a following 1.5 posts
    // again.
    if (!notifiedAvailable_ || *notifiedAvailable_ != item.displayVersion) {
        notifiedAvailable_ = item.displayVersion;
        if (notify)
            notify("Update available for Kovra",
                   "Version " + item.displayVersion + " is available and is downloading in the background.");
    }
}

bool AppUpdater::willInstallOnQuit(const UpdateItem& item, std::function<void()> installNow)
{
    log("updater: " + item.displayVersion + " will install on quit");
    readyToInstall(item.displayVersion, std::move(installNow));
    return true;
}

// Both ready paths end here: the delegate's install-on-quit report and the driver's dismissed
// offer. The update stays staged unless the user already asked to install it or the owner's test
// allows a restart now.
void AppUpdater::readyToInstall(std::optional<std::string> version, std::function<void()> install)
{
    // A copy, because the same function may be moved into the restart timer below.
    installNow_ = install;
    status_ = Status::downloaded;
    downloadedVersion_ = version;
    progressPercent_ = 100.0;
    checkedAt_ = clock_.now();
    emit changed();
    if (!installAfterDownload_ && !(restartsWhenReady && restartsWhenReady())) {
        // An update without a known version is staged without a notice.
        if (version && (!notifiedDownloaded_ || *notifiedDownloaded_ != *version)) {
            notifiedDownloaded_ = version;
            if (notify)
                notify("Update ready to install",
                       "Version " + *version + " has finished downloading. Open App Updates to restart and install it.");
        }
        finishCycle();
        return;
    }
    installAfterDownload_ = false;
    log("updater: " + version.value_or("update") + " downloaded; restarting to install");
    // The timer is kept in restarts_ so that it outlives this call. The delay also lets the
    // waiters below resume before the install begins.
    restarts_.push_back(timers_.after(restartDelay, std::move(install)));
    finishCycle();
}

void AppUpdater::cycleFinished(const std::optional<UpdateFailure>& failure)
{
    if (failure)
        log("updater: cycle finished: " + failure->domain + " " + std::to_string(failure->code) + " "
            + failure->description);
    else
        log("updater: cycle finished");
    // Finding no update arrives as a failure with this domain and code, so it is sorted out first
    // and clears the details of any earlier find instead of showing an error.
    if (failure && failure->domain == updateErrorDomain && failure->code == noUpdateErrorCode) {
        status_ = Status::notAvailable;
        availableVersion_.reset();
        downloadedVersion_.reset();
        releaseDate_.reset();
        releaseName_.reset();
        releaseNotes_.clear();
        installAfterDownload_ = false;
    } else if (failure && status_ != Status::downloaded) {
        status_ = Status::error;
        error_ = failure->description;
        installAfterDownload_ = false;
    }
    checkedAt_ = clock_.now();
    emit changed();
    // While a download is still going the waiters stay queued; readyToInstall() or a later cycle
    // end resumes them.
    if (status_ != Status::downloading) finishCycle();
}

void AppUpdater::installFailed(const UpdateFailure& failure)
{
    log("updater: install failed: " + failure.description);
    installNow_ = nullptr;
    status_ = Status::error;
    error_ = failure.description;
    downloadedVersion_.reset();
    progressPercent_.reset();
    installAfterDownload_ = false;
    checkedAt_ = clock_.now();
    emit changed();
}

void AppUpdater::installAndRestart()
{
    if (status_ == Status::downloaded && installNow_) {
        // Called through a local copy, since the install may report a failure that clears
        // installNow_ while it is running.
        auto install = installNow_;
        install();
    } else if (status_ == Status::available || status_ == Status::downloading) {
        // Too early to install, so the wish is remembered and readyToInstall() restarts without
        // asking restartsWhenReady. In the remaining states the call does nothing.
        installAfterDownload_ = true;
        emit changed();
    }
}

void AppUpdater::restartIfReady()
{
    if (status_ != Status::downloaded) return;
    log("updater: window shown with " + downloadedVersion_.value_or("an update") + " staged; restarting to install");
    installAndRestart();
}

} // namespace kovra
