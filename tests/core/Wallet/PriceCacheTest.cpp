/*
 * Checks a table of prices by symbol, first its rules one call at a time, then under threads. The
 * steps of the first test share one cache, so each builds on what the previous one left and their
 * order matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Wallet/PriceCache.hpp"

using namespace kovra;

namespace {

using Rates = std::map<std::string, double>;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(PriceCache, Rules)
{
    PriceCache cache;
    // Symbols are matched without regard to case, so these two quotes are one entry and the later
    // one wins.
    cache.set({{"eth", 3000}, {"ETH", 3100}});
    EXPECT_EQ(cache.rate("ETH"), 3100);

    // A missing, zero, NaN or negative quote leaves no entry, so rates() omits the symbol where
    // rate() would give 0.
    cache.set({{"usdt", std::nullopt}, {"dai", 0}, {"bad", kNaN}, {"neg", -1}});
    EXPECT_EQ(cache.rates({"usdt", "dai", "bad", "neg"}), Rates{});

    cache.set({{"ETH", 3000}});
    EXPECT_EQ(cache.rate("Eth"), 3000);
    EXPECT_EQ(cache.rate("BTC"), 0);

    cache.setUlvar(0.5);
    EXPECT_EQ(cache.rate("ETH"), 3000);
    EXPECT_EQ(cache.rate("Ulvar"), 0.5);
    EXPECT_EQ(cache.rate("WUlvar"), 0.5);
    // Replacing the table also drops the rate given through setUlvar, under both of its symbols.
    cache.set({{"ETH", 3000}});
    EXPECT_EQ(cache.rate("ULVAR"), 0);
    EXPECT_EQ(cache.rate("WULVAR"), 0);

    for (double rate : {-1.0, 0.0, kNaN}) {
        cache.setUlvar(rate);
        EXPECT_EQ(cache.rates({"ETH", "ULVAR", "WULVAR"}), (Rates{{"ETH", 3000}}));
    }

    EXPECT_EQ(cache.rates({"eth", "btc"}), (Rates{{"ETH", 3000}}));
    EXPECT_EQ(cache.rates({}), Rates{});

    cache.clear();
    EXPECT_EQ(cache.rate("ETH"), 0);
}

TEST(PriceCache, SharedInstanceIsOneAndSeparateFromNewOnes)
{
    EXPECT_EQ(PriceCache::shared(), PriceCache::shared());
    PriceCache own;
    own.set({{"ZZTEST", 1}});
    EXPECT_EQ(PriceCache::shared()->rate("ZZTEST"), 0);
}

// Writers replace the whole table while readers read it: a reader never sees a mixture of two
// tables (every table written holds the same rate for all its symbols), and the race detector of
// the tsan build sees no unguarded access.
TEST(PriceCache, ConcurrentReadersAndWriters)
{
    PriceCache cache;
    const std::vector<std::string> symbols{"ETH", "BNB", "SOL", "MATIC", "AVAX", "OP"};
    std::atomic<bool> stop{false};
    std::atomic<int> mixtures{0}, reads{0};

    std::vector<std::thread> threads;
    for (int w = 0; w < 3; ++w) {
        threads.emplace_back([&, w] {
            for (int round = 1; round <= 2000; ++round) {
                // Ranges do not overlap (writer 0 gives 1 to 2000, writer 1 10001 to 12000), so
                // equal rates prove a single table.
                double rate = w * 10000 + round;
                std::vector<PriceCache::Quote> quotes;
                for (const auto& symbol : symbols) quotes.push_back({symbol, rate});
                // Round 350 divides by both and clears. setUlvar touches none of the symbols the
                // readers ask for.
                if (round % 50 == 0) cache.clear();
                else if (round % 7 == 0) cache.setUlvar(rate);
                else cache.set(quotes);
            }
        });
    }
    for (int r = 0; r < 4; ++r) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                auto rates = cache.rates(symbols);
                if (!rates.empty()) {
                    // Empty is legitimate after clear() or before the first set(); a partial table
                    // is not.
                    if (rates.size() != symbols.size()) ++mixtures;
                    for (auto& [symbol, rate] : rates)
                        if (rate != rates.begin()->second) ++mixtures;
                }
                (void)cache.rate("eth");
                ++reads;
            }
        });
    }
    // Writers hold the first three places. Readers loop until stop is set, so joining them earlier
    // would hang.
    for (int w = 0; w < 3; ++w) threads[static_cast<std::size_t>(w)].join();
    while (reads.load() < 100) std::this_thread::yield();
    stop = true;
    for (std::size_t i = 3; i < threads.size(); ++i) threads[i].join();
    EXPECT_EQ(mixtures.load(), 0);
}
