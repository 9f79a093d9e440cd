#include "App/FeedUpdateFramework.hpp"

#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>

#include "App/AppUpdater.hpp"
#include "Base/BundleSettings.hpp"
#include "Encoding/Hex.hpp"
#include "Network/HTTPClient.hpp"
#include "Network/URLSession.hpp"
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
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && *cache == '/') return cache;
    return PlatformPaths::home() / ".cache";
}

} // namespace

FeedUpdateFramework::Settings FeedUpdateFramework::Settings::application(std::string currentVersion)
{
    Settings settings;
    const Json& bundle = BundleSettings::all();
    if (const Json* feed = bundle.find(AppUpdater::feedURLSetting); feed && feed->string()) settings.feedURL = *feed->string();
    if (const Json* key = bundle.find(AppUpdater::publicKeySetting); key && key->string()) settings.publicKey = *key->string();
    settings.currentVersion = std::move(currentVersion);
    settings.cacheFolder = cacheHome() / "kovra-desktop" / "updates";
    settings.executable = QCoreApplication::applicationFilePath().toStdString();
    settings.session = URLSession::shared();
    settings.relaunch = [executable = settings.executable] {
        QProcess::startDetached(QString::fromStdString(executable.string()), {});
        QCoreApplication::quit();
    };
    return settings;
}

FeedUpdateFramework::FeedUpdateFramework(Settings settings)
    : settings_(std::move(settings))
{
}

FeedUpdateFramework::~FeedUpdateFramework() { alive_.reset(); }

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
    started_ = true;
    if (auto* app = QCoreApplication::instance()) {
        std::weak_ptr<int> alive = alive_;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [alive, this] {
            if (!alive.expired()) installOnQuit();
        });
    }
}

void FeedUpdateFramework::inBackground(std::function<Outcome()> work)
{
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
    inBackground([this, session, url, insecure, byUser]() -> Outcome {
        try {
            HTTPRequest request;
            request.url = url;
            request.headers = {{"Accept", "application/json"}};
            request.maximumResponseBytes = UpdateFeed::maximumFeedBytes;
            HTTPResponse response = session->perform(request);
            if (response.head.status != 200)
                throw UpdateError(UpdateError::feedUnreadable, "The update feed could not be read: the server answered "
                                                                   + std::to_string(response.head.status) + ".");
            std::string_view text(reinterpret_cast<const char*>(response.body.data()), response.body.size());
            UpdateFeedEntry entry = UpdateFeed::parse(text, insecure);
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
    if (UpdateFeed::compareVersions(entry.version, settings_.currentVersion) <= 0) {
        if (driver_ && byUser) driver_->noUpdateFound([] {});
        finish(UpdateFailure{std::string(updateErrorDomain), UpdateError::noUpdate, "Kovra is up to date."});
        return;
    }
    if (staged_ && staged_->entry.version == entry.version) {
        offerStaged(byUser);
        return;
    }
    if (delegate_) delegate_->updateFound(itemOf(entry));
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
    if (driver_) driver_->downloadStarted();
    auto session = settings_.session;
    Bytes key = publicKey_;
    auto cache = settings_.cacheFolder;
    inBackground([this, session, entry, key, cache]() -> Outcome {
        try {
            auto file = UpdatePackage::downloadAndStage(*session, entry, key, cache);
            return [this, entry, file] { downloaded(entry, file); };
        } catch (const UpdateError& error) {
            return [this, failure = failureOf(error)] { fail(failure); };
        }
    });
}

void FeedUpdateFramework::downloaded(const UpdateFeedEntry& entry, const std::filesystem::path& file)
{
    staged_ = Staged{entry, file};
    installOnQuit_ = delegate_ ? delegate_->willInstallOnQuit(itemOf(entry), [this, alive = std::weak_ptr<int>(alive_)] {
        if (!alive.expired()) installAndRelaunch();
    })
                               : true;
    finish(std::nullopt);
}

void FeedUpdateFramework::offerStaged(bool)
{
    std::optional<UpdateUserDriver::Choice> choice;
    if (driver_)
        driver_->updateFound(itemOf(staged_->entry), UpdateUserDriver::Stage::downloaded,
                             [&](UpdateUserDriver::Choice c) { choice = c; });
    if (choice == UpdateUserDriver::Choice::install) {
        std::optional<UpdateUserDriver::Choice> ready;
        driver_->readyToInstallAndRelaunch([&](UpdateUserDriver::Choice c) { ready = c; });
        if (ready == UpdateUserDriver::Choice::install) {
            running_ = false;
            installAndRelaunch();
            return;
        }
    }
    finish(std::nullopt);
}

void FeedUpdateFramework::installAndRelaunch()
{
    if (!staged_) return;
    try {
        UpdatePackage::install(staged_->file, staged_->entry.signature, publicKey_, settings_.executable);
    } catch (const UpdateError& error) {
        if (driver_) driver_->updaterError(failureOf(error), [] {});
        return;
    }
    staged_.reset();
    installOnQuit_ = false;
    if (settings_.relaunch) settings_.relaunch();
}

void FeedUpdateFramework::installOnQuit()
{
    if (!staged_ || !installOnQuit_) return;
    try {
        UpdatePackage::install(staged_->file, staged_->entry.signature, publicKey_, settings_.executable);
        staged_.reset();
        installOnQuit_ = false;
    } catch (const UpdateError&) {
        // The installed version keeps running; the next launch checks again.
    }
}

void FeedUpdateFramework::fail(const UpdateFailure& failure)
{
    if (driver_) driver_->updaterError(failure, [] {});
    finish(failure);
}

void FeedUpdateFramework::finish(const std::optional<UpdateFailure>& failure)
{
    running_ = false;
    if (delegate_) delegate_->cycleFinished(failure);
}

} // namespace kovra
