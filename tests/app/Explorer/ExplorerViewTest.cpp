// The explorer page's real widgets offscreen over the stand-in's portal: the status panels, the tab
// bar with the route fragment and the history, Return in the search field, the overview's table
// and pager, and the transaction sheet closing by its button, Escape and the backdrop. Nothing
// navigates while the wallet is locked; server texts stay plain text.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "../Portal/FakePortalHost.hpp"
#include "ExplorerApp.hpp"
#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "SheetWindow.hpp"
#include "Kit/Motion.hpp"
#include "Views/Explorer/ExplorerKit.hpp"
#include "Views/Explorer/ExplorerView.hpp"
#include "Views/Explorer/PoolsPanel.hpp"
#include "Views/Explorer/PortfolioPanel.hpp"

using namespace kovra;
using test::until;

namespace {

// Typed into the search field, this is taken for a transaction hash and opens the sheet. The sheet
// test registers its answer under the same hash.
const std::string seededHash = "0x7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c7a3c";

// Puts the explorer view in a real window with a modal host, on top of the application fixture.
// Tests build their view with show() or loaded(), after setting any server answers and the route
// it should start from.
class ExplorerViewTest : public test::ExplorerApp {
protected:
    void SetUp() override
    {
        ExplorerApp::SetUp();
        // A fatal assertion inside a helper only leaves that helper, so the wrapper is needed to
        // stop the setup here when the window fails to appear.
        ASSERT_NO_FATAL_FAILURE(test::showSheetWindow(window, modals, QSize(1440, 900)));
    }
    // The window goes first, taking its views with it, so that no widget is left using the
    // application when the base fixture takes that down.
    void TearDown() override
    {
        window.reset();
        ExplorerApp::TearDown();
    }
    // The view is made without a parent; adding it to the layout gives it to the window, which
    // deletes it. A second call adds another view beside the first, and the events processed here
    // let it be shown and laid out before it is returned.
    ExplorerView* show(PortalHost& host)
    {
        auto* view = new ExplorerView(host);
        window->layout()->addWidget(view);
        QCoreApplication::processEvents();
        return view;
    }
    // The page on the application's host at "/explorer", started with its overview loaded.
    ExplorerView* loaded()
    {
        // The route is set before the view exists, so the view starts on it instead of being moved
        // there afterwards.
        at("/explorer");
        ExplorerView* view = show(*portalHost);
        // Both conditions are needed, as data can be present while a newer load is running. EXPECT
        // is used because the ASSERT macros do not compile in a function that returns a value.
        EXPECT_TRUE(until([&] { return view->model().overview().transactions().has_value() && !view->model().overview().loading(); }));
        // Handling one layout request can post another for a parent or child, so several passes
        // are made. Mouse clicks aim at widget positions, which must be final by then.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return view;
    }
    void openSheet(ExplorerView* view)
    {
        view->searchField()->setFocus();
        // The sheet test calls this three times; without clearing, the hash would be typed behind
        // whatever the field still holds.
        view->searchField()->clear();
        QTest::keyClicks(view->searchField(), QString::fromStdString(seededHash));
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        // The sheet is not expected the moment Return is pressed, hence the wait. The cast after
        // it makes sure that the modal on top is the transaction sheet and not another one.
        ASSERT_TRUE(until([&] { return modals->isShowingModal(); }));
        ASSERT_TRUE(qobject_cast<TransactionSheet*>(modals->topContent()));
    }

    std::unique_ptr<QWidget> window;
    // Filled in by showSheetWindow during setup and not owned here.
    ModalHost* modals = nullptr;
};

} // namespace

TEST_F(ExplorerViewTest, StatusPanelsStandAloneWithoutSearchOrTabs)
{
    // With this host the page cannot load at all, so the general error panel shows. Part 1 is the
    // status panel; the loaded page in the tab test below is part 2.
    test::FakePortalHost noClient;
    ExplorerView* view = show(noClient);
    EXPECT_EQ(view->shownPart(), 1);
    EXPECT_EQ(view->statusPanel()->title()->text(), "Couldn't load Explorer");
    EXPECT_EQ(view->statusPanel()->message()->text(), "Unable to load Explorer.");
    EXPECT_FALSE(view->searchField()->isVisible());
    EXPECT_FALSE(view->tabButton("overview")->isVisible());

    // Must be registered before the view is built, since the view asks for its config as it
    // starts. A 403 selects the private panel.
    answer("config", 403, R"({"ok":false,"error":{"message":"<b>No</b>"}})");
    at("/explorer");
    ExplorerView* denied = show(*portalHost);
    ASSERT_TRUE(until([&] { return denied->model().load() != ExplorerModel::Load::loading; }));
    EXPECT_EQ(denied->statusPanel()->title()->text(), "Whitelist is private");
    // The panel's own wording is shown, not the message from the answer with its markup.
    EXPECT_EQ(denied->statusPanel()->message()->text(), "Explorer is currently invite-only for this wallet.");
}

TEST_F(ExplorerViewTest, TheTabBarChangesTheFragmentAndTheHistory)
{
    ExplorerView* view = loaded();
    EXPECT_EQ(view->shownPart(), 2);
    EXPECT_TRUE(view->tabButton("overview")->isChecked());
    // History is counted from here, because starting the application and opening the page have
    // already added entries.
    const auto entries = app->shell().history().size();
    QTest::mouseClick(view->tabButton("pools"), Qt::LeftButton);
    EXPECT_EQ(path(), "/explorer#pools");
    EXPECT_EQ(app->shell().history().size(), entries + 1);
    EXPECT_TRUE(view->tabButton("pools")->isChecked());
    EXPECT_FALSE(view->tabButton("overview")->isChecked());
    // The active tab's button still navigates.
    QTest::mouseClick(view->tabButton("pools"), Qt::LeftButton);
    EXPECT_EQ(app->shell().history().size(), entries + 2);
    // The repeated click left two equal entries, so the first step back stays on the pools and
    // only the second reaches the overview, whose route has no fragment.
    app->shell().back();
    EXPECT_EQ(path(), "/explorer#pools");
    app->shell().back();
    EXPECT_EQ(path(), "/explorer");
    EXPECT_TRUE(view->tabButton("overview")->isChecked());

    // Locked, the tabs go nowhere.
    app->shell().setState(AuthSession::State::locked);
    // The click is real and the button is still there; the lock has to stop it, leaving route and
    // checked tab as they were.
    QTest::mouseClick(view->tabButton("portfolio"), Qt::LeftButton);
    EXPECT_EQ(path(), "/explorer");
    EXPECT_TRUE(view->tabButton("overview")->isChecked());
}

TEST_F(ExplorerViewTest, ReturnInTheSearchFieldSearches)
{
    ExplorerView* view = loaded();
    EXPECT_EQ(view->searchField()->placeholderText(), "Search by wallet address");
    view->searchField()->setFocus();
    QTest::keyClicks(view->searchField(), QStringLiteral("<i>not a wallet</i>"));
    // The model follows the field with each key, before Return is pressed, and keeps the text
    // unaltered.
    EXPECT_EQ(view->model().searchValue(), "<i>not a wallet</i>");
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_EQ(view->feedbackLine()->text(), "Search expects a wallet address, pool address, or transaction hash.");
    EXPECT_EQ(view->feedbackLine()->textFormat(), Qt::PlainText);

    view->searchField()->clear();
    // Upper-casing also changes the prefix to 0X, which is put back so that only the hex digits
    // differ from the usual spelling. X is no hex digit, so nothing else in the address is
    // replaced.
    QTest::keyClicks(view->searchField(), QString::fromStdString(key1.address).toUpper().replace("0X", "0x"));
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    ASSERT_TRUE(until([&] { return path() == "/explorer#portfolio"; }));
    // The search writes the lower-case address back into the field and clears the feedback left by
    // the failed search before it.
    EXPECT_EQ(view->searchField()->text(), QString::fromStdString(key1.address).toLower());
    EXPECT_EQ(view->feedbackLine()->text(), "");
    // The field takes no more than the model keeps.
    EXPECT_EQ(view->searchField()->maxLength(), 256);
}

TEST_F(ExplorerViewTest, TheOverviewShowsItsFiguresTableAndPager)
{
    ExplorerView* view = loaded();
    EXPECT_EQ(view->statCard(0)->value()->text(), "$6,406,400.00");
    EXPECT_EQ(view->statCard(1)->value()->text(), "7");
    EXPECT_EQ(view->statCard(2)->value()->text(), "11.36%");
    // 68 transactions at 50 a page make two pages, the second holding the 18 from 51 to 68.
    EXPECT_EQ(view->activity()->trailing()->text(), "Showing 1-50 of 68");
    ASSERT_TRUE(view->transactions());
    Pager* pager = view->transactions()->pager();
    ASSERT_TRUE(pager && pager->previous());
    EXPECT_EQ(pager->label()->text(), "Page 1 of 2");
    EXPECT_FALSE(pager->previous()->isEnabled());
    EXPECT_TRUE(pager->next()->isEnabled());
    QTest::mouseClick(pager->next(), Qt::LeftButton);
    // The table may be absent while the next page loads, so the wait covers its return as well as
    // the end of loading.
    ASSERT_TRUE(until([&] { return !view->model().overview().loading() && view->transactions(); }));
    EXPECT_EQ(view->activity()->trailing()->text(), "Showing 51-68 of 68");
    // The pager is fetched again rather than kept from before the click, as loading a page may
    // replace the table together with its pager.
    pager = view->transactions()->pager();
    EXPECT_EQ(pager->label()->text(), "Page 2 of 2");
    EXPECT_FALSE(pager->next()->isEnabled());
    // The request itself is checked too: the click must ask the server for page 2 at the same page
    // size, not just change the label.
    EXPECT_EQ(lastTarget("protocol-transactions"), test::explorerPath + "protocol-transactions?page=2&per_page=50");
}

TEST_F(ExplorerViewTest, APagerOfOnePageDrawsNothing)
{
    // Collects the page numbers that the pagers below ask for, in the order of the clicks.
    std::vector<int64_t> asked;
    for (int64_t total : {0, 1}) {
        // The arguments are the current page, the number of pages and the function called with the
        // page wanted. With zero pages or one, the buttons are not even made, so previous() is
        // null.
        Pager pager(1, total, [&](int64_t asking) { asked.push_back(asking); });
        EXPECT_FALSE(pager.previous()) << total;
        EXPECT_FALSE(pager.isVisibleTo(nullptr)) << total;
    }
    Pager last(3, 3, [&](int64_t asking) { asked.push_back(asking); });
    EXPECT_FALSE(last.next()->isEnabled());
    last.previous()->click();
    // The pager does not correct a page past the end: it shows 9 of 3, allows no further step and
    // goes back by one to 8. Holding the page within the range is left to ExplorerTexts::table.
    Pager stale(9, 3, [&](int64_t asking) { asked.push_back(asking); });
    EXPECT_EQ(stale.label()->text(), "Page 9 of 3");
    EXPECT_FALSE(stale.next()->isEnabled());
    stale.previous()->click();
    EXPECT_EQ(asked, (std::vector<int64_t>{2, 8}));
}

TEST_F(ExplorerViewTest, TheSheetClosesByItsButtonEscapeAndTheBackdrop)
{
    ExplorerView* view = loaded();
    std::vector<QString> opened;
    // Links are recorded instead of opened, so the test starts no browser and can compare the
    // exact text.
    view->model().openLink = [&](const QString& link) { opened.push_back(link); };
    // The answer has to be in place before the first openSheet, whose search asks for this
    // transaction.
    answer("tx/" + seededHash, 200,
           R"({"ok":true,"data":{"status":"confirmed","tx_hash":")" + seededHash +
               R"(","block_explorer_url":"https://bscscan.com/tx/)" + seededHash + R"("}})");

    openSheet(view);
    // Valid for this opening only; the later parts ask for the top content afresh after opening
    // the sheet again.
    auto* sheet = qobject_cast<TransactionSheet*>(modals->topContent());
    ASSERT_TRUE(sheet->linkButton());
    QTest::mouseClick(sheet->linkButton(), Qt::LeftButton);
    EXPECT_EQ(opened, (std::vector<QString>{QString::fromStdString("https://bscscan.com/tx/" + seededHash)}));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !modals->isShowingModal(); }));
    // Checked after each way of closing: the model must drop its transaction along with the
    // widget, or the two would disagree about whether a sheet is open.
    EXPECT_FALSE(view->model().txModal());

    openSheet(view);
    QTest::keyClick(modals->topContent(), Qt::Key_Escape);
    ASSERT_TRUE(until([&] { return !modals->isShowingModal(); }));
    EXPECT_FALSE(view->model().txModal());

    openSheet(view);
    // A point in the host's corner, away from the sheet's content, so the click lands on the
    // backdrop.
    QTest::mouseClick(modals, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(until([&] { return !modals->isShowingModal(); }));
    EXPECT_FALSE(view->model().txModal());
}

namespace {

// The view on a tab of the application's host, for the first account's wallet, once what the tab
// loads has arrived.
class ExplorerTabsTest : public ExplorerViewTest {
protected:
    ExplorerView* onTab(const char* route)
    {
        // The wallet is handed over in lower case before the view is built, so the tab's first
        // load already uses it.
        portalHost->handoffs().explorerWallet = lower(key0.address);
        at(route);
        ExplorerView* view = show(*portalHost);
        // One wait serves both tabs: the portfolio tab is done when its transactions are there,
        // the pools tab when its list is. Requiring that neither is still loading keeps a
        // half-filled page from passing.
        EXPECT_TRUE(until([&] {
            const ExplorerModel& m = view->model();
            return m.load() == ExplorerModel::Load::ready && !m.portfolio().loading() && !m.pools().loading() &&
                   (m.portfolio().transactions().has_value() || m.pools().list().has_value());
        }));
        settle();
        return view;
    }
    // Needed before clicks on widgets that have just been made: new rows and cards get their
    // places only through layout requests, and each pass can cause further ones. The other events
    // are run first so that the requests they post are handled in the same pass.
    void settle()
    {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
    }
    static QString lower(const std::string& text) { return QString::fromStdString(text).toLower(); }
};

} // namespace

TEST_F(ExplorerTabsTest, AVaultCardMovesTheOutlineAndClosesTheOpenPosition)
{
    ExplorerView* view = onTab("/explorer#portfolio");
    PortfolioPanel* panel = view->portfolio();
    ASSERT_EQ(panel->vaultCards().size(), 4u);
    // Nothing is selected at the start.
    for (const auto& card : panel->vaultCards()) EXPECT_FALSE(card->outlined());
    EXPECT_EQ(panel->vaultDetail(), nullptr);

    QTest::mouseClick(panel->vaultCards()[0], Qt::LeftButton);
    // The positions arrive after the click, and the first vault has two. The outline and the
    // detail are checked only once they are there.
    ASSERT_TRUE(until([&] { return panel->positionRows().size() == 2; }));
    EXPECT_TRUE(panel->vaultCards()[0]->outlined());
    EXPECT_FALSE(panel->vaultCards()[1]->outlined());
    ASSERT_NE(panel->vaultDetail(), nullptr);
    settle();
    QTest::mouseClick(panel->positionRows()[0], Qt::LeftButton);
    ASSERT_TRUE(until([&] { return panel->positionDetail() != nullptr; }));

    settle();
    QTest::mouseClick(panel->vaultCards()[1], Qt::LeftButton);
    // Checked without waiting: the open position belongs to the vault just left, so it must go
    // with the click and not when the new vault's data arrives.
    EXPECT_EQ(panel->positionDetail(), nullptr);
    EXPECT_FALSE(panel->vaultCards()[0]->outlined());
    EXPECT_TRUE(panel->vaultCards()[1]->outlined());
    // One row instead of two shows that the second vault's positions have replaced the first's.
    ASSERT_TRUE(until([&] { return panel->positionRows().size() == 1; }));

    // The vault held only through the portal's own record: no positions.
    settle();
    QTest::mouseClick(panel->vaultCards()[2], Qt::LeftButton);
    // An empty list looks the same before and after loading, so the wait goes by the loading flag
    // and not by the number of rows.
    ASSERT_TRUE(until([&] { return !view->model().portfolio().vaultLoading(); }));
    settle();
    EXPECT_TRUE(panel->positionRows().empty());
    EXPECT_EQ(view->model().portfolio().selectedVaultId(), "capital-safe-eth");

    // The Brisel vault holding the portfolio shows is a card of its own, at the portfolio's figures.
    QStringList brisel;
    // Gathers every label's text, so the check does not depend on how the card arranges them, and
    // a failure can print all that was shown.
    for (QLabel* label : panel->vaultCards()[3]->findChildren<QLabel*>()) brisel << label->text();
    for (const char* shown : {"brisel_seeker", "ARBITRUM \u00B7 0 positions", "$1,046.30", "$1,000.00"})
        EXPECT_TRUE(brisel.contains(QString::fromUtf8(shown))) << shown << " in " << brisel.join(" | ").toStdString();
    settle();
    QTest::mouseClick(panel->vaultCards()[3], Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !view->model().portfolio().vaultLoading(); }));
    EXPECT_EQ(view->model().portfolio().selectedVaultId(), "brisel-seeker-arbitrum");
    EXPECT_EQ(view->model().portfolio().vaultHistory().size(), 30u) << "its value history loads like any vault's";
}

TEST_F(ExplorerTabsTest, HeadersSortAndRowsOpenTheirDetail)
{
    ExplorerView* view = onTab("/explorer#pools");
    PoolsPanel* panel = view->pools();
    ASSERT_NE(panel->headerButton("tvl_usd"), nullptr);
    // The list starts sorted by this column in descending order, which the down arrow in its
    // header marks.
    EXPECT_EQ(panel->headerButton("reported_apr_pct")->text(), QString::fromUtf8("APR % \u25BC"));
    EXPECT_TRUE(panel->modeButton("all")->look() == Button::smallLook(false, true, false));
    EXPECT_FALSE(panel->modeButton("balanced")->isEnabled());
    EXPECT_EQ(panel->modeButton("balanced")->text(), "Balanced (Coming Soon)");
    ASSERT_NE(panel->pager(), nullptr);

    QTest::mouseClick(panel->headerButton("tvl_usd"), Qt::LeftButton);
    // The state changes with the click, while the header's arrow is checked only after the sorted
    // list has loaded. A newly chosen column starts descending; clicking it again turns it to
    // ascending.
    EXPECT_EQ(view->model().pools().state().sortBy, "tvl_usd");
    EXPECT_EQ(view->model().pools().state().sortDir, "desc");
    // The header may be missing or rebuilt during a load, so it is looked up again by its key each
    // time instead of being kept in a variable.
    ASSERT_TRUE(until([&] { return !view->model().pools().loading() && panel->headerButton("tvl_usd"); }));
    settle();
    EXPECT_EQ(panel->headerButton("tvl_usd")->text(), QString::fromUtf8("TVL \u25BC"));
    QTest::mouseClick(panel->headerButton("tvl_usd"), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !view->model().pools().loading() && panel->headerButton("tvl_usd"); }));
    settle();
    EXPECT_EQ(panel->headerButton("tvl_usd")->text(), QString::fromUtf8("TVL \u25B2"));

    ASSERT_FALSE(panel->rows().empty());
    EXPECT_EQ(panel->detail(), nullptr);
    QTest::mouseClick(panel->rows()[0], Qt::LeftButton);
    // The detail can be open before its history has come, so both are awaited; the next click then
    // meets a row that has stopped moving.
    ASSERT_TRUE(until([&] { return panel->detail() != nullptr && !view->model().pools().historyLoading(); }));
    settle();
    EXPECT_FALSE(view->model().pools().state().expanded.isEmpty());
    // Opening a row sets both values to the same pool. They are separate because closing clears
    // only the expanded one.
    EXPECT_EQ(view->model().pools().state().highlighted, view->model().pools().state().expanded);
    // A second click closes the detail and keeps the highlight.
    QTest::mouseClick(panel->rows()[0], Qt::LeftButton);
    settle();
    EXPECT_EQ(panel->detail(), nullptr);
    EXPECT_FALSE(view->model().pools().state().highlighted.isEmpty());
}

TEST_F(ExplorerTabsTest, ThePoolPageLinkOpensOnlyWhileUnlocked)
{
    ExplorerView* view = onTab("/explorer#pools");
    std::vector<QString> opened;
    view->model().openLink = [&](const QString& link) { opened.push_back(link); };
    // Found by the search, as the lead's walk does: the pool opens on the first page of all pools.
    view->model().setSearchValue("0x36696169C63E42CD08CE11F5DEEBBCEBAE652050");
    // The address is given with upper-case digits on purpose; the link checked at the end carries
    // it in lower case.
    view->model().search();
    PoolsPanel* panel = view->pools();
    ASSERT_TRUE(until([&] { return panel->poolLink() != nullptr; }));
    settle();
    // The lock comes after the pool has opened, so the link is on screen and the click itself has
    // to be refused. The tab click beside it checks that the route stays put as well.
    app->shell().setState(AuthSession::State::locked);
    QTest::mouseClick(panel->poolLink(), Qt::LeftButton);
    QTest::mouseClick(view->tabButton("portfolio"), Qt::LeftButton);
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(path(), "/explorer#pools");
    app->shell().setState(AuthSession::State::unlocked);
    QTest::mouseClick(panel->poolLink(), Qt::LeftButton);
    // Exactly one link is expected: the click made while locked is dropped, not held back until
    // the wallet is unlocked.
    EXPECT_EQ(opened, (std::vector<QString>{"http://127.0.0.1:7999/geckoterminal/bsc/pools/0x36696169c63e42cd08ce11f5deebbcebae652050"}));
}

TEST_F(ExplorerTabsTest, PortalTextsArePlainText)
{
    // Set before the view is built, so that its first load of the vaults gets these names with
    // markup in them.
    answer("vaults", 200,
                          R"({"ok":true,"data":{"vaults":[{"vault_id":"v","strategy_name":"<b>Bold</b>","chain":"<i>x</i>","user_value_usd":1}]}})");
    ExplorerView* view = onTab("/explorer#portfolio");
    ASSERT_EQ(view->portfolio()->vaultCards().size(), 1u);
    bool seen = false;
    for (QLabel* label : view->portfolio()->vaultCards()[0]->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        // Without this the loop could pass on a card that never shows the name. It proves that one
        // label holds the text with its tags as characters.
        seen |= label->text() == "<b>Bold</b>";
    }
    EXPECT_TRUE(seen);
    // A tooltip that looks like markup shows its characters too.
    QWidget* shown = metric(QStringLiteral("Token 0"), QStringLiteral("<b>0x1</b>"));
    // Qt decides by the content whether a tooltip is rich text, and a tooltip has no text format
    // to set. So the value is escaped and wrapped in qt tags: it is surely read as rich text, and
    // its own tags appear as characters.
    EXPECT_EQ(shown->findChild<QLabel*>(QStringLiteral("metricValue"))->toolTip(), "<qt>&lt;b&gt;0x1&lt;/b&gt;</qt>");
    // Made without a parent or a layout to own it, so the test has to delete it.
    delete shown;
}
