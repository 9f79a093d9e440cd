#pragma once
// Times the rows of BenchRow.hpp and prints one table. Each side is first calibrated (and so
// warmed up) to a count of operations that takes about `roundSeconds`; then the rounds interleave
// the sides, each side first in every other round (ours, theirs; theirs, ours; …), so that what the
// first run of a round gains or loses from the one before it falls on both sides alike. The table
// gives each side's median with its spread (half the interquartile range, as a share of the
// median) and the median of the per-round ratios ours / theirs, which pairs rounds that ran under
// the same load.
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "BenchRow.hpp"

namespace kovra::bench {

struct Figures {
    double median = 0;
    double spread = 0; // half the interquartile range over the median
};

Figures figuresOf(std::vector<double> values);

class BenchRunner {
public:
    struct Options {
        int rounds = 9;
        double roundSeconds = 0.1;
        std::vector<std::string> filters; // substrings of row names; empty: every row
    };

    explicit BenchRunner(Options options);

    // Runs the selected rows (progress on stderr) and prints the table to `out`.
    void run(const std::vector<Row>& rows, std::FILE* out);

private:
    struct Measured {
        std::optional<Figures> figures;
        std::string failure;
        std::vector<double> values;
    };
    struct Result {
        const Row* row = nullptr;
        Measured ours, theirs;
        std::optional<Figures> ratio;
    };

    bool selected(const Row& row) const;
    std::size_t calibrate(const Row& row, const bench::Side& side) const;
    Result measure(const Row& row) const;
    void print(const std::vector<Result>& results, std::FILE* out) const;

    Options options_;
};

} // namespace kovra::bench
