#include <gtest/gtest.h>

#include <QThreadPool>

#include "App/PlatformTouch.hpp"
#include "Backend/VantriClient.hpp"
#include "FakeServer.hpp"
#include "ManualTimers.hpp"
#include "Network/URLSession.hpp"
#include "Storage/UserDefaults.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* path = "/api/v2/portal/platform-touch";

// The reporter with its own portal client on a fake portal, a manual clock and its own defaults.
struct TouchHarness {
    FakeServer portal;
    TempDir dir;
    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(1'800'000'000'000))};
    ManualTimers timers{clock};
    UserDefaults defaults{dir / "user-defaults.json"};
    QThreadPool pool;
    std::unique_ptr<PlatformTouch> touch;

    TouchHarness()
    {
        portal.reply("POST", path, 200, "{}");
        auto client = std::make_shared<VantriClient>(portal.url(), std::make_shared<URLSession>());
        PlatformTouch::Options options;
        options.send = [client](const std::string& wallet, const std::string& version) {
            client->platformTouch(wallet, version);
        };
        options.defaults = &defaults;
        options.clock = &clock;
        options.timers = &timers;
        options.pool = &pool;
        options.version = "0.1.0";
        touch = std::make_unique<PlatformTouch>(std::move(options));
    }
    // The wallets reported so far, in order.
    std::vector<std::string> sent()
    {
        pool.waitForDone();
        std::vector<std::string> wallets;
        for (const auto& request : portal.requests()) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.target, path);
            EXPECT_FALSE(request.hasHeader("X-Session-Token"));
            auto body = Json::parse(request.body);
            EXPECT_EQ(*body.find("app_type")->string(), "macos");
            EXPECT_EQ(*body.find("app_version")->string(), "0.1.0");
            wallets.push_back(*body.find("wallet_address")->string());
        }
        return wallets;
    }
    double stored(const std::string& wallet) { return defaults.number("platformTouch:lastSent:" + wallet); }
    double nowMs() { return static_cast<double>(clock.nowMilliseconds()); }
};

} // namespace

TEST(PlatformTouch, SendsTheTrimmedLowercasedAddressAndStoresTheTime)
{
    TouchHarness h;
    h.touch->touch(" \t0xAbC\u00a0 ");
    EXPECT_EQ(h.sent(), std::vector<std::string>{"0xabc"});
    EXPECT_EQ(h.stored("0xabc"), h.nowMs());
    // Kept across restarts: a new defaults object over the same file reads the time.
    UserDefaults again(h.dir / "user-defaults.json");
    EXPECT_EQ(again.number("platformTouch:lastSent:0xabc"), h.nowMs());
}

TEST(PlatformTouch, OneReportPerWalletEverySixHours)
{
    TouchHarness h;
    h.touch->touch("0xAB");
    h.clock.advance(5h);
    h.touch->touch("0xab");
    EXPECT_EQ(h.sent().size(), 1u);
    h.clock.advance(1h - 1ms);
    h.touch->touch("0xab");
    EXPECT_EQ(h.sent().size(), 1u);
    h.clock.advance(1ms); // exactly 21,600,000 ms after the stored time
    h.touch->touch("0xab");
    EXPECT_EQ(h.sent().size(), 2u);
}

TEST(PlatformTouch, StoredTimesThrottleOrLetThrough)
{
    struct Case {
        std::optional<Json> stored; // relative to now, in ms, or a raw value
        bool sends;
    };
    TouchHarness probe;
    double now = probe.nowMs();
    for (const Case& c : {Case{std::nullopt, true}, Case{Json(0), true}, Case{Json(-5.0), true},
                          Case{Json("1800000000000"), true}, Case{Json(now + 3'600'000), false},
                          Case{Json(now - 21'599'999.5), false}, Case{Json(now - 21'600'000), true}}) {
        TouchHarness h;
        if (c.stored) h.defaults.set("platformTouch:lastSent:0xab", *c.stored);
        h.touch->touch("0xab");
        EXPECT_EQ(h.sent().size(), c.sends ? 1u : 0u) << (c.stored ? c.stored->dump() : "none");
    }
}

TEST(PlatformTouch, ABlankAddressSendsAndStoresNothing)
{
    TouchHarness h;
    h.touch->touch(" \t ");
    h.touch->touch("");
    EXPECT_TRUE(h.sent().empty());
    EXPECT_FALSE(std::filesystem::exists(h.dir / "user-defaults.json"));
}

TEST(PlatformTouch, ManyDeDuplicatesCaseInsensitively)
{
    TouchHarness h;
    h.touch->touchMany({"0xAB", "0xab", "0xAc", " 0xAc"});
    EXPECT_EQ(h.sent(), (std::vector<std::string>{"0xab", "0xac"}));
}

TEST(PlatformTouch, AFailedReportHoldsTheWalletBackToo)
{
    TouchHarness h;
    h.portal.reply("POST", path, 503, "down");
    h.touch->touch("0xab");
    EXPECT_EQ(h.sent().size(), 1u);
    h.portal.reply("POST", path, 200, "{}");
    h.clock.advance(3h);
    h.touch->touch("0xab");
    EXPECT_EQ(h.sent().size(), 1u);
}

TEST(PlatformTouch, HeartbeatReportsNowAndDailyWithOneTimer)
{
    TouchHarness h;
    std::vector<std::string> wallets{"0xAA"};
    h.touch->startHeartbeat([&] { return wallets; });
    h.touch->startHeartbeat([&] { return wallets; }); // held back by the throttle
    EXPECT_EQ(h.timers.repeating(), 1u);
    EXPECT_EQ(h.sent(), std::vector<std::string>{"0xaa"});
    wallets.push_back("0xBB");
    h.timers.advance(PlatformTouch::heartbeatInterval);
    EXPECT_EQ(h.sent(), (std::vector<std::string>{"0xaa", "0xaa", "0xbb"}));
    h.touch->stopHeartbeat();
    EXPECT_FALSE(h.touch->heartbeatRunning());
    h.timers.advance(PlatformTouch::heartbeatInterval * 2);
    EXPECT_EQ(h.sent().size(), 3u);
}

TEST(PlatformTouch, AnEmptyProviderSendsNothingButKeepsTheTimer)
{
    TouchHarness h;
    h.touch->startHeartbeat([] { return std::vector<std::string>{}; });
    EXPECT_TRUE(h.sent().empty());
    EXPECT_EQ(h.timers.repeating(), 1u);
}
