// The sold chart's and the pool pie's geometry without a window: x labels, the pointer's date,
// the read-out's side, the smoothed line against d3-shape's own control points, y ticks, the
// series order, and the pie's radius, wedges and labels.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "Fixtures.hpp"
#include "ReleasePoolRig.hpp"
#include "Kit/ChartGeometry.hpp"
#include "Views/ReleasePool/ReleasePoolTexts.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"

using namespace kovra;
namespace G = ChartGeometry;

// Runs tables of inputs through the ChartGeometry functions and compares the results with numbers
// worked out beforehand, while the smoothed line is held against recorded d3 calls. Where two
// lists are compared element by element, an ASSERT on their length comes first, because the loop
// indexes both. Two tests go beyond plain geometry: SoldChartSeries feeds an answer to a
// SoldChartModel and then hovers and changes tabs in an order that matters, and PoolPieSlices
// turns a summary into labelled slices. The pie tests share one set of distances: the radius
// leaves the room that a leader line and its label take.
TEST(SoldChartGeometry, XLabelsEveryEighthOfTheDates)
{
    struct Row {
        std::size_t count;
        std::vector<std::size_t> indexes;
    };
    // The stride is the count divided by eight and rounded up, which keeps the labels to eight at
    // most: 20 dates give a stride of 3 and seven labels, 1500 give 188 and a last label at 7 ×
    // 188 = 1316. Up to 8 dates the stride is 1.
    for (const Row& row : std::vector<Row>{{0, {}},
                                           {1, {0}},
                                           {8, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           {9, {0, 2, 4, 6, 8}},
                                           {20, {0, 3, 6, 9, 12, 15, 18}},
                                           {1500, {0, 188, 376, 564, 752, 940, 1128, 1316}}})
        EXPECT_EQ(G::xLabelIndexes(row.count), row.indexes) << row.count;
}

TEST(SoldChartGeometry, PointerPositionToIndexIsClampedAndReadOutSwitchesSidesPastTheMiddle)
{
    struct Row {
        double x;
        std::optional<std::size_t> index;
    };
    // 20 dates over 190 points: one date every 10 points.
    for (const Row& row : std::vector<Row>{{0, 0}, {4.9, 0}, {5.1, 1}, {100, 10}, {190, 19}, {500, 19}, {-40, 0}})
        EXPECT_EQ(G::hoverIndex(row.x, 190, 20), row.index) << row.x;
    // Without dates there is no index to clamp to. A single date leaves no gap to divide the width
    // by, yet still answers 0.
    EXPECT_EQ(G::hoverIndex(10, 190, 0), std::nullopt);
    EXPECT_EQ(G::hoverIndex(10, 190, 1), 0u);
    // NaN compares false with both ends of the range, so clamping alone would let it through to
    // the conversion to an index.
    EXPECT_EQ(G::hoverIndex(NAN, 190, 20), std::nullopt);

    // The side changes once the index exceeds half the count: 10 is not above 20 / 2 but 11 is,
    // and 3 is above 5 / 2.
    EXPECT_FALSE(G::readOutLeading(10, 20)); // trailing side
    EXPECT_TRUE(G::readOutLeading(11, 20));  // leading side
    EXPECT_FALSE(G::readOutLeading(0, 1));
    EXPECT_TRUE(G::readOutLeading(3, 5));
}

TEST(SoldChartGeometry, SmoothedLinesMatchD3CatmullRomWithAlphaOneHalf)
{
    const auto cases = test::fixture("tesmo/sold-chart-curve.json");
    ASSERT_GE(cases.size(), 20u);
    for (const auto& item : cases) {
        std::vector<QPointF> points;
        for (const auto& point : item["points"]) points.emplace_back(point[0].get<double>(), point[1].get<double>());
        const auto steps = G::catmullRom(points);
        std::vector<nlohmann::json> calls;
        // The steps compared here are moves, lines and cubics. A recorded closing call has no
        // counterpart among them, so it is left out before the counts are compared.
        for (const auto& call : item["calls"])
            if (call["op"] != "Z") calls.push_back(call);
        ASSERT_EQ(steps.size(), calls.size()) << item["points"].dump();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const auto& step = steps[i];
            const auto& p = calls[i]["p"];
            std::vector<double> got;
            if (step.kind == G::PathStep::Kind::cubic) {
                EXPECT_EQ(calls[i]["op"], "C");
                got = {step.c1.x(), step.c1.y(), step.c2.x(), step.c2.y(), step.to.x(), step.to.y()};
            } else {
                EXPECT_EQ(calls[i]["op"], step.kind == G::PathStep::Kind::move ? "M" : "L");
                got = {step.to.x(), step.to.y()};
            }
            ASSERT_EQ(got.size(), p.size());
            // The tolerance is relative for coordinates above 1 and absolute below, so neither
            // large values nor values near zero make the comparison meaningless.
            for (std::size_t k = 0; k < got.size(); ++k)
                EXPECT_NEAR(got[k], p[k].get<double>(), 1e-9 * std::max(1.0, std::abs(p[k].get<double>())))
                    << item["points"].dump() << " step " << i;
        }
    }
    EXPECT_TRUE(G::catmullRom({}).empty());
}

TEST(SoldChartGeometry, NiceTicksStepOneTwoOrFiveTimesAPowerOfTen)
{
    struct Row {
        double maximum;
        std::vector<double> ticks;
    };
    // The expected steps are a fifth of the maximum rounded up to 1, 2 or 5 times a power of ten:
    // 1380 / 5 = 276 gives 500, and 26000 / 5 = 5200 gives 10000. The last tick is the first
    // multiple that reaches the maximum. A maximum of zero or below gets an axis from 0 to 1, so
    // there is still a scale to draw.
    for (const Row& row : std::vector<Row>{{0, {0, 0.2, 0.4, 0.6, 0.8, 1}},
                                           {-5, {0, 0.2, 0.4, 0.6, 0.8, 1}},
                                           {7, {0, 2, 4, 6, 8}},
                                           {10, {0, 2, 4, 6, 8, 10}},
                                           {1380, {0, 500, 1000, 1500}},
                                           {26000, {0, 10000, 20000, 30000}},
                                           {0.03, {0, 0.01, 0.02, 0.03}}}) {
        const auto ticks = G::niceTicks(row.maximum);
        ASSERT_EQ(ticks.size(), row.ticks.size()) << row.maximum;
        // Multiples of steps such as 0.2 are not exact in binary, hence the small tolerance.
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], row.ticks[i], 1e-12) << row.maximum;
    }
}

TEST(ChartGeometry, RangeTicksSpanTheValuesNotFromZero)
{
    struct Row {
        double minimum, maximum;
        std::vector<double> ticks;
    };
    // Here the step fits a quarter of the span, rounded up the same way, and both ends move
    // outward to a multiple of it: 9.55 / 4 is about 2.4, which gives 5 and the ends 2060 and
    // 2075. Swapped ends are put in order. Equal ends are widened, 2 by 0.02 and 0 by 0.01 on both
    // sides, since a span of zero has no step. A NaN end falls back to the axis from 0 to 1.
    for (const Row& row : std::vector<Row>{{2061.35, 2070.9, {2060, 2065, 2070, 2075}},
                                           {0.2, 0.5, {0.2, 0.3, 0.4, 0.5}},
                                           {-3, 4, {-4, -2, 0, 2, 4}},
                                           {4, -3, {-4, -2, 0, 2, 4}},
                                           {2, 2, {1.98, 1.99, 2, 2.01, 2.02}},
                                           {0, 0, {-0.01, -0.005, 0, 0.005, 0.01}},
                                           {NAN, 3, {0, 0.2, 0.4, 0.6, 0.8, 1}}}) {
        const auto ticks = G::rangeTicks(row.minimum, row.maximum);
        ASSERT_EQ(ticks.size(), row.ticks.size()) << row.minimum << " … " << row.maximum;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], row.ticks[i], 1e-9) << row.minimum << " … " << row.maximum;
    }
}

// Adds nothing to the rig but a suite name; the model below needs the rig's host.
class SoldChartSeries : public test::ReleasePoolRig {};

TEST_F(SoldChartSeries, FollowTheAnswersKeyOrderAndKeepUnknownExchanges)
{
    SoldChartModel model(host, std::nullopt);
    TesmoClient::ChartSeries answer;
    // PANCAKESWAP has two values for three dates, and "raydium" is in lower case on purpose: the
    // model must neither read past the short list nor lose the series over its spelling.
    answer.data = Json::parse(R"({"date":["a","b","c"],"UNISWAP":[1,2,3],"NEWDEX":[4,5,6],"PANCAKESWAP":[7,8],
        "raydium":[9,9,9],"OTHER":[1,1,1]})");
    answer.keys = {"date", "UNISWAP", "NEWDEX", "PANCAKESWAP", "raydium", "OTHER"};
    model.show(answer);
    // The pointer is at the full width of 100, so with three dates the index is 2.
    model.hoverAt(100, 100); // the last date
    auto readOut = model.readOut();
    ASSERT_TRUE(readOut);
    EXPECT_EQ(readOut->date, "c");
    QStringList rows;
    for (const auto& row : readOut->rows) rows << row.text;
    // Pancakeswap has no value at the last date.
    EXPECT_EQ(rows, QStringList({"Uniswap: 3", "NEWDEX: 6", "Raydium: 9", "OTHER: 1"}));
    // NEWDEX and OTHER are not known exchanges. They keep their raw key as name and share one
    // fallback colour, while Raydium has its own.
    EXPECT_EQ(readOut->rows[1].colour, QColor(0xF9, 0x73, 0x16));
    EXPECT_EQ(readOut->rows[3].colour, QColor(0xF9, 0x73, 0x16));
    EXPECT_EQ(readOut->rows[2].colour, QColor(0x7B, 0x7F, 0xE0));
    // The tab matches the series without regard to case, but the series keeps the key as it was
    // answered.
    model.setTab("RAYDIUM");
    ASSERT_EQ(model.visible().size(), 1u);
    EXPECT_EQ(model.visible()[0].dex, "raydium");
    model.setTab("BITMART"); // absent: the chart stays, without lines
    EXPECT_FALSE(model.note());
    // The hover from before the tab changes is still in force, so there is a read-out with a date
    // but no rows.
    EXPECT_TRUE(model.readOut()->rows.empty());
    model.hoverAt(0, 100);
    EXPECT_EQ(model.readOut()->date, "a");
    model.endHover();
    EXPECT_FALSE(model.readOut());
}

TEST(PoolPieGeometry, RadiusFormula)
{
    struct Row {
        QSizeF area;
        double labelWidth;
        double radius;
    };
    // The radius is half the width less the label and 23, at most half the height less 24, and at
    // least 40. So 172 - 60 - 23 = 89, while 300 - 80 - 23 = 197 is held to 115 - 24 = 91, and 100
    // - 90 - 23 is negative and becomes 40. The 23 equals the leader's 14 and 6 plus the gap of 3
    // before the text.
    for (const Row& row : std::vector<Row>{{{344, 230}, 60, 89},
                                           {{344, 230}, 100, 49},
                                           {{344, 230}, 0, 91},
                                           {{600, 230}, 80, 91},
                                           {{200, 230}, 90, 40},
                                           {{344, 60}, 0, 40}})
        EXPECT_DOUBLE_EQ(G::pieRadius(row.area, row.labelWidth), row.radius) << row.area.width() << " " << row.labelWidth;
}

TEST(PoolPieGeometry, WedgesRunClockwiseFromTwelveAndSmallSharesGoUnlabelled)
{
    const double pi = std::numbers::pi;
    const auto split = G::pie({99, 1}, {344, 230}, 60);
    ASSERT_EQ(split.wedges.size(), 2u);
    // Angles grow clockwise because y points down, so -pi / 2 is twelve o'clock and a full turn
    // ends at 3 pi / 2.
    EXPECT_DOUBLE_EQ(split.wedges[0].start, -pi / 2);
    EXPECT_NEAR(split.wedges[0].end, -pi / 2 + 0.99 * 2 * pi, 1e-12);
    EXPECT_DOUBLE_EQ(split.wedges[1].start, split.wedges[0].end);
    EXPECT_NEAR(split.wedges[1].end, 3 * pi / 2, 1e-12);
    EXPECT_TRUE(split.wedges[0].labelled);
    EXPECT_FALSE(split.wedges[1].labelled);

    // A share of exactly 2% still gets its label, whereas the 1% above does not.
    const auto twoPercent = G::pie({98, 2}, {344, 230}, 60);
    EXPECT_TRUE(twoPercent.wedges[1].labelled);

    // A single slice is the whole circle, labelled beside its bottom point on the right.
    const auto single = G::pie({5}, {344, 230}, 0);
    ASSERT_EQ(single.wedges.size(), 1u);
    const auto& whole = single.wedges[0];
    EXPECT_NEAR(whole.end - whole.start, 2 * pi, 1e-12);
    ASSERT_TRUE(whole.labelled);
    EXPECT_TRUE(whole.labelLeading);
    // The centre is (172, 115) and the radius 91. The leader starts 2 inside the rim, bends 14
    // outside it, runs 6 sideways, and the text is anchored 3 further on.
    EXPECT_NEAR(whole.p1.x(), 172, 1e-9);
    EXPECT_NEAR(whole.p1.y(), 115 + 91 - 2, 1e-9);
    EXPECT_NEAR(whole.p2.y(), 115 + 91 + 14, 1e-9);
    EXPECT_NEAR(whole.p3.x(), 178, 1e-9);
    EXPECT_NEAR(whole.anchor.x(), 181, 1e-9);
    EXPECT_NEAR(whole.anchor.y(), whole.p2.y(), 1e-9);

    // A slice on the left hangs its label by the trailing edge.
    const auto halves = G::pie({1, 1}, {344, 230}, 60);
    EXPECT_FALSE(halves.wedges[1].labelLeading);
    EXPECT_NEAR(halves.wedges[1].p3.x(), halves.wedges[1].p2.x() - 6, 1e-9);
    EXPECT_NEAR(halves.wedges[1].anchor.x(), halves.wedges[1].p3.x() - 3, 1e-9);
}

TEST(PoolPieGeometry, CrowdedLabelsArePushedApartVertically)
{
    struct Row {
        const char* name;
        std::vector<double> centres;
        std::vector<double> spread;
    };
    // Labels 14 tall in an area from 7 to 223.
    const std::vector<Row> rows = {
        {"none", {}, {}},
        {"apart already", {10, 40, 80}, {10, 40, 80}},
        {"two at one height", {100, 100}, {100, 114}},
        {"a crowded run", {100, 105, 110}, {100, 114, 128}},
        {"the order given is kept", {110, 100}, {114, 100}},
        {"pushed back up at the bottom", {215, 220}, {209, 223}},
        {"brought down to the top", {2, 30}, {7, 30}},
        {"more than fit pass the top", std::vector<double>(17, 200),
         {-1, 13, 27, 41, 55, 69, 83, 97, 111, 125, 139, 153, 167, 181, 195, 209, 223}},
    };
    for (const Row& row : rows) {
        // The limits 7 and 223 apply to label centres, half a label inside a height of 230. Labels
        // are first pushed down and then back up from the bottom: 215 and 220 become 215 and 229,
        // then 209 and 223. Results stay in input order. Sixteen labels fit; with seventeen the
        // bottom limit wins and the first lands at 223 - 16 × 14 = -1.
        const std::vector<double> spread = G::spreadLabels(row.centres, 14, 7, 223);
        ASSERT_EQ(spread.size(), row.spread.size()) << row.name;
        for (std::size_t i = 0; i < spread.size(); ++i) EXPECT_DOUBLE_EQ(spread[i], row.spread[i]) << row.name << " #" << i;
    }

    // Five small slices after a large one crowd the upper left: their labels stand a label apart,
    // inside the area, and each leader ends at its label.
    const double height = 14;
    // The radius is 89, so the leaders bend 103 from the centre. The five small slices would put
    // their labels at heights between about 12 and 28, where 14 per label needs 56 from the first
    // centre to the last.
    const auto crowded = G::pie({90, 2, 2, 2, 2, 2}, {344, 230}, 60, height);
    for (const bool leading : {true, false}) {
        std::vector<double> ys;
        for (const auto& wedge : crowded.wedges) {
            if (!wedge.labelled || wedge.labelLeading != leading) continue;
            EXPECT_DOUBLE_EQ(wedge.p3.y(), wedge.anchor.y());
            EXPECT_GE(wedge.anchor.y(), height / 2);
            EXPECT_LE(wedge.anchor.y(), 230 - height / 2);
            ys.push_back(wedge.anchor.y());
        }
        // Labels are compared per side, and sorted first because wedge order on the left runs
        // upwards.
        std::sort(ys.begin(), ys.end());
        for (std::size_t i = 1; i < ys.size(); ++i) EXPECT_GE(ys[i] - ys[i - 1], height - 1e-9) << leading << " #" << i;
    }
}

TEST(PoolPieSlices, PieOrderExactKeysAndPositiveValuesOnly)
{
    const Json summary = Json::parse(R"({"resultByChain":{"RAYDIUM":{"totalTokenSold":"1500.75"},
        "UNISWAP":{"totalTokenSold":-3},"Bitmart":{"totalTokenSold":99},"NEWDEX":{"totalTokenSold":5},
        "PANCAKESWAP":{"totalTokenSold":1234.567},"LBANK":7,"SWAPFEE":{}}})");
    std::vector<std::pair<std::string, QString>> slices;
    // Exchanges come in the pie's own order, not the order of the answer. A negative total, a key
    // in the wrong case, an unknown exchange, an entry that is not an object and one without a
    // total are all dropped.
    for (const auto& slice : ReleasePoolTexts::pieSlices(&summary)) slices.emplace_back(slice.dex, slice.label);
    // The label is cut, not rounded: 1234.567 reads 1,234.56. A total may be a number or text.
    EXPECT_EQ(slices, (std::vector<std::pair<std::string, QString>>{{"PANCAKESWAP", "1,234.56 Ulvar"},
                                                                    {"RAYDIUM", "1,500.75 Ulvar"}}));
    EXPECT_TRUE(ReleasePoolTexts::pieSlices(nullptr).empty());
    const Json noChains = Json::parse(R"({"resultByChain":[1]})");
    EXPECT_TRUE(ReleasePoolTexts::pieSlices(&noChains).empty());
}
