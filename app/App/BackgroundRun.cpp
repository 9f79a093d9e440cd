/*
 * Races one update check against a time limit and runs the finish action for whichever ends first.
 * Both callbacks hold the run weakly, so neither keeps it alive, and the active flag makes the
 * first ending the one that counts.
 */
#include "App/BackgroundRun.hpp"

#include "App/AppUpdater.hpp"
#include "App/Log.hpp"

namespace kovra {

BackgroundRun::BackgroundRun(AppUpdater& updater, std::function<void()> finish, TimerSource* timers, LogSink log)
    : updater_(updater)
    , finish_(std::move(finish))
    , timers_(timers ? *timers : TimerSource::main())
    , log_(log ? std::move(log) : LogSink([](std::string_view line) { Log::info(line); }))
{
}

void BackgroundRun::start(const std::string& context)
{
    active_ = true;
    log_("background run: start (" + context + ")");
    std::weak_ptr<BackgroundRun> weak = weak_from_this();
    timer_ = timers_.after(limit, [weak] {
        if (auto run = weak.lock()) run->end("timed out");
    });
    updater_.checkAndWait([weak] {
        if (auto run = weak.lock()) run->end("done");
    });
}

void BackgroundRun::end(std::string_view reason)
{
    // A check that reports after the limit has fired, or after stayOpen(), stops here, so the
    // finish action cannot run twice or close an opened app.
    if (!active_) return;
    active_ = false;
    // The limit's own callback may be running: let its handle go after this call.
    auto limitTimer = std::move(timer_);
    log_("background run: " + std::string(reason));
    if (finish_) finish_();
}

void BackgroundRun::stayOpen()
{
    active_ = false;
    timer_.reset();
    log_("background run: app opened by the user; staying open");
}

} // namespace kovra
