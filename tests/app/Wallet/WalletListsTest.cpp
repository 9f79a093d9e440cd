// The wallet home's list models: their rows, the texts each role gives, and that a new list
// changes only the rows that differ.
#include <gtest/gtest.h>

#include <QLocale>

#include "QtTestApp.hpp"
#include "Views/Wallet/ActivityListModel.hpp"
#include "Views/Wallet/TokenListModel.hpp"
#include "WalletLocales.hpp"

using namespace kovra;

namespace {

// The text has to be valid JSON with an array at the top. The array is returned by value, so a
// test can change its own copy and hand it in as the next list.
JsonArray list(const char* text)
{
    return *Json::parse(text).array();
}

// Counts the signals that would touch rows on screen.
struct Touches {
    // Splits the signals into those that repaint rows and those that change which rows exist or
    // where they are. The counts add up over the object's life and are not cleared between two
    // updates.
    explicit Touches(QAbstractItemModel& model)
    {
        // One dataChanged signal may cover a range. It is spread into single rows, so a signal for
        // rows 0 to 2 counts as three changed rows and an overly wide update is noticed.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& a, const QModelIndex& b) {
            for (int row = a.row(); row <= b.row(); ++row) changed.push_back(row);
        });
        // Inserted and removed have the same signature and can share a loop. rowsMoved has other
        // parameters and needs its own connection.
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
            QObject::connect(&model, signal, [this] { ++structural; });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, [this] { ++structural; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { ++structural; });
    }
    std::vector<int> changed;
    int structural = 0;
};

// Two native tokens have an empty address, so the address alone cannot tell them apart. The third
// token has no name, which tests the fallback to its symbol.
constexpr const char* tokens = R"([
  {"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,"usdRate":2000,"networkSymbol":"ETH"},
  {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b8","balance":100,"usdRate":1,"networkSymbol":"ETH"},
  {"name":"","symbol":"BNB","isNative":true,"tokenAddress":"","balance":2,"usdRate":0.5,"networkSymbol":"BNB"}
])";

class WalletLists : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
    // Fixes the separators in texts such as "$3,000.00", so the result does not depend on the
    // machine's locale.
    test::GroupingLocale english{"en_US"};
};

} // namespace

TEST_F(WalletLists, TokenRowsGiveTheRowTexts)
{
    TokenListModel model;
    model.setTokens(list(tokens));
    ASSERT_EQ(model.rowCount(), 3);
    // A native token's key is built from texts in place of its missing address. Any other token's
    // key has the address in small letters, so "0xA0b8" and "0xa0b8" mean the same row.
    EXPECT_EQ(model.key(0), "native:ETH:ETH");
    EXPECT_EQ(model.key(1), "0xa0b8:ETH");
    struct Case {
        int row;
        int role;
        const char* text;
    };
    // The dollar value is balance times rate: 1.5 × 2000 gives $3,000.00, and 2 × 0.5 gives $1.00.
    // The balance of 1.5 is shown with four decimals. Row 2 has an empty name and shows its
    // symbol, "BNB".
    const Case cases[] = {
        {0, Qt::DisplayRole, "Ether"},           {0, Qt::AccessibleTextRole, "Ether"},
        {0, TokenListModel::usdRole, "$3,000.00"}, {0, TokenListModel::balanceRole, "1.5000"},
        {1, TokenListModel::subtitleRole, "ETH \u00B7 USDC"}, {2, Qt::DisplayRole, "BNB"},
        {2, TokenListModel::usdRole, "$1.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(model.index(c.row).data(c.role).toString(), QString::fromUtf8(c.text)) << c.row << " " << c.role;
    EXPECT_EQ(model.roleNames().value(TokenListModel::usdRole), "usd");
}

TEST_F(WalletLists, OneNewRateChangesOneTokenRowAndAnIdenticalListNone)
{
    TokenListModel model;
    model.setTokens(list(tokens));
    Touches touches(model);
    // The list is parsed again, so these are new objects with equal content. The model has to
    // compare values to find that nothing changed.
    model.setTokens(list(tokens));
    EXPECT_TRUE(touches.changed.empty());
    EXPECT_EQ(touches.structural, 0);

    JsonArray next = list(tokens);
    // 100 × 1.01 gives the $101.00 expected below. The keys stay the same, so this is a change
    // within row 1 and not a removal and an insertion.
    next[1].set("usdRate", 1.01);
    model.setTokens(next);
    EXPECT_EQ(touches.changed, std::vector<int>{1});
    EXPECT_EQ(touches.structural, 0);
    EXPECT_EQ(model.index(1).data(TokenListModel::usdRole).toString(), "$101.00");

    // A token that moves up the list by value moves; nothing else is touched.
    std::swap(next[0], next[1]);
    model.setTokens(next);
    // The counts were not cleared, so the single 1 is still the rate change from before and the
    // move added no repaint. One structural signal means a real move; a removal with an insertion
    // would have counted two.
    EXPECT_EQ(touches.changed, std::vector<int>{1});
    EXPECT_EQ(touches.structural, 1);
    EXPECT_EQ(model.key(0), "0xa0b8:ETH");
}

TEST_F(WalletLists, ActivityRowsAreDaysAndRecordsUpToTheLimit)
{
    const JsonArray records = list(R"([
      {"id":"0xaaa","hash":"0xaaa","type":"transfer-native-token","txStatus":"confirmed","from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8"},
      {"id":"local-2","type":"swap","from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":""},
      {"id":"0xccc","hash":"0xccc","type":"transfer-token","txStatus":"pending","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8"}
    ])");
    // The numbers are positions in records. The first day takes records 0 and 2, so the rows do
    // not follow the order of the records.
    const std::vector<WalletDates::DayGroup> groups = {{"Today", {0, 2}}, {"Dec 14, 2026", {1}}};
    ActivityListModel model;
    model.setHistory(records, groups, 100);
    // Two day labels and three records make five rows.
    ASSERT_EQ(model.rowCount(), 5);
    const char* keys[] = {"day:Today", "tx:0xaaa", "tx:0xccc", "day:Dec 14, 2026", "tx:local-2"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(model.key(i), keys[i]);
    EXPECT_TRUE(model.isDay(0));
    EXPECT_FALSE(model.isDay(1));
    EXPECT_EQ(model.index(0).data().toString(), "Today");
    EXPECT_TRUE(model.index(0).data(ActivityListModel::isDayRole).toBool());
    // The type's hyphens are shown as spaces.
    EXPECT_EQ(model.index(1).data().toString(), "transfer native token");
    EXPECT_EQ(model.index(1).data(Qt::AccessibleTextRole).toString(), "transfer native token");
    EXPECT_EQ(model.index(1).data(ActivityListModel::counterpartyRole).toString(), "0x709979...dc79C8");
    EXPECT_EQ(model.index(1).data(ActivityListModel::statusRole).toString(), "confirmed");
    // Row 4 is record 1, which has no txStatus; a missing status is shown as "unknown".
    EXPECT_EQ(model.index(4).data(ActivityListModel::statusRole).toString(), "unknown");

    // The limit counts records, not day labels; a label whose records are all left out goes too.
    model.setHistory(records, groups, 2);
    // A limit of 2 is used up by records 0 and 2, which leaves "Today" and two rows; the second
    // day is dropped with its label. A limit of 1 leaves "Today" and one row.
    EXPECT_EQ(model.rowCount(), 3);
    model.setHistory(records, groups, 1);
    EXPECT_EQ(model.rowCount(), 2);

    // A settled transfer changes its own row only.
    model.setHistory(records, groups, 100);
    Touches touches(model);
    model.setHistory(records, groups, 100);
    EXPECT_TRUE(touches.changed.empty());
    JsonArray settled = records;
    // Record 2 stands in row 2: the label is row 0, record 0 is row 1, and record 2 follows as the
    // second of its day.
    settled[2].set("txStatus", "confirmed");
    model.setHistory(settled, groups, 100);
    EXPECT_EQ(touches.changed, std::vector<int>{2});
    EXPECT_EQ(touches.structural, 0);
}
