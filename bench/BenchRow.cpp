/*
 * Collects the benchmark rows and notes of the whole program in two shared lists, and decides
 * whether a measured row meets its target.
 */
#include "BenchRow.hpp"

#include <algorithm>
#include <cstdio>

namespace kovra::bench {

namespace {

// Built on first use, because Rows objects in other files register during static initialization,
// whose order across files is unspecified.
std::vector<Row>& rows()
{
    static std::vector<Row> all;
    return all;
}

std::vector<std::string>& noteLines()
{
    static std::vector<std::string> all;
    return all;
}

std::string shortest(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

Target Target::atMost(double ratio) { return {ratio, {}, "≤ " + shortest(ratio) + "×"}; }

// A factor of 4 becomes a largest ratio of 0.25.
Target Target::fasterBy(double factor) { return {1 / factor, {}, "≥ " + shortest(factor) + "× faster"}; }

Target Target::oursAtMost(double limit, const std::string& shown) { return {0, limit, shown}; }

Target Target::andOursAtMost(double limit, const std::string& shown) const
{
    return {maxRatio, limit, text + ", " + shown};
}

bool Target::met(double ours, double ratio) const
{
    // A maxRatio of 0 or an empty maxOurs sets no limit; when both are set, both must hold.
    return (maxRatio <= 0 || ratio <= maxRatio) && (!maxOurs || ours <= *maxOurs);
}

Rows::Rows(std::initializer_list<Row> added) { rows().insert(rows().end(), added.begin(), added.end()); }

const std::vector<Row>& registeredRows() { return rows(); }

void note(std::string text)
{
    auto& lines = noteLines();
    // A repeated text is kept once, at its first position.
    if (std::find(lines.begin(), lines.end(), text) == lines.end()) lines.push_back(std::move(text));
}

const std::vector<std::string>& notes() { return noteLines(); }

} // namespace kovra::bench
