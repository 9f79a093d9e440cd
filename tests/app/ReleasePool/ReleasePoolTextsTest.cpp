// The release pool's rules as tables: the flow layout's arithmetic, the phase cards' status and
// pills, the progress line, the totals, the history sheets' cells and the fixed schedule.
#include <gtest/gtest.h>

#include "Kit/FlowLayout.hpp"
#include "Views/ReleasePool/HistoryColumns.hpp"
#include "Views/ReleasePool/RPPalette.hpp"
#include "Views/ReleasePool/ReleasePoolTexts.hpp"

using namespace kovra;
namespace T = ReleasePoolTexts;

namespace {

Json parse(const char* text) { return Json::parse(text); }

// Renders the row through the columns in their listed order, so a swapped, added or dropped column
// fails the comparison.
QStringList cells(const HistoryColumns::Columns& columns, const Json& row)
{
    QStringList out;
    for (const auto& column : columns) out << QString::fromStdString(column.render(row));
    return out;
}

// phases() takes a list, so the single object is wrapped in brackets first. at(0) throws if no
// phase comes back, which fails the test at once.
TesmoData::Phase phaseOf(const char* text)
{
    const Json list = Json::parse(std::string("[") + text + "]");
    return TesmoData::phases(&list).at(0);
}

// Midnight UTC on 1 January 2026, passed in as the current time so that no status depends on the
// day the tests run.
const auto jan2026 = TesmoData::Instant(std::chrono::seconds(1'767'225'600));

} // namespace

TEST(FlowLayout, FillsRowsAndWrapsAtTheWidth)
{
    struct Row {
        const char* name;
        std::vector<QSizeF> sizes;
        std::optional<double> width;
        std::vector<QPointF> origins;
        QSizeF size;
    };
    // With a gap of 6, two 50-wide items take 106 of the 110; a third would need 162, so it starts
    // a row at y = 20 + 6 = 26 and the height is 26 + 20 = 46. A given width is reported back
    // unchanged, even when an item is wider or there are no items; an open one reports what the
    // row used, 3 × 50 + 2 × 6 = 162.
    const std::vector<Row> rows = {
        {"three 50×20 in 110", {{50, 20}, {50, 20}, {50, 20}}, 110, {{0, 0}, {56, 0}, {0, 26}}, {110, 46}},
        {"open width: one row", {{50, 20}, {50, 20}, {50, 20}}, std::nullopt, {{0, 0}, {56, 0}, {112, 0}}, {162, 20}},
        {"a first item wider than the row stays", {{200, 20}, {50, 30}}, 110, {{0, 0}, {0, 26}}, {110, 56}},
        {"narrower content reports the given width", {{20, 10}}, 300, {{0, 0}}, {300, 10}},
        {"rows take their tallest item", {{50, 10}, {50, 30}, {50, 20}}, 110, {{0, 0}, {56, 0}, {0, 36}}, {110, 56}},
        {"nothing", {}, 110, {}, {110, 0}},
    };
    for (const Row& row : rows) {
        const FlowResult placed = flow(row.sizes, row.width, 6);
        EXPECT_EQ(placed.origins, row.origins) << row.name;
        EXPECT_EQ(placed.size, row.size) << row.name;
    }
}

TEST(PhaseCard, StatusGoesByPositionForTheFirstThreeThenByDates)
{
    // One phase ends years before jan2026 and the other starts years after it, so a time zone's
    // few hours cannot tip a comparison.
    const auto past = phaseOf(R"({"phase":1,"categories":[{"categoryId":1,"categoryName":"A","phaseStartAt":"2020-01-01","phaseEndAt":"2020-02-01"}]})");
    const auto future = phaseOf(R"({"phase":5,"categories":[{"categoryId":1,"categoryName":"A","phaseStartAt":"2030-01-01","phaseEndAt":"2030-02-01"}]})");
    struct Row {
        const TesmoData::Phase* phase;
        int index;
        const char* status;
    };
    // At index 0 the 2030 phase still reads Completed, and at index 2 the 2020 one reads
    // Scheduled: the dates are ignored there. From index 3 on the same two phases follow their
    // dates.
    for (const Row& row : std::vector<Row>{{&future, 0, "Completed"}, {&past, 1, "Active"}, {&past, 2, "Scheduled"},
                                           {&past, 3, "Completed"}, {&future, 3, "Scheduled"}, {&future, 7, "Scheduled"}})
        EXPECT_EQ(T::phase(*row.phase, row.index, jan2026).statusText, row.status) << row.index;
    // No categories: scheduled from the fourth card on.
    EXPECT_EQ(T::phase(phaseOf(R"({"phase":9})"), 3, jan2026).statusText, "Scheduled");
}

TEST(PhaseCard, BadgeAndNameTakeTheServersNumberNotThePosition)
{
    // Number 4 at index 0 tells the two sources apart, since a badge made from the position would
    // not read P4. The empty category list leaves no start date, hence the dash.
    const auto texts = T::phase(phaseOf(R"({"phase":4,"categories":[]})"), 0, jan2026);
    EXPECT_EQ(texts.badge, "P4");
    EXPECT_EQ(texts.name, "Phase 4");
    EXPECT_EQ(texts.starts, "—");
    EXPECT_EQ(T::phase(phaseOf(R"({"categories":[]})"), 0, jan2026).name, "Phase undefined");
    EXPECT_EQ(T::badgeColour(0), RP::green());
    EXPECT_EQ(T::badgeColour(1), RP::blue());
    EXPECT_EQ(T::badgeColour(2), RP::gold());
    EXPECT_EQ(T::badgeColour(3), RP::green());
}

TEST(PhaseCard, PillsCutThePercentAndSortByCategoryId)
{
    // 12.9 is cut to 12, text that is no number and an absent percent both count as 0, and the
    // string "1500.5" is read as a number and cut to 1,500. The two entries with id 2 keep their
    // order of arrival. A pill is active here when its percent is above 0.
    const auto texts = T::phase(phaseOf(R"({"phase":2,"categories":[
        {"categoryId":3,"categoryName":"C","releasePercent":12.9,"phaseStartAt":"2025-03-01 00:00:00"},
        {"categoryId":1,"categoryName":"A","releasePercent":0},
        {"categoryId":2,"categoryName":"B","releasePercent":"x"},
        {"categoryId":2,"categoryName":"B2"},
        {"categoryId":4,"categoryName":"D","releasePercent":"1500.5"}]})"),
                                5, jan2026);
    std::vector<std::pair<QString, bool>> pills;
    for (const auto& pill : texts.pills) pills.emplace_back(pill.text, pill.active);
    EXPECT_EQ(pills, (std::vector<std::pair<QString, bool>>{
                         {"A 0%", false}, {"B 0%", false}, {"B2 0%", false}, {"C 12%", true}, {"D 1,500%", true}}));
    // Only C carries a start date, and it is found although C is fourth once sorted.
    EXPECT_EQ(texts.starts, "01-03-2025");
}

TEST(StakeProgress, CutsTheFiguresAndFallsBackToALimitOf100)
{
    struct Row {
        const char* summary;
        const char* staked;
        const char* rest;
        double ratio;
    };
    // The ratio comes from the uncut figures: 1234.99 of 10,000 gives 12.3499, where the cut 1,234
    // would give 12.34. A limit of 0 counts as none, so 500 is set against 100 and the resulting
    // 500 percent is capped at 100. An array in place of the object reads like no summary.
    const std::vector<Row> rows = {
        {nullptr, "0", " / 100 Category A User Staked", 0},
        {R"({"totalStaked":1234.99,"stakeLimit":10000})", "1,234", " / 10,000 Category A User Staked", 12.3499},
        {R"({"totalStaked":"40"})", "40", " / 100 Category A User Staked", 40},
        {R"({"totalStaked":500,"stakeLimit":0})", "500", " / 100 Category A User Staked", 100},
        {R"({"totalStaked":300,"stakeLimit":200})", "300", " / 200 Category A User Staked", 100},
        {R"([1,2])", "0", " / 100 Category A User Staked", 0},
    };
    for (const Row& row : rows) {
        // The optional keeps the parsed value alive while progress() reads it through a pointer; a
        // null pointer stands for no summary.
        const std::optional<Json> summary = row.summary ? std::optional<Json>(parse(row.summary)) : std::nullopt;
        const T::Progress progress = T::progress(summary ? &*summary : nullptr);
        EXPECT_EQ(progress.staked, row.staked) << (row.summary ? row.summary : "none");
        EXPECT_EQ(progress.rest, row.rest) << (row.summary ? row.summary : "none");
        EXPECT_NEAR(progress.ratio, row.ratio, 1e-9) << (row.summary ? row.summary : "none");
    }
}

TEST(OverviewTexts, TotalsAreCutNotRounded)
{
    const Json summary = parse(R"({"totalTokenStaked":"1250000.5","totalTokenSold":1234.567,"soldUSDValue":1234.567})");
    // 1234.567 ends in .56 where rounding would give .57, and a figure sent as a string is read
    // like a number.
    const T::Totals totals = T::totals(&summary);
    EXPECT_EQ(totals.staked, "1,250,000.50 Ulvar");
    EXPECT_EQ(totals.sold, "1,234.56 Ulvar");
    EXPECT_EQ(totals.usd, "$1,234.56 USD");
    const T::Totals none = T::totals(nullptr);
    // No summary is not a summary of zeros.
    EXPECT_EQ(QStringList({none.staked, none.sold, none.usd}), QStringList({"—", "—", "—"}));
}

TEST(OverviewTexts, TheReleaseScheduleIsFixed)
{
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(T::schedule,
                 "PancakeSwap: 05-02-2025  |  Raydium: 09-02-2025  |  UniSwap: 19-02-2025  |  BitMart & LBank: 27-02-2025");
    EXPECT_EQ(RP::tone("orange-bg"), QColor(227, 187, 87));
    EXPECT_EQ(RP::tone("purple-bg"), RP::green());
}

TEST(HistorySheet, AnEmptyRowShowsEachColumnsRenderingOfNothing)
{
    const Json empty = Json::emptyObject();
    const Json notAnObject(7);
    // A row that is not an object must render like an empty one. Absent amounts come out as zeros
    // and absent dates as a dash, while most absent texts stay blank.
    for (const Json* row : {&empty, &notAnObject}) {
        EXPECT_EQ(cells(HistoryColumns::stake(), *row), QStringList({"—", "", "", "0.00 Ulvar", "—"}));
        EXPECT_EQ(cells(HistoryColumns::release(), *row), QStringList({"", "0.00 Ulvar", "0.0000", "$0.00", "—"}));
        EXPECT_EQ(cells(HistoryColumns::myStake(), *row), QStringList({"", "", "0.00 Ulvar", "—"}));
        EXPECT_EQ(cells(HistoryColumns::myRelease(), *row), QStringList({"", "0.00 Ulvar", "$0.00"}));
        EXPECT_EQ(cells(HistoryColumns::claim(), *row), QStringList({"Pending", "$0.00", "—"}));
    }
}

TEST(HistorySheet, CellsOfFullRows)
{
    const Json stake = parse(R"({"userAddress":"0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266","category":"Category A",
        "phase":2,"value":"1234.567","stakedAt":"2025-07-02 09:00:00"})");
    EXPECT_EQ(cells(HistoryColumns::stake(), stake),
              QStringList({"0xf39f…2266", "Category A", "2", "1,234.56 Ulvar", "02-07-2025"}));
    // releasedAt is empty, so the date comes from txDate. The reward keeps four decimals, cut from
    // 0.123456 to 0.1234, while the other amounts take two.
    const Json release = parse(R"({"dexName":"RAYDIUM","value":10,"rewardValue":0.123456,"usdRewardValue":"26.1",
        "releasedAt":"","txDate":"2025-08-01 10:00:00"})");
    EXPECT_EQ(cells(HistoryColumns::release(), release),
              QStringList({"RAYDIUM", "10.00 Ulvar", "0.1234", "$26.10", "01-08-2025"}));
    EXPECT_EQ(HistoryColumns::release().front().header, "DEX");
    EXPECT_EQ(rawValue(ViewAllKind::staked), "staked");
    EXPECT_EQ(rawValue(ViewAllKind::releases), "releases");
}

TEST(HistorySheet, ClaimStatusFollowsTruthiness)
{
    struct Row {
        const char* row;
        const char* status;
    };
    // Any non-empty string counts as distributed, whatever it says; an absent field reads like
    // null or 0. The status is the sheet's first column, so front() picks it out.
    for (const Row& row : std::vector<Row>{{R"({"isDistributed":1})", "Distributed"},
                                           {R"({"isDistributed":true})", "Distributed"},
                                           {R"({"isDistributed":"x"})", "Distributed"},
                                           {R"({"isDistributed":0})", "Pending"},
                                           {R"({"isDistributed":false})", "Pending"},
                                           {R"({"isDistributed":null})", "Pending"},
                                           {R"({"isDistributed":""})", "Pending"},
                                           {R"({})", "Pending"}})
        EXPECT_EQ(cells(HistoryColumns::claim(), parse(row.row)).front(), row.status) << row.row;
}
