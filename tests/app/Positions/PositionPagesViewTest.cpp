// The position pages' real widgets offscreen over the stand-in's portal: the active list's cards,
// the position page's tabs, the strategy page's folding tiers and closed tab, the exit page's
// buttons while "Exiting...", and the IL scan page's states.
#include <QAbstractButton>
#include <QLabel>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "Gate.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Kit/UnderlineTabs.hpp"
#include "PortfolioApp.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Positions/ExitPositionModel.hpp"
#include "Views/Positions/ExitPositionView.hpp"
#include "Views/Positions/ILScanModel.hpp"
#include "Views/Positions/ILScanView.hpp"
#include "QtTestApp.hpp"
#include "Views/Positions/PositionChart.hpp"
#include "Views/Positions/PositionTexts.hpp"
#include "Views/Positions/PositionDetailModel.hpp"
#include "Views/Positions/PositionDetailView.hpp"
#include "Views/Positions/PositionWidgets.hpp"
#include "Views/Positions/PositionsActiveModel.hpp"
#include "Views/Positions/PositionsActiveView.hpp"
#include "Views/Positions/StrategyDetailModel.hpp"
#include "Views/Positions/StrategyDetailView.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

using test::portal;
using test::portalPath;
using test::until;

// Signs in with key0 before each test and holds the one view under test in a window that outlives
// every step of the test body. Tests build their view by hand on *portalHost, so a route change in
// the app's shell does not replace or destroy it.
class PositionViewsTest : public test::PortfolioApp {
protected:
    void SetUp() override
    {
        PortfolioApp::SetUp();
        signIn(key0);
    }
    // Takes ownership of the raw pointer and destroys any view shown before it. The returned
    // reference stays valid until the next show() or TearDown(). The size is set before show(), so
    // the first layout already has room for the whole page.
    template <typename View>
    View& show(View* view)
    {
        window.reset(view);
        window->resize(1200, 1400);
        window->show();
        QCoreApplication::processEvents(); // the first layout pass
        return *view;
    }
    // Owner of the shown view; the references that tests hold point into it.
    std::unique_ptr<QWidget> window;
    void TearDown() override
    {
        // The view goes first, because it was built on the portal host that comes from the base
        // fixture.
        window.reset();
        PortfolioApp::TearDown();
    }
};

// Counts the descendants of that name, at any depth, that would be visible if root were.
// isVisibleTo() takes hidden ancestors below root into account, so a row inside a folded box is
// not counted even though the widget still exists.
int visibleNamed(QWidget* root, const QString& name)
{
    int n = 0;
    for (auto* child : root->findChildren<QWidget*>(name))
        if (child->isVisibleTo(root)) ++n;
    return n;
}

TEST_F(PositionViewsTest, ActiveCardsOpenTheirPosition)
{
    // The list is held until the loading state has been read: on a busy machine the load would
    // otherwise end during the first layout pass, and a filled list reads no loading text.
    test::Gate gate;
    // The hold has to be in place before the view exists, or its first request could be answered
    // before the loading text is read.
    portal().hold("GET", portalPath + "positions", gate);
    auto& view = show(new PositionsActiveView(*portalHost));
    EXPECT_EQ(view.stateText()->text().toStdString(), "Loading active positions...");
    ASSERT_TRUE(gate.held(1));
    gate.open();
    ASSERT_TRUE(until([&] { return !view.model().loading(); }));
    // Widgets added by the load get their geometry through posted events, and the click below
    // needs real positions.
    QCoreApplication::processEvents();
    const auto cards = view.list()->findChildren<TapCard*>(QStringLiteral("positionCard"));
    // The cast keeps both sides signed, since Qt counts in qsizetype and the model's container in
    // an unsigned type.
    ASSERT_EQ(cards.size(), static_cast<qsizetype>(view.model().positions().size()));
    // An assertion rather than an expectation, because cards[0] is used below.
    ASSERT_GE(cards.size(), 2);
    EXPECT_FALSE(view.retryButton()->isVisible());
    // Titles are the strategies' names, not their keys.
    for (auto* card : cards) {
        // Every label in the card is searched, not just its title. An underscore gives away a key
        // such as balance_yield and "-safe" one such as ultra-safe; a bare hyphen would be too
        // broad a sign, as ordinary text may hold one.
        bool slug = false;
        for (auto* label : card->findChildren<QLabel*>())
            if (label->text().contains('_') || label->text().contains(QStringLiteral("-safe"))) slug = true;
        EXPECT_FALSE(slug);
    }
    EXPECT_TRUE(view.list()->findChild<QLabel*>() != nullptr);
    QTest::mouseClick(cards[0], Qt::LeftButton);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/position/101");
}

TEST_F(PositionViewsTest, TheStrategyPageOpensItsPositionsAndAllPositions)
{
    auto& view = show(new StrategyDetailView(*portalHost, "ultra-safe"));
    ASSERT_TRUE(until([&] { return !view.model().loading(); }));
    QCoreApplication::processEvents();
    const auto cards = view.tierBox()->findChildren<TapCard*>(QStringLiteral("activeCard"));
    ASSERT_EQ(cards.size(), static_cast<qsizetype>(view.model().active().size()));
    ASSERT_GE(cards.size(), 1);
    QTest::mouseClick(cards[0], Qt::LeftButton);
    // The first card must lead to the model's first active position, so the cards have to keep the
    // model's order.
    EXPECT_EQ(app->shell().path(), PositionTexts::positionRoute(view.model().active()[0].id));
    // The shell's path has already moved on, but the fixture still owns this view, so its second
    // button can be clicked without going back.
    auto* all = view.tierBox()->findChild<QAbstractButton*>(QStringLiteral("allPositions"));
    ASSERT_TRUE(all);
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/positions");
}

TEST(PositionTitles, AreTheStrategiesNames)
{
    // Hyphen and underscore both separate words, each word gets a capital, and an empty name gives
    // an empty title.
    const std::pair<const char*, const char*> rows[] = {
        {"ultra-safe", "Ultra Safe"}, {"ultra_safe", "Ultra Safe"}, {"balance_yield", "Balance Yield"}, {"", ""}};
    for (const auto& [name, title] : rows) EXPECT_EQ(PositionTexts::strategyTitle(name).toStdString(), title) << name;
}

TEST_F(PositionViewsTest, AFailedListOffersRetry)
{
    portal().portal.reply("GET", portalPath + "positions", 500, R"({"ok":false,"error":"Internal failure"})");
    auto& view = show(new PositionsActiveView(*portalHost));
    ASSERT_TRUE(until([&] { return !view.model().loading(); }));
    EXPECT_EQ(view.stateText()->text().toStdString(), "Failed to load positions.");
    ASSERT_TRUE(view.retryButton()->isVisible());
    portal().portal.clearRoutes();
    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    // This wait relies on the click having set loading() at once; otherwise it would end
    // immediately on the state left by the failure.
    ASSERT_TRUE(until([&] { return !view.model().loading(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view.list()->findChildren<TapCard*>(QStringLiteral("positionCard")).size(),
              static_cast<qsizetype>(view.model().positions().size()));
    // Without this, an empty list would pass the comparison above as 0 == 0.
    EXPECT_FALSE(view.model().positions().empty());
}

TEST_F(PositionViewsTest, PositionTabsSwitchTheirContent)
{
    auto& view = show(new PositionDetailView(*portalHost, "101"));
    ASSERT_TRUE(until([&] { return !view.model().loading(); }));
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.details()->isVisible());
    // The portal's frame: the top bar above the back arrow.
    ASSERT_NE(view.topNav(), nullptr);
    EXPECT_TRUE(view.topNav()->isVisible());
    // The two widgets may have different parents, so both top edges are mapped into the view's
    // coordinates before they are compared.
    EXPECT_LT(view.topNav()->mapTo(&view, QPoint()).y(), view.details()->mapTo(&view, QPoint()).y());
    EXPECT_TRUE(view.exitButton()->isVisible());
    EXPECT_EQ(view.tabPages()->currentIndex(), 0);
    EXPECT_TRUE(view.chart()->isVisible());
    EXPECT_EQ(view.chart()->chart().points.size(), 24u);
    // The page fits a window whose content area is 900 wide, chart included.
    EXPECT_LE(view.minimumSizeHint().width(), 900);
    // Page 0 is open at the start, so this order makes each click a real change and ends with the
    // return to the first page.
    for (int tab : {1, 2, 0}) {
        QTest::mouseClick(view.tabs()->segment(tab), Qt::LeftButton);
        EXPECT_EQ(view.tabPages()->currentIndex(), tab);
        // The model's tab values must follow the order of the pages, since the cast is compared
        // with the page index.
        EXPECT_EQ(static_cast<int>(view.model().tab()), tab);
    }
    QTest::mouseClick(view.exitButton(), Qt::LeftButton);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/exit-position/101");
}

TEST(PositionChartView, LabelsThinOutInsteadOfWideningThePage)
{
    // This test has no fixture, and a QWidget cannot be created without a running application
    // object.
    test::qtApp();
    struct Row {
        double label, column, spacing;
        int stride;
    };
    // A label may spread over n columns and the n - 1 gaps between them. A 45 wide label over
    // columns of 10 with gaps of 4 has 3 * 10 + 2 * 4 = 38 at three columns, too little, and 4 *
    // 10 + 3 * 4 = 52 at four, so the stride is 4. An exact fit, 40 in 40, needs no thinning, and
    // a column of zero width gives 1.
    for (const Row& row : std::vector<Row>{{40, 60, 4, 1}, {40, 40, 4, 1}, {45, 30, 4, 2}, {45, 10, 4, 4}, {45, 0, 4, 1}})
        EXPECT_EQ(PositionChart::labelStride(row.label, row.column, row.spacing), row.stride) << row.label << " in " << row.column;

    // A day of snapshots in a page narrower than its 24 labels side by side.
    PositionChart chart;
    std::vector<Json> snapshots;
    // The values climb from 2061.0 to 2061.0 + 23 * 0.4 = 2070.2, a rise of 9.2 or about 0.45%.
    for (int i = 0; i < 24; ++i)
        snapshots.push_back(Json::objectOf({{"current_value_usdt", Json(2061.0 + i * 0.4)}, {"timestamp", "2026-12-16T15:05:00Z"}}));
    chart.setChart(PositionDetailModel::valueChart(snapshots));
    // Eight pixels a column, 192 in total: the labels must not set the chart's minimum width.
    EXPECT_LE(chart.minimumSizeHint().width(), 24 * 8);
    chart.resize(700, chart.height());
    const QImage picture = chart.grab().toImage();
    ASSERT_FALSE(picture.isNull());
    // The value at the day's end stands well above its start: a change of under half a percent
    // is plain to see. Where the orange first shows in a column is the value there.
    auto topmost = [&](int x) {
        // Pixel rows count downwards from the top, so the first match is the highest point of the
        // line in that column. The colour is matched by ranges because smoothed edges blend it
        // with the background.
        for (int y = 0; y < picture.height(); ++y) {
            const QColor c = picture.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 70 && c.green() < 150 && c.blue() < 90) return y;
        }
        return -1;
    };
    // Read after the resize and the grab, so the rectangle belongs to the picture being searched.
    const QRectF plot = chart.plot();
    // Two pixels inside the plot at either end, clear of its very edge.
    const int start = topmost(static_cast<int>(plot.left()) + 2);
    const int end = topmost(static_cast<int>(plot.right()) - 2);
    ASSERT_GE(start, 0) << "no line at the start";
    ASSERT_GE(end, 0) << "no line at the end";
    // A higher value has a smaller y, hence start minus end. On an axis starting at zero the rise
    // would cover under 1% of the height; asking for half of it proves that the axis is fitted to
    // the data.
    EXPECT_GE(start - end, 0.5 * plot.height());
}

TEST_F(PositionViewsTest, StrategyTiersFoldAndTheClosedTabLists)
{
    auto& view = show(new StrategyDetailView(*portalHost, "ultra-safe"));
    EXPECT_TRUE(view.showsLoading());
    // The closed positions load separately, and the end of this test needs them too.
    ASSERT_TRUE(until([&] { return !view.model().loading() && !view.model().closedLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.showsLoading());
    ASSERT_NE(view.topNav(), nullptr);
    EXPECT_TRUE(view.topNav()->isVisible());
    const int rows = visibleNamed(view.tierBox(), QStringLiteral("poolRow"));
    ASSERT_GT(rows, 0);
    // Fold every tier that holds pools: their rows go, their headers stay.
    auto headers = [&] {
        QList<QAbstractButton*> out;
        for (auto* button : view.tierBox()->findChildren<QAbstractButton*>())
            if (!button->accessibleDescription().isEmpty()) out.push_back(button);
        return out;
    };
    ASSERT_EQ(headers().size(), 3);
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(headers()[i], Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(visibleNamed(view.tierBox(), QStringLiteral("poolRow")), 0);
    EXPECT_EQ(headers().size(), 3);
    EXPECT_EQ(headers()[0]->accessibleDescription().toStdString(), "collapsed");
    // The same header toggles back, so folding can be undone.
    QTest::mouseClick(headers()[0], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(headers()[0]->accessibleDescription().toStdString(), "expanded");

    QTest::mouseClick(view.tabs()->tab(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.tierBox()->isVisible());
    EXPECT_TRUE(view.tabs()->tab(1)->isChecked());
    EXPECT_FALSE(view.tabs()->tab(0)->isChecked());
    // The chosen tab stays chosen when clicked again.
    QTest::mouseClick(view.tabs()->tab(1), Qt::LeftButton);
    EXPECT_TRUE(view.tabs()->tab(1)->isChecked());
    EXPECT_TRUE(view.model().showClosed());
    const auto closed = view.closedBox()->findChildren<TapCard*>(QStringLiteral("closedCard"));
    ASSERT_EQ(closed.size(), 1);
    QTest::mouseClick(closed[0], Qt::LeftButton);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/position/103");
}

TEST_F(PositionViewsTest, ExitButtonsWhileExiting)
{
    test::Gate gate;
    portal().hold("POST", portalPath + "positions/101/exit", gate);
    // Counted beforehand, so the check at the end measures just what this test sends.
    const int sent = portal().count("POST", portalPath + "positions/101/exit");
    app->shell().go("/vantri/position/101");
    // The view is built by hand, so the shell is put on the matching route itself; Cancel's move
    // back to the position page then shows in the path.
    app->shell().go("/vantri/exit-position/101");
    auto& view = show(new ExitPositionView(*portalHost, "101"));
    EXPECT_EQ(view.title()->text().toStdString(), "Close Position #101");
    EXPECT_FALSE(view.errorText()->isVisible());
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton);
    // Read straight after the click with no events run in between: the busy state must be set
    // before the request is answered, or a quick second click could send another exit.
    EXPECT_EQ(view.confirmButton()->text().toStdString(), "Exiting...");
    EXPECT_TRUE(view.confirmButton()->busy());
    EXPECT_FALSE(view.confirmButton()->isEnabled());
    QTest::mouseClick(view.confirmButton(), Qt::LeftButton); // disabled: nothing more is sent
    ASSERT_TRUE(gate.held(1));
    EXPECT_TRUE(view.cancelButton()->isEnabled());
    QTest::mouseClick(view.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/position/101");
    // Opened after Cancel, so the success arrives when the user has already left. The view is
    // still alive in the fixture, so its model can finish the request.
    gate.open();
    ASSERT_TRUE(until([&] { return !view.model().submitting(); }));
    EXPECT_EQ(portal().count("POST", portalPath + "positions/101/exit"), sent + 1);
    // The page was left: the success navigates nowhere.
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/position/101");
}

TEST_F(PositionViewsTest, ScanPageStates)
{
    // Built here so that it uses the fixture's timers and the test can watch its status directly.
    auto* scan = new ILScanModel(*portalHost, timers);
    auto& view = show(new ILScanView(*portalHost, scan));
    // The view becomes the model's owner, so both go together when the window is reset.
    scan->setParent(&view);
    EXPECT_EQ(view.addressField()->text().toStdString(), key0.address);
    EXPECT_TRUE(view.emptyText()->isVisible());
    view.addressField()->setText("nope");
    QCoreApplication::processEvents();
    QTest::mouseClick(view.scanButton(), Qt::LeftButton);
    EXPECT_TRUE(view.errorText()->isVisible());
    // A malformed address is turned down before a scan starts, so no progress appears.
    EXPECT_FALSE(view.progressBar()->isVisible());

    view.addressField()->setText(QString::fromStdString(key0.address));
    QCoreApplication::processEvents();
    QTest::mouseClick(view.scanButton(), Qt::LeftButton);
    // Starting a valid scan also clears the error left by the previous attempt.
    EXPECT_FALSE(view.errorText()->isVisible());
    EXPECT_TRUE(view.progressBar()->isVisible());
    EXPECT_EQ(view.scanButton()->text().toStdString(), "Scanning...");
    EXPECT_FALSE(view.scanButton()->isEnabled());
    ASSERT_TRUE(until([&] { return scan->status() == ILScanModel::Status::complete; }));
    EXPECT_TRUE(view.resultsBox()->isVisible());
    EXPECT_EQ(view.lossValue()->text().toStdString(), "$29.80");
    // Finished results alone do not enable sending; the button waits for an address and reacts as
    // soon as the field's text changes.
    EXPECT_FALSE(view.emailButton()->isEnabled());
    view.emailField()->setText("me@example.com");
    EXPECT_TRUE(view.emailButton()->isEnabled());
}

} // namespace
