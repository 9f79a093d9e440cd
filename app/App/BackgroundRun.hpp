#pragma once
// The headless run the login item starts: one whole update cycle, at most 180 seconds, then the
// run's finish action (quitting, when the run began at launch). Lives on the main thread.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "App/Timers.hpp"

namespace kovra {

class AppUpdater;

class BackgroundRun : public std::enable_shared_from_this<BackgroundRun> {
public:
    using LogSink = std::function<void(std::string_view)>;
    static constexpr std::chrono::milliseconds limit{180'000};

    // Make runs with std::make_shared: the limit and the check hold the run weakly.
    BackgroundRun(AppUpdater& updater, std::function<void()> finish, TimerSource* timers = nullptr,
                  LogSink log = {});

    void start(const std::string& context);
    bool active() const { return active_; }
    // The user opened the window: the run ends without finishing and the application stays open.
    void stayOpen();

private:
    void end(std::string_view reason);

    AppUpdater& updater_;
    std::function<void()> finish_;
    TimerSource& timers_;
    LogSink log_;
    std::unique_ptr<ScheduledTimer> timer_;
    bool active_ = false;
};

} // namespace kovra
