// Rules that must hold for any rows, checked over seeded random inputs: merging and scaling keep
// the totals they promise, and the small matchers agree with ICU's regular-expression engine (the
// engine the portal texts were first cleaned with) on random texts.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unicode/regex.h>

#include "Encoding/Graphemes.hpp"
#include "Encoding/TextCase.hpp"
#include "VantriTestSupport.hpp"

using namespace kovra;
using namespace kovra::VantriData;

namespace {

// Draws test rows from one generator, seeded per test, so a test's cases don't depend on which
// other tests ran. Each draw advances that shared state: adding, dropping or reordering a draw
// changes the cases that follow it.
class Rows {
public:
    explicit Rows(uint32_t seed) : random_(seed) {}

    // Gives 0 to limit - 1, so limit must be at least 1; below(0) would ask the distribution for
    // an empty range.
    int below(int limit) { return std::uniform_int_distribution<int>(0, limit - 1)(random_); }
    template <typename T, std::size_t N>
    const T& pick(const T (&choices)[N]) { return choices[below(static_cast<int>(N))]; }

    // Quarters of a dollar: every sum of a few thousand of them is exact in a double, so totals
    // can be compared exactly whatever the order of addition.
    Pool row()
    {
        // The lists are short and hold spellings that differ just in case or punctuation, so rows
        // in one list often share a key or nearly do.
        static const char* const pairs[] = {"WETH/USDC", "weth/usdc", "WBTC/ETH", "A/B"};
        static const char* const networks[] = {"Arbitrum", "arbitrum", "Base", "ethereum", "eth"};
        static const char* const dexes[] = {"Uniswap", "uniswap", "Aero"};
        static const char* const sources[] = {"", "capital_safe", "ledger_buffer", "wallet", "capital-safe", "ledger"};
        Pool pool;
        pool.pair = pick(pairs);
        pool.network = pick(networks);
        pool.dex = pick(dexes);
        // Runs from 0 to 999.75 in steps of 0.25. Zero is possible, so groups without capital come
        // up too.
        pool.deployedUsd = below(4000) / 4.0;
        pool.currentValueUsd = below(4000) / 4.0;
        pool.feesCollectedUsd = below(400) / 4.0;
        pool.apr = below(200) / 8.0;
        pool.positionCount = 1 + below(3);
        // About one row in three keeps its source unset, which is a different case from the empty
        // string in the list.
        if (below(3) > 0) pool.source = pick(sources);
        return pool;
    }

    std::vector<Pool> rows(int most)
    {
        // The + 1 makes most itself reachable; a length of 0 is possible as well, so empty lists
        // get tested.
        std::vector<Pool> out(static_cast<std::size_t>(below(most + 1)));
        for (Pool& pool : out) pool = row();
        return out;
    }

private:
    std::mt19937 random_;
};

double total(const std::vector<Pool>& rows, double Pool::*field)
{
    double sum = 0;
    for (const Pool& row : rows) sum += row.*field;
    return sum;
}

Json summary(double deployed, double fees, double buffered = 0)
{
    Json out = Json::emptyObject();
    out.set("total_deployed_live_usdt", deployed);
    out.set("displayed_fees_usdt", fees);
    out.set("total_buffered_usdt", buffered);
    return out;
}

// States the rule separately from the code under test, as an exact, case-sensitive match:
// "ledger_buffer" and "capital_safe" count, while "ledger", "capital-safe", "" and an unset source
// do not.
bool isLedger(const Pool& row)
{
    return row.source && (*row.source == "capital_safe" || row.source->starts_with("ledger_"));
}

::testing::AssertionResult near(double expected, double actual)
{
    // The tolerance is relative, with a floor for small amounts: 5e-6 for an expected 5000, but
    // 1e-9 for anything up to 1. Scaled amounts are no longer whole quarters, so exact comparison
    // would fail on rounding.
    if (std::abs(expected - actual) <= 1e-9 * std::max(1.0, std::abs(expected))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

} // namespace

TEST(VantriProperties, AggregateKeepsTotalsAndMergesEachPoolOnce)
{
    Rows random(0x5eed01);
    for (int round = 0; round < 500; ++round) {
        auto rows = random.rows(40);
        auto merged = aggregate(rows);
        EXPECT_EQ(total(merged, &Pool::deployedUsd), total(rows, &Pool::deployedUsd));
        EXPECT_EQ(total(merged, &Pool::positionCount), total(rows, &Pool::positionCount));
        EXPECT_EQ(total(merged, &Pool::feesCollectedUsd), total(rows, &Pool::feesCollectedUsd));

        std::map<std::string, std::vector<const Pool*>> members;
        // The groups hold pointers into rows, so rows must not change while they are in use. Rows
        // are added in input order, which makes front() the first row of its group.
        for (const Pool& row : rows) members[mergeKey(row, false)].push_back(&row);
        ASSERT_EQ(merged.size(), members.size());
        for (std::size_t i = 0; i < merged.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(merged[i - 1].deployedUsd, merged[i].deployedUsd);
            }
            // A key that no input row has would get a new, empty group here, so the check below
            // must come before front() is read.
            const auto& group = members[mergeKey(merged[i], false)];
            ASSERT_FALSE(group.empty()) << "two merged rows with one key";
            EXPECT_EQ(merged[i].pair, group.front()->pair) << "the first row's texts stay";
            // A weighted mean lies between the smallest and the largest rate.
            double low = group.front()->apr, high = low;
            for (const Pool* row : group) low = std::min(low, row->apr), high = std::max(high, row->apr);
            // The small slack allows for rounding in the mean, for instance when all rows of a
            // group share one rate.
            EXPECT_GE(merged[i].apr, low - 1e-9);
            EXPECT_LE(merged[i].apr, high + 1e-9);
        }
    }
}

TEST(VantriProperties, ReconcileMeetsTheTargetAndLeavesLedgerRows)
{
    Rows random(0x5eed02);
    for (int round = 0; round < 500; ++round) {
        auto rows = random.rows(20);
        Json sums = summary(random.below(20000) / 4.0, random.below(800) / 4.0);
        auto scaled = reconcile(rows, &sums);
        ASSERT_EQ(scaled.size(), rows.size());

        std::vector<Pool> live, ledger;
        // Splits the rows without changing their order. The checks below expect reconcile to
        // return the live rows first and the ledger rows after them, each part in input order.
        for (const Pool& row : rows) (isLedger(row) ? ledger : live).push_back(row);
        if (live.empty()) {
            EXPECT_EQ(scaled, rows);
            continue;
        }
        std::vector<Pool> scaledLive(scaled.begin(), scaled.begin() + static_cast<std::ptrdiff_t>(live.size()));
        // Ledger rows are compared whole, so a change to any field that Pool's equality covers
        // fails the test.
        EXPECT_EQ(std::vector<Pool>(scaled.begin() + static_cast<std::ptrdiff_t>(live.size()), scaled.end()), ledger);

        // Ledger rows keep their amounts, so the live rows have to make up the rest: with a
        // capital of 1000 and 250 in ledger rows, live rows that held 500 must come to 750.
        double target = capitalDeployed(&sums) - total(ledger, &Pool::deployedUsd);
        double before = total(live, &Pool::deployedUsd);
        // The target can be zero or negative when ledger rows hold as much as the summary or more,
        // and live rows may hold nothing to scale. In both cases their total must stay as it was.
        if (target > 0 && before > 0) {
            EXPECT_TRUE(near(target, total(scaledLive, &Pool::deployedUsd)));
        } else {
            EXPECT_EQ(total(scaledLive, &Pool::deployedUsd), before);
        }
        double targetFees = *sums.find("displayed_fees_usdt")->number() - total(ledger, &Pool::feesCollectedUsd);
        double feesBefore = total(live, &Pool::feesCollectedUsd);
        if (targetFees > 0 && feesBefore > 0) {
            EXPECT_TRUE(near(targetFees, total(scaledLive, &Pool::feesCollectedUsd)));
        }
        for (std::size_t i = 0; i < live.size(); ++i) {
            EXPECT_EQ(scaledLive[i].pair, live[i].pair);
            EXPECT_EQ(scaledLive[i].apr, live[i].apr);
        }
    }
}

TEST(VantriProperties, MergePendingKeepsCapitalAndSharesTheSummaryFees)
{
    Rows random(0x5eed03);
    for (int round = 0; round < 500; ++round) {
        auto pools = random.rows(15);
        auto pending = random.rows(5);
        // Half of the rounds fall below the 0.01 limit used further down, where the existing pools
        // no longer count; the others range from 1 to 4000.
        const double deployed = random.below(2) ? 0.005 : 1 + random.below(4000);
        Json sums = summary(deployed, 1 + random.below(100), random.below(100));
        for (bool canonical : {false, true}) {
            auto merged = mergePending(pools, pending, &sums, canonical, false);
            // Without pending rows the pools must come back unchanged and in their old order, even
            // when the deployed sum is below 0.01.
            if (pending.empty()) {
                EXPECT_EQ(merged, pools);
                continue;
            }
            // With 10.25 pending and 500 in pools, a deployed sum of 2000 gives 510.25, while
            // 0.005 gives 10.25. The sums are whole quarters, so they are compared exactly.
            double expected = total(pending, &Pool::deployedUsd) + (deployed >= 0.01 ? total(pools, &Pool::deployedUsd) : 0);
            EXPECT_EQ(total(merged, &Pool::deployedUsd), expected);
            if (expected > 0) {
                EXPECT_TRUE(near(*sums.find("displayed_fees_usdt")->number(), total(merged, &Pool::feesCollectedUsd)));
            }
            for (std::size_t i = 1; i < merged.size(); ++i) EXPECT_GE(merged[i - 1].deployedUsd, merged[i].deployedUsd);

            // Unlike mergePending, injectPending must keep rows apart: the count is that of both
            // lists together, even where rows share a key.
            auto injected = injectPending(pools, pending, &sums);
            EXPECT_EQ(injected.size(), pending.size() + (deployed >= 0.01 ? pools.size() : 0));
            EXPECT_EQ(total(injected, &Pool::deployedUsd), expected);
        }
    }
}

namespace {

// What ICU's replaceAll makes of a text.
std::string icuReplaceAll(const char16_t* pattern, const std::string& text, const char16_t* with)
{
    // ICU calls do nothing once status holds an error, so the single check after the replacement
    // also covers a pattern that failed to compile.
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text); // the matcher keeps a reference
    icu::RegexMatcher matcher(icu::UnicodeString(pattern), input, 0, status);
    icu::UnicodeString replaced = matcher.replaceAll(icu::UnicodeString(with), status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::string out;
    replaced.toUTF8String(out);
    return out;
}

// Random texts over the characters the two patterns care about: brackets, every kind of blank
// (\s is the White_Space property, line breaks included), underscores, and a few others.
std::string randomText(Rows& random)
{
    // Each multi-byte character is one whole piece, so joined pieces stay valid UTF-8 and the
    // conversion for ICU does not alter them.
    static const char* const pieces[] = {"(", ")", " ", "\t", "\n", "\r\n", "\x0B", "\xC2\x85", "\xC2\xA0", "\xE2\x80\xA8",
                                         "\xE3\x80\x80", "\xE2\x80\x8B", "_", "-", "a", "X", "%", "\xC3\xA9", "/", "0"};
    std::string out;
    // The count is drawn once, at the start of the loop: 0 to 13 pieces, so empty texts occur.
    for (int i = random.below(14); i > 0; --i) out += random.pick(pieces);
    return out;
}

} // namespace

TEST(VantriProperties, TrailingNoteRemovalMatchesICU)
{
    Rows random(0x5eed04);
    for (int round = 0; round < 20000; ++round) {
        std::string text = randomText(random);
        // The pattern removes one bracketed note at the end, with the blanks around it: "a(X)(0)"
        // becomes "a(X)". A note may contain "(" but not ")", so "a((X)" becomes "a". Trimming
        // then also clears blanks at the start and in texts without a note.
        std::string expected(Graphemes::trimWhitespace(icuReplaceAll(u"\\s*\\([^)]*\\)\\s*$", text, u"")));
        Json row = Json::emptyObject();
        row.set("pair", text);
        ASSERT_EQ(sanitizePair(row), expected) << "pair " << Json(text).dump();
        // The key must drop the note in the same way and then lower the whole: "a (X)" gives
        // "a|n|d".
        ASSERT_EQ(poolGroupKey(text, "N", "D"), TextCase::lower(expected + "|N|D")) << Json(text).dump();
    }
}

TEST(VantriProperties, StrategyBlankRunsMatchICU)
{
    Rows random(0x5eed05);
    for (int round = 0; round < 20000; ++round) {
        // None of the pieces can spell a known strategy prefix, so the id is the replaced text.
        std::string text = randomText(random);
        // A run of underscores and blanks becomes one hyphen, but hyphens already there are not
        // part of the run: "a_ -X" gives "a--x". Nothing is trimmed, so " a" gives "-a".
        std::string expected = icuReplaceAll(u"[_\\s]+", TextCase::lower(text), u"-");
        Json value(text);
        // The default applies to an empty text alone; a text of blanks leaves "-", which is kept.
        ASSERT_EQ(normalizeStrategy(&value), expected.empty() ? "ultra-safe" : expected)
            << Json(text).dump();
    }
}
