// The endpoint table the application hands the engine, and the engine's wait and time limit.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "Settings/BundleFile.hpp"
#include "Settings/BundleNetworks.hpp"
#include "SwapRig.hpp"

using namespace kovra;
using namespace kovra::test;

TEST(SwapEndpoints, TheProductionTableCoversTheSwapChainsFromTheBundle)
{
    // The bundle override must be set before production() and evmRpcs() read it. It is cleared
    // before the first assertion because a failing ASSERT returns from the test at once and would
    // leave the override in place for the tests that follow.
    BundleSettings::useFile(KOVRA_BUNDLE_FILE);
    const SwapEndpoints endpoints = SwapEndpoints::production();
    const auto networks = BundleSettings::evmRpcs();
    BundleSettings::useFile(std::nullopt);

    const int64_t ulvar = 4242424242;
    // Chain id in the table → the bundle network whose address it takes.
    const std::map<int64_t, int64_t> expected{
        {1, 1},         {10, 10},         {56, 56},         {137, 137},       {8453, 8453},     {42161, 42161},
        {43114, 43114}, {ulvar, ulvar},   {25, 25},         {100000019, 25},  {4663, 4663},     {5042, 5042},
        {59144, 59144}, {100000013, 1514}, {100000022, 999}, {100000029, 1776}, {100000030, 143}, {100000031, 4326}};
    // Equal sizes make the loop below complete: if each expected id is present and the counts
    // match, the table holds no further chain.
    ASSERT_EQ(endpoints.rpcs.size(), expected.size());
    for (const auto& [chainId, network] : expected) {
        // The ASSERT guards the at() in the next check, which would throw for a missing chain
        // instead of naming it.
        ASSERT_TRUE(endpoints.rpcs.contains(chainId)) << chainId;
        EXPECT_EQ(endpoints.rpcs.at(chainId), networks.at(network)) << chainId;
    }
    EXPECT_EQ(endpoints.pyrinRPC, endpoints.rpcs.at(ulvar));

    // The further addresses: every chain of the table but the Ulvar one, two for BNB Chain.
    EXPECT_EQ(endpoints.fallbackRPC.size(), expected.size() - 1);
    for (const auto& [chainId, network] : expected) {
        if (chainId == ulvar) {
            EXPECT_FALSE(endpoints.fallbackRPC.contains(chainId));
            continue;
        }
        ASSERT_TRUE(endpoints.fallbackRPC.contains(chainId)) << chainId;
        const auto& list = endpoints.fallbackRPC.at(chainId);
        // 18 chains are expected, so 17 have a list here. Chain 56 has two addresses and the other
        // 16 have one each.
        EXPECT_EQ(list.size(), chainId == 56 ? 2u : 1u) << chainId;
        // rfind with position 0 can match only at the start, so this is a prefix test.
        for (const std::string& url : list) EXPECT_EQ(url.rfind("https://", 0), 0u) << chainId << " " << url;
    }
    // Chain 100000019 takes network 25's address in the main table, and its further addresses must
    // follow the same pairing.
    EXPECT_EQ(endpoints.fallbackRPC.at(100000019), endpoints.fallbackRPC.at(25));
}

TEST(SwapDelay, WaitsOnTheServicesClock)
{
    SwapRig rig;
    const auto start = rig.clock.now();
    rig.swap->delay(5);
    EXPECT_EQ(rig.clock.now() - start, std::chrono::seconds(5));
    rig.swap->delay(0.25);
    // Measured from the same start, 5 s and 0.25 s add up to 5250 ms, so the fraction must not be
    // cut off.
    EXPECT_EQ(rig.clock.now() - start, std::chrono::milliseconds(5250));
    // Nothing to wait for: no time passes.
    for (double seconds : {0.0, -1.0, std::nan("")}) rig.swap->delay(seconds);
    EXPECT_EQ(rig.clock.now() - start, std::chrono::milliseconds(5250));
    // Zero, a negative number and NaN must not reach the clock at all: a sleep of no length would
    // leave the time right but raise this count.
    EXPECT_EQ(rig.clock.sleeps(), 2);
}

TEST(SwapDelay, ACancelledWaitReturnsWithoutAnError)
{
    SwapRig rig;
    CancelToken token = CancelToken::current().child();
    token.cancel();
    {
        // delay() takes no token, so the scope is what puts the cancelled one in force for the
        // call.
        CancelScope scope(token);
        EXPECT_NO_THROW(rig.swap->delay(5));
    }
    // A token cancelled beforehand ends the wait before the clock is asked to sleep.
    EXPECT_EQ(rig.clock.sleeps(), 0);

    // On the system clock the wait ends when the caller's task is cancelled, not when its time is up.
    SwapService live(SwapEndpoints{rig.maker.url(), {}}, nullptr, rig.session);
    CancelToken task = CancelToken::current().child();
    std::thread canceller([&] {
        // The pause gives the 30 s wait time to begin. Should the cancel still come first, the
        // checks hold as well, since an already cancelled wait returns too.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        task.cancel();
    });
    const auto began = std::chrono::steady_clock::now();
    {
        CancelScope scope(task);
        EXPECT_NO_THROW(live.delay(30));
    }
    // The thread uses task by reference and must be joined before it is destroyed, or std::thread
    // ends the process.
    canceller.join();
    // The limit lies far from both outcomes, about 50 ms when the cancel works and 30 s when it
    // does not, so a slow machine does not fail the test.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10));
}

TEST(SwapDelay, AReplacementServesTheNextWaits)
{
    SwapRig rig;
    std::vector<double> asked;
    rig.swap->setDelay([&](double seconds) { asked.push_back(seconds); });
    rig.swap->delay(5);
    rig.swap->delay(0.5);
    EXPECT_EQ(asked, (std::vector<double>{5, 0.5}));
    // The replacement stands in for the clock's sleep and does not run in addition to it.
    EXPECT_EQ(rig.clock.sleeps(), 0);
    // A null replacement brings the clock back: the next wait is counted as a sleep and no longer
    // lands in asked.
    rig.swap->setDelay(nullptr);
    rig.swap->delay(2);
    EXPECT_EQ(rig.clock.sleeps(), 1);
}

TEST(SwapTimeout, SixtySecondsUntilChanged)
{
    SwapRig rig;
    EXPECT_EQ(rig.swap->execution().timeout(), 60);
    rig.swap->execution().setTimeout(5);
    EXPECT_EQ(rig.swap->execution().timeout(), 5);
}
