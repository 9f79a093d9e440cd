/*
 * Holds the fixed texts and timings of the swap progress display and works out how each row looks
 * at a given step. Names and labels come from one table indexed by the step's enum value, while
 * the row list is a separate, shorter sequence whose order decides which rows count as passed.
 * Nothing here keeps changing state; the caller supplies the current step each time.
 */
#include "Swap/SwapSteps.hpp"

#include <map>

#include <algorithm>
#include <array>

namespace kovra::SwapSteps {

namespace {

struct Entry {
    SwapStep step;
    std::string_view raw;
    std::string label;
};

// The rows must stand in the order of the SwapStep enumerators, since entry() uses the enum value
// as the index. Adding or moving a step in only one place would give steps another's name and
// label. The table is static, so references returned by label() stay valid.
const std::array<Entry, 8>& entries()
{
    static const std::array<Entry, 8> table{{
        {SwapStep::idle, "idle", ""},
        {SwapStep::checkingAllowance, "checkingAllowance", "Checking allowance..."},
        {SwapStep::approving, "approving", "Approving token..."},
        {SwapStep::fetchingTx, "fetchingTx", "Fetching transaction data..."},
        {SwapStep::signing, "signing", "Signing transaction..."},
        {SwapStep::broadcasting, "broadcasting", "Broadcasting..."},
        {SwapStep::done, "done", "Complete"},
        {SwapStep::error, "error", "Failed"},
    }};
    return table;
}

const Entry& entry(SwapStep step) { return entries()[static_cast<std::size_t>(step)]; }

} // namespace

std::string_view rawValue(SwapStep step) { return entry(step).raw; }

std::optional<SwapStep> fromRaw(std::string_view raw)
{
    for (const Entry& row : entries())
        if (row.raw == raw) return row.step;
    return std::nullopt;
}

const std::string& label(SwapStep step) { return entry(step).label; }

const std::vector<SwapStep>& steps()
{
    static const std::vector<SwapStep> list{SwapStep::checkingAllowance, SwapStep::approving, SwapStep::fetchingTx,
                                            SwapStep::signing, SwapStep::broadcasting};
    return list;
}

std::vector<Timer> timetable(bool nativeSource)
{
    using std::chrono::milliseconds;
    if (nativeSource)
        return {{SwapStep::fetchingTx, milliseconds(300)}, {SwapStep::signing, milliseconds(3500)},
                {SwapStep::broadcasting, milliseconds(5000)}};
    return {{SwapStep::approving, milliseconds(500)}, {SwapStep::fetchingTx, milliseconds(2000)},
            {SwapStep::signing, milliseconds(3500)}, {SwapStep::broadcasting, milliseconds(5000)}};
}

std::vector<Row> rows(SwapStep current, bool nativeSource, std::optional<SwapStep> failedAt)
{
    const auto& list = steps();
    // Lays the rows out as if the run still stood at the failed step, then turns the active row
    // into the failed one. For a token that failed at signing, the first three rows are done,
    // signing is failed and broadcasting is pending. The inner call cannot recurse again, because
    // a step found in the list is never error.
    if (current == SwapStep::error && failedAt && std::find(list.begin(), list.end(), *failedAt) != list.end()) {
        std::vector<Row> out = rows(*failedAt, nativeSource);
        for (Row& row : out)
            if (row.state == RowState::active) row.state = RowState::failed;
        return out;
    }
    const auto at = std::find(list.begin(), list.end(), current);
    // Idle, error and done are not in the list and give -1, so no row counts as passed; done is
    // handled by its own test below.
    const std::ptrdiff_t reached = at == list.end() ? -1 : at - list.begin();
    std::vector<Row> out;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(list.size()); ++i) {
        const SwapStep step = list[static_cast<std::size_t>(i)];
        // Skipping the row does not shift the positions, which count in the full list. A native
        // run at signing (position 3) shows checkingAllowance and fetchingTx done, signing active
        // and broadcasting pending.
        if (step == SwapStep::approving && nativeSource) continue;
        const RowState state = current == SwapStep::done || i < reached ? RowState::done
                               : step == current                        ? RowState::active
                                                                        : RowState::pending;
        out.push_back({step, state});
    }
    return out;
}

std::string failureLine(SwapStep failedAt)
{
    static const std::map<SwapStep, std::string_view> lines{
        {SwapStep::checkingAllowance, "The swap failed while checking the token's allowance."},
        {SwapStep::approving, "The swap failed while approving the token."},
        {SwapStep::fetchingTx, "The swap failed while getting its transaction from the bridge."},
        {SwapStep::signing, "The swap failed while signing its transaction."},
        {SwapStep::broadcasting, "The swap failed while sending its transaction."},
    };
    auto found = lines.find(failedAt);
    return found == lines.end() ? std::string() : std::string(found->second);
}

} // namespace kovra::SwapSteps
