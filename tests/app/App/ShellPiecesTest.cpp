/*
 * Tests links turned into routes, the saved window frame, and the lock that turns a second process
 * away. WindowState saves to and loads from one JSON file in the given folder, so a save is
 * checked through the next load. The last test forks a real second process: the parent must hold
 * the lock and be listening before the fork, and it picks up the child's arguments while
 * processing events afterwards. ScopedEnv sets the folders, so it comes before the calls that
 * depend on them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <sys/wait.h>
#include <unistd.h>

#include "App/DeepLink.hpp"
#include "App/SingleInstance.hpp"
#include "App/WindowState.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/Hex.hpp"
#include "QtTestApp.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::readFile;
using kovra::test::ScopedEnv;
using kovra::test::TempDir;

TEST(DeepLink, LinksBecomeRoutes)
{
    // The host becomes the first segment, while user, port, query and fragment are dropped. Empty
    // segments vanish, and when none is left the route is /vantri. An unknown page passes through,
    // so a route is no proof that its page exists. The scheme must be in lowercase, and an
    // unescaped space rejects the whole link.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"kovra://wallet/send", "/wallet/send"},
        {"kovra:///wallet/send", "/wallet/send"},
        {"kovra://wallet//send/", "/wallet/send"},
        {"kovra://", "/vantri"},
        {"kovra://vantri/strategy/abc?tab=1#top", "/vantri/strategy/abc"},
        {"kovra://wallet/tx/0xabc", "/wallet/tx/0xabc"},
        {"kovra://unknown/page", "/unknown/page"},
        {"kovra://user:pw@wallet:8080/send", "/wallet/send"},
        {"kovra://wallet/caf%C3%A9", "/wallet/caf\xC3\xA9"},
        {"kovra:wallet", "/wallet"},
        {"other://wallet/send", std::nullopt},
        {"KOVRA://wallet", std::nullopt},
        {"", std::nullopt},
        {"kovra://wallet/send me", std::nullopt},
    };
    for (const auto& [link, route] : cases) EXPECT_EQ(DeepLink::route(link), route) << link;
}

TEST(WindowStateFile, LoadsRaisedSizesAndKeepsOtherMembers)
{
    TempDir dir;
    EXPECT_EQ(WindowState::load(dir.path()), std::nullopt); // no file
    // The temporary stream closes at the end of this statement, so load() finds the complete file.
    std::ofstream(dir / "kovra-window-state.json")
        << R"({"bounds":{"x":10,"y":20,"width":500,"height":400},"other":{"keep":true}})";
    auto frame = WindowState::load(dir.path());
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->x, 10);
    EXPECT_EQ(frame->y, 20);
    // The stored 500 by 400 is too small, so each side is raised to its minimum, 900 and 600,
    // while the position stays as stored.
    EXPECT_EQ(frame->width, 900);
    EXPECT_EQ(frame->height, 600);
    EXPECT_TRUE(frame->positioned);

    WindowState::save(dir.path(), {100.7, -16.5, 1000.9, 700.4, true});
    frame = WindowState::load(dir.path());
    ASSERT_TRUE(frame);
    // Fractions are cut off: rounding would turn 100.7 into 101, and flooring would turn -16.5
    // into -17.
    EXPECT_EQ(frame->x, 100);
    EXPECT_EQ(frame->y, -16); // toward zero
    EXPECT_EQ(frame->width, 1000);
    EXPECT_EQ(frame->height, 700);
    // save() keeps members it does not own. The searched text includes the writer's spaces around
    // the colon, so a change of JSON formatting fails here too.
    EXPECT_NE(readFile(dir / "kovra-window-state.json").find("\"keep\" : true"), std::string::npos);
}

TEST(WindowStateFile, MissingPiecesAndUnreadableFiles)
{
    TempDir dir;
    auto file = dir / "kovra-window-state.json";
    struct Case {
        const char* content;
        bool loads;
        bool positioned;
    };
    // Both sizes are required, the position is not: with x or y absent the frame still loads, but
    // as not positioned.
    const Case cases[] = {
        {R"({"bounds":{"width":1000,"height":700}})", true, false},
        {R"({"bounds":{"x":1,"width":1000,"height":700}})", true, false},
        {R"({"bounds":{"x":1,"y":2,"width":true,"height":700}})", true, true}, // true reads as 1
        {R"({"bounds":{"x":1,"y":2,"height":700}})", false, false},
        {R"({"bounds":[1,2]})", false, false},
        {R"([1,2,3])", false, false},
        {R"(not json)", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        { std::ofstream(file) << c.content; }
        auto frame = WindowState::load(dir.path());
        EXPECT_EQ(frame.has_value(), c.loads) << c.content;
        if (frame) {
            EXPECT_EQ(frame->positioned, c.positioned) << c.content;
        }
    }
    // A file that is not a JSON object is never written over.
    { std::ofstream(file) << "[1,2,3]"; }
    WindowState::save(dir.path(), {1, 2, 1000, 700, true});
    EXPECT_EQ(readFile(file), "[1,2,3]");
}

TEST(SingleInstanceName, DependsOnlyOnTheDataFolder)
{
    ScopedEnv folder("KOVRA_USER_DATA_DIR", "/srv/kovra/data/");
    // The digest is taken without the trailing slash set above, so both spellings of a folder give
    // one name. The name uses its first 12 hex digits, which is 6 bytes.
    std::string digest = hex(Hashes::sha256(asBytes("/srv/kovra/data")));
    EXPECT_EQ(SingleInstance::notificationName(), "com.vantri.kovra-desktop.second-instance." + digest.substr(0, 12));
    std::string first = SingleInstance::notificationName();
    ScopedEnv other("KOVRA_USER_DATA_DIR", "/srv/kovra/other");
    EXPECT_NE(SingleInstance::notificationName(), first);
    EXPECT_TRUE(SingleInstance::isBackgroundRun({"kovra", "--background-run"}));
    // The flag must match as a whole argument; a value or a longer word after it does not count.
    EXPECT_FALSE(SingleInstance::isBackgroundRun({"kovra", "--background-run=1", "--background-runs"}));
}

TEST(SingleInstance, ASecondProcessIsRefusedAndItsArgumentsArrive)
{
    TempDir dir;
    ScopedEnv folder("KOVRA_USER_DATA_DIR", (dir / "data").c_str());
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().c_str());
    ASSERT_TRUE(SingleInstance::acquire());

    // The program's one application object: other tests of this program share it.
    QObject owner;
    test::qtApp();
    std::vector<std::string> received;
    SingleInstance::listen(&owner, [&](const std::vector<std::string>& args) { received = args; });

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The lock is held by the parent: forward and leave, as a second start does.
        if (SingleInstance::acquire()) _exit(3);
        SingleInstance::forward({"/usr/bin/kovra", "kovra://wallet/send", "caf\xC3\xA9 \"quoted\""});
        // _exit ends the child at once, without the test's destructors or the exit handlers copied
        // from the parent.
        _exit(0);
    }
    int status = 0;
    // This thread is blocked until the child ends, so forward() has to finish without waiting for
    // events to be processed here.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // The time limit turns a lost message into a failed comparison below instead of an endless
    // loop.
    QElapsedTimer timer;
    timer.start();
    while (received.empty() && timer.elapsed() < 20'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, (std::vector<std::string>{"/usr/bin/kovra", "kovra://wallet/send", "caf\xC3\xA9 \"quoted\""}));
}
