/*
 * Takes an update from the feed to a replaced executable in steps that alternate between worker
 * threads and the main thread. runCycle() reads the feed on a worker, feedRead() decides whether
 * to stop, offer or download, a second worker provides the file, and downloaded() keeps it for a
 * later install. Workers get copies and return a closure for the main thread, so the members need
 * no lock. A cycle runs only after start() has succeeded, and running_ holds off a second one
 * meanwhile.
 */
#include "App/FeedUpdateFramework.hpp"

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>

#include "App/AppInfo.hpp"
#include "App/AppUpdater.hpp"
#include "Encoding/Hex.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/URLSession.hpp"
#include "Settings/BundleSettings.hpp"
#include "Storage/PlatformPaths.hpp"
#include "Update/UpdateError.hpp"
#include "Update/UpdatePackage.hpp"

namespace kovra {
namespace {

UpdateFailure failureOf(const UpdateError& error)
{
    return {std::string(updateErrorDomain), error.code(), error.what()};
}

UpdateItem itemOf(const UpdateFeedEntry& entry)
{
    return {entry.version, entry.date, entry.title, entry.notes};
}

std::filesystem::path cacheHome()
{
    // A relative value is ignored, as an empty one is, so the cache never depends on the working
    // directory.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return cache;
    return PlatformPaths::home() / ".cache";
}

} // namespace

void FeedUpdateFramework::relaunchAfterExit(const std::filesystem::path& executable)
{
    // The path and argument array are built before the fork, because allocating memory in the
    // child is not async-signal-safe.
    std::string path = executable.string();
    char* argv[] = {path.data(), nullptr};
    // Taken before the fork so the child can compare: once this process ends, the child gets
    // another parent and getppid() no longer returns this id.
    pid_t parent = ::getpid();
    pid_t child = ::fork();
    if (child == 0) {
        ::setsid();
        // Descriptors 0 to 2 stay open, so the new program keeps the standard streams.
        for (int fd = 3; fd < 4096; ++fd) ::close(fd);
        struct timespec pause {0, 100'000'000};
        while (::getppid() == parent) ::nanosleep(&pause, nullptr);
        ::execv(path.c_str(), argv);
        ::_exit(127);
    }
}

FeedUpdateFramework::Settings FeedUpdateFramework::Settings::application()
{
    // Settings absent from the bundle, or not strings, leave their fields empty; start() refuses
    // an empty key.
    Settings settings;
    const Json& bundle = BundleSettings::all();
    if (const Json* feed = bundle.find(AppUpdater::feedURLSetting); feed && feed->string()) settings.feedURL = *feed->string();
    if (const Json* key = bundle.find(AppUpdater::publicKeySetting); key && key->string()) settings.publicKey = *key->string();
    // Not the bundle settings' version: an install replaces only the executable, so the settings
    // beside it would still name the old release and the same update would be taken again.
    settings.currentVersion = AppInfo::version();
    settings.cacheFolder = cacheHome() / "kovra-desktop" / "updates";
    settings.executable = QCoreApplication::applicationFilePath().toStdString();
    settings.session = URLSession::shared();
    settings.relaunch = [executable = settings.executable] {
        // The child is forked before quitting and then polls every 0.1 seconds until this process
        // has gone.
        relaunchAfterExit(executable);
        QCoreApplication::quit();
    };
    return settings;
}

FeedUpdateFramework::FeedUpdateFramework(Settings settings)
    : settings_(std::move(settings))
{
}

// Expires the token first, so closures still queued by workers and the quit handler see that this
// object has gone and leave it alone.
FeedUpdateFramework::~FeedUpdateFramework() { alive_.reset(); }

// Throws an UpdateFailure when the address or key is unusable. That happens before started_ is
// set, so runCycle() then does nothing.
void FeedUpdateFramework::start()
{
    auto bad = [](const std::string& text) {
        return UpdateFailure{std::string(updateErrorDomain), UpdateError::badSettings, text};
    };
    if (!UpdateFeed::isAllowedAddress(settings_.feedURL, settings_.allowInsecureHTTP))
        throw bad("The update feed address is not an https address.");
    auto key = fromHex(settings_.publicKey);
    if (!key || key->size() != 32) throw bad("The update signing key is not 32 bytes of hex.");
    if (!settings_.session) settings_.session = URLSession::shared();
    publicKey_ = std::move(*key);
    record_ = std::make_unique<UpdateRecord>(settings_.cacheFolder);
    started_ = true;
    if (auto* app = QCoreApplication::instance()) {
        // The connection belongs to the application object and can outlive this one, hence the
        // weak token.
        std::weak_ptr<int> alive = alive_;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [alive, this] {
            if (!alive.expired()) installOnQuit();
        });
    }
}

void FeedUpdateFramework::inBackground(std::function<Outcome()> work)
{
    // The token is checked on the main thread, where the closure runs, not on the worker: the
    // framework could go between a check there and the call.
    std::weak_ptr<int> alive = alive_;
    std::thread([alive, work = std::move(work)] {
        Outcome done = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, done] {
                if (!alive.expired()) done();
            },
            Qt::QueuedConnection);
    }).detach();
}

void FeedUpdateFramework::checkByUser()
{
    if (driver_) driver_->userInitiatedCheckStarted([] {});
    runCycle(true);
}

void FeedUpdateFramework::runCycle(bool byUser)
{
    if (!started_ || running_) return;
    running_ = true;
    auto session = settings_.session;
    std::string url = settings_.feedURL;
    bool insecure = settings_.allowInsecureHTTP;
    Bytes key = publicKey_;
    inBackground([this, session, url, insecure, key, byUser]() -> Outcome {
        try {
            HTTPRequest request;
            request.url = url;
            request.headers = {{"Accept", "application/json"}};
            request.maximumResponseBytes = UpdateFeed::maximumFeedBytes;
            HTTPResponse response = session->perform(request);
            // Thrown as an UpdateError so that the first handler keeps this message; other
            // exceptions are wrapped as an unreadable feed below.
            if (response.head.status != 200)
                throw UpdateError(UpdateError::feedUnreadable, "The update feed could not be read: the server answered "
                                                                   + std::to_string(response.head.status) + ".");
            std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
            UpdateFeedEntry entry = UpdateFeed::parse(text, key, insecure);
            return [this, entry, byUser] { feedRead(entry, byUser); };
        } catch (const UpdateError& error) {
            return [this, failure = failureOf(error)] { fail(failure); };
        } catch (const std::exception& error) {
            UpdateFailure failure{std::string(updateErrorDomain), UpdateError::feedUnreadable,
                                  std::string("The update feed could not be read: ") + error.what()};
            return [this, failure] { fail(failure); };
        }
    });
}

void FeedUpdateFramework::feedRead(const UpdateFeedEntry& entry, bool byUser)
{
    // The version comes from the signed manifest: an older signed release offered as the latest
    // is no update.
    if (UpdateFeed::compareVersions(entry.version, settings_.currentVersion) <= 0) {
        if (driver_ && byUser) driver_->noUpdateFound([] {});
        // Being up to date goes through finish() rather than fail(), so the driver gets no error,
        // and only a user's check tells it that nothing was found.
        finish(UpdateFailure{std::string(updateErrorDomain), UpdateError::noUpdate, "Kovra is up to date."});
        return;
    }
    const UpdateRecord::Release release{entry.version, entry.sha256, entry.length};
    if (record_->wasInstalled(release)) {
        fail(UpdateFailure{std::string(updateErrorDomain), UpdateError::alreadyInstalled,
                           "Kovra " + entry.version + " is already installed, but this running copy is older. "
                                                      "Quit Kovra and start it again."});
        return;
    }
    try {
        // Checked before anything is offered or downloaded, so no download is spent on an
        // executable that cannot be replaced.
        UpdatePackage::checkInstallable(settings_.executable);
    } catch (const UpdateError& error) {
        fail(failureOf(error));
        return;
    }
    // This process already holds the same file, so only the install question is left.
    if (staged_ && staged_->entry.version == entry.version && staged_->entry.sha256 == entry.sha256) {
        offerStaged(byUser);
        return;
    }
    if (delegate_) delegate_->updateFound(itemOf(entry));
    // The automatic setting decides only when there is no driver. A driver must answer before
    // updateFound() returns, since the reply writes to a local variable; no answer counts as
    // declining.
    bool proceed = automaticDownloads_;
    if (driver_) {
        std::optional<UpdateUserDriver::Choice> choice;
        driver_->updateFound(itemOf(entry), UpdateUserDriver::Stage::notDownloaded,
                             [&](UpdateUserDriver::Choice c) { choice = c; });
        proceed = choice == UpdateUserDriver::Choice::install;
    }
    if (!proceed) {
        finish(std::nullopt);
        return;
    }
    // A file an earlier run staged is taken as it is, once it still matches.
    const bool stagedBefore = record_->staged() && *record_->staged() == release;
    if (driver_ && !stagedBefore) driver_->downloadStarted();
    auto session = settings_.session;
    auto cache = settings_.cacheFolder;
    inBackground([this, session, entry, cache, stagedBefore]() -> Outcome {
        try {
            auto file = UpdatePackage::stagedFile(cache, entry.version);
            // The record alone is not enough: the cached file may have been changed or removed
            // since, and is then downloaded again.
            if (!stagedBefore || !UpdatePackage::matches(file, entry.length, entry.sha256))
                file = UpdatePackage::downloadAndStage(*session, entry, cache);
            return [this, entry, file] { downloaded(entry, file); };
        } catch (const UpdateError& error) {
            return [this, failure = failureOf(error)] { fail(failure); };
        }
    });
}

void FeedUpdateFramework::downloaded(const UpdateFeedEntry& entry, const std::filesystem::path& file)
{
    // Set before the delegate is asked, because the handler it receives installs whatever is in
    // staged_. Its answer governs only the install at quit; the handler works either way.
    staged_ = Staged{entry, file};
    record_->setStaged(UpdateRecord::Release{entry.version, entry.sha256, entry.length});
    installOnQuit_ = delegate_ ? delegate_->willInstallOnQuit(itemOf(entry), [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) installAndRelaunch();
    })
                               : true;
    finish(std::nullopt);
}

void FeedUpdateFramework::offerStaged(bool)
{
    // Asks twice, first about the update and then about relaunching. Any answer but install to
    // either leaves the file staged and ends the cycle without a failure.
    std::optional<UpdateUserDriver::Choice> choice;
    if (driver_)
        driver_->updateFound(itemOf(staged_->entry), UpdateUserDriver::Stage::downloaded,
                             [&](UpdateUserDriver::Choice c) { choice = c; });
    if (choice == UpdateUserDriver::Choice::install) {
        std::optional<UpdateUserDriver::Choice> ready;
        driver_->readyToInstallAndRelaunch([&](UpdateUserDriver::Choice c) { ready = c; });
        if (ready == UpdateUserDriver::Choice::install) {
            // This path skips finish(), so the flag is cleared here; otherwise a failed install
            // would block every later cycle.
            running_ = false;
            installAndRelaunch();
            return;
        }
    }
    finish(std::nullopt);
}

bool FeedUpdateFramework::installStaged()
{
    // Copied because staged_ is reset while the entry is still in use. The caller must have
    // checked that something is staged.
    const UpdateFeedEntry entry = staged_->entry;
    try {
        UpdatePackage::install(staged_->file, entry.length, entry.sha256, settings_.executable);
    } catch (const UpdateError& error) {
        // Reported, not retried at quit; the record keeps the file, so no second download.
        staged_.reset();
        installOnQuit_ = false;
        const UpdateFailure failure = failureOf(error);
        if (driver_) driver_->updaterError(failure, [] {});
        if (delegate_) delegate_->installFailed(failure);
        return false;
    }
    record_->markInstalled(UpdateRecord::Release{entry.version, entry.sha256, entry.length});
    staged_.reset();
    installOnQuit_ = false;
    return true;
}

void FeedUpdateFramework::installAndRelaunch()
{
    // The delegate may keep the handler and call it late or twice; once the file is installed or
    // has failed, there is nothing left to do.
    if (!staged_) return;
    if (installStaged() && settings_.relaunch) settings_.relaunch();
}

void FeedUpdateFramework::installOnQuit()
{
    // After installAndRelaunch() the quit signal arrives here too, but staged_ is already empty,
    // so the update is not installed twice.
    if (!staged_ || !installOnQuit_) return;
    installStaged();
}

void FeedUpdateFramework::fail(const UpdateFailure& failure)
{
    if (driver_) driver_->updaterError(failure, [] {});
    finish(failure);
}

void FeedUpdateFramework::finish(const std::optional<UpdateFailure>& failure)
{
    // Cleared before the delegate is told, so it can start a new cycle from within
    // cycleFinished().
    running_ = false;
    if (delegate_) delegate_->cycleFinished(failure);
}

} // namespace kovra
