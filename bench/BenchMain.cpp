// The benchmark table: every row registered by the *Bench.cpp files of this folder.
//   kovra_bench [--rounds=N] [--round-ms=N] [--list] [TEXT…]
// TEXT selects the rows whose operation or reference contains it. The load of the machine is
// printed before and after, since the machine may be shared with other work.
#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "BenchRow.hpp"
#include "BenchRunner.hpp"
#include "OffscreenApp.hpp"

#include "Base/ProcessHardening.hpp"

namespace {

std::string loadAverage()
{
    char line[128] = {};
    if (std::FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(line, sizeof line, file)) line[0] = 0;
        std::fclose(file);
    }
    // "1.00 0.50 0.25 2/300 4567": the first three are the averages over 1, 5 and 15 minutes.
    std::string_view text = line;
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string_view::npos; ++field) end = text.find(' ', end + 1);
    return std::string(text.substr(0, end)) + " (1, 5, 15 min) on " + std::to_string(std::thread::hardware_concurrency())
           + " cores";
}

template <typename Number>
bool readNumber(std::string_view text, Number& into)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), into);
    return error == std::errc() && end == text.data() + text.size() && into > 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kovra::bench;
    // As the application runs: secrets in OpenSSL's secure heap.
    kovra::ProcessHardening::apply();
    // glibc gives freed heap tops and large blocks back to the system at once; on this kind of
    // virtual machine each is a cross-CPU TLB flush, costing from microseconds to milliseconds with
    // the load of the machine. A local server that compresses each answer (a fresh zlib state of
    // about 270 KiB) or a 50-call listing pays it on every call. Every row runs with the same
    // setting, so the table measures the work, not the trims.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    BenchRunner::Options options;
    bool list = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (argument == "--list") list = true;
        else if (argument.starts_with("--rounds=")) {
            if (!readNumber(argument.substr(9), options.rounds)) return std::fprintf(stderr, "bad %s\n", argv[i]), 2;
        } else if (argument.starts_with("--round-ms=")) {
            int milliseconds = 0;
            if (!readNumber(argument.substr(11), milliseconds)) return std::fprintf(stderr, "bad %s\n", argv[i]), 2;
            options.roundSeconds = milliseconds / 1000.0;
        } else if (argument.starts_with("--")) {
            std::fprintf(stderr, "usage: %s [--rounds=N] [--round-ms=N] [--list] [TEXT…]\n", argv[0]);
            return 2;
        } else options.filters.emplace_back(argument);
    }
    if (list) {
        for (const Row& row : registeredRows())
            std::printf("%s%s\n", row.name.c_str(), row.reference.empty() ? "" : (" | " + row.reference).c_str());
        return 0;
    }
    std::printf("load before: %s\n\n", loadAverage().c_str());
    BenchRunner(options).run(registeredRows(), stdout);
    closeOffscreenApp();
    std::printf("load after: %s\n", loadAverage().c_str());
    return 0;
}
