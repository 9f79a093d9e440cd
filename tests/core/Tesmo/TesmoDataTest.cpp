// The release-pool programme's readers: numbers and amount texts against node, and tables of the
// phase, slot, ratio, chart and exchange rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Tesmo/TesmoData.hpp"
#include "ProcessLocale.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

// Checks the readers in TesmoData two ways: the number and amount readers are replayed against
// rows recorded in a JSON fixture, and the remaining rules are pinned by small tables written in
// the tests. Input is mostly kept as JSON text, parsed by the helpers here and handed over as a
// pointer, so that an absent value (null pointer) and a JSON null stay distinct. The expected
// results show the shared habit of these readers: malformed input gives a zero, a dash, an empty
// list or a default instead of an error. The tests share no mutable state and can run in any
// order.
nlohmann::json fixture()
{
    // The file is read and parsed once, on the first call; later calls copy the parsed document,
    // so a test cannot alter what another one sees.
    static const auto parsed = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/tesmo/numbers.json"));
    return parsed;
}

// A fixture's loose value: a JSON text, or "missing" for an absent one.
std::optional<Json> loose(const std::string& encoded)
{
    if (encoded == "missing") return std::nullopt;
    // Fragments have to be allowed because most rows are bare values such as 7 or null, not an
    // object or array.
    return Json::parse(encoded, {.allowFragments = true});
}

// The result points into the argument. Given a named optional it stays valid as long as that does;
// given ptr(json(...)) it points into a temporary and is good only until the end of the full
// statement, so pass it straight to a call and never store it.
const Json* ptr(const std::optional<Json>& value) { return value ? &*value : nullptr; }

Json json(std::string_view text) { return Json::parse(text, {.allowFragments = true}); }

TesmoData::Instant at(std::string_view iso)
{
    // Goes through the date reader to whole milliseconds, fine enough for the cases below that sit
    // 1 ms either side of a boundary.
    return TesmoData::Instant(std::chrono::milliseconds(static_cast<int64_t>(JS::dateMs(Json(std::string(iso))))));
}

} // namespace

TEST(TesmoNumbers, NumMatchesNodeOverLooseValues)
{
    // Plain auto copies the array out of the temporary that fixture() returns; a reference here
    // would dangle.
    const auto rows = fixture()["num"];
    // Without a minimum row count, an emptied or truncated fixture would let the loop pass without
    // checking anything.
    ASSERT_GE(rows.size(), 200u);
    for (const auto& row : rows) {
        const auto value = loose(row["value"].get<std::string>());
        const double expected = row["num"].get<double>();
        const double actual = TesmoData::num(ptr(value));
        EXPECT_EQ(actual, expected) << row["value"];
        // Since -0.0 == 0.0, the equality above cannot tell the zeros apart; the sign bit can.
        EXPECT_EQ(std::signbit(actual), std::signbit(expected)) << row["value"];
    }
}

TEST(TesmoNumbers, AmountTextsMatchNodeCuttingTheShortestText)
{
    const auto rows = fixture()["amount"];
    ASSERT_GE(rows.size(), 800u);
    for (const auto& row : rows) {
        const auto value = loose(row["value"].get<std::string>());
        const int decimals = row["decimals"].get<int>();
        const auto expected = row["amount"].get<std::string>();
        const std::string context = row["value"].get<std::string>() + " at " + std::to_string(decimals);
        // The cut text has its own fixture column, so a failure here points at the cutting and not
        // at the formatting. The two unit forms below are exactly the amount with a suffix or a
        // prefix.
        EXPECT_EQ(TesmoData::cutText(ptr(value), decimals), row["cut"].get<std::string>()) << context;
        EXPECT_EQ(TesmoData::amount(ptr(value), decimals), expected) << context;
        EXPECT_EQ(TesmoData::ulvar(ptr(value), decimals), expected + " Ulvar") << context;
        EXPECT_EQ(TesmoData::usd(ptr(value), decimals), "$" + expected) << context;
    }
}

TEST(TesmoNumbers, CutsTheDecimalTextNotTheDoubleProduct)
{
    // The same cut is expected twice: as display text with grouping and padded decimals, and as a
    // number.
    struct Case {
        const char* value;
        int decimals;
        const char* amount;
        double truncated;
    };
    // Cutting goes toward zero and never rounds: -1.239 gives -1.23 and 2.675 gives 2.67. Working
    // on the product would lose a unit, as 0.29 × 100 falls just under 29 and would cut to 0.28.
    // Exponent forms must be written out before cutting: 1.5e-7 is 0.00000015, whose first six
    // decimals are all zero. A negative value cut down to nothing loses its sign, so -0.001 shows
    // as 0.00.
    const Case cases[] = {
        {"0.29", 2, "0.29", 0.29},     // 0.29 × 100 is 28.999… in doubles
        {"0.57", 2, "0.57", 0.57},     // 56.99…
        {"1.1", 1, "1.1", 1.1},        // 10.999…
        {"1234.5", 2, "1,234.50", 1234.5},
        {"-0.001", 2, "0.00", 0},
        {"-1.239", 2, "-1.23", -1.23},
        {"\"abc\"", 0, "0", 0},
        {"\"7px\"", 2, "7.00", 7},
        {"1e21", 2, "1,000,000,000,000,000,000,000.00", 1e21},
        {"1.5e-7", 6, "0.000000", 0},
        {"2.675", 2, "2.67", 2.67},
    };
    for (const auto& c : cases) {
        const Json value = json(c.value);
        EXPECT_EQ(TesmoData::amount(&value, c.decimals), c.amount) << c.value;
        const double truncated = TesmoData::truncate(&value, c.decimals);
        EXPECT_EQ(truncated, c.truncated) << c.value;
        // Rejects negative zero, which the comparison above would accept as equal to 0.
        EXPECT_FALSE(std::signbit(truncated) && truncated == 0) << c.value;
    }
    // The currency sign goes before the minus, because it is simply put in front of the finished
    // amount.
    EXPECT_EQ(TesmoData::usd(ptr(json("-1")), 2), "$-1.00");
    // An absent value counts as zero and is still padded to the requested decimals.
    EXPECT_EQ(TesmoData::ulvar(nullptr, 4), "0.0000 Ulvar");
}

TEST(TesmoNumbers, ParseFloatPublicReadsTypedAmounts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity is a valid result at this level, whereas num turns the same text into 0.
    EXPECT_EQ(TesmoData::parseFloatPublic("Infinity"), inf);
    EXPECT_EQ(TesmoData::parseFloatPublic("-Infinity"), -inf);
    EXPECT_TRUE(std::isnan(TesmoData::parseFloatPublic("")));
    EXPECT_EQ(TesmoData::parseFloatPublic("1e5"), 100000);
    // An exponent without digits is dropped and the part before it is kept, so "1e+" reads as 1.
    EXPECT_EQ(TesmoData::parseFloatPublic("1e+"), 1);
    // Leading white space includes U+3000, the ideographic space, and the digit before the point
    // may be absent: -.5e-1 is -0.05.
    EXPECT_EQ(TesmoData::parseFloatPublic("\u3000 -.5e-1"), -0.05);
}

TEST(TesmoNumbers, TextsOverTheLimitReadAsNaN)
{
    // One digit plus maxNumberText - 1 spaces is exactly maxNumberText long. Padding with spaces
    // keeps the number at 7, so length is the only difference between the two texts: the limit
    // itself is accepted, one more is not.
    const std::string atLimit = "7" + std::string(TesmoData::maxNumberText - 1, ' ');
    const std::string overLimit = atLimit + " ";
    EXPECT_EQ(TesmoData::parseFloat(atLimit), 7);
    EXPECT_TRUE(std::isnan(TesmoData::parseFloat(overLimit)));
    // num maps the NaN of an overlong text to 0, so callers of num see no difference between that
    // and a real zero.
    EXPECT_EQ(TesmoData::num(Json(overLimit)), 0);
    EXPECT_EQ(TesmoData::num(Json(atLimit)), 7);
}

TEST(TesmoNumbers, NumReadsTheNamedCases)
{
    struct Case {
        const char* value;
        double num;
    };
    // The results follow JavaScript's parseFloat on the value's text, with anything not finite
    // replaced by 0. Hence true is 0 and not 1, [1,2] has the text "1,2" and stops at the comma
    // with 1, and an empty array has an empty text and gives 0.
    const Case cases[] = {
        {"null", 0}, {"true", 0}, {"false", 0}, {"7", 7}, {"\"7\"", 7}, {"\" 7\\r\\n\"", 7}, {"\"7px\"", 7},
        {"\"Infinity\"", 0}, {"[5]", 5}, {"[1,2]", 1}, {"[]", 0}, {"{\"a\":5}", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TesmoData::num(json(c.value)), c.num) << c.value;
    EXPECT_EQ(TesmoData::num(nullptr), 0);
}

TEST(TesmoTexts, ShortensAddressesByCharacters)
{
    struct Case {
        std::string address;
        std::string shown;
    };
    // Up to 12 characters are shown whole; from 13 on, the first 6 and the last 4 remain around an
    // ellipsis. The emoji takes four bytes in UTF-8 and two units in UTF-16 but counts once, so
    // the last row holds 12 characters and stays whole, and no cut can split it.
    const Case cases[] = {
        {"", "—"},
        {"0x1234567890", "0x1234567890"},     // 12
        {"0x1234567890a", "0x1234…890a"},     // 13
        {"ab😀cdefghijkl", "ab😀cde…ijkl"},   // 13 characters, more bytes
        {"ab😀cdefghijk", "ab😀cdefghijk"},    // 12 characters
    };
    for (const auto& c : cases) EXPECT_EQ(TesmoData::shortAddress(c.address), c.shown) << c.address;
}

TEST(TesmoTexts, WritesDayTexts)
{
    struct Case {
        const char* value;
        const char* text;
    };
    // The day shown is the UTC day: 23:30 at -05:00 is 04:30 UTC on the next day, so the 7th
    // becomes the 08-03-2025. Only texts are read as dates; a millisecond number gives the dash
    // like any unreadable value.
    const Case cases[] = {
        {"\"2025-03-07\"", "07-03-2025"},
        {"\"2025-03-07 23:30:00\"", "07-03-2025"}, // a space form reads as UTC
        {"\"2025-03-07 10:00:00\"", "07-03-2025"},
        {"\"2025-03-07T23:30:00Z\"", "07-03-2025"},
        {"\"2025-03-07T23:30:00-05:00\"", "08-03-2025"},
        {"\"2025-03-07 10:00:00+05:00\"", "—"}, // "Z" after an offset does not read
        {"\"\"", "—"},
        {"\"yesterday\"", "—"},
        {"1741305600000", "—"},
        {"null", "—"},
    };
    for (const auto& c : cases) EXPECT_EQ(TesmoData::dateDMY(json(c.value)), c.text) << c.value;
    EXPECT_EQ(TesmoData::dateDMY(nullptr), "—");
}

TEST(TesmoPhases, ReadsPhasesAndCategories)
{
    // The categories may arrive as a list or as a JSON text holding a list, and both forms are
    // covered. The parsed input dies at the end of this statement, so the phases must own what
    // they keep.
    const auto list = TesmoData::phases(ptr(json(R"([
        {"phase": 1, "categories": "[{\"categoryId\": 1, \"categoryName\": \"Seed\"}]"},
        {"phase": "2", "categories": "not json"},
        {"categories": [{"categoryId": "12", "categoryName": null, "releasePercent": "5",
                         "phaseStartAt": "2025-03-07", "phaseEndAt": 7}, 3, {"categoryId": null}]},
        7
    ])")));
    // Entries that are not objects still take a place in the list. Dropping the trailing 7 would
    // shift the positions, which the status by position depends on.
    ASSERT_EQ(list.size(), 4u);
    ASSERT_EQ(list[0].categories.size(), 1u);
    EXPECT_EQ(list[0].categories[0].id, 1);
    EXPECT_EQ(list[0].categories[0].name, "Seed");
    // The phase value is kept as received, number or text, without conversion; the same holds for
    // releasePercent below, while ids are converted to numbers.
    EXPECT_EQ(list[0].phase, Json(1));
    EXPECT_TRUE(list[1].categories.empty());
    EXPECT_EQ(list[1].phase, Json("2"));
    ASSERT_EQ(list[2].categories.size(), 3u);
    const auto& full = list[2].categories[0];
    EXPECT_EQ(full.id, 12);
    EXPECT_EQ(full.name, "");
    EXPECT_EQ(full.releasePercent, Json("5"));
    EXPECT_EQ(full.startAt, "2025-03-07");
    EXPECT_EQ(full.endAt, std::nullopt); // not a text
    EXPECT_FALSE(list[2].phase.has_value());
    EXPECT_TRUE(std::isnan(list[2].categories[1].id)); // not an object: no id
    EXPECT_EQ(list[2].categories[2].id, 0);            // null reads as 0
    EXPECT_TRUE(list[3].categories.empty());
    // A single phase object is not treated as a list of one.
    EXPECT_TRUE(TesmoData::phases(ptr(json(R"({"phase":1})"))).empty());
    EXPECT_TRUE(TesmoData::phases(nullptr).empty());
}

TEST(TesmoPhases, StatusByPosition)
{
    // By its dates this phase is still to come at the chosen time, so the completed at position 0
    // and the active at position 1 can come only from the position. Other positions, negative ones
    // included, give scheduled.
    TesmoData::Phase future{std::nullopt, {{1, "A", std::nullopt, "2099-01-01", "2099-12-31"}}};
    const auto now = at("2026-01-01T00:00:00Z");
    EXPECT_EQ(TesmoData::status(0, future, now), TesmoData::PhaseStatus::completed);
    EXPECT_EQ(TesmoData::status(1, future, now), TesmoData::PhaseStatus::active);
    EXPECT_EQ(TesmoData::status(2, future, now), TesmoData::PhaseStatus::scheduled);
    EXPECT_EQ(TesmoData::status(3, future, now), TesmoData::PhaseStatus::scheduled);
    EXPECT_EQ(TesmoData::status(-1, future, now), TesmoData::PhaseStatus::scheduled);
}

TEST(TesmoPhases, StatusByDates)
{
    using TesmoData::PhaseStatus;
    // Id and name are fixed because only the two dates vary between the cases.
    auto category = [](std::optional<std::string> start, std::optional<std::string> end) {
        return TesmoData::Category{1, "A", std::nullopt, std::move(start), std::move(end)};
    };
    struct Case {
        const char* name;
        std::vector<TesmoData::Category> categories;
        const char* now;
        PhaseStatus status;
    };
    // The rows fix a precedence. A readable earliest start later than now gives scheduled, even if
    // the ends are past. Next, if every category has a non-empty end and the latest readable one
    // is before now, the phase is completed, even without a readable start. Then a phase with no
    // readable start is scheduled, and what is left is active. Both boundaries belong to the
    // active span: now equal to the start or to the latest end is active, and 1 ms past that end
    // is completed.
    const Case cases[] = {
        {"all past, every end given", {category("2025-01-01", "2025-02-01"), category("2025-01-05 10:00:00", "2025-03-01")},
         "2026-01-01T00:00:00Z", PhaseStatus::completed},
        {"one category without an end", {category("2025-01-01", "2025-02-01"), category("2025-01-05", std::nullopt)},
         "2026-01-01T00:00:00Z", PhaseStatus::active},
        {"an empty end is open-ended", {category("2025-01-01", "")}, "2026-01-01T00:00:00Z", PhaseStatus::active},
        {"no readable start, open-ended", {category("soon", std::nullopt), category(std::nullopt, "2025-02-01")},
         "2026-01-01T00:00:00Z", PhaseStatus::scheduled},
        {"no readable start nor end", {category("soon", "later")}, "2026-01-01T00:00:00Z", PhaseStatus::scheduled},
        {"no readable start, every end past", {category("soon", "2025-02-01")}, "2026-01-01T00:00:00Z",
         PhaseStatus::completed},
        {"no categories", {}, "2026-01-01T00:00:00Z", PhaseStatus::scheduled},
        {"earliest start 1 ms after now", {category("2025-01-01T00:00:00.001Z", "2024-01-01")}, "2025-01-01T00:00:00Z",
         PhaseStatus::scheduled},
        {"now equal to the start", {category("2025-01-01 00:00:00", "2025-02-01")}, "2025-01-01T00:00:00Z", PhaseStatus::active},
        {"now equal to the latest end", {category("2025-01-01", "2025-01-10"), category("2025-01-02", "2025-02-01 12:00:00")},
         "2025-02-01T12:00:00Z", PhaseStatus::active},
        {"1 ms after the latest end", {category("2025-01-01", "2025-02-01 12:00:00")}, "2025-02-01T12:00:00.001Z",
         PhaseStatus::completed},
        {"an unreadable end is skipped", {category("2025-01-01", "later"), category("2025-01-01", "2025-02-01")},
         "2026-01-01T00:00:00Z", PhaseStatus::completed},
        {"only unreadable ends", {category("2025-01-01", "later")}, "2026-01-01T00:00:00Z", PhaseStatus::active},
        {"the earliest start counts", {category("2027-01-01", "2028-01-01"), category("2025-06-01", "2028-01-01")},
         "2026-01-01T00:00:00Z", PhaseStatus::active},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TesmoData::status(TesmoData::Phase{std::nullopt, c.categories}, at(c.now)), c.status) << c.name;
}

TEST(TesmoPhases, StartDateSortAndPills)
{
    // The list is deliberately out of order and mixes a NaN id, a repeated id, unreadable or
    // absent starts and several forms of percentage, so that the same phase serves the date,
    // sorting, pill and equality checks.
    TesmoData::Phase phase{std::nullopt,
                           {{3, "C", Json(5), "2025-03-09 01:00:00", std::nullopt},
                            {1, "A", Json("0"), "2025-03-07 23:30:00", std::nullopt},
                            {std::nan(""), "N", std::nullopt, "unknown", std::nullopt},
                            {1, "A2", Json("abc"), std::nullopt, std::nullopt}}};
    // The earliest readable start wins, here the second category's; "unknown" and the absent start
    // are passed over.
    EXPECT_EQ(TesmoData::startDate(phase), "07-03-2025");
    EXPECT_EQ(TesmoData::startDate(TesmoData::Phase{}), "—");

    std::vector<std::string> names;
    for (const auto& category : TesmoData::sortedCategories(phase)) names.push_back(category.name);
    // A NaN comparison keeps the pair in place: A and C are ordered, N and A2 stay behind them.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "C", "N", "A2"}));
    auto named = [](double id, const char* name) { return TesmoData::Category{id, name, std::nullopt, std::nullopt, std::nullopt}; };
    // With no NaN involved the order is by id, and equal ids keep their input order: A stays
    // before A2, both with id 1.
    TesmoData::Phase plain{std::nullopt, {named(3, "C"), named(1, "A"), named(2, "B"), named(1, "A2")}};
    names.clear();
    for (const auto& category : TesmoData::sortedCategories(plain)) names.push_back(category.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A", "A2", "B", "C"}));

    // A pill needs both an active phase and a percentage above zero. The category with 5 passes
    // only in the active phase; "0", an absent percentage and "abc" fail even there.
    EXPECT_TRUE(TesmoData::isPillActive(phase.categories[0], TesmoData::PhaseStatus::active));
    EXPECT_FALSE(TesmoData::isPillActive(phase.categories[0], TesmoData::PhaseStatus::completed));
    EXPECT_FALSE(TesmoData::isPillActive(phase.categories[1], TesmoData::PhaseStatus::active));
    EXPECT_FALSE(TesmoData::isPillActive(phase.categories[2], TesmoData::PhaseStatus::active));
    EXPECT_FALSE(TesmoData::isPillActive(phase.categories[3], TesmoData::PhaseStatus::active));

    EXPECT_EQ(TesmoData::phaseStatus("Active"), TesmoData::PhaseStatus::active);
    // Status names are matched with their exact case.
    EXPECT_EQ(TesmoData::phaseStatus("active"), std::nullopt);
    EXPECT_EQ(TesmoData::rawValue(TesmoData::PhaseStatus::scheduled), "Scheduled");
    // Equality ignores the percentage and never holds for NaN ids.
    EXPECT_EQ(phase.categories[0], (TesmoData::Category{3, "C", Json(9), "2025-03-09 01:00:00", std::nullopt}));
    EXPECT_NE(phase.categories[2], phase.categories[2]);
}

TEST(TesmoStakes, ReadsTheThreeSlots)
{
    using Slots = std::array<TesmoData::Slot, 3>;
    // Default slots, returned for any unusable answer: ids 1 to 3 for the letters A to C, nothing
    // eligible, not active. A slot takes its default id whenever its row gives none.
    const Slots empty{{{1, "A", 0, false}, {2, "B", 0, false}, {3, "C", 0, false}}};
    struct Case {
        const char* name;
        const char* answer;
        Slots slots;
    };
    // A slot is active only if staking is allowed and its row has the number 1 in isActive; true
    // and "1" do not count. The permission is looser, as 1 and "yes" both grant it. Refusing it
    // clears only the active flag, so the eligibility of 5 survives in that case. A null
    // categoryId falls back to the slot's default and not to 0, as C keeps 3 in the first full
    // answer.
    const Case cases[] = {
        {"empty answer", "{}", empty},
        {"not an object", "[1]", empty},
        {"only the number 1 is active",
         R"({"isStakeAllowed": true, "result": [
            {"category": "A", "isActive": 1, "categoryId": 7, "stakeEligibility": "250.5"},
            {"category": "B", "isActive": true, "categoryId": 8, "stakeEligibility": 10},
            {"category": "C", "isActive": "1", "categoryId": null, "stakeEligibility": null}]})",
         {{{7, "A", 250.5, true}, {8, "B", 10, false}, {3, "C", 0, false}}}},
        {"1.0 counts, 2 does not; a lower-case letter matches",
         R"({"isStakeAllowed": 1, "result": [{"category": "a", "isActive": 1.0, "categoryId": "9"},
            {"category": "b", "isActive": 2}]})",
         {{{9, "A", 0, true}, {2, "B", 0, false}, {3, "C", 0, false}}}},
        {"staking not allowed",
         R"({"isStakeAllowed": false, "result": [{"category": "A", "isActive": 1, "stakeEligibility": 5}]})",
         {{{1, "A", 5, false}, {2, "B", 0, false}, {3, "C", 0, false}}}},
        {"the first row of a letter wins; rows that are not objects are skipped",
         R"({"isStakeAllowed": "yes", "result": [7, {"category": "C", "isActive": 1, "categoryId": 30},
            {"category": "C", "isActive": 0, "categoryId": 31}, {"isActive": 1}]})",
         {{{1, "A", 0, false}, {2, "B", 0, false}, {30, "C", 0, true}}}},
        {"result not a list", R"({"isStakeAllowed": true, "result": {"category": "A"}})", empty},
    };
    for (const auto& c : cases) EXPECT_EQ(TesmoData::stakeSlots(ptr(json(c.answer))), c.slots) << c.name;
    EXPECT_EQ(TesmoData::stakeSlots(nullptr), empty);
}

TEST(TesmoStakes, StakedRatio)
{
    struct Case {
        const char* answer;
        TesmoData::StakedRatio ratio;
    };
    // The fields are staked, limit and percentage: 25 of 200 is 12.5. A limit that is zero, absent
    // or unreadable becomes 100, which avoids a division by zero. The percentage is capped at 100
    // but has no lower bound, so -5 stays -5. In the 1e308 row the quotient overflows to infinity,
    // and the cap still brings it to 100.
    const Case cases[] = {
        {R"({"totalStaked": 25, "stakeLimit": 200})", {25, 200, 12.5}},
        {R"({"totalStaked": "50", "stakeLimit": 0})", {50, 100, 50}},
        {R"({"totalStaked": 150, "stakeLimit": 100})", {150, 100, 100}},
        {R"({"totalStaked": 5})", {5, 100, 5}},
        {R"({"totalStaked": -5, "stakeLimit": "x"})", {-5, 100, -5}},
        {R"({"totalStaked": 1e308, "stakeLimit": 1e-308})", {1e308, 1e-308, 100}},
        {R"([1])", {0, 100, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(TesmoData::stakedRatio(ptr(json(c.answer))), c.ratio) << c.answer;
}

TEST(TesmoChart, BuildsSeriesInTheServersKeyOrder)
{
    const Json data = json(R"({"date": ["2025-03-01", 20250302, null], "PANCAKESWAP": [1, "2"],
                               "uniswap": [null, "12.5", true, "Infinity"], "RAYDIUM": 5})");
    // The key list sets the order: uniswap comes first although PANCAKESWAP precedes it in the
    // object. The date key is left out, and ORCA, which has no data, yields no series. RAYDIUM is
    // present but not a list, so it yields an empty one. Points are read like any loose number,
    // turning null, true and "Infinity" into 0, and series are not padded to the number of dates.
    const auto lines = TesmoData::series(&data, {"date", "uniswap", "PANCAKESWAP", "RAYDIUM", "ORCA"});
    const std::vector<TesmoData::Series> expected{{"uniswap", {0, 12.5, 0, 0}}, {"PANCAKESWAP", {1, 2}}, {"RAYDIUM", {}}};
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(TesmoData::series(nullptr, {"PANCAKESWAP"}).empty());
    EXPECT_TRUE(TesmoData::series(&data, {"Date", "date"}).empty());
    // Each date entry becomes text, null included, so the labels keep the positions of the points.
    EXPECT_EQ(TesmoData::dates(&data), (std::vector<std::string>{"2025-03-01", "20250302", "null"}));
    EXPECT_TRUE(TesmoData::dates(ptr(json(R"({"PANCAKESWAP": []})"))).empty());
    EXPECT_TRUE(TesmoData::dates(ptr(json(R"({"date": "2025-03-01"})"))).empty());
    EXPECT_TRUE(TesmoData::dates(nullptr).empty());
}

TEST(TesmoChart, SelectsTabs)
{
    const std::vector<TesmoData::Series> all{{"uniswap", {1}}, {"PANCAKESWAP", {2}}, {"UNISWAP", {3}}};
    struct Case {
        const char* tab;
        std::vector<std::string> visible;
        std::vector<std::string> filter;
    };
    // The two selectors differ in case handling. visible compares the upper-cased series key with
    // the tab as given, so "UNISWAP" finds both spellings and "uniswap" finds none; filter wants
    // the key exactly as written. Only the exact "ALL" selects everything.
    const Case cases[] = {
        {"ALL", {"uniswap", "PANCAKESWAP", "UNISWAP"}, {"uniswap", "PANCAKESWAP", "UNISWAP"}},
        {"UNISWAP", {"uniswap", "UNISWAP"}, {"UNISWAP"}},
        {"uniswap", {}, {"uniswap"}},
        {"all", {}, {}},
        {"RAYDIUM", {}, {}},
    };
    // Reduces the series to their keys, which are distinct in the input, so a mismatch shows which
    // lines were picked and in what order.
    auto keys = [](const std::vector<TesmoData::Series>& lines) {
        std::vector<std::string> result;
        for (const auto& line : lines) result.push_back(line.dex);
        return result;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(keys(TesmoData::visible(all, c.tab)), c.visible) << c.tab;
        EXPECT_EQ(keys(TesmoData::filter(all, c.tab)), c.filter) << c.tab;
    }
}

TEST(TesmoChart, LabelsAndColours)
{
    struct Case {
        const char* key;
        std::size_t index;
        const char* label;
        uint32_t color;
    };
    // Known exchanges are recognised in any case and have a fixed colour whatever the index:
    // pancakeswap is the same at 0 and 9. Others keep their key as the label and take a colour by
    // index from a cycle of seven, so ORCA matches at 0 and 7, and index 13 gives the colour of
    // index 6.
    const Case cases[] = {
        {"swapfee", 3, "Swap Fee", 0x55B082},  {"pancakeswap", 0, "PancakeSwap", 0x3FB8C0},
        {"pancakeswap", 9, "PancakeSwap", 0x3FB8C0}, {"RAYDIUM", 1, "Raydium", 0x7B7FE0},
        {"Uniswap", 2, "Uniswap", 0xE06AA0},   {"BITMART", 4, "Bitmart", 0x98A0B0},
        {"lbank", 5, "LBank", 0xE0BC5A},       {"ORCA", 0, "ORCA", 0xF97316},
        {"ORCA", 7, "ORCA", 0xF97316},         {"ORCA", 8, "ORCA", 0x38BDF8},
        {"ALL", 6, "ALL", 0x60A5FA},           {"orca", 13, "orca", 0x60A5FA},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TesmoData::dexLabel(c.key), c.label) << c.key;
        EXPECT_EQ(TesmoData::dexColor(c.key, c.index), c.color) << c.key << " at " << c.index;
    }
    // These constants are read by position or as a default, so reordering the lists changes
    // behaviour; one entry of each list is pinned.
    EXPECT_EQ(TesmoData::defaultRange, "1Y");
    EXPECT_EQ(TesmoData::pieOrder[1], "UNISWAP");
    EXPECT_EQ(TesmoData::dailyDexes[1], "RAYDIUM");
    EXPECT_EQ(TesmoData::dexTabs[0], "ALL");
}

TEST(TesmoChart, SoldByExchangeAddsUpRows)
{
    // Names are upper-cased before adding, so both spellings of PancakeSwap share one total, 10 +
    // 5 = 15. An unreadable value adds 0 but still creates the entry, as for RAYDIUM. An absent
    // and a null name both go under the empty key, giving 2 + 1 = 3, and the numeric name 12
    // becomes the text "12".
    const Json summary = json(R"({"rewards": [
        {"DexName": "PancakeSwap", "Value": 10}, {"DexName": "PANCAKESWAP", "Value": "5"},
        {"DexName": "raydium", "Value": "x"}, {"Value": 2}, {"DexName": null, "Value": 1}, 7,
        {"DexName": 12, "Value": [3]}]})");
    const std::map<std::string, double> expected{{"PANCAKESWAP", 15}, {"RAYDIUM", 0}, {"", 3}, {"12", 3}};
    EXPECT_EQ(TesmoData::soldByDex(&summary), expected);
    // Rewards that are not a list, or a summary that is not an object, give an empty map.
    EXPECT_TRUE(TesmoData::soldByDex(ptr(json(R"({"rewards": {}})"))).empty());
    EXPECT_TRUE(TesmoData::soldByDex(ptr(json("[]"))).empty());
    EXPECT_TRUE(TesmoData::soldByDex(nullptr).empty());
}
