#pragma once
// The display steps of a swap run. They follow a fixed timetable from the start of the run and say
// nothing of the engine's real progress; the run ends them in done or error.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

enum class SwapStep { idle, checkingAllowance, approving, fetchingTx, signing, broadcasting, done, error };

namespace SwapSteps {

// The case names; none for any other text.
std::string_view rawValue(SwapStep step);
std::optional<SwapStep> fromRaw(std::string_view raw);
// "Checking allowance..." and the like; empty for idle.
const std::string& label(SwapStep step);
// The rows of a step list, checkingAllowance to broadcasting.
const std::vector<SwapStep>& steps();

struct Timer {
    SwapStep step;
    std::chrono::milliseconds after; // from the start of the run
    bool operator==(const Timer&) const = default;
};
// A native coin skips the approval and fetches at once; a token approves first.
std::vector<Timer> timetable(bool nativeSource);

enum class RowState { done, active, pending, failed };
struct Row {
    SwapStep step;
    RowState state;
    bool operator==(const Row&) const = default;
};
// The rows shown at `current`: no approval row for a native source; rows before the current step
// are done, all are done at done, none at idle or error. At error with the step the run had
// reached when it failed, the rows before it are done, it is failed and the rest pending.
std::vector<Row> rows(SwapStep current, bool nativeSource, std::optional<SwapStep> failedAt = std::nullopt);
// "The swap failed while approving the token." for the step it failed at; empty for other steps.
std::string failureLine(SwapStep failedAt);

} // namespace SwapSteps

} // namespace kovra
