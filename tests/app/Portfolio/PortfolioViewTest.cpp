// The portfolio page's real widgets offscreen over the stand-in's portal: loading, content and
// error states, the hero's actions only while unlocked, the details toggle, group rows that fold
// and stay unfolded across snapshots, tabs and the view switch, a strategy card, Reposition,
// the maturity card in its own strip, never over the page, and under an open modal.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/BriselPreviewBadge.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/Theme.hpp"
#include "PortfolioApp.hpp"
#include "Storage/UserDefaults.hpp"
#include "Views/Portal/PortalAccessGate.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Views/Portal/VantriAnnouncementBell.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Portfolio/ActiveStrategies.hpp"
#include "Views/Portfolio/BriselRepositionDialog.hpp"
#include "Views/Portfolio/BriselVaultSummary.hpp"
#include "Views/Portfolio/NeuralMaturityWidget.hpp"
#include "Views/Portfolio/PoolsTable.hpp"
#include "Views/Portfolio/PortfolioSections.hpp"
#include "Views/Portfolio/PortfolioTabs.hpp"
#include "Views/Portfolio/VantriPortfolioView.hpp"

using namespace kovra;
using namespace std::chrono_literals;
using test::portal;
using test::until;
using Tab = PortfolioTabs::Tab;

namespace {

const std::string p = test::portalPath;

class PortfolioViewTest : public test::PortfolioApp {
protected:
    void SetUp() override
    {
        PortfolioApp::SetUp();
        Motion::setAnimated(false);
        signIn(key0);
    }
    void TearDown() override
    {
        window.reset();
        PortfolioApp::TearDown();
    }
    // A window not shown yet, the page made for it, and the window's column to put it in.
    QVBoxLayout* stage()
    {
        window = std::make_unique<QWidget>();
        window->resize(1400, 1000);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        VantriPortfolioView::Options options;
        options.bell.timers = &bellTimers;
        options.bell.clock = &clock;
        options.bell.defaults = &defaults;
        options.bell.notify = [](const QString&, const QString&) {};
        page = new VantriPortfolioView(*portalHost, options, new PortfolioModel(PortfolioModel::Ports{&timers, &clock}), window.get());
        return column;
    }
    // The page in a window with a modal host, shown; waits for the first load unless told not to.
    VantriPortfolioView& open(bool wait = true)
    {
        stage()->addWidget(page);
        new ModalHost(window.get());
        window->show();
        if (wait) {
            EXPECT_TRUE(until([&] { return !page->model().loading() && !page->model().inFlight(); }));
        }
        return *page;
    }
    // Clicks the widget where it is on screen, scrolled into view first.
    void click(QWidget* widget)
    {
        ASSERT_TRUE(widget);
        ASSERT_TRUE(until([&] { return widget->isVisibleTo(window.get()); }));
        if (QScrollArea* scroll = page->page()->scrollArea()) scroll->ensureWidgetVisible(widget, 10, 10);
        QCoreApplication::processEvents();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }
    PoolsTable& pools() { return *page->tabs()->pools(); }

    UserDefaults defaults{dir.path() / "defaults.json"};
    test::ManualTimers bellTimers{clock};
    std::unique_ptr<QWidget> window;
    VantriPortfolioView* page = nullptr;
};

} // namespace

// Entering the portal: the gate reads the profile to let the page show, and the page takes that
// reading instead of asking again. Shown again later, the page asks for itself.
TEST_F(PortfolioViewTest, BehindTheGateTheProfileIsAskedOnce)
{
    QVBoxLayout* column = stage();
    auto* gateModel = new PortalGateModel(*portalHost);
    auto* gate = new PortalAccessGate(*gateModel, page, window.get());
    gateModel->setParent(gate);
    column->addWidget(gate);
    window->show();
    auto asked = [&] { return portal().count("GET", p + "me") - before["me"]; };
    ASSERT_TRUE(until([&] { return gateModel->status() == PortalGateModel::Status::allowed; }));
    ASSERT_TRUE(until([&] { return page->model().ready() && !page->model().loading() && !page->model().inFlight(); }));
    EXPECT_EQ(asked(), 1);
    EXPECT_EQ(page->model().agentName(), "Kestrel"); // the gate's reading of the profile

    page->hide();
    page->show();
    ASSERT_TRUE(until([&] { return asked() == 2; }));
}

TEST_F(PortfolioViewTest, LoadsThenShowsTheHoldingsAndStopsWhenHidden)
{
    test::Gate gate;
    portal().hold("GET", p + "portfolio/summary", gate);
    auto& view = open(false);
    ASSERT_TRUE(until([&] { return view.model().inFlight(); }));
    EXPECT_TRUE(view.loadingText()->isVisibleTo(window.get()));
    EXPECT_FALSE(view.content()->isVisibleTo(window.get()));
    EXPECT_FALSE(view.errorBox()->isVisibleTo(window.get()));
    // The loading text lets clicks through.
    EXPECT_TRUE(view.loadingText()->testAttribute(Qt::WA_TransparentForMouseEvents));
    gate.open();
    ASSERT_TRUE(until([&] { return !view.model().loading(); }));
    EXPECT_FALSE(view.loadingText()->isVisibleTo(window.get()));
    EXPECT_TRUE(view.content()->isVisibleTo(window.get()));
    EXPECT_TRUE(view.holdingsLabel()->text().startsWith("$"));
    EXPECT_NE(view.holdingsLabel()->text(), "$0.00");
    EXPECT_TRUE(view.aprLabel()->text().contains("APR"));
    EXPECT_TRUE(view.lastUpdatedRow()->timeLabel()->isVisibleTo(window.get()));
    EXPECT_FALSE(view.settlingBanner()->isVisibleTo(window.get()));
    EXPECT_EQ(timers.repeating(), 1u);

    window->hide();
    EXPECT_EQ(timers.scheduled(), 0u);
    window->show();
    ASSERT_TRUE(until([&] { return timers.repeating() == 1; }));
}

TEST_F(PortfolioViewTest, AFailedFirstLoadShowsOnlyTheErrorBox)
{
    portal().portal.reply("GET", p + "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})");
    auto& view = open();
    EXPECT_TRUE(view.errorBox()->isVisibleTo(window.get()));
    EXPECT_EQ(view.errorLabel()->text(), "Failed to load portfolio summary.");
    EXPECT_FALSE(view.content()->isVisibleTo(window.get()));
    EXPECT_FALSE(view.loadingText()->isVisibleTo(window.get()));
    EXPECT_TRUE(view.topNav()->isVisibleTo(window.get()));
}

TEST_F(PortfolioViewTest, HeroActionsNavigateOnlyWhileUnlocked)
{
    auto& view = open();
    for (auto state : {AuthSession::State::locked, AuthSession::State::loading, AuthSession::State::noAccount}) {
        app->shell().setState(state);
        click(view.actionButton("Withdraw"));
        click(view.actionButton("Add Position"));
        EXPECT_EQ(app->shell().path(), "/vantri");
    }
    app->shell().setState(AuthSession::State::unlocked);
    click(view.actionButton("Withdraw"));
    EXPECT_EQ(app->shell().path(), "/vantri/withdraw");
    app->shell().go("/vantri");
    click(view.actionButton("Add Position"));
    EXPECT_EQ(app->shell().path(), "/vantri/new-position");
    EXPECT_EQ(app->shell().history().size(), 4); // nothing replaced
}

TEST_F(PortfolioViewTest, TheDetailsToggleHidesAndShowsTheStatGrid)
{
    auto& view = open();
    EXPECT_TRUE(view.statGrid()->isVisibleTo(window.get()));
    EXPECT_EQ(view.detailsToggle()->text(), "Hide details");
    click(view.detailsToggle());
    EXPECT_FALSE(view.statGrid()->isVisibleTo(window.get()));
    EXPECT_EQ(view.detailsToggle()->text(), "Show details");
    // A new snapshot keeps the choice.
    timers.advance(60s);
    ASSERT_TRUE(until([&] { return !view.model().inFlight(); }));
    EXPECT_FALSE(view.statGrid()->isVisibleTo(window.get()));
    click(view.detailsToggle());
    EXPECT_TRUE(view.statGrid()->isVisibleTo(window.get()));
    EXPECT_EQ(view.detailsToggle()->text(), "Hide details");
}

// With motion on, the grid closes and opens in an ease-in-out of 0.28 s: part way through it is
// partly open, and it ends where the toggle says.
TEST_F(PortfolioViewTest, TheDetailsToggleEasesTheGridInAndOut)
{
    Motion::setAnimated(true);
    auto& view = open();
    ASSERT_TRUE(view.statGrid()->isVisibleTo(window.get()));
    QCoreApplication::processEvents();
    const int full = view.statGrid()->height();
    ASSERT_GT(full, 0);

    click(view.detailsToggle());
    QVariantAnimation* motion = view.statsMotion();
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->duration(), 280);
    EXPECT_EQ(motion->easingCurve().type(), QEasingCurve::InOutQuad);
    motion->pause();
    motion->setCurrentTime(140);
    EXPECT_TRUE(view.statGrid()->isVisibleTo(window.get()));
    EXPECT_GT(view.statGrid()->maximumHeight(), 0);
    EXPECT_LT(view.statGrid()->maximumHeight(), full);
    motion->setCurrentTime(280);
    ASSERT_TRUE(until([&] { return !view.statsMotion(); }));
    EXPECT_FALSE(view.statGrid()->isVisibleTo(window.get()));
    EXPECT_EQ(view.detailsToggle()->text(), "Show details");

    click(view.detailsToggle());
    ASSERT_NE(view.statsMotion(), nullptr);
    ASSERT_TRUE(until([&] { return !view.statsMotion(); }));
    EXPECT_TRUE(view.statGrid()->isVisibleTo(window.get()));
    EXPECT_EQ(view.statGrid()->maximumHeight(), QWIDGETSIZE_MAX);
    Motion::setAnimated(false);
}

TEST_F(PortfolioViewTest, AGroupRowFoldsUnfoldsAndStaysUnfoldedAcrossSnapshots)
{
    auto& view = open();
    ASSERT_GE(pools().groups().size(), 2u);
    const std::string first = pools().groups()[0].id, second = pools().groups()[1].id;
    EXPECT_EQ(pools().childRows(), 0);
    click(pools().groupRow(first));
    EXPECT_EQ(pools().expanded(), std::set<std::string>{first});
    EXPECT_EQ(pools().childRows(), static_cast<int>(pools().groups()[0].positions.size()));

    view.model().refresh();
    ASSERT_TRUE(until([&] { return !view.model().inFlight(); }));
    EXPECT_EQ(pools().expanded(), std::set<std::string>{first});
    EXPECT_EQ(pools().childRows(), static_cast<int>(pools().groups()[0].positions.size()));

    click(pools().groupRow(second));
    EXPECT_EQ(pools().expanded(), (std::set<std::string>{first, second}));
    click(pools().groupRow(first));
    EXPECT_EQ(pools().expanded(), std::set<std::string>{second});
    click(pools().groupRow(second));
    EXPECT_EQ(pools().childRows(), 0);
}

// In a 1200-point window the pool's name keeps its room beside the "Top APR" badge: shrunk at most to its
// floor, never cut; the position count gives way first (the deployed cell says it too).
TEST_F(PortfolioViewTest, PoolNamesAreNeverCutBesideTheirBadges)
{
    auto& view = open();
    // 960 is the page's share of a 1200-point window beside the sidebar.
    for (int width : {960, 1200, 1600}) {
        SCOPED_TRACE(width);
        window->resize(width, 1000);
        QCoreApplication::processEvents();
        ASSERT_FALSE(pools().groups().empty());
        bool sawTop = false;
        for (const auto& group : pools().groups()) {
            QAbstractButton* groupRow = pools().groupRow(group.id);
            ASSERT_TRUE(groupRow);
            sawTop |= group.top;
            const QString pair = QString::fromStdString(group.pair);
            FitLabel* name = nullptr;
            for (FitLabel* label : groupRow->findChildren<FitLabel*>())
                if (label->text() == pair) name = label;
            ASSERT_TRUE(name) << group.pair;
            EXPECT_EQ(name->shownText(), pair) << group.pair << " at " << name->width();
        }
        EXPECT_TRUE(sawTop);
    }
    (void)view;
}

// The total is the page's first figure: in the window's narrowest width the actions go under it
// rather than cutting it, and in a wide window they stand beside it.
TEST_F(PortfolioViewTest, TheTotalIsNeverCutAndTheActionsMakeRoomForIt)
{
    auto& view = open();
    // 668 is the page's share of the window's least width (900) beside the sidebar.
    for (int width : {668, 960, 1600}) {
        SCOPED_TRACE(width);
        window->resize(width, 1000);
        QCoreApplication::processEvents();
        FitLabel* total = view.holdingsLabel();
        ASSERT_FALSE(total->text().isEmpty());
        EXPECT_EQ(total->shownText(), total->text()) << "at " << total->width();
        PortalActionButton* add = view.actionButton(QStringLiteral("Add Position"));
        ASSERT_TRUE(add);
        const QPoint addAt = add->mapTo(window.get(), QPoint(0, 0));
        const QPoint totalAt = total->mapTo(window.get(), QPoint(0, 0));
        if (width >= 960) {
            EXPECT_GT(addAt.x(), totalAt.x() + total->width()) << "beside the figures";
        } else {
            EXPECT_GE(addAt.y(), totalAt.y() + total->height()) << "under the figures";
        }
        // Every action is whole inside the page.
        for (const QString& title : {QStringLiteral("Reposition"), QStringLiteral("Withdraw"), QStringLiteral("Add Position")}) {
            PortalActionButton* button = view.actionButton(title);
            ASSERT_TRUE(button);
            EXPECT_LE(button->mapTo(window.get(), QPoint(button->width(), 0)).x(), width) << title.toStdString();
        }
    }
}

TEST_F(PortfolioViewTest, TabsAndTheViewSwitch)
{
    auto& view = open();
    PortfolioTabs& tabs = *view.tabs();
    EXPECT_EQ(tabs.shown(), tabs.pools());
    EXPECT_TRUE(tabs.tabButton(Tab::positions)->isChecked());
    click(tabs.tabButton(Tab::strategies));
    EXPECT_EQ(tabs.shown(), tabs.strategies());
    EXPECT_FALSE(tabs.strategies()->cards().empty());

    click(tabs.viewButton(VantriPortfolio::View::brisel));
    EXPECT_EQ(view.view(), VantriPortfolio::View::brisel);
    EXPECT_EQ(tabs.shown(), tabs.brisel());
    EXPECT_FALSE(tabs.tabGroup()->isVisibleTo(window.get()));
    EXPECT_TRUE(tabs.viewButton(VantriPortfolio::View::brisel)->isChecked());

    click(tabs.viewButton(VantriPortfolio::View::ultraSafe));
    EXPECT_EQ(view.view(), VantriPortfolio::View::ultraSafe);
    EXPECT_EQ(tabs.shown(), tabs.strategies()); // the tab chosen before
    EXPECT_TRUE(tabs.tabGroup()->isVisibleTo(window.get()));

    // The pools table comes back folded.
    click(tabs.tabButton(Tab::positions));
    click(pools().groupRow(pools().groups()[0].id));
    click(tabs.tabButton(Tab::strategies));
    click(tabs.tabButton(Tab::positions));
    EXPECT_TRUE(pools().expanded().empty());
}

TEST_F(PortfolioViewTest, AStrategyCardOpensItsPageWithItsName)
{
    auto& view = open();
    click(view.tabs()->tabButton(Tab::strategies));
    const auto card = view.tabs()->strategies()->cards().front();
    app->shell().setState(AuthSession::State::locked);
    click(view.tabs()->strategies()->card(card.id));
    EXPECT_EQ(app->shell().path(), "/vantri");
    app->shell().setState(AuthSession::State::unlocked);
    click(view.tabs()->strategies()->card(card.id));
    EXPECT_EQ(app->shell().path().toStdString(), "/vantri/strategy/" + card.id);
    EXPECT_EQ(app->shell().routeState().value("strategyName").toString().toStdString(), card.name);
}

TEST_F(PortfolioViewTest, RepositionOpensTheDialog)
{
    auto& view = open();
    click(view.actionButton("Reposition"));
    auto* host = ModalHost::of(&view);
    ASSERT_TRUE(host);
    ASSERT_TRUE(until([&] { return qobject_cast<BriselRepositionDialog*>(host->topContent()) != nullptr; }));
    EXPECT_TRUE(view.repositionSheet()->isPresented());
    view.repositionSheet()->setPresented(false);
    EXPECT_FALSE(host->isShowingModal());
}

// A queued reposition refreshes the page by itself: the amount leaves "Capital deployed" for
// "Capital buffer", whose repositioning part it never exceeds, and the holdings stay.
TEST_F(PortfolioViewTest, AQueuedRepositionRefreshesThePageAndMovesCapitalToTheBuffer)
{
    auto& view = open();
    auto money = [](const QString& text) { return QString(text).remove('$').remove(',').toDouble(); };
    const QString holdings = view.holdingsLabel()->text();
    const double deployed = money(view.statGrid()->value(1)->text());
    const double buffer = money(view.statGrid()->value(2)->text());
    const int loads = summaries();
    click(view.actionButton("Reposition"));
    auto* host = ModalHost::of(&view);
    BriselRepositionDialog* dialog = nullptr;
    ASSERT_TRUE(until([&] { return (dialog = qobject_cast<BriselRepositionDialog*>(host->topContent())) != nullptr; }));
    ASSERT_TRUE(test::settles([&] { return !dialog->model().isLoading(); }));
    int changedSignals = 0;
    QObject::connect(&dialog->model(), &RepositionDialogModel::portfolioChanged, [&] { ++changedSignals; });
    dialog->amountField()->selectAll();
    QTest::keyClick(dialog->amountField(), Qt::Key_Backspace);
    QTest::keyClicks(dialog->amountField(), "250");
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settles([&] { return dialog->queuedView()->isVisible(); }));
    EXPECT_EQ(changedSignals, 1);
    ASSERT_TRUE(until([&] { return summaries() == loads + 1 && !view.model().inFlight(); }));
    EXPECT_EQ(view.holdingsLabel()->text(), holdings);
    EXPECT_NEAR(money(view.statGrid()->value(1)->text()), deployed - 250, 0.005);
    EXPECT_NEAR(money(view.statGrid()->value(2)->text()), buffer + 250, 0.005);
    EXPECT_TRUE(view.statGrid()->subline(2)->isVisibleTo(window.get()));
    const double repositioning = money(view.model().statTexts().bufferAmount.value_or("0"));
    EXPECT_GT(repositioning, 0);
    EXPECT_LE(repositioning, money(view.statGrid()->value(2)->text()));
}

// A failed Refresh keeps the figures and their time, and says so in amber beside the time.
TEST_F(PortfolioViewTest, AFailedRefreshSaysSoAndKeepsTheFigures)
{
    auto& view = open();
    LastUpdatedRow* row = view.lastUpdatedRow();
    const QString time = row->timeLabel()->text();
    const QString holdings = view.holdingsLabel()->text();
    EXPECT_FALSE(row->failedLabel()->isVisibleTo(window.get()));
    test::answerWith(portal().portal, "GET", p + "positions", {"503", 503, ""});
    clock.advance(90s);
    click(row->refreshButton());
    ASSERT_TRUE(until([&] { return !view.model().inFlight() && row->failedLabel()->isVisibleTo(window.get()); }));
    EXPECT_TRUE(row->failedLabel()->text().startsWith("Refresh failed at "));
    EXPECT_TRUE(row->failedLabel()->text().contains("Failed to load portfolio positions."));
    EXPECT_EQ(row->timeLabel()->text(), time);
    EXPECT_EQ(view.holdingsLabel()->text(), holdings);
    EXPECT_TRUE(view.content()->isVisibleTo(window.get()));
    EXPECT_FALSE(view.errorBox()->isVisibleTo(window.get()));
    portal().restore("GET", p + "positions");
    click(row->refreshButton());
    ASSERT_TRUE(until([&] { return !view.model().inFlight() && !row->failedLabel()->isVisibleTo(window.get()); }));
    EXPECT_NE(row->timeLabel()->text(), time);
}

// A holdings answer that cannot be read is an error on the Brisel card, never an empty holding
// nor the preview; Refresh brings the holding back once the portal answers.
TEST_F(PortfolioViewTest, AMalformedHoldingsAnswerIsAnErrorOnTheBriselCard)
{
    auto& view = open();
    PortfolioTabs& tabs = *view.tabs();
    click(tabs.viewButton(VantriPortfolio::View::brisel));
    BriselVaultSummary& card = *tabs.brisel();
    ASSERT_TRUE(card.figuresBox()->isVisibleTo(window.get()));
    EXPECT_FALSE(card.errorLabel()->isVisibleTo(window.get()));
    const QString held = card.currentValue()->text();
    for (const test::HostileAnswer& hostile :
         {test::hostile("bad JSON"), test::HostileAnswer{"ok without data", 200, R"({"ok":true})"}, test::hostile("wrong types")}) {
        test::answerWith(portal().portal, "GET", p + "brisel/holdings", hostile);
        clock.advance(90s);
        click(view.lastUpdatedRow()->refreshButton());
        ASSERT_TRUE(until([&] { return !view.model().inFlight() && card.errorLabel()->isVisibleTo(window.get()); })) << hostile.name;
        EXPECT_EQ(card.errorLabel()->text(), "The Brisel holding could not be loaded. Refresh to try again.") << hostile.name;
        EXPECT_FALSE(card.figuresBox()->isVisibleTo(window.get())) << hostile.name;
        EXPECT_FALSE(card.badge()->isVisibleTo(window.get())) << hostile.name;
    }
    portal().restore("GET", p + "brisel/holdings");
    clock.advance(90s);
    click(view.lastUpdatedRow()->refreshButton());
    ASSERT_TRUE(until([&] { return !view.model().inFlight() && !card.errorLabel()->isVisibleTo(window.get()); }));
    EXPECT_TRUE(card.figuresBox()->isVisibleTo(window.get()));
    EXPECT_EQ(card.currentValue()->text(), held);
}

// One Refresh asks each portal route of the page once, however many sections show what it brings.
TEST_F(PortfolioViewTest, ARefreshAsksEachRouteOnce)
{
    auto& view = open();
    // What the first load set off (details of the positions, the bell) is over before counting.
    ASSERT_TRUE(test::poolDrained());
    const std::size_t mark = portal().portal.requests().size();
    clock.advance(90s);
    click(view.lastUpdatedRow()->refreshButton());
    ASSERT_TRUE(until([&] { return !view.model().inFlight() && !view.model().refreshing(); }));
    ASSERT_TRUE(test::poolDrained()); // and what the refresh set off
    const auto log = portal().portal.requests();
    std::map<std::string, int> asked;
    for (auto request = log.begin() + static_cast<std::ptrdiff_t>(mark); request != log.end(); ++request)
        ++asked[request->method + " " + request->path];
    for (const char* path : {"portfolio/summary", "positions", "withdraw/requests", "reposition/requests", "brisel/holdings"})
        EXPECT_EQ(asked["GET " + p + path], 1) << path;
    for (const auto& [route, times] : asked) EXPECT_EQ(times, 1) << route;
}

TEST_F(PortfolioViewTest, SettlingAndPendingRequestsShow)
{
    Json marker = Json::emptyObject();
    marker.set("at", static_cast<double>(clock.nowMilliseconds()) - 10'000);
    stack.app->setObject(VantriPortfolio::depositPendingKey, marker);
    auto& view = open();
    EXPECT_TRUE(view.settlingBanner()->isVisibleTo(window.get()));
    EXPECT_EQ(view.pendingBanner()->isVisibleTo(window.get()), !view.model().pendingRequests().empty());
    ASSERT_FALSE(view.model().pendingRequests().empty());
    // Under the requests, which figures still hold them.
    EXPECT_TRUE(view.pendingBanner()->noteLabel()->isVisibleTo(window.get()));
    EXPECT_EQ(view.pendingBanner()->noteLabel()->text(), view.model().pendingTexts().note);
    // A second snapshot shows the same lines, not another set under them.
    view.model().refresh();
    ASSERT_TRUE(until([&] { return !view.model().inFlight(); }));
    // The rebuilt lines show on a later turn of the event loop (a layout shows what it adds then).
    auto shownLines = [&] {
        int shown = 0;
        for (QLabel* label : view.pendingBanner()->findChildren<QLabel*>())
            if (label->isVisibleTo(window.get()) && label->text().contains(QStringLiteral("•"))) ++shown;
        return shown;
    };
    const int expected = std::min<int>(static_cast<int>(view.model().pendingRequests().size()), 5);
    ASSERT_TRUE(until([&] { return shownLines() == expected; })) << shownLines() << " lines shown";
    // Nothing more comes to add lines: every load has ended and what it rendered shows.
    ASSERT_TRUE(test::poolDrained());
    test::layoutsSettled();
    EXPECT_EQ(shownLines(), expected);
}

TEST_F(PortfolioViewTest, TheMaturityCardOpensAndClosesWithItsChevrons)
{
    auto& view = open();
    NeuralMaturityWidget* card = view.maturityCard();
    ASSERT_TRUE(card->isVisibleTo(window.get()));
    EXPECT_EQ(card->face(), PortfolioTexts::MaturityFace::pill);
    EXPECT_EQ(card->chevron()->accessibleName(), "Expand");
    EXPECT_DOUBLE_EQ(card->shell().width(), Theme::px(NeuralMaturityWidget::collapsedWidth));
    QTest::mouseClick(card->chevron(), Qt::LeftButton, {}, card->chevron()->rect().center());
    EXPECT_FALSE(card->collapsed());
    EXPECT_EQ(card->face(), PortfolioTexts::MaturityFace::card);
    EXPECT_EQ(card->chevron()->accessibleName(), "Collapse");
    EXPECT_DOUBLE_EQ(card->shell().width(), std::min(0.92 * card->width(), Theme::px(NeuralMaturityWidget::expandedMaxWidth)));
    EXPECT_DOUBLE_EQ(card->shell().height(), Theme::px(NeuralMaturityWidget::areaHeight));
    // Hovering lifts it by 2 points.
    const double top = card->shell().top();
    card->setHovered(true);
    EXPECT_DOUBLE_EQ(card->shell().top(), top - Theme::px(2));
    card->setHovered(false);
    QTest::mouseClick(card->chevron(), Qt::LeftButton, {}, card->chevron()->rect().center());
    EXPECT_EQ(card->face(), PortfolioTexts::MaturityFace::pill);

    // A failed load over standing figures keeps them and the card; the error box (a first load
    // that failed) never has one.
    portal().portal.reply("GET", p + "portfolio/summary", 500, R"({"ok":false,"error":"Internal failure"})");
    view.model().start(*portalHost);
    ASSERT_TRUE(until([&] { return !view.model().inFlight() && view.model().refreshFailure(); }));
    EXPECT_TRUE(card->isVisibleTo(window.get()));
    window.reset();
    auto& failed = open();
    EXPECT_TRUE(failed.model().error());
    EXPECT_FALSE(failed.maturityCard()->isVisibleTo(window.get()));
}

namespace {

// The mean brightness of the maturity shell in a grab of the window, leaving out what the shown
// modal's frame covers.
double shellBrightness(const QImage& image, const NeuralMaturityWidget& card, const QRect& skip)
{
    const QRect shell(card.mapTo(card.window(), card.shell().toAlignedRect().topLeft()), card.shell().toAlignedRect().size());
    double sum = 0;
    int count = 0;
    for (int y = shell.top(); y <= shell.bottom(); ++y)
        for (int x = shell.left(); x <= shell.right(); ++x) {
            if (skip.contains(x, y) || !image.rect().contains(x, y)) continue;
            sum += qGray(image.pixel(x, y));
            ++count;
        }
    return count ? sum / count : -1;
}

// The in-window modals the page can present over the maturity card.
struct ModalCase {
    const char* name;
    std::function<void(VantriPortfolioView&)> present;
};
const ModalCase modalCases[] = {
    {"reposition", [](VantriPortfolioView& view) { view.repositionSheet()->setPresented(true); }},
    {"announcements", [](VantriPortfolioView& view) { view.topNav()->bell()->click(); }},
};

} // namespace

// The card is a child of the page in a strip under it; an in-window modal's backdrop dims
// it like the rest of the page, also once its rim has turned a few steps under the modal.
TEST_F(PortfolioViewTest, TheMaturityCardIsDimmedUnderAModal)
{
    Motion::setAnimated(true);
    for (const ModalCase& c : modalCases) {
        SCOPED_TRACE(c.name);
        auto& view = open();
        NeuralMaturityWidget* card = view.maturityCard();
        ASSERT_TRUE(until([&] { return card->isVisibleTo(window.get()); }));
        ASSERT_NE(card->face(), PortfolioTexts::MaturityFace::none);
        QCoreApplication::processEvents();
        const double bright = shellBrightness(window->grab().toImage(), *card, {});
        ASSERT_GT(bright, 10);

        c.present(view);
        auto* host = ModalHost::of(&view);
        ASSERT_TRUE(host && host->isShowingModal());
        // Let the rim turn a few steps (100 ms each) under the modal, and the backdrop's fade end
        // (on a loaded machine the loop may see too few frames for it within that time).
        const auto fades = host->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly);
        ASSERT_FALSE(fades.isEmpty());
        QElapsedTimer ticking;
        ticking.start();
        auto fading = [&] {
            return std::any_of(fades.begin(), fades.end(),
                               [](QVariantAnimation* fade) { return fade->state() != QAbstractAnimation::Stopped; });
        };
        while ((ticking.elapsed() < 350 || fading()) && ticking.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_FALSE(fading());
        // The fade's last step asked for a repaint of the window's surface: let it happen.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QRect frame = host->topContent()->parentWidget()->geometry().translated(host->pos());
        // The backdrop is black at 55 %: what lies under it keeps 45 % of its brightness. Both in a
        // fresh rendering and in what the window's own repaints left on its surface.
        EXPECT_LT(shellBrightness(window->grab().toImage(), *card, frame), 0.6 * bright);
        EXPECT_LT(shellBrightness(window->screen()->grabWindow(window->winId()).toImage(), *card, frame), 0.6 * bright);
        window.reset();
        app->shell().setAnnouncementsOpen(false);
    }
    Motion::setAnimated(false);
}

// A refresh that brings the same snapshot touches no row of the pools table; unfolding a group
// changes that group's row and adds its positions, nothing else.
TEST_F(PortfolioViewTest, AnIdenticalSnapshotTouchesNoPoolRow)
{
    auto& view = open();
    ASSERT_GE(pools().groups().size(), 2u);
    const std::string first = pools().groups()[0].id, second = pools().groups()[1].id;
    QAbstractButton* firstRow = pools().groupRow(first);
    QAbstractButton* secondRow = pools().groupRow(second);
    int changed = 0, structural = 0;
    QObject::connect(&pools().rows(), &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& a, const QModelIndex& b) { changed += b.row() - a.row() + 1; });
    QObject::connect(&pools().rows(), &QAbstractItemModel::rowsInserted, [&] { ++structural; });
    QObject::connect(&pools().rows(), &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
    QObject::connect(&pools().rows(), &QAbstractItemModel::modelReset, [&] { ++structural; });

    view.model().refresh();
    ASSERT_TRUE(until([&] { return !view.model().inFlight(); }));
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(structural, 0);
    EXPECT_EQ(pools().groupRow(first), firstRow);
    EXPECT_EQ(pools().groupRow(second), secondRow);

    click(firstRow);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(structural, 1);
    EXPECT_EQ(pools().groupRow(second), secondRow);
    EXPECT_EQ(pools().rows().rowCount(),
              static_cast<int>(pools().groups().size() + pools().groups()[0].positions.size()));
    EXPECT_TRUE(pools().rows().isGroup(0));
    EXPECT_FALSE(pools().rows().isGroup(1));
    EXPECT_EQ(pools().rows().index(0).data(Qt::AccessibleTextRole).toString(),
              QString::fromStdString(pools().groups()[0].pair));
    EXPECT_EQ(pools().groupRow(first)->accessibleName(), QString::fromStdString(pools().groups()[0].pair));
}

// The table on its own: the same positions again (as a copy) change no row and keep what is
// unfolded; a changed position still reaches its group's row, and only that row.
TEST_F(PortfolioViewTest, ASnapshotChangesOnlyTheRowsOfChangedPositions)
{
    auto position = [](std::string id, std::string pair, double deployed) {
        VantriPortfolio::Position made;
        made.id = std::move(id);
        made.pair = std::move(pair);
        made.dex = "uniswap";
        made.network = "ethereum";
        made.strategy = "ultra";
        made.deployed = deployed;
        made.fees = 1.5;
        made.apr = 12;
        return made;
    };
    std::vector<VantriPortfolio::Position> positions = {position("a1", "AAA/USDC", 900), position("a2", "AAA/USDC", 800),
                                                        position("b1", "BBB/USDC", 500), position("c1", "CCC/USDC", 100)};
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    auto* column = new QVBoxLayout(window.get());
    auto* table = new PoolsTable(*portalHost, window.get());
    column->addWidget(table);
    table->setPositions(positions);
    window->show();
    ASSERT_EQ(table->groups().size(), 3u);
    const std::string a = table->groups()[0].id, b = table->groups()[1].id;
    table->toggle(a);
    QCoreApplication::processEvents();
    ASSERT_EQ(table->childRows(), 2);

    std::vector<int> changed;
    int structural = 0;
    QObject::connect(&table->rows(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int row = from.row(); row <= to.row(); ++row) changed.push_back(row);
    });
    QObject::connect(&table->rows(), &QAbstractItemModel::rowsInserted, [&] { ++structural; });
    QObject::connect(&table->rows(), &QAbstractItemModel::rowsRemoved, [&] { ++structural; });
    QObject::connect(&table->rows(), &QAbstractItemModel::rowsMoved, [&] { ++structural; });
    QObject::connect(&table->rows(), &QAbstractItemModel::modelReset, [&] { ++structural; });
    QAbstractButton* aRow = table->groupRow(a);
    QAbstractButton* bRow = table->groupRow(b);

    table->setPositions(std::vector<VantriPortfolio::Position>(positions));
    QCoreApplication::processEvents();
    EXPECT_TRUE(changed.empty());
    EXPECT_EQ(structural, 0);
    EXPECT_EQ(table->expanded(), std::set<std::string>{a});
    EXPECT_EQ(table->childRows(), 2);
    EXPECT_EQ(table->groupRow(a), aRow);
    EXPECT_EQ(table->groupRow(b), bRow);

    // New fees on the second group's one position: its row alone is told, and shows them in the
    // widgets it had.
    positions[2].fees = 987.25;
    table->setPositions(positions);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, std::vector<int>{table->rows().rowOf(QString::fromStdString("group:" + b))});
    EXPECT_EQ(structural, 0);
    EXPECT_EQ(table->groupRow(a), aRow);
    EXPECT_EQ(table->groupRow(b), bRow);
    auto shows = [](QWidget* row, const QString& text) {
        const auto labels = row->findChildren<QLabel*>();
        return std::any_of(labels.begin(), labels.end(), [&](QLabel* label) { return label->text().contains(text); });
    };
    EXPECT_TRUE(shows(bRow, "987.25"));

    changed.clear();
    table->setPositions(positions);
    QCoreApplication::processEvents();
    EXPECT_TRUE(changed.empty());

    // New fees on a position of the unfolded group: the group's row and that position's row are
    // told, and both show them.
    auto childRow = [&](const std::string& rowId) {
        for (QAbstractButton* button : table->findChildren<QAbstractButton*>())
            if (button->objectName() == QString::fromStdString("child:" + rowId) && !button->isHidden()) return button;
        return static_cast<QAbstractButton*>(nullptr);
    };
    const std::string a2 = table->groups()[0].positions[1].rowId;
    QAbstractButton* a2Row = childRow(a2);
    ASSERT_TRUE(a2Row);
    positions[1].fees = 4321.5;
    table->setPositions(positions);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, (std::vector<int>{0, 2}));
    EXPECT_EQ(childRow(a2), a2Row);
    EXPECT_TRUE(shows(a2Row, "4,321.50"));
    EXPECT_TRUE(shows(aRow, "4,323.00"));

    // A deployed amount that moves the total, not the order: every bar fills anew, so every row
    // is told, and the bars divide by the new total.
    changed.clear();
    positions[2].deployed = 520;
    table->setPositions(positions);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(structural, 0);
    ASSERT_EQ(bRow->findChildren<PortalShareBar*>().size(), 1);
    EXPECT_DOUBLE_EQ(bRow->findChildren<PortalShareBar*>()[0]->fillWidth(), 80.0 * 520 / 2320);
    EXPECT_DOUBLE_EQ(a2Row->findChildren<PortalShareBar*>()[0]->fillWidth(), 80.0 * 800 / 2320);
    changed.clear();

    // The last group grows past the others: every share changes and it moves to the top, and
    // every row keeps its widgets, now in the groups' new order.
    const std::string c = table->groups()[2].id;
    QAbstractButton* cRow = table->groupRow(c);
    const QList<QAbstractButton*> children = [&] {
        QList<QAbstractButton*> found;
        for (QAbstractButton* button : table->findChildren<QAbstractButton*>())
            if (button->objectName().startsWith("child:") && !button->isHidden()) found << button;
        return found;
    }();
    ASSERT_EQ(children.size(), 2);
    positions[3].deployed = 5000;
    table->setPositions(positions);
    QCoreApplication::processEvents();
    EXPECT_EQ(structural, 1); // the move
    ASSERT_EQ(table->groups()[0].id, c);
    EXPECT_EQ(table->groupRow(a), aRow);
    EXPECT_EQ(table->groupRow(b), bRow);
    EXPECT_EQ(table->groupRow(c), cRow);
    for (QAbstractButton* child : children) EXPECT_FALSE(child->isHidden());
    EXPECT_TRUE(shows(cRow, "5,000"));
    const auto top = [](QWidget* row) { return row->mapTo(row->window(), QPoint(0, 0)).y(); };
    EXPECT_LT(top(cRow), top(aRow));
    EXPECT_LT(top(aRow), top(children[0]));
    EXPECT_LT(top(children[0]), top(bRow));
    EXPECT_LT(top(children[1]), top(bRow));
    EXPECT_TRUE(shows(bRow, "987.25"));
    structural = 0;

    // A position gone takes its group's row with it; the unfolded group stays unfolded.
    positions.pop_back();
    table->setPositions(positions);
    QCoreApplication::processEvents();
    EXPECT_EQ(structural, 1);
    EXPECT_EQ(table->groups().size(), 2u);
    EXPECT_EQ(table->childRows(), 2);
}

namespace {

// The part of `widget` the page's scroll area shows now, in the window's coordinates.
QRect shownPart(QWidget* widget, QScrollArea* scroll)
{
    const QRect shown(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    const QRect viewport(scroll->viewport()->mapTo(widget->window(), QPoint(0, 0)), scroll->viewport()->size());
    return shown.intersected(viewport);
}

QRect shellInWindow(const NeuralMaturityWidget& card)
{
    const QRect shell = card.shell().toAlignedRect();
    return QRect(card.mapTo(card.window(), shell.topLeft()), shell.size());
}

} // namespace

// The card has a strip of its own under the page: at any width, collapsed or open, and wherever
// the page is scrolled, it lies over no pool row and no strategy card, nor over anything the
// page's scroll area shows.
TEST_F(PortfolioViewTest, TheMaturityCardNeverCoversThePage)
{
    for (const int width : {1200, 1600}) {
        for (const bool collapsed : {true, false}) {
            SCOPED_TRACE(testing::Message() << width << (collapsed ? " collapsed" : " open"));
            auto& view = open();
            window->resize(width, 760);
            NeuralMaturityWidget* card = view.maturityCard();
            ASSERT_TRUE(until([&] { return card->isVisibleTo(window.get()); }));
            card->setCollapsed(collapsed);
            QScrollArea* scroll = view.page()->scrollArea();
            ASSERT_TRUE(scroll);
            const struct {
                Tab tab;
                std::function<QWidget*()> target;
            } targets[] = {
                {Tab::positions, [&] { return static_cast<QWidget*>(pools().groupRow(pools().groups().at(0).id)); }},
                {Tab::strategies, [&] { return view.tabs()->strategies()->card(view.tabs()->strategies()->cards().at(0).id); }},
            };
            for (const auto& target : targets) {
                click(view.tabs()->tabButton(target.tab));
                QWidget* item = target.target();
                ASSERT_TRUE(item);
                // The tab's rows, the page's height and the scroll range settle over several
                // posted layout passes; read positions only once they have.
                ASSERT_TRUE(test::poolDrained());
                test::layoutsSettled();
                const QRect shell = shellInWindow(*card);
                ASSERT_FALSE(shell.isEmpty());
                QScrollBar* bar = scroll->verticalScrollBar();
                for (int value = bar->minimum();; value = std::min(value + 40, bar->maximum())) {
                    bar->setValue(value);
                    test::layoutsSettled();
                    const QRect viewport(scroll->viewport()->mapTo(window.get(), QPoint(0, 0)), scroll->viewport()->size());
                    EXPECT_FALSE(shellInWindow(*card).intersects(viewport)) << "scrolled to " << value;
                    EXPECT_FALSE(shellInWindow(*card).intersects(shownPart(item, scroll))) << "scrolled to " << value;
                    if (value == bar->maximum()) break;
                }
                // The item can be scrolled fully into view above the card.
                scroll->ensureWidgetVisible(item, 0, 0);
                test::layoutsSettled();
                EXPECT_EQ(shownPart(item, scroll).height(), std::min(item->height(), scroll->viewport()->height()));
            }
            // The whole card stays in the window.
            EXPECT_TRUE(QRect(QPoint(0, 0), window->size()).contains(shellInWindow(*card)));
            window.reset();
        }
    }
}

// Modals and the announcements panel, backdrop included, lie over the card: a click where the
// card is reaches the modal host, never the card.
TEST_F(PortfolioViewTest, TheMaturityCardLiesUnderModalsAndTheAnnouncements)
{
    for (const ModalCase& c : modalCases) {
        for (const bool collapsed : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (collapsed ? " collapsed" : " open"));
            auto& view = open();
            NeuralMaturityWidget* card = view.maturityCard();
            ASSERT_TRUE(until([&] { return card->isVisibleTo(window.get()); }));
            card->setCollapsed(collapsed);
            QCoreApplication::processEvents();
            const QPoint middle = shellInWindow(*card).center();
            ASSERT_TRUE(card->isAncestorOf(window->childAt(middle)) || window->childAt(middle) == card);
            c.present(view);
            auto* host = ModalHost::of(&view);
            ASSERT_TRUE(host && host->isShowingModal());
            // A resize or a new render of the page does not lift the card over the modal.
            window->resize(window->width() + 10, window->height());
            view.model().refresh();
            ASSERT_TRUE(until([&] { return !view.model().inFlight(); }));
            QCoreApplication::processEvents();
            QWidget* hit = window->childAt(shellInWindow(*card).center());
            EXPECT_TRUE(hit == host || host->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
            window.reset();
            app->shell().setAnnouncementsOpen(false);
        }
    }
}
