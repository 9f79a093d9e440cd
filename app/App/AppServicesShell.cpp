/*
 * Forwards the delegate's calls to the updater, notifier and platform reporter inside the one
 * AppServices object it owns. Callbacks are moved into the service that will fire them, replacing
 * the previous one. The one piece with logic of its own is the background run, which is built over
 * the same updater and handed out behind a small adapter.
 */
#include "App/AppServicesShell.hpp"

#include "App/AppServices.hpp"
#include "App/BackgroundRun.hpp"
#include "App/Log.hpp"

namespace kovra {

namespace {

// The delegate writes the line about the user opening the window itself, once.
constexpr std::string_view stayOpenLine = "background run: app opened by the user; staying open";

// Shares ownership of the run, so the run lives at least as long as the handle the caller keeps.
class Run : public ShellBackgroundRun {
public:
    explicit Run(std::shared_ptr<BackgroundRun> run) : run_(std::move(run)) {}
    bool active() const override { return run_->active(); }
    void stayOpen() override { run_->stayOpen(); }

private:
    std::shared_ptr<BackgroundRun> run_;
};

} // namespace

AppServicesShell::AppServicesShell(std::unique_ptr<AppServices> services) : services_(std::move(services)) {}

// Defined here because destroying the unique_ptr needs the complete AppServices type, which the
// header only forward-declares.
AppServicesShell::~AppServicesShell() = default;

void AppServicesShell::checkForUpdates()
{
    services_->updater().check();
}

void AppServicesShell::restartIfReady()
{
    services_->updater().restartIfReady();
}

void AppServicesShell::setRestartsWhenReady(std::function<bool()> test)
{
    services_->updater().restartsWhenReady = std::move(test);
}

void AppServicesShell::startSyncLoop()
{
    services_->startSyncLoop();
}

void AppServicesShell::startHeartbeat(WalletsProvider wallets)
{
    services_->platform().startHeartbeat(std::move(wallets));
}

void AppServicesShell::stopHeartbeat()
{
    services_->platform().stopHeartbeat();
}

void AppServicesShell::touch(const std::string& publicKey)
{
    services_->platform().touch(publicKey);
}

void AppServicesShell::touchMany(const std::vector<std::string>& publicKeys)
{
    services_->platform().touchMany(publicKeys);
}

void AppServicesShell::setOnOpenUpdates(std::function<void()> action)
{
    services_->notifier().onOpenUpdates = std::move(action);
}

void AppServicesShell::setOnOpenAnnouncements(std::function<void()> action)
{
    services_->notifier().onOpenAnnouncements = std::move(action);
}

std::shared_ptr<ShellBackgroundRun> AppServicesShell::startBackgroundRun(const std::string& context,
                                                                         std::function<void()> finish)
{
    auto run = std::make_shared<BackgroundRun>(services_->updater(), std::move(finish), nullptr,
                                               [](std::string_view line) {
                                                   // The match is on the exact text: a stay-open line
                                                   // worded differently from the constant would be
                                                   // logged here as well as by the delegate.
                                                   if (line != stayOpenLine) Log::info(line);
                                               });
    // The adapter and the run it wraps exist before start, and the caller gets the handle only
    // after start has returned.
    auto shell = std::make_shared<Run>(run);
    run->start(context);
    return shell;
}

} // namespace kovra
