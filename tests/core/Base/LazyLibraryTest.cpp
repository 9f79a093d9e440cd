// Libraries opened on first use: one that cannot be opened says why, in one line, once.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Base/LazyLibrary.hpp"
#include "DiagnosticLines.hpp"

using namespace kovra;

namespace {

using Function = int (*)(void);

} // namespace

TEST(LazyLibrary, OneThatCannotBeOpenedSaysWhyOnce)
{
    struct Case {
        const char* soname;
        const char* function;
        bool loads;
        bool finds;
    };
    const Case cases[] = {
        {"libkovra-no-such-library.so.0", "zlibVersion", false, false},
        {"/nonexistent/libz.so.1", "zlibVersion", false, false},
        {"libz.so.1", "zlibVersion", true, true},
        {"libz.so.1", "kovra_no_such_function", true, false},
    };
    for (const Case& c : cases) {
        test::DiagnosticLines log;
        const LazyLibrary library(c.soname);
        EXPECT_TRUE(log.take().empty()) << c.soname; // nothing is opened before it is asked for
        // Asked for from several threads at once, and again: opened (or tried) once.
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) threads.emplace_back([&] { library.function<Function>(c.function); });
        for (auto& thread : threads) thread.join();
        EXPECT_EQ(library.function<Function>(c.function) != nullptr, c.finds) << c.soname;
        EXPECT_EQ(library.isLoaded(), c.loads) << c.soname;
        if (c.loads) {
            EXPECT_EQ(library.failure(), "") << c.soname;
            EXPECT_TRUE(log.take().empty()) << c.soname;
            continue;
        }
        // dlerror's own words, naming the file.
        const std::string failure = library.failure();
        EXPECT_NE(failure.find(c.soname), std::string::npos) << failure;
        EXPECT_NE(failure.find("cannot open shared object file"), std::string::npos) << failure;
        EXPECT_EQ(log.take(), std::vector<std::string>{"library unavailable: " + failure}) << c.soname;
    }
}
