// The portfolio page's texts, colours and counts, without a window.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Encoding/Json.hpp"
#include "Kit/Theme.hpp"
#include "PortfolioRecords.hpp"
#include "QtTestApp.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

using namespace kovra;
using namespace kovra::PortfolioTexts;
using kovra::test::position;

namespace {

// Every ordering comparison with NaN is false, so a test such as "amount > 0" sends it down the
// failing branch. The cases using this value pin which branch that is for each text, width and
// colour.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Builds a time from whole days since the clock's epoch plus a time of day, folded to seconds
// before the milliseconds go on. utc(20'000, 9, 5, 7) is (20,000 × 24 + 9) hours, then × 60 + 5
// minutes, then × 60 + 7 = 1,728,032,707 seconds.
Clock::WallTime utc(int64_t day, int h, int m, int s, int ms = 0)
{
    return Clock::WallTime(std::chrono::milliseconds((((day * 24 + h) * 60 + m) * 60 + s) * 1000LL + ms));
}

} // namespace

// A request is free-form JSON, so each field may be a string, a number, a boolean, null or absent.
// pendingLine must still give a whole row: a null or absent field reads as empty text, and an
// amount that is no number as $0.00.
TEST(PortfolioTexts, PendingRequestRowsAndHeader)
{
    struct Case {
        const char* request;
        const char* main;
        const char* status;
    };
    // Amounts here carry no thousands separators: 1234567.891 reads $1234567.89, where moneyText
    // gives $1,234,567.89 for the same figure. The spaces at the ends of the main part belong to
    // the text, also when the chain is empty.
    const Case cases[] = {
        {R"({})", "•   · $0.00 ", "()"},
        {R"({"source_chain":"bsc","amount_usdt":"125.5","status":"pending"})", "•  bsc · $125.50 ", "(pending)"},
        {R"({"source_chain":56,"amount_usdt":12.5,"status":2})", "•  56 · $12.50 ", "(2)"},
        {R"({"source_chain":null,"amount_usdt":null,"status":null})", "•   · $0.00 ", "()"},
        {R"({"source_chain":"arb","amount_usdt":"lots","status":true})", "•  arb · $0.00 ", "(true)"},
        {R"({"source_chain":"arb","amount_usdt":"","status":"queued"})", "•  arb · $0.00 ", "(queued)"},
        {R"({"source_chain":"arb","amount_usdt":false,"status":"queued"})", "•  arb · $0.00 ", "(queued)"},
        {R"({"source_chain":"arb","amount_usdt":1234567.891,"status":"queued"})", "•  arb · $1234567.89 ", "(queued)"},
    };
    for (const Case& c : cases) {
        const auto line = pendingLine(Json::parse(c.request));
        EXPECT_EQ(line.main, QString::fromUtf8(c.main)) << c.request;
        EXPECT_EQ(line.status, QString::fromUtf8(c.status)) << c.request;
    }
    EXPECT_EQ(pendingHeader(1), "1 pending withdrawal request");
    EXPECT_EQ(pendingHeader(2), "2 pending withdrawal requests");
    EXPECT_EQ(pendingHeader(6), "6 pending withdrawal requests");
    EXPECT_EQ(pendingLinesShown, 5);
    // valueText takes a pointer, so a null one stands for a field that is not there and gives
    // empty text instead of being dereferenced.
    EXPECT_EQ(valueText(nullptr), "");
    // A list is joined by commas without spaces or brackets, as JavaScript turns an array into a
    // string.
    const Json list = Json::parse("[1,2]");
    EXPECT_EQ(valueText(&list), "1,2");
}

TEST(PortfolioTexts, ThePendingBannerCountsEveryRequestAndListsTheFirstFive)
{
    // Request i is named chain i and carries the amount i, so a row in the wrong place shows in
    // both its name and its figure. Counting from 1 is why the row at index i is compared with i +
    // 1 below.
    auto requests = [](int count) {
        JsonArray out;
        for (int i = 1; i <= count; ++i)
            out.push_back(Json::objectOf({{"source_chain", "chain" + std::to_string(i)}, {"amount_usdt", i}, {"status", "pending"}}));
        return out;
    };
    struct Case {
        int requests;
        const char* header;
        std::size_t lines;
    };
    // The counts sit on both sides of each change: 0 has no header, note or rows, 1 takes the
    // singular, 5 is the last count listed in full, and from 6 on the header counts more requests
    // than there are rows.
    for (const Case& c : {Case{0, "", 0}, Case{1, "1 pending withdrawal request", 1}, Case{2, "2 pending withdrawal requests", 2},
                          Case{5, "5 pending withdrawal requests", 5}, Case{6, "6 pending withdrawal requests", 5},
                          Case{40, "40 pending withdrawal requests", 5}}) {
        const PendingTexts texts = pendingTexts(requests(c.requests));
        EXPECT_EQ(texts.header, c.header) << c.requests;
        // This must stop the test on a mismatch, since the loop below indexes up to the expected
        // count and would read past the end of a shorter list.
        ASSERT_EQ(texts.lines.size(), c.lines) << c.requests;
        // In the portal's order.
        for (std::size_t i = 0; i < c.lines; ++i)
            EXPECT_EQ(texts.lines[i].main, QStringLiteral("•  chain%1 · $%1.00 ").arg(i + 1)) << c.requests;
        // Which figures wait for the requests: the portal counts a withdrawal once it is paid out.
        EXPECT_EQ(texts.note, c.requests == 0   ? ""
                              : c.requests == 1 ? "Holdings and Withdraw's Available still include this request until it is paid out."
                                                : "Holdings and Withdraw's Available still include these requests until they are paid out.")
            << c.requests;
    }
}

TEST(PortfolioTexts, MoneyTextsAndTheLastUpdatedLine)
{
    struct Case {
        double amount;
        const char* ordinary;
        const char* precise;
    };
    // The precise form adds digits as the amount shrinks: 5797.3 keeps two, 0.5 gets four, 0.004
    // and 0 get six. The size counts, not the sign, so -12.5 keeps two. NaN and infinity read as
    // zero in both forms.
    for (const Case& c : {Case{0, "$0.00", "$0.000000"}, Case{5797.3, "$5,797.30", "$5,797.30"},
                          Case{1234567.891, "$1,234,567.89", "$1,234,567.89"}, Case{0.004, "$0.00", "$0.004000"},
                          Case{0.5, "$0.50", "$0.5000"}, Case{-12.5, "$-12.50", "$-12.50"}, Case{notANumber, "$0.00", "$0.000000"},
                          Case{std::numeric_limits<double>::infinity(), "$0.00", "$0.000000"}}) {
        EXPECT_EQ(moneyText(c.amount), c.ordinary) << c.amount;
        EXPECT_EQ(moneyText(c.amount, true), c.precise) << c.amount;
    }
    // Without a time there is no line at all, rather than one with a placeholder.
    EXPECT_EQ(lastUpdatedLine(std::nullopt), std::nullopt);
    EXPECT_EQ(lastUpdatedLine(utc(20'000, 9, 5, 7)), "Last Updated: 09:05:07 UTC");
    // The half second is dropped, and the hour stays on the 24-hour clock.
    EXPECT_EQ(lastUpdatedLine(utc(20'000, 21, 0, 0, 500)), "Last Updated: 21:00:00 UTC");
}

TEST(PortfolioTexts, StatGridFiguresInTileOrderWithTheirSublines)
{
    using VantriPortfolio::Stats;
    // The arguments do not follow the tiles: savings come third here but fill the fourth tile, and
    // fees the fifth. The buffer fills no tile; it only feeds the subline, so the third tile stays
    // at $0.00 even with a buffer of 25. Fields not set here keep their defaults.
    auto stats = [](double net, double deployed, double savings, double fees, double buffer, std::vector<VantriPortfolio::FeeAprItem> items) {
        Stats s;
        s.netDepositsUsd = net;
        s.capitalDeployedUsd = deployed;
        s.executionSavingsUsd = savings;
        s.feesEarnedUsd = fees;
        s.repositionBufferUsd = buffer;
        s.feeAprItems = std::move(items);
        return s;
    };
    struct Case {
        const char* name;
        Stats stats;
        std::array<const char*, statTiles> values;
        // Empty means that no subline is expected, which differs from expecting an empty text.
        std::optional<const char*> buffer;
        std::vector<FeeLine> fees;
    };
    const Case cases[] = {
        {"nothing", stats(0, 0, 0, 0, 0, {}), {"$0.00", "$0.00", "$0.00", "$0.00", "$0.000000"}, std::nullopt, {}},
        // The fees alone take the precise form: more digits for small amounts.
        {"small fees", stats(1500, 1025, 12.5, 0.5, 25, {}), {"$1,500.00", "$1,025.00", "$0.00", "$12.50", "$0.5000"}, "$25.00", {}},
        {"tiny fees", stats(10, 10, 0.004, 0.004, 0.01, {}), {"$10.00", "$10.00", "$0.00", "$0.00", "$0.004000"}, "$0.01", {}},
        {"large figures", stats(1234567.891, 2e6, 0, 1234.5, -3, {}),
         {"$1,234,567.89", "$2,000,000.00", "$0.00", "$0.00", "$1,234.50"}, std::nullopt, {}},
        {"a buffer that is not a number", stats(0, 0, 0, 0, notANumber, {}), {"$0.00", "$0.00", "$0.00", "$0.00", "$0.000000"},
         std::nullopt, {}},
        {"named fee APRs in their order", stats(0, 0, 0, 0, 0, {{12.345, "Ultra Capital Safe"}, {8, "Brisel"}}),
         {"$0.00", "$0.00", "$0.00", "$0.00", "$0.000000"}, std::nullopt, {{"Ultra Capital Safe", "12.35%"}, {"Brisel", "8.00%"}}},
    };
    for (const Case& c : cases) {
        const StatTexts texts = statTexts(c.stats);
        for (int i = 0; i < statTiles; ++i) EXPECT_EQ(texts.values[i], c.values[i]) << c.name << " tile " << i;
        // The expected text is turned into a QString only when there is one, as an empty optional
        // must not be dereferenced. Comparing optionals also catches a subline that appears where
        // none belongs.
        EXPECT_EQ(texts.bufferAmount, c.buffer ? std::optional<QString>(*c.buffer) : std::nullopt) << c.name;
        EXPECT_EQ(texts.fees, c.fees) << c.name;
    }
}

// The first count is of positions, the second of distinct strategies. Of the five positions below,
// the brisel-seeker one is left out of both, which leaves four positions in two strategies,
// ultra-safe and capital-safe.
TEST(PortfolioTexts, TabCountsLeaveOutTheVault)
{
    EXPECT_EQ(tabCounts({}), (TabCounts{0, 0}));
    EXPECT_EQ(tabCounts({position("ultra-safe"), position("capital-safe"), position("ultra-safe"),
                         position("brisel-seeker"), position("capital-safe")}),
              (TabCounts{4, 2}));
    // A holder of the vault alone gets zeros in both tabs.
    EXPECT_EQ(tabCounts({position("brisel-seeker")}), (TabCounts{0, 0}));
}

TEST(PortfolioTexts, StatGridSublines)
{
    // The subline needs an amount above zero. Zero, a negative buffer and NaN all fail that and
    // give no subline, while a single cent already shows.
    EXPECT_EQ(repositionSubline(0), std::nullopt);
    EXPECT_EQ(repositionSubline(-3), std::nullopt);
    EXPECT_EQ(repositionSubline(notANumber), std::nullopt);
    EXPECT_EQ(repositionSubline(0.01), "$0.01");
    EXPECT_EQ(repositionSubline(1500.5), "$1,500.50");
    EXPECT_EQ(percentText(12.345), "12.35%");
    EXPECT_EQ(percentText(8), "8.00%");
}

TEST(PortfolioTexts, ShareBarsAndTotals)
{
    // The width is the share of an 80-wide bar, held between 1.6 (2 % of it) and 80, so a tiny
    // share stays visible and one above 1 does not overflow. NaN must end at the floor too, though
    // std::clamp alone would hand it back unchanged.
    EXPECT_DOUBLE_EQ(shareBarWidth(0), 1.6);
    EXPECT_DOUBLE_EQ(shareBarWidth(-2), 1.6);
    EXPECT_DOUBLE_EQ(shareBarWidth(notANumber), 1.6);
    EXPECT_DOUBLE_EQ(shareBarWidth(0.5), 40);
    EXPECT_DOUBLE_EQ(shareBarWidth(1), 80);
    EXPECT_DOUBLE_EQ(shareBarWidth(1.7), 80);
    // The total is what each position's amount is divided by, so it falls back to 1 when nothing
    // is deployed and the shares become 0 instead of 0/0. With 30 and 70 the total is 100, and the
    // first share, 0.3, fills 24 of the 80.
    EXPECT_DOUBLE_EQ(shareTotal({position("a", 0), position("b", 0)}), 1);
    EXPECT_DOUBLE_EQ(shareTotal({}), 1);
    EXPECT_DOUBLE_EQ(shareTotal({position("a", 30), position("b", 70)}), 100);
}

TEST(PortfolioTexts, PoolIconAndBadgeLetters)
{
    struct Case {
        const char* pair;
        const char* first;
        const char* second;
    };
    // Each side of the slash gives its first character in the case it has; a missing first side
    // becomes "?" and a missing second "·". The 𝕏 takes two UTF-16 units in a QString, so taking a
    // single QChar would cut it in half.
    for (const Case& c : {Case{"ETH/USDC", "E", "U"}, Case{"ETH", "E", "·"}, Case{"/USDC", "?", "U"}, Case{"", "?", "·"},
                          Case{"eth/usdc", "e", "u"}, Case{"ETH/", "E", "·"}, Case{"é/𝕏Y", "é", "𝕏"}})
        EXPECT_EQ(poolLetters(QString::fromUtf8(c.pair)), (PoolLetters{QString::fromUtf8(c.first), QString::fromUtf8(c.second)}))
            << c.pair;
    EXPECT_EQ(badgeLetter(""), "?");
    EXPECT_EQ(badgeLetter("BNB Chain"), "B");
    // The dash is the label sourceMeta gives an empty name, and it must pass through as its own
    // badge letter.
    EXPECT_EQ(badgeLetter(QString::fromUtf8("—")), QString::fromUtf8("—"));
}

TEST(PortfolioTexts, SourceChipsNameTheNetworkAndTheExchange)
{
    struct Case {
        const char* dex;
        const char* network;
        const char* networkLabel;
        const char* exchangeLabel;
        const char* networkColour;
    };
    // Names are matched whatever their case, and "eth" is known as Ethereum. A network that is not
    // known, such as "arb", is shown in capitals with the grey #6B7385, while an exchange that is
    // not known keeps its spelling. Empty names become a dash.
    for (const Case& c : {Case{"uniswap", "arbitrum", "Arbitrum", "Uniswap", "#28A0F0"},
                          Case{"PancakeSwap", "BSC", "BSC", "PancakeSwap", "#F3BA2F"},
                          Case{"uniswap", "arb", "ARB", "Uniswap", "#6B7385"},
                          Case{"MyDex", "eth", "Ethereum", "MyDex", "#627EEA"}, Case{"", "", "—", "—", "#6B7385"}}) {
        const SourceMeta meta = sourceMeta(c.dex, c.network);
        EXPECT_EQ(meta.network.label, c.networkLabel) << c.network;
        EXPECT_EQ(meta.exchange.label, c.exchangeLabel) << c.dex;
        EXPECT_EQ(meta.network.color, c.networkColour) << c.network;
    }
}

TEST(PortfolioTexts, AprColoursTextsAndCounts)
{
    test::qtApp();
    // Each band includes its lower limit: below 5 is dim, 5 up to 15 plain, 15 up to 100 green,
    // and 100 or more orange. Negative rates and NaN fall in the dim band.
    EXPECT_EQ(aprColor(4.99), Theme::Portal::text3());
    EXPECT_EQ(aprColor(5), Theme::Portal::text());
    EXPECT_EQ(aprColor(14.99), Theme::Portal::text());
    EXPECT_EQ(aprColor(15), Theme::Portal::green());
    EXPECT_EQ(aprColor(99.99), Theme::Portal::green());
    EXPECT_EQ(aprColor(100), Theme::Portal::orange2());
    EXPECT_EQ(aprColor(notANumber), Theme::Portal::text3());
    EXPECT_EQ(aprText(12.345, "ETH/USDC").text, "12.35%");
    EXPECT_EQ(aprColor(-1), Theme::Portal::text3());
    EXPECT_EQ(positionCount(1), "1 position");
    EXPECT_EQ(positionCount(3), "3 positions");
    EXPECT_EQ(lineCount(1), "(1 line)");
    EXPECT_EQ(lineCount(0), "(0 lines)");
    EXPECT_EQ(lineCount(3), "(3 lines)");
    // An id without a colour of its own gets the dim text colour, so a strategy new to the portal
    // still draws a bar.
    EXPECT_EQ(strategyBarColor("no-such-strategy"), Theme::Portal::text3());
}

TEST(PortfolioTexts, StrategyRouteIsOneEncodedSegment)
{
    // The id must stay one path segment. An unescaped slash would start another segment, "?" a
    // query and "#" a fragment; in "../settings" the dots may stay, since the encoded slash no
    // longer separates them. Other letters are encoded by their UTF-8 bytes, so ü becomes %C3%BC.
    EXPECT_EQ(strategyRoute("ultra-safe"), "/vantri/strategy/ultra-safe");
    EXPECT_EQ(strategyRoute("a/b"), "/vantri/strategy/a%2Fb");
    EXPECT_EQ(strategyRoute("../settings"), "/vantri/strategy/..%2Fsettings");
    EXPECT_EQ(strategyRoute("x?y#z"), "/vantri/strategy/x%3Fy%23z");
    EXPECT_EQ(strategyRoute("two words"), "/vantri/strategy/two%20words");
    EXPECT_EQ(strategyRoute("ünï"), "/vantri/strategy/%C3%BCn%C3%AF");
    // The display name travels beside the route, under this key, because the path holds only the
    // id.
    EXPECT_EQ(strategyRouteState("Ultra Safe").value("strategyName").toString(), "Ultra Safe");
    // The word brings its own leading space, so it can follow the count directly.
    EXPECT_EQ(poolsWord(1), " pool");
    EXPECT_EQ(poolsWord(4), " pools");
    EXPECT_EQ(poolsWord(0), " pools");
    EXPECT_EQ(pctText(100), "100%");
    EXPECT_EQ(pctText(0), "0%");
    // NaN is a dash in the text but 0 in the fraction below, which has to remain a number between
    // 0 and 1.
    EXPECT_EQ(pctText(notANumber), "—");
    EXPECT_DOUBLE_EQ(pctFraction(100), 1);
    EXPECT_DOUBLE_EQ(pctFraction(250), 1);
    EXPECT_DOUBLE_EQ(pctFraction(-5), 0);
    EXPECT_DOUBLE_EQ(pctFraction(notANumber), 0);
}

TEST(PortfolioTexts, MaturityFiguresFacesAndLook)
{
    struct Case {
        double age;
        int percent;
        const char* ageShort;
        const char* ageLong;
    };
    // Fifty days are 100 %, and older ages stay there. The percentage is rounded but the days are
    // cut: 12.7 days are 25.4 %, shown as 25 % and 12 days, and 0.25 days are 0.5 %, shown as 1 %
    // and 0 days.
    for (const Case& c : {Case{0, 0, "0d", "0 days"}, Case{1, 2, "1d", "1 day"}, Case{0.25, 1, "0d", "0 days"},
                          Case{12.7, 25, "12d", "12 days"}, Case{50, 100, "50d", "50 days"}, Case{80, 100, "80d", "80 days"},
                          Case{notANumber, 0, "0d", "0 days"}}) {
        const auto f = maturityFigures(c.age, 8, 8);
        EXPECT_EQ(f.percent, c.percent) << c.age;
        EXPECT_EQ(f.ageShort, c.ageShort) << c.age;
        EXPECT_EQ(f.ageLong, c.ageLong) << c.age;
    }
    // An average above the top rate makes the top read "Dynamic": 8.5 over 7 does, 7 over 7 does
    // not. A top of 0 therefore counts as dynamic under any positive average.
    auto dynamic = maturityFigures(3, 8.5, 7);
    EXPECT_TRUE(dynamic.dynamic);
    EXPECT_EQ(dynamic.topApr, "Dynamic");
    EXPECT_EQ(dynamic.avgApr, "8.50");
    auto equal = maturityFigures(3, 7, 7);
    EXPECT_FALSE(equal.dynamic);
    EXPECT_EQ(equal.topApr, "7.00");
    EXPECT_TRUE(maturityFigures(3, 6.2, 0).dynamic); // the Brisel view
    // No comparison with NaN holds, so a missing top is not dynamic and is written as 0.00.
    auto noTop = maturityFigures(3, 6.2, notANumber);
    EXPECT_FALSE(noTop.dynamic);
    EXPECT_EQ(noTop.topApr, "0.00");

    // Pending, the first argument, wins whatever the number is. Otherwise a number of 0 or less
    // shows nothing at all, and the last argument only picks between the pill and the card.
    EXPECT_EQ(maturityFace(false, 0, true), MaturityFace::none);
    EXPECT_EQ(maturityFace(false, -1, false), MaturityFace::none);
    EXPECT_EQ(maturityFace(true, 3, true), MaturityFace::pendingPill);
    EXPECT_EQ(maturityFace(true, 0, false), MaturityFace::pendingCard);
    EXPECT_EQ(maturityFace(false, 2, true), MaturityFace::pill);
    EXPECT_EQ(maturityFace(false, 2, false), MaturityFace::card);

    // With the first two flags set, the third changes nothing. With the first one clear, the third
    // raises both figures, and clearing the second raises them as well. The first figure is
    // absent, not zero, in each case with the first flag set.
    EXPECT_EQ(shellLook(true, true, false), (ShellLook{std::nullopt, 0.22}));
    EXPECT_EQ(shellLook(true, true, true), (ShellLook{std::nullopt, 0.22}));
    EXPECT_EQ(shellLook(true, false, true), (ShellLook{std::nullopt, 0.32}));
    EXPECT_EQ(shellLook(false, true, false), (ShellLook{0.14, 0.32}));
    EXPECT_EQ(shellLook(false, true, true), (ShellLook{0.22, 0.5}));
    EXPECT_EQ(shellLook(false, false, false), (ShellLook{0.28, 0.55}));
    EXPECT_EQ(shellLook(false, false, true), (ShellLook{0.4, 0.85}));
}
