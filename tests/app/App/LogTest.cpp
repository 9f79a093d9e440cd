/*
 * Checks the exact text of log lines, the privacy of the file and its folders, behaviour on write
 * failures and under several threads, the log's location, and the source of the program version.
 * The Logger tests pass in a path, a ManualClock and a version function, so the expected file
 * content is known to the byte. The location and version tests depend on process-wide state
 * instead, namely environment variables and the bundle settings, and change it through scoped
 * guards.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "App/AppInfo.hpp"
#include "App/Log.hpp"
#include "Settings/BundleSettings.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::readFile;
using kovra::test::ScopedBundleFile;
using kovra::test::ScopedEnv;
using kovra::test::TempDir;
using namespace std::chrono;

namespace {

// Counts from the clock's epoch; the milliseconds are separate so that a case can sit just short
// of the next second.
Clock::WallTime at(int64_t secondsSinceEpoch, int64_t extraMilliseconds = 0)
{
    return Clock::WallTime{} + seconds(secondsSinceEpoch) + milliseconds(extraMilliseconds);
}

} // namespace

TEST(LogLine, HasTheExactFormat)
{
    struct Case {
        Clock::WallTime time;
        const char* version;
        const char* message;
        const char* line;
    };
    // The dates are chosen for their edges. 951868799 is the last second of 29 February 2000, a
    // leap day in a century year, and 4102444800 is beyond 2147483647, the largest signed 32-bit
    // second count. A newline inside a message is kept, so one entry may span several lines.
    const Case cases[] = {
        {at(1738311300), "2.3.0", "launched", "[2025-01-31T08:15:00Z] [native 2.3.0] launched\n"},
        {at(0), "dev", "", "[1970-01-01T00:00:00Z] [native dev] \n"},
        // Fractions of a second are dropped, never rounded up.
        {at(951868799, 999), "1.0", "leap day", "[2000-02-29T23:59:59Z] [native 1.0] leap day\n"},
        {at(4102444800), "dev", "two\nlines", "[2100-01-01T00:00:00Z] [native dev] two\nlines\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Logger::line(c.message, c.time, c.version), c.line);
}

TEST(Logger, CreatesFolderAndFileThenAppends)
{
    TempDir dir;
    ManualClock clock(at(1738311300));
    auto file = dir / "Logs/kovra-desktop/native.log";
    Logger logger(file, clock, [] { return std::string("2.3.0"); });
    // The folders exist once the constructor returns, before any line is written.
    EXPECT_TRUE(std::filesystem::is_directory(file.parent_path()));

    logger.info("launched");
    EXPECT_EQ(readFile(file), "[2025-01-31T08:15:00Z] [native 2.3.0] launched\n");
    // Private to the user from the start: the lines name wallets and what they did.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Both levels were missing, and each must be private; checking just the innermost would miss
    // an open parent.
    for (auto folder : {file.parent_path(), file.parent_path().parent_path()}) {
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }
    // A log an earlier version left readable to others becomes private at the next line.
    ::chmod(file.c_str(), 0644);

    // 61 seconds carry into the minute, from 08:15:00 to 08:16:01, and the first line must survive
    // the second write.
    clock.advance(seconds(61));
    logger.info("background run: done");
    EXPECT_EQ(readFile(file), "[2025-01-31T08:15:00Z] [native 2.3.0] launched\n"
                              "[2025-01-31T08:16:01Z] [native 2.3.0] background run: done\n");
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Logger, ReadsTheVersionAtEachLine)
{
    TempDir dir;
    ManualClock clock(at(0));
    std::string version = "dev";
    // The function captures the variable by reference, so the later assignment shows up only if
    // the logger asks again for each line instead of keeping the first answer.
    Logger logger(dir / "native.log", clock, [&] { return version; });
    logger.info("a");
    version = "2.4.0";
    logger.info("b");
    EXPECT_EQ(readFile(dir / "native.log"), "[1970-01-01T00:00:00Z] [native dev] a\n"
                                            "[1970-01-01T00:00:00Z] [native 2.4.0] b\n");
}

TEST(Logger, SwallowsEveryWriteFailure)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "folder/native.log"); // a folder where the file should be
    { std::ofstream(dir / "file") << "not a folder"; }
    // None of these relies on permission bits, which root bypasses, so the writes fail for whoever
    // runs the tests.
    const std::filesystem::path unwritable[] = {
        dir / "folder/native.log",
        dir / "file/native.log",              // the parent is a regular file
        "/proc/self/kovra-logs/native.log",   // not even root can create a folder here
    };
    ManualClock clock;
    for (const auto& path : unwritable) {
        Logger logger(path, clock, [] { return std::string("dev"); });
        EXPECT_NO_THROW(logger.info("lost")) << path;
    }
    // Failing quietly must not damage what stood in the way: the regular file keeps its text and
    // the folder stays empty.
    EXPECT_EQ(readFile(dir / "file"), "not a folder");
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder/native.log"));
}

TEST(Logger, LinesFromSeveralThreadsDoNotInterleave)
{
    TempDir dir;
    ManualClock clock(at(0));
    Logger logger(dir / "native.log", clock, [] { return std::string("dev"); });
    // Long lines give a write that is split up, or not guarded by a lock, more chance to mix with
    // another thread's.
    const std::string payload(3000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) logger.info(payload);
        });
    for (auto& thread : threads) thread.join();

    std::string expected = Logger::line(payload, at(0), "dev");
    std::string content = readFile(dir / "native.log");
    // Four threads write 50 lines each. A line has 36 characters of prefix, 3000 of payload and a
    // newline, so 200 lines of 3037 bytes make 607400.
    ASSERT_EQ(content.size(), expected.size() * 200);
    // The clock stands still and the payload is shared, so all lines are identical and the order
    // of the threads does not matter. Any mixing would break the comparison at some offset.
    for (std::size_t offset = 0; offset < content.size(); offset += expected.size())
        ASSERT_EQ(content.compare(offset, expected.size(), expected), 0) << offset;
}

TEST(LogURL, FollowsXDGStateHomeNotTheDataFolder)
{
    TempDir dir;
    // Stays set through all three blocks, so a path derived from the data folder would fail each
    // of them.
    ScopedEnv data("KOVRA_USER_DATA_DIR", (dir / "data").c_str());
    {
        ScopedEnv state("XDG_STATE_HOME", (dir / "state").c_str());
        EXPECT_EQ(Log::url(), dir / "state/kovra-desktop/native.log");
    }
    {
        // With no state folder named, the location falls back to .local/state under HOME.
        ScopedEnv state("XDG_STATE_HOME", nullptr);
        ScopedEnv home("HOME", (dir / "home").c_str());
        EXPECT_EQ(Log::url(), dir / "home/.local/state/kovra-desktop/native.log");
    }
    {
        // A relative XDG value is not a valid base folder and is ignored.
        ScopedEnv state("XDG_STATE_HOME", "relative/state");
        ScopedEnv home("HOME", (dir / "home").c_str());
        EXPECT_EQ(Log::url(), dir / "home/.local/state/kovra-desktop/native.log");
    }
}

// An update replaces only the executable: the bundle settings installed beside it keep naming the
// release before. The version the program reports (log lines, the updater, the portal) is the one
// compiled into it.
TEST(AppInfo, TheVersionIsCompiledInWhateverTheBundleSettingsSay)
{
    TempDir dir;
    // In turn: another version, a version of the wrong type, no version, text that is not JSON,
    // and no file at all.
    const char* contents[] = {R"({"version" : "0.0.1"})", R"({"version" : 2})", R"({})", "not json", nullptr};
    for (const char* content : contents) {
        auto file = dir / "bundle.json";
        // Removes the previous round's file; otherwise the last case would still find one.
        std::filesystem::remove(file);
        if (content) std::ofstream(file) << content;
        ScopedBundleFile env(file);
        EXPECT_EQ(AppInfo::version(), KOVRA_BUILD_VERSION) << (content ? content : "<no file>");
    }
    // The settings are shared by the whole process, so they are read again after the last guard is
    // gone, to keep this test's content out of later ones.
    BundleSettings::reload();
}
