#pragma once
// One row of the benchmark table: an operation done by our code and, where there is one, by a
// reference (the library underneath called directly, or a well-known library in another process).
// The runner (BenchRunner.hpp) times the two sides in alternate rounds, so that load on the machine
// and heap state fall on both alike.
//
// A row is registered from any *Bench.cpp file of this folder with a static `Rows`:
//     const bench::Rows rows{{.name = "CRC-32 of 64 KiB", .ours = bench::repeat([] { … }), …}};
// A side times itself and gives the seconds `count` operations took, so that it can leave its own
// preparation out or report what a peer process measured. A row with a `unit` measures an amount
// instead (a memory figure, say): its sides run once per round and give the amount in that unit.
// A row about the application as a whole (its first paint, its memory at the unlock screen)
// launches the binary from its sides on a display of its own (window/PrivateDesktop.hpp);
// scripts/bench builds the binary beside this program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kovra::bench {

// A side that cannot run here; the text, in words, takes its place in the table.
class Unavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Side = std::function<double(std::size_t count)>;

// What the ratio ours / reference must not exceed, and what our own figure must not exceed.
struct Target {
    double maxRatio = 0;            // 0: no limit on the ratio
    std::optional<double> maxOurs{}; // in the row's unit (seconds without one)
    std::string text;

    static Target atMost(double ratio);   // "≤ 1.05×"
    static Target fasterBy(double factor); // "≥ 10× faster": ratio ≤ 1 / factor
    static Target oursAtMost(double limit, const std::string& shown); // "≤ 64 MiB"
    // This target and our figure ≤ `limit` too: "≤ 1.5×, < 200 ms".
    Target andOursAtMost(double limit, const std::string& shown) const;

    bool met(double ours, double ratio) const;
};

struct Row {
    std::string name{};      // one operation: "sign 1000 type-2 txs"
    Side ours{};
    std::string reference{}; // what the other side is; empty for a row without one
    Side theirs{};
    std::optional<Target> target{};
    std::string unit{}; // empty: seconds per operation
    // At least this many rounds whatever --rounds says: a row whose rounds vary widely (a process
    // launch, a fixture made afresh each round) needs more of them for a steady median.
    int minRounds = 0;
    // At most this many rounds (0: no limit): a row whose one round takes minutes.
    int maxRounds = 0;
};

// Registers rows at start-up.
class Rows {
public:
    Rows(std::initializer_list<Row> rows);
};

// Every registered row, in the order of registration.
const std::vector<Row>& registeredRows();

// A line printed under the table (versions of the references, how a fixture was made).
void note(std::string text);
const std::vector<std::string>& notes();

// A side that runs `operation` `count` times and times the loop.
template <typename Operation>
Side repeat(Operation operation)
{
    return [operation](std::size_t count) mutable {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i) operation();
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
}

// Fails the side with `reason` when `ready` is false (a fixture that could not be set up).
inline void require(bool ready, const std::string& reason)
{
    if (!ready) throw Unavailable(reason);
}

} // namespace kovra::bench
