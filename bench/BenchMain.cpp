// Runs the benchmarks, prints Google Benchmark's table, then one line per pair of runs named
// "<operation>/kovra" and "<operation>/direct": our code against the library called directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class PairReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // With repetitions, compare the medians; otherwise the single run.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
            std::string name = run.run_name.function_name;
            auto slash = name.rfind('/');
            if (slash == std::string::npos) continue;
            times_[name.substr(0, slash)][name.substr(slash + 1)] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %14s %14s %8s\n", "operation", "kovra", "direct", "ratio");
        for (const auto& [operation, variants] : times_) {
            auto ours = variants.find("kovra");
            auto direct = variants.find("direct");
            if (ours == variants.end() || direct == variants.end()) continue;
            std::printf("%-28s %14.1f %14.1f %8.3f\n", operation.c_str(), ours->second, direct->second,
                        ours->second / direct->second);
        }
        std::printf("(times in the unit of the table above; ratio = kovra / direct)\n");
    }

private:
    std::map<std::string, std::map<std::string, double>> times_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PairReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
