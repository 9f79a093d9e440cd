#pragma once
// One run of a reviewed swap: the engine is called once, on the pool, while display steps advance
// on a fixed timetable; the run ends in done with the submitted swap (recorded before it is
// published) or in error with the sentence. Runs stay in a process-wide registry keyed by the
// execution id and are never removed, so leaving the processing screen and coming back shows the
// same run and never starts a second swap. Main thread only.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/Timers.hpp"
#include "Swap/SwapSteps.hpp"
#include "Swap/SwapSubmitted.hpp"

namespace kovra {

class SwapHost;

class SwapRun : public QObject {
    Q_OBJECT
public:
    enum class Status { running, done, error };

    // The run of the execution id, made and started by the first call.
    static SwapRun& ensure(SwapHost& host, const SwapHandoff& execution);
    // The run of an execution id, or nullptr.
    static SwapRun* find(const std::string& executionId);

    SwapStep step() const { return step_; }
    // The step the run had reached when it failed; none before a failure or before the first step.
    std::optional<SwapStep> failedStep() const { return failedStep_; }
    Status status() const { return status_; }
    const QString& error() const { return error_; }
    const std::optional<SwapSubmitted>& submitted() const { return submitted_; }
    // Whether a screen has already taken the submitted swap on to the processing screen: the
    // first screen that sees it does, whether or not it was shown when the run ended.
    bool handedOver() const { return handedOver_; }
    void setHandedOver() { handedOver_ = true; }

signals:
    void changed();

private:
    SwapRun();
    void start(SwapHost& host, const SwapHandoff& execution);
    void finish(std::optional<SwapSubmitted> submitted, const QString& error);

    static std::map<std::string, SwapRun*>& runs();

    SwapStep step_ = SwapStep::checkingAllowance;
    std::optional<SwapStep> failedStep_;
    Status status_ = Status::running;
    QString error_;
    std::optional<SwapSubmitted> submitted_;
    bool handedOver_ = false;
    std::vector<std::unique_ptr<ScheduledTimer>> timers_;
};

} // namespace kovra
