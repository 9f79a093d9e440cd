/*
 * Looks up a run by execution id, and only on a miss creates, registers and starts one. From then
 * on two sources drive it: timers that advance the displayed step, and the swap job, whose
 * callbacks end in finish() with either a result or a sentence. The timers never decide the
 * outcome.
 */
#include "Views/Swap/SwapRun.hpp"

#include <QCoreApplication>

#include "App/KeyedTask.hpp"
#include "Base/UserSentence.hpp"
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

std::map<std::string, SwapRun*>& SwapRun::runs()
{
    static std::map<std::string, SwapRun*> registry;
    return registry;
}

// Runs belong to the application object: they outlive every screen.
SwapRun::SwapRun() : QObject(QCoreApplication::instance()) {}

SwapRun* SwapRun::find(const std::string& executionId)
{
    auto found = runs().find(executionId);
    return found == runs().end() ? nullptr : found->second;
}

SwapRun& SwapRun::ensure(SwapHost& host, const SwapHandoff& execution)
{
    if (SwapRun* run = find(execution.executionId)) return *run;
    auto* run = new SwapRun();
    // Registered before start(), so a nested ensure() with the same id finds this run instead of
    // starting the swap twice.
    runs()[execution.executionId] = run;
    run->start(host, execution);
    return *run;
}

void SwapRun::start(SwapHost& host, const SwapHandoff& execution)
{
    for (const SwapSteps::Timer& timer : SwapSteps::timetable(execution.source.token.isNative)) {
        const SwapStep step = timer.step;
        timers_.push_back(host.timers().after(timer.after, [this, step] {
            // A late timer must not overwrite the final step.
            if (status_ != Status::running) return;
            step_ = step;
            emit changed();
        }));
    }
    // Never cancelled: the swap goes on when the screen is left, and its outcome waits here.
    KeyedTask::once(
        this, host.swapJob(execution), [this](SwapSubmitted submitted) { finish(std::move(submitted), {}); },
        [this](std::exception_ptr error) { finish(std::nullopt, QString::fromStdString(userSentence(error, ""))); });
}

void SwapRun::finish(std::optional<SwapSubmitted> submitted, const QString& error)
{
    timers_.clear();
    submitted_ = std::move(submitted);
    error_ = error;
    // The result decides the status, so an empty sentence still means error.
    status_ = submitted_ ? Status::done : Status::error;
    // Saved before step_ is overwritten with error below.
    if (!submitted_ && step_ != SwapStep::idle) failedStep_ = step_;
    step_ = submitted_ ? SwapStep::done : SwapStep::error;
    emit changed();
}

} // namespace kovra
