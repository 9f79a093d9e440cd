#include <gtest/gtest.h>

#include <algorithm>

#include <QThreadPool>

#include "App/PlatformTouch.hpp"
#include "Vantri/VantriClient.hpp"
#include "ManualTimers.hpp"
#include "Network/URLSession.hpp"
#include "StandinServer.hpp"
#include "Storage/UserDefaults.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* path = "/api/v2/portal/platform-touch";
// Two wallets, each also in capitals: the portal takes only real addresses.
const std::string walletA = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
const std::string walletACaps = "0xF39FD6E51AAD88F6F4CE6AB8827279CFFFB92266";
const std::string walletB = "0x70997970c51812dc3a010c7d01b50e0d17dc79c8";
const std::string walletBCaps = "0x70997970C51812DC3A010C7D01B50E0D17DC79C8";

// The reporter with its own portal client on the stand-in's portal routes, a manual clock and its
// own defaults.
struct TouchHarness {
    // Members are built in this order and destroyed in reverse: state and timers need clock,
    // portal needs state, defaults needs dir. touch comes last so that it goes first, while the
    // pool, defaults, clock and timers it was given pointers to still exist.
    TempDir dir;
    ManualClock clock{Clock::WallTime(std::chrono::milliseconds(1'800'000'000'000))};
    standin::State state{standinSeed(), clock};
    StandinServer portal{state, "portal"};
    ManualTimers timers{clock};
    UserDefaults defaults{dir / "user-defaults.json"};
    QThreadPool pool;
    std::unique_ptr<PlatformTouch> touch;
    // Set this before the first sent(): while it is false, sent() also requires the portal's
    // records to equal the requests, and a refused report leaves no record.
    bool portalFails = false; // a test made the portal refuse reports

    TouchHarness()
    {
        auto client = std::make_shared<VantriClient>(portal.url(), std::make_shared<URLSession>());
        PlatformTouch::Options options;
        // The lambda shares ownership of the client, which keeps it alive after this constructor
        // returns.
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
    // The wallets reported so far, sorted: reports run in parallel and may arrive in any order.
    // Unless the test made it fail, the portal recorded each of them.
    std::vector<std::string> sent()
    {
        // The request log is complete only once the pool is idle. Nothing clears the log, so the
        // result covers the harness's whole life and tests compare running totals.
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
        std::sort(wallets.begin(), wallets.end());
        if (!portalFails) {
            EXPECT_EQ(recorded(), wallets);
        }
        return wallets;
    }
    // What the portal recorded, sorted.
    std::vector<std::string> recorded()
    {
        pool.waitForDone();
        std::vector<std::string> wallets;
        for (const Json& report : state.touches()) {
            EXPECT_EQ(*report.find("session_token_sent"), Json(false));
            wallets.push_back(*report.find("wallet_address")->string());
        }
        std::sort(wallets.begin(), wallets.end());
        return wallets;
    }
    // The key ends in the lowercase address, so pass walletA here, not walletACaps.
    double stored(const std::string& wallet) { return defaults.number("platformTouch:lastSent:" + wallet); }
    // Values near 1.8e12 are far below 2^53, so a double holds them exactly and EXPECT_EQ is
    // enough.
    double nowMs() { return static_cast<double>(clock.nowMilliseconds()); }
};

} // namespace

TEST(PlatformTouch, SendsTheTrimmedLowercasedAddressAndStoresTheTime)
{
    TouchHarness h;
    const std::string wallet = walletA;
    // The padding includes U+00A0, which a trim that knows only ASCII blanks would leave in place.
    h.touch->touch(" \t0xF39Fd6e51aad88F6F4ce6aB8827279cffFb92266\u00a0 ");
    EXPECT_EQ(h.sent(), std::vector<std::string>{wallet});
    EXPECT_EQ(h.stored(wallet), h.nowMs());
    // Kept across restarts: a new defaults object over the same file reads the time.
    UserDefaults again(h.dir / "user-defaults.json");
    EXPECT_EQ(again.number("platformTouch:lastSent:" + wallet), h.nowMs());
}

TEST(PlatformTouch, OneReportPerWalletEverySixHours)
{
    TouchHarness h;
    h.touch->touch(walletACaps);
    h.clock.advance(5h);
    h.touch->touch(walletA);
    EXPECT_EQ(h.sent().size(), 1u);
    // Now 21,599,999 ms after the report, one short of the limit. A touch that is held back must
    // not store a new time, or the last touch below would be held back as well.
    h.clock.advance(1h - 1ms);
    h.touch->touch(walletA);
    EXPECT_EQ(h.sent().size(), 1u);
    h.clock.advance(1ms); // exactly 21,600,000 ms after the stored time
    h.touch->touch(walletA);
    EXPECT_EQ(h.sent().size(), 2u);
}

TEST(PlatformTouch, StoredTimesThrottleOrLetThrough)
{
    struct Case {
        std::optional<Json> stored; // relative to now, in ms, or a raw value
        bool sends;
    };
    // Each harness starts at the same fixed time, so the value read from this one is also the
    // present for every h below.
    TouchHarness probe;
    double now = probe.nowMs();
    // The text case spells the present time: read as a number it would hold the wallet back, so
    // sending shows that only numbers count. A time one hour ahead still throttles. With
    // 21,599,999.5 ms elapsed the wallet is held back, which rounding to whole milliseconds would
    // break; at 21,600,000 it is sent.
    for (const Case& c : {Case{std::nullopt, true}, Case{Json(0), true}, Case{Json(-5.0), true},
                          Case{Json("1800000000000"), true}, Case{Json(now + 3'600'000), false},
                          Case{Json(now - 21'599'999.5), false}, Case{Json(now - 21'600'000), true}}) {
        TouchHarness h;
        if (c.stored) h.defaults.set("platformTouch:lastSent:" + walletA, *c.stored);
        h.touch->touch(walletA);
        EXPECT_EQ(h.sent().size(), c.sends ? 1u : 0u) << (c.stored ? c.stored->dump() : "none");
    }
}

TEST(PlatformTouch, ABlankAddressSendsAndStoresNothing)
{
    TouchHarness h;
    h.touch->touch(" \t ");
    h.touch->touch("");
    // Nor one the portal could only refuse: a Solana account's, or no address at all.
    h.touch->touch("4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T");
    // This is walletA without its last digit: 39 hex digits where an address has 40.
    h.touch->touch("0xF39Fd6e51aad88F6F4ce6aB8827279cffFb9226");
    EXPECT_TRUE(h.sent().empty());
    EXPECT_FALSE(std::filesystem::exists(h.dir / "user-defaults.json"));
}

TEST(PlatformTouch, ManyDeDuplicatesCaseInsensitively)
{
    TouchHarness h;
    h.touch->touchMany({walletACaps, walletA, walletBCaps, " " + walletBCaps});
    // Sorted order puts 0x70... before 0xf3..., hence walletB first.
    EXPECT_EQ(h.sent(), (std::vector<std::string>{walletB, walletA}));
}

TEST(PlatformTouch, AFailedReportHoldsTheWalletBackToo)
{
    TouchHarness h;
    h.portalFails = true;
    h.state.addFault({"portal", "POST", path, 1, 503, "down", "text/plain"});
    h.touch->touch(walletA);
    EXPECT_EQ(h.sent().size(), 1u);
    // Three hours is still inside the period. The wallet's time counts whatever the portal
    // answered, so a failure brings no earlier retry.
    h.clock.advance(3h);
    h.touch->touch(walletA);
    EXPECT_EQ(h.sent().size(), 1u);
    EXPECT_TRUE(h.recorded().empty());
}

TEST(PlatformTouch, NoHostileAnswerStopsTheReports)
{
    TouchHarness h;
    h.portalFails = true;
    const auto answers = hostileAnswers();
    for (std::size_t i = 0; i < answers.size(); ++i) {
        answerWith(h.portal, "POST", path, answers[i]);
        std::string wallet = walletA;
        // A new wallet for each answer keeps the throttle out of the way. 10 + i has two digits
        // for up to 90 answers, so the address keeps its length.
        wallet.replace(wallet.size() - 2, 2, std::to_string(10 + i));
        h.touch->touch(wallet);
        EXPECT_EQ(h.sent().size(), i + 1) << answers[i].name;
        EXPECT_EQ(h.stored(wallet), h.nowMs()) << answers[i].name;
    }
}

TEST(PlatformTouch, HeartbeatReportsNowAndDailyWithOneTimer)
{
    TouchHarness h;
    std::vector<std::string> wallets{walletACaps};
    h.touch->startHeartbeat([&] { return wallets; });
    h.touch->startHeartbeat([&] { return wallets; }); // held back by the throttle
    EXPECT_EQ(h.timers.repeating(), 1u);
    EXPECT_EQ(h.sent(), std::vector<std::string>{walletA});
    // The provider is asked again at each beat and reads wallets by reference, so this addition
    // shows up in the next one.
    wallets.push_back(walletBCaps);
    h.timers.advance(PlatformTouch::heartbeatInterval);
    // walletA appears twice, once from the start and once from the beat: advancing the timers also
    // moves the shared clock past its throttle.
    EXPECT_EQ(h.sent(), (std::vector<std::string>{walletB, walletA, walletA}));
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
