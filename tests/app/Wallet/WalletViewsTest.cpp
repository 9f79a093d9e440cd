// The wallet home and the transaction details as a person uses them: the real widgets offscreen,
// clicked and read, over the scripted engine, real storage and the stand-in's portfolio route.
#include <gtest/gtest.h>

#include <algorithm>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTest>

#include "App/RouteState.hpp"
#include "Backend/PortfolioClient.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/TokenRow.hpp"
#include "Views/Wallet/ActivityRow.hpp"
#include "Views/Wallet/TransactionDetailsModel.hpp"
#include "Views/Wallet/TransactionDetailsView.hpp"
#include "Views/Wallet/WalletHomeModel.hpp"
#include "Views/Wallet/WalletHomeView.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/TransactionStore.hpp"
#include "Wallet/WalletTexts.hpp"
#include "WalletLocales.hpp"
#include "WalletSupport.hpp"

using namespace kovra;
using test::until;

namespace {

// Each test prepares its data first (token rows in the engine script, records or networks in
// storage), then unlocks the bench, builds a view and runs the event loop with `until` before
// reading labels or clicking. A click goes through the widget to its model and ends in the shell's
// path, route state or alert, which is where the tests check it. Loads end off the main thread and
// reach it through the event loop, so what is read before the loop turns is the state before
// loading. The history below has a native transfer with an amount, a swap with neither status nor
// recipient, and a pending transfer on chain 56.
constexpr const char* history = R"([
  {"id":"0xaaa","hash":"0xaaa","type":"transfer-native-token","txStatus":"confirmed","chainId":1,
   "amount":"1500000000000000000","decimals":18,"symbol":"ETH",
   "from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
   "timestamp":1797117402123},
  {"id":"local-2","type":"swap","chainId":1,"from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"",
   "timestamp":1797000000000},
  {"id":"0xccc","hash":"0xccc","type":"transfer-token","txStatus":"pending","chainId":56,
   "from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"0x70997970C51812dc3A010C7d01b50e0d17dc79C8",
   "timestamp":1797117000000}
])";

// Compares the whole title and returns the first match, hidden buttons included, so a caller can
// find a button and then test its visibility apart. The result is null when no button has that
// title. Callers that use it unchecked depend on the button existing.
Button* buttonTitled(QWidget& root, const QString& title)
{
    for (auto* button : root.findChildren<Button*>())
        if (button->text() == title) return button;
    return nullptr;
}

// Matches a label's whole text, so "To" is not found inside a longer label. A hidden match is
// passed over and the search goes on, which keeps text on a tab that is not showing from counting.
// `isVisibleTo` asks about visibility relative to the root, not whether the window itself is on
// screen.
bool showsText(QWidget& root, const QString& text)
{
    for (auto* label : root.findChildren<QLabel*>())
        if (label->text() == text && label->isVisibleTo(&root)) return true;
    return false;
}

class WalletViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The portal lives as long as the process, so its reply is set again here and no test
        // inherits another's. With no assets from it, the expected totals follow from the scripted
        // rows alone.
        test::services().portfolio("[]");
        bench.script->setRows("1", R"([
          {"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,"usdRate":2000},
          {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","balance":100,"usdRate":1}
        ])");
        bench.script->setRows("56", "[]");
        bench.model->hub().portfolio()->clearCache();
    }
    // Returns while the first load may still be running, so a test waits for `isLoading` to turn
    // false before reading tokens. The account has to be unlocked before this call. The fixed size
    // gives the layout room to place rows and buttons where simulated clicks can reach them.
    std::unique_ptr<WalletHomeView> homeView()
    {
        auto view = std::make_unique<WalletHomeView>(new WalletHomeModel(*bench.host, bench.homeEnvironment(warm)));
        view->resize(1000, 900);
        view->show();
        return view;
    }

    // Declared first so the locale is in place before the bench or a widget formats anything; the
    // expected amounts such as "$3,100.00" need its digit grouping.
    test::GroupingLocale english{"en_US"};
    test::WalletBench bench;
    WarmTokens warm{{&bench.clock, &bench.timers, &bench.pool}};
};

} // namespace

TEST_F(WalletViewsTest, TheHomeShowsTheAccountItsTotalAndTokens)
{
    bench.unlock();
    auto view = homeView();
    // Placeholders first.
    EXPECT_FALSE(view->findChildren<Skeleton*>().isEmpty());
    // This is the first turn of the event loop after the view was made, so the placeholders had to
    // be checked before it.
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    QApplication::processEvents();

    EXPECT_TRUE(showsText(*view, "Main"));
    // The total is 1.5 × 2000 + 100 × 1 = 3100.
    EXPECT_TRUE(showsText(*view, "$3,100.00"));
    EXPECT_TRUE(showsText(*view, "Token Portfolio"));
    auto rows = view->findChildren<TokenRow*>();
    // Ether is worth 3000 and USD Coin 100, so index 0 below is the native coin with an empty
    // contract address and index 1 is the token with a contract.
    ASSERT_EQ(rows.size(), 2);
    // Only a contract offers "Copy Contract".
    EXPECT_EQ(rows[0]->contextMenuPolicy(), Qt::DefaultContextMenu);
    EXPECT_EQ(rows[1]->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_NE(buttonTitled(*view, "Import Token"), nullptr);
    // The button exists on the token tab too, but stays hidden there.
    EXPECT_FALSE(buttonTitled(*view, "Export CSV")->isVisibleTo(view.get()));

    // A row opens the send form with its token.
    bench.model->shell().go("/wallet");
    QTest::mouseClick(rows[1], Qt::LeftButton);
    EXPECT_EQ(bench.model->shell().path(), "/wallet/send");
    // The route state carries the token's record itself, so the send form knows which row was
    // clicked.
    EXPECT_EQ(*RouteState::record(bench.model->shell().routeState(), "token")->find("name"), Json("USD Coin"));
    for (const char* title : {"Send", "Receive", "Swap"}) {
        // Going back to the home path each time makes the check below prove that this click, not
        // an earlier one, left it.
        bench.model->shell().go("/wallet");
        QTest::mouseClick(buttonTitled(*view, title), Qt::LeftButton);
        EXPECT_NE(bench.model->shell().path(), "/wallet") << title;
    }
    bench.model->shell().go("/wallet");
    QTest::mouseClick(view->findChild<WalletAddressPill*>(), Qt::LeftButton);
    EXPECT_EQ(bench.model->shell().path(), "/wallet/accounts");
}

// A refresh updates the token rows in place: the same list keeps every row; a new rate shows in
// the row that was there (the same widget, which opens the send form with the new record); a
// token gone takes its row with it, a new one gets a row, and the rows stand in the list's order.
TEST_F(WalletViewsTest, ARefreshUpdatesTheTokenRowsInPlace)
{
    bench.unlock();
    auto view = homeView();
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    QApplication::processEvents();
    // These are the widget pointers in child order. Comparing later lists with this one tells
    // whether rows were kept, since a rebuilt row would have another address even with the same
    // text.
    const auto before = view->findChildren<TokenRow*>();
    ASSERT_EQ(before.size(), 2);
    auto usdOf = [](TokenRow* row) { return row->findChild<QLabel*>(QStringLiteral("usd"))->text(); };
    // Hidden rows are skipped because a row taken out of the list can remain a child of the view
    // until its deferred deletion is delivered.
    auto named = [&](const QString& name) -> TokenRow* {
        for (TokenRow* row : view->findChildren<TokenRow*>())
            if (row->accessibleName() == name && !row->isHidden()) return row;
        return nullptr;
    };
    // The shown rows' names from the top, and the names of the model's tokens in order.
    auto shownOrder = [&] {
        auto rows = view->findChildren<TokenRow*>();
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](TokenRow* row) { return row->isHidden(); }), rows.end());
        // `findChildren` follows the order of the object tree, not the screen, so the rows are
        // sorted by vertical position. `y()` is relative to the parent, so this works for rows
        // that share one parent.
        std::sort(rows.begin(), rows.end(), [](TokenRow* a, TokenRow* b) { return a->y() < b->y(); });
        QStringList names;
        for (TokenRow* row : rows) names << row->accessibleName();
        return names;
    };
    auto listOrder = [&] {
        QStringList names;
        // Titles come from the same function the rows use for their texts, so both lists can be
        // compared as strings.
        for (const Json& token : view->model().tokens()) names << TokenRow::texts(token).title;
        return names;
    };

    view->model().refresh();
    ASSERT_TRUE(until([&] { return !view->model().isRefreshing(); }));
    QApplication::processEvents();
    // The script has not changed, so the refresh brings an equal list and the same widgets must
    // still be there in the same order.
    EXPECT_EQ(view->findChildren<TokenRow*>(), before);

    TokenRow* usdc = named("USD Coin");
    ASSERT_TRUE(usdc);
    bench.script->setRows("1", R"([
      {"name":"Ether","symbol":"ETH","isNative":true,"tokenAddress":"","balance":1.5,"usdRate":2000},
      {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","balance":100,"usdRate":1.5}
    ])");
    view->model().refresh();
    // Waiting for the text as well as the flag covers a view that redraws on a later turn than the
    // one ending the refresh. The new value is 100 × 1.5 = 150.
    ASSERT_TRUE(until([&] { return !view->model().isRefreshing() && showsText(*view, "$150.00"); }));
    // `processEvents` called from a test body, with no event loop running, does not deliver
    // deferred deletions. They are sent explicitly, so a replaced row cannot linger among the
    // children and blur the comparison below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view->findChildren<TokenRow*>(), before);
    EXPECT_EQ(usdOf(usdc), "$150.00");
    EXPECT_EQ(usdc->accessibleName(), "USD Coin");
    EXPECT_EQ(shownOrder(), listOrder());
    // The row still offers "Copy Contract", and opens the send form with the token as it is now.
    EXPECT_EQ(usdc->contextMenuPolicy(), Qt::CustomContextMenu);
    bench.model->shell().go("/wallet");
    ASSERT_TRUE(until([&] { return usdc->isVisibleTo(view.get()); }));
    QTest::mouseClick(usdc, Qt::LeftButton);
    EXPECT_EQ(bench.model->shell().path(), "/wallet/send");
    // A row that kept its first record would still hand over a rate of 1 here, even with the new
    // amount on its label.
    EXPECT_EQ(*RouteState::record(bench.model->shell().routeState(), "token")->find("usdRate"), Json(1.5));

    // Ether leaves, Dai comes, worth more than the rest.
    TokenRow* ether = named("Ether");
    ASSERT_TRUE(ether);
    // Dai is worth 5000 × 1 = 5000 against USD Coin's 100 × 1.5 = 150, so it must stand first.
    bench.script->setRows("1", R"([
      {"name":"Dai","symbol":"DAI","tokenAddress":"0x6B175474E89094C44Da98b954EedeAC495271d0F","balance":5000,"usdRate":1},
      {"name":"USD Coin","symbol":"USDC","tokenAddress":"0xA0b86991c6218b36c1d19D4a2e9Eb0cE3606eB48","balance":100,"usdRate":1.5}
    ])");
    view->model().refresh();
    ASSERT_TRUE(until([&] { return !view->model().isRefreshing() && named("Dai"); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives the layout a turn to place the new row, because `shownOrder` reads positions.
    QApplication::processEvents();
    const auto after = view->findChildren<TokenRow*>();
    EXPECT_EQ(after.size(), 2);
    EXPECT_TRUE(after.contains(usdc));
    // The Ether row may already be destroyed, so its pointer is compared here and must not be
    // dereferenced.
    EXPECT_FALSE(after.contains(ether));
    EXPECT_EQ(usdOf(usdc), "$150.00");
    EXPECT_EQ(shownOrder(), listOrder());
    EXPECT_EQ(shownOrder(), (QStringList{"Dai", "USD Coin"}));
}

TEST_F(WalletViewsTest, TheNetworkMenuSwitchesTheEngineAndAnEmptyListSaysSo)
{
    bench.unlock();
    auto view = homeView();
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    auto* menu = view->findChild<MenuButton*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), "All popular networks");
    auto actions = menu->menu()->actions();
    // One entry for all networks comes first, then the three of the bench in their order, so index
    // 2 is chain 56.
    ASSERT_EQ(actions.size(), 4);
    EXPECT_EQ(actions[0]->text(), "All popular networks");
    EXPECT_EQ(actions[2]->text(), "BNB Smart Chain");
    EXPECT_TRUE(actions[0]->isChecked());
    actions[2]->trigger();
    // Checked with no turn of the event loop after the trigger: the engine must switch at once,
    // while the list for the new network loads afterwards.
    EXPECT_EQ(bench.model->activeAccount().engine()->chainId(), "56");
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    QApplication::processEvents();
    EXPECT_EQ(menu->text(), "BNB Smart Chain");
    // The actions are asked for again because `actions` is a copy of the list taken before the
    // switch, and the menu may have been filled anew since.
    EXPECT_TRUE(menu->menu()->actions()[2]->isChecked());
    EXPECT_FALSE(menu->menu()->actions()[0]->isChecked());
    // Rows of the previous network that await deletion would otherwise still be found by the
    // emptiness check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(view->findChildren<TokenRow*>().isEmpty());
    EXPECT_TRUE(showsText(*view, "No tokens yet"));
    EXPECT_TRUE(showsText(*view, "Add a token or switch networks to see available balances."));
    EXPECT_TRUE(showsText(*view, "$0.00"));
}

TEST_F(WalletViewsTest, TheActivityTabGroupsOpensAndExports)
{
    // Stored before the view is made, so the records are there when the home reads them. The first
    // has exactly the bench clock's time and thus falls under "Today"; the pending one is 402
    // seconds older, and the swap 117,402 seconds, or about 32.6 hours, older.
    bench.stack.storage->setObject(TransactionStore::key, Json::parse(history));
    bench.unlock();
    auto view = homeView();
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));

    // Nothing recorded on the active network before the switch of the filter: all networks show.
    QTest::mouseClick(view->findChild<SegmentedPicker*>()->segment(1), Qt::LeftButton);
    // A layout shows what it adds on the next turn of the event loop: wait for the rows to be shown.
    ASSERT_TRUE(until([&] {
        auto rows = view->findChildren<ActivityRow*>();
        return !rows.isEmpty() && rows.front()->isVisibleTo(view.get());
    }));
    EXPECT_TRUE(showsText(*view, "Recent Activity"));
    EXPECT_TRUE(view->findChild<MenuButton*>()->isVisibleTo(view.get()));
    EXPECT_FALSE(buttonTitled(*view, "Refresh")->isVisibleTo(view.get()));
    auto rows = view->findChildren<ActivityRow*>();
    // The transfer on chain 56 is among the three although the engine is on chain 1.
    ASSERT_EQ(rows.size(), 3);
    // Newest first, under the day labels; the record without a status says so honestly.
    // What moved, not only the kind of record.
    EXPECT_EQ(rows[0]->titleLabel()->text(), "Sent 1.5 ETH");
    // The short form keeps the first eight characters, "0x" included, and the last six.
    EXPECT_EQ(rows[0]->counterpartyLabel()->text(), "0x709979...dc79C8");
    EXPECT_EQ(rows[0]->statusLabel()->text(), "confirmed");
    EXPECT_EQ(rows[1]->statusLabel()->text(), "pending");
    // This record has no amount or symbol, so the title falls back to its type.
    EXPECT_EQ(rows[2]->titleLabel()->text(), "swap");
    // The recipient is empty, so the row shows the sender instead.
    EXPECT_EQ(rows[2]->counterpartyLabel()->text(), "0xf39Fd6...b92266");
    EXPECT_EQ(rows[2]->statusLabel()->text(), "unknown");
    // A layout shows what it adds on a later turn of the event loop.
    EXPECT_TRUE(until([&] { return showsText(*view, "Today"); }));

    // A row opens its details with the record.
    bench.model->shell().go("/wallet");
    QTest::mouseClick(rows[2], Qt::LeftButton);
    // The swap has no hash, so its id makes the path.
    EXPECT_EQ(bench.model->shell().path(), "/wallet/tx/local-2");
    EXPECT_EQ(*RouteState::record(bench.model->shell().routeState(), "tx")->find("type"), Json("swap"));

    // Export: the dialog's answer is written whole, and the user is told.
    test::TempDir dir;
    const QString target = QString::fromStdString((dir / "history.csv").string());
    QString proposed;
    // Replaces the file dialog, which would otherwise have to be answered by a person. It has to
    // be set before the click, and the locals it captures by reference must outlive the export.
    view->model().chooseExportFile = [&](const QString& name) -> std::optional<QString> {
        proposed = name;
        return target;
    };
    QTest::mouseClick(buttonTitled(*view, "Export CSV"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
    EXPECT_EQ(proposed, "transaction-history.csv");
    EXPECT_EQ(bench.model->shell().alert()->title, "Export Complete");
    EXPECT_EQ(bench.model->shell().alert()->message, "Transaction history CSV saved.");
    const std::string text = test::readFile(target.toStdString());
    // One header line and three records make four line ends.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_NE(text.find("\"0xaaa\",\"0xaaa\",\"transfer-native-token\",\"confirmed\""), std::string::npos);

    // A failed write says why, and the file there stays as it was.
    bench.model->shell().setAlert(std::nullopt);
    // "plain" is a regular file, so a path that uses it as a directory cannot be opened. The end
    // of the expected message is the system's own text for that error.
    test::writeFile(dir / "plain", "keep");
    view->model().chooseExportFile = [&](const QString&) -> std::optional<QString> {
        return QString::fromStdString((dir / "plain" / "history.csv").string());
    };
    QTest::mouseClick(buttonTitled(*view, "Export CSV"), Qt::LeftButton);
    // This wait works because the earlier alert was cleared; left standing, it would satisfy the
    // condition before the second export had done anything.
    ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
    EXPECT_EQ(bench.model->shell().alert()->title, "Export Failed");
    EXPECT_EQ(bench.model->shell().alert()->message, "Could not save history.csv: Not a directory");
    EXPECT_EQ(test::readFile(dir / "plain"), "keep");

    // A cancelled dialog writes and says nothing.
    bench.model->shell().setAlert(std::nullopt);
    view->model().chooseExportFile = [&](const QString&) -> std::optional<QString> { return std::nullopt; };
    QTest::mouseClick(buttonTitled(*view, "Export CSV"), Qt::LeftButton);
    // A cancelled export gives no signal to wait for. Draining the pool and then the event queue
    // lets an alert raised by mistake arrive before the check.
    bench.pool.waitForDone();
    QApplication::processEvents();
    EXPECT_FALSE(bench.model->shell().alert());
}

TEST_F(WalletViewsTest, AnEmptyActivityListSaysSoAndExportsNothing)
{
    bench.unlock();
    auto view = homeView();
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    QTest::mouseClick(view->findChild<SegmentedPicker*>()->segment(1), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return showsText(*view, "No activity yet"); }));
    EXPECT_TRUE(showsText(*view, "Your transfers and swaps will appear here once transactions are recorded."));
    bool asked = false;
    view->model().chooseExportFile = [&](const QString&) -> std::optional<QString> {
        asked = true;
        return std::nullopt;
    };
    QTest::mouseClick(buttonTitled(*view, "Export CSV"), Qt::LeftButton);
    // An empty list must be noticed before a file is asked for. The alert is expected directly
    // after the click, with no wait, so this path has to stay synchronous.
    EXPECT_FALSE(asked);
    ASSERT_TRUE(bench.model->shell().alert());
    EXPECT_EQ(bench.model->shell().alert()->title, "No Activity");
    EXPECT_EQ(bench.model->shell().alert()->message, "There are no transactions to export.");
}

TEST_F(WalletViewsTest, TheDetailsPage)
{
    // Chain 777001 is not among the bench's three networks, so its name on the page has to come
    // from this stored record.
    bench.stack.storage->setObject("customNetworks", Json::parse(R"([
      {"name": "Kestrel Chain", "chainId": 777001, "symbol": "KST", "rpc": "http://127.0.0.1:9/",
       "exploreruri": "https://scan.kestrel.example/tx/"}])"));
    bench.unlock();
    // The record has no status, which the page must show as "unknown", and an empty recipient,
    // which must leave out the "To" row.
    const Json record = Json::parse(R"({"hash":"0x5c504ed432cb51138bcf09aa5e8a410dd4a1e204ef84bfed1be16dfba1b22060",
      "from":"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266","to":"","chainId":777001,"timestamp":1797117402123})");
    // No history is stored in this test, so the transaction the page shows comes from this route
    // state and not from a search for the id "x".
    bench.model->shell().go("/wallet/tx/x", false, {{"tx", RouteState::record(record)}});
    TransactionDetailsView view(new TransactionDetailsModel(*bench.host, "x", &bench.pool));
    view.resize(800, 900);
    view.show();
    ASSERT_TRUE(until([&] { return !view.model().isLoading(); }));
    QApplication::processEvents();
    EXPECT_TRUE(showsText(view, "Transaction Details"));
    EXPECT_TRUE(showsText(view, "unknown"));
    EXPECT_TRUE(showsText(view, "Kestrel Chain"));
    // The page shortens the hash to its first twelve and last ten characters; the copy button
    // below must still give the whole one.
    EXPECT_TRUE(showsText(view, "0x5c504ed432...fba1b22060"));
    EXPECT_FALSE(showsText(view, "To")); // no recipient, no row
    ASSERT_NE(buttonTitled(view, "View on Explorer"), nullptr);
    QTest::mouseClick(buttonTitled(view, "Copy Hash"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromStdString(*record.find("hash")->string()));
    ASSERT_TRUE(bench.model->shell().alert());
    EXPECT_EQ(bench.model->shell().alert()->title, "Copied");

    QTest::mouseClick(view.findChild<ArrowBackButton*>(), Qt::LeftButton);
    EXPECT_EQ(bench.model->shell().path(), "/wallet");

    // Nothing found: the empty card.
    bench.model->shell().go("/wallet/tx/0xnothing");
    // This time the route carries no record and the storage has none for the id, so loading must
    // end in the empty card rather than go on waiting.
    TransactionDetailsView missing(new TransactionDetailsModel(*bench.host, "0xnothing", &bench.pool));
    missing.show();
    ASSERT_TRUE(until([&] { return !missing.model().isLoading(); }));
    QApplication::processEvents();
    EXPECT_TRUE(showsText(missing, "No transaction data"));
    EXPECT_TRUE(showsText(missing, "The selected transaction could not be found."));
    EXPECT_EQ(buttonTitled(missing, "Copy Hash"), nullptr);
}

TEST_F(WalletViewsTest, ALongHistoryShowsAPageAtATime)
{
    JsonArray records;
    for (int i = 0; i < 150; ++i) {
        Json record = Json::emptyObject();
        record.set("id", "local-" + std::to_string(i));
        record.set("type", "transfer-token");
        record.set("from", test::demoWallet);
        record.set("chainId", 1);
        // The records are one minute apart, newest first: "local-0" has the clock's time and
        // "local-149" is 149 minutes older. The first page therefore ends with "local-99".
        record.set("timestamp", 1'797'117'402'123LL - i * 60'000LL);
        records.push_back(std::move(record));
    }
    bench.stack.storage->setObject(TransactionStore::key, Json(std::move(records)));
    // A network named with an "&" keeps it in the menu.
    bench.chains.push_back(test::network("777", "Kestrel & Co", "KST"));
    // A scripted engine copies the bench's chain list when it is made, so the extra network has to
    // be added before the account is activated.
    bench.unlock();
    auto view = homeView();
    ASSERT_TRUE(until([&] { return !view->model().isLoading(); }));
    // Menus read a single "&" as a shortcut mark, and `iconText` strips one from the text. The
    // name comes back whole only if the action's text doubled it.
    EXPECT_EQ(view->findChild<MenuButton*>()->menu()->actions().back()->iconText(), "Kestrel & Co");

    QTest::mouseClick(view->findChild<SegmentedPicker*>()->segment(1), Qt::LeftButton);
    // A layout shows what it adds on the next turn of the event loop: wait for the rows to be shown.
    ASSERT_TRUE(until([&] {
        auto rows = view->findChildren<ActivityRow*>();
        return !rows.isEmpty() && rows.front()->isVisibleTo(view.get());
    }));
    EXPECT_EQ(view->findChildren<ActivityRow*>().size(), WalletHomeView::activityPage);
    // Only the shown page is read; the list knows how many there are.
    EXPECT_EQ(view->model().transactions().size(), std::size_t{100});
    // The count covers the whole history, while the line above covers what was loaded, so the two
    // differ until the rest is shown.
    EXPECT_EQ(view->model().transactionCount(), std::size_t{150});
    ASSERT_TRUE(until([&] {
        auto* more = buttonTitled(*view, "Show more (100 of 150 shown)");
        return more && more->isVisibleTo(view.get());
    }));
    // The export holds every record of the list, not only those read so far.
    test::TempDir dir;
    const QString target = QString::fromStdString((dir / "history.csv").string());
    view->model().chooseExportFile = [&](const QString&) -> std::optional<QString> { return target; };
    QTest::mouseClick(buttonTitled(*view, "Export CSV"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return bench.model->shell().alert().has_value(); }));
    EXPECT_EQ(bench.model->shell().alert()->title, "Export Complete");
    const std::string text = test::readFile(target.toStdString());
    // 150 records and the header line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 151);
    // The oldest record lies beyond the first hundred, so finding it proves that the export did
    // not stop at the shown page.
    EXPECT_NE(text.find("\"local-149\""), std::string::npos);
    // Scrolled down to it, as a person would: a shown widget takes the click at its place in the window.
    auto* more = buttonTitled(*view, "Show more (100 of 150 shown)");
    view->findChild<QScrollArea*>()->ensureWidgetVisible(more);
    QApplication::processEvents();
    QTest::mouseClick(more, Qt::LeftButton);
    // The second page adds the remaining 50 rows to the 100 already there.
    ASSERT_TRUE(until([&] { return view->findChildren<ActivityRow*>().size() == 150; }));
    // With everything shown, no button may still carry the old count. The `more` pointer is not
    // used again after the click, since the button may be gone.
    EXPECT_EQ(buttonTitled(*view, "Show more (100 of 150 shown)"), nullptr);
}
