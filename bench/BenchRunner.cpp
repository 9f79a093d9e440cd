/*
 * Measures the registered rows that pass the filters and prints them as one table once the last of
 * them is done. Each row goes through calibration, then through rounds that alternate its two
 * sides, and its raw values are reduced to a median and a spread. A side that throws leaves a
 * failure text in its result, which stops further calls of that side for the row and is printed in
 * place of its figures. Results point into the vector of rows given to `run`, so that vector must
 * stay unchanged until the table is out.
 */
#include "BenchRunner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace kovra::bench {

namespace {

// Columns are counted in characters, not bytes: names use "→", "≤" and "×".
std::size_t displayWidth(const std::string& text)
{
    // In UTF-8 every byte of a character after its first has the form 10xxxxxx, so counting the
    // other bytes counts characters. "≤" takes three bytes, E2 89 A4, and only E2 is counted.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string padded(const std::string& text, std::size_t width)
{
    const std::size_t used = displayWidth(text);
    // Text that fills or overruns its column is kept whole with one space after it, which pushes
    // the rest of the line right. The test also keeps the unsigned `width - used` from wrapping
    // round.
    return used >= width ? text + " " : text + std::string(width - used, ' ');
}

std::string format(const char* pattern, ...)
{
    // Longer results are cut to 255 characters and the terminator, so this suits numbers and short
    // suffixes, not row names.
    char buffer[256];
    va_list arguments;
    va_start(arguments, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    return buffer;
}

// Three significant digits.
std::string number(double value)
{
    // The size picks the number of decimals: 123.4 gives "123", 12.34 gives "12.3", 1.234 gives
    // "1.23" and 0.1234 gives "0.123". Below 0.1, %.3g counts significant digits itself, so
    // 0.01234 gives "0.0123".
    const double magnitude = std::fabs(value);
    if (magnitude >= 100) return format("%.0f", value);
    if (magnitude >= 10) return format("%.1f", value);
    if (magnitude >= 1) return format("%.2f", value);
    if (magnitude >= 0.1) return format("%.3f", value);
    return format("%.3g", value);
}

std::string quantity(double value, const std::string& unit)
{
    if (!unit.empty()) return number(value) + " " + unit;
    // Without a unit the value is in seconds and is scaled to the unit that keeps it at 1 or more,
    // down to nanoseconds: 0.00025 prints as "250 µs". The limits are strict, so exactly 0.001 is
    // shown in milliseconds.
    if (value < 1e-6) return number(value * 1e9) + " ns";
    if (value < 1e-3) return number(value * 1e6) + " µs";
    if (value < 1) return number(value * 1e3) + " ms";
    return number(value) + " s";
}

std::string spreadText(const Figures& figures) { return format("±%.0f%%", figures.spread * 100); }

double quantile(const std::vector<double>& sorted, double q)
{
    // Interpolates between the two values nearest to the position. Nine values put q = 0.25 at
    // index 2 exactly; four values put it at 0.75, three quarters of the way from the first to the
    // second. `sorted` must be in ascending order and not empty, since size() - 1 would wrap
    // round.
    const double at = q * static_cast<double>(sorted.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    const auto above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (at - static_cast<double>(below));
}

} // namespace

// For 1, 2, 3, 4, 5 the median is 3, the quartiles are 2 and 4, and the spread is 1 / 3. The
// vector is taken by value because it gets sorted, while the caller's stays in round order. It
// must hold at least one value.
Figures figuresOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    Figures figures;
    figures.median = quantile(values, 0.5);
    const double half = (quantile(values, 0.75) - quantile(values, 0.25)) / 2;
    // A median of zero has no meaningful share, so the spread is then given as 0 instead of
    // dividing by it.
    figures.spread = figures.median > 0 ? half / figures.median : 0;
    return figures;
}

BenchRunner::BenchRunner(Options options) : options_(std::move(options)) {}

bool BenchRunner::selected(const Row& row) const
{
    // One matching filter is enough, and the match is case-sensitive. The reference counts as well
    // as the name, so "OpenSSL" selects the rows compared with it.
    if (options_.filters.empty()) return true;
    return std::any_of(options_.filters.begin(), options_.filters.end(), [&](const std::string& filter) {
        return row.name.find(filter) != std::string::npos || row.reference.find(filter) != std::string::npos;
    });
}

std::size_t BenchRunner::calibrate(const Row& row, const bench::Side& side) const
{
    // The first run sets fixtures up and fills caches: it is not a measure of the count needed.
    side(1);
    // A row with a unit runs once per round, and `measure` does not divide its amount by a count.
    if (!row.unit.empty()) return 1;
    std::size_t count = 1;
    double seconds = side(count);
    constexpr std::size_t most = std::size_t{1} << 30;
    // Grows the count until a run lasts at least half a round. With rounds of 0.1 s, one operation
    // of 0.02 s gives a factor of 5, and five operations then take about 0.1 s. A run too short
    // for the clock grows a hundredfold, and the cap of 2^30 ends the loop for an operation that
    // never registers.
    while (seconds < options_.roundSeconds * 0.5 && count < most) {
        const double factor = seconds > 0 ? std::clamp(options_.roundSeconds / seconds, 2.0, 100.0) : 100.0;
        count = std::min(most, static_cast<std::size_t>(static_cast<double>(count) * factor));
        seconds = side(count);
    }
    return count;
}

BenchRunner::Result BenchRunner::measure(const Row& row) const
{
    Result result;
    result.row = &row;
    // Once a side has a failure text, later calls do nothing, so the first reason is the one kept.
    // It also means that a side whose calibration failed is never run with its count still at 0.
    auto attempt = [](Measured& into, auto work) {
        if (!into.failure.empty()) return;
        try {
            work();
        } catch (const Unavailable& error) {
            into.failure = error.what();
        } catch (const std::exception& error) {
            into.failure = std::string("failed: ") + error.what();
        }
    };

    std::size_t oursCount = 0, theirsCount = 0;
    const bool hasReference = !row.reference.empty();
    attempt(result.ours, [&] { oursCount = calibrate(row, row.ours); });
    if (hasReference) attempt(result.theirs, [&] { theirsCount = calibrate(row, row.theirs); });

    std::vector<double> ratios;
    // The upper limit is applied last and so wins: 9 rounds asked, minRounds 15 and maxRounds 3
    // give 3.
    int rounds = std::max(options_.rounds, row.minRounds);
    if (row.maxRounds > 0) rounds = std::min(rounds, row.maxRounds);
    for (int round = 0; round < rounds; ++round) {
        // Empty afresh in each round, so a side that fails now cannot pair an older figure with
        // the other side's new one.
        std::optional<double> ours, theirs;
        // Seconds per operation, or the amount in the row's unit.
        auto run = [&](Measured& into, const Side& side, std::size_t count, std::optional<double>& figure) {
            attempt(into, [&] { figure = side(count) / (row.unit.empty() ? static_cast<double>(count) : 1); });
        };
        auto runOurs = [&] { run(result.ours, row.ours, oursCount, ours); };
        auto runTheirs = [&] {
            if (hasReference) run(result.theirs, row.theirs, theirsCount, theirs);
        };
        // Each side goes first in every other round: whatever the side that runs first gains (or
        // loses) from what ran before it, such as a window launched just after another one has
        // gone, falls on both sides alike.
        if (round % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
        if (ours) result.ours.values.push_back(*ours);
        if (theirs) result.theirs.values.push_back(*theirs);
        // A ratio needs both sides of the same round, and a reference figure above zero to divide
        // by.
        if (ours && theirs && *theirs > 0) ratios.push_back(*ours / *theirs);
    }
    // A failure in any round withholds the side's figures, even when earlier rounds gave values.
    for (Measured* side : {&result.ours, &result.theirs})
        if (side->failure.empty() && !side->values.empty()) side->figures = figuresOf(side->values);
    if (result.ours.figures && result.theirs.figures && !ratios.empty()) result.ratio = figuresOf(ratios);
    return result;
}

void BenchRunner::run(const std::vector<Row>& rows, std::FILE* out)
{
    std::vector<const Row*> chosen;
    for (const Row& row : rows)
        if (selected(row)) chosen.push_back(&row);
    std::vector<Result> results;
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        // Progress goes to stderr so that `out` receives the table alone.
        std::fprintf(stderr, "[%zu/%zu] %s%s\n", i + 1, chosen.size(), chosen[i]->name.c_str(),
                     chosen[i]->reference.empty() ? "" : (" | " + chosen[i]->reference).c_str());
        results.push_back(measure(*chosen[i]));
    }
    print(results, out);
}

void BenchRunner::print(const std::vector<Result>& results, std::FILE* out) const
{
    constexpr std::size_t nameWidth = 36, figureWidth = 17, referenceWidth = 38, ratioWidth = 15, targetWidth = 19;
    std::string line = padded("operation", nameWidth) + padded("ours", figureWidth) + padded("reference", referenceWidth)
                       + padded("theirs", figureWidth) + padded("ours/theirs", ratioWidth) + padded("target", targetWidth)
                       + "verdict";
    std::fprintf(out, "%s\n%s\n", line.c_str(), std::string(displayWidth(line), '-').c_str());

    for (const Result& result : results) {
        const Row& row = *result.row;
        line = padded(row.name, nameWidth);
        // Without our own figures there is nothing to compare or judge, so the line ends here,
        // whatever the reference did.
        if (!result.ours.figures) {
            line += "ours did not run: " + result.ours.failure;
            std::fprintf(out, "%s\n", line.c_str());
            continue;
        }
        const Figures& ours = *result.ours.figures;
        line += padded(quantity(ours.median, row.unit) + " " + spreadText(ours), figureWidth);
        // A row without a reference is judged on our figure alone; its target has no ratio.
        double ratio = 0;
        if (row.reference.empty()) {
            // One cell covers the reference, theirs and ratio columns, 38 + 17 + 15 = 70
            // characters, so that the target still lines up.
            line += padded("(no reference)", referenceWidth + figureWidth + ratioWidth);
        } else {
            line += padded(row.reference, referenceWidth);
            if (!result.theirs.figures) {
                line += "did not run: " + result.theirs.failure;
                std::fprintf(out, "%s\n", line.c_str());
                continue;
            }
            const Figures& theirs = *result.theirs.figures;
            line += padded(quantity(theirs.median, row.unit) + " " + spreadText(theirs), figureWidth);
            ratio = result.ratio->median;
            line += padded(number(ratio) + " " + spreadText(*result.ratio), ratioWidth);
        }
        if (row.target) {
            line += padded(row.target->text, targetWidth);
            line += row.target->met(ours.median, ratio) ? "met" : "MISSED";
            // Added only where the target limits the ratio and we are more than 5% ahead: a ratio
            // of 0.25 adds "(4.00× faster)". A row without a reference keeps the ratio 0 and is
            // left out by `ratio > 0`.
            if (row.target->maxRatio > 0 && ratio > 0 && ratio < 0.95) line += format(" (%s× faster)", number(1 / ratio).c_str());
        }
        std::fprintf(out, "%s\n", line.c_str());
    }
    std::fprintf(out, "\nmedians of %d interleaved rounds (more or fewer where a row asks) after a calibrating warm-up, each side first in every other round\n"
                      "(ours, theirs; theirs, ours; …); ±: half the interquartile range over the median; ours/theirs: median of the per-round ratios.\n",
                 options_.rounds);
    for (const std::string& text : notes()) std::fprintf(out, "%s\n", text.c_str());
}

} // namespace kovra::bench
