// The route view: which page and frame each route gets, and when a page is built afresh.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>

#include "App/FrameModel.hpp"
#include "App/RouteNavigator.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/RouteView.hpp"
#include "Kit/SectionLayout.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// Drives a RouteView over a FrameModel and reads back the page, frame and route match that stand
// after a navigation. The fixture unlocks the shell before it builds the view; the tests then call
// the navigator and check the view straight after, so a page change has to be complete when go()
// returns. Pages are told apart by object name and by pointer. Page builders are registered
// statically, outside the fixture, so a test that registers one puts an empty builder back at its
// end.
class Routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Widgets need the application object, so this comes before the view is made; the model, a
        // member, is already built by then.
        test::qtApp();
        model.shell().setState(AuthSession::State::unlocked);
        view = std::make_unique<RouteView>(model);
        view->resize(1000, 700);
        view->show();
    }
    QString pageName() const { return view->currentPage()->objectName(); }

    // Declared before the view, so it is destroyed after the view that was built over it.
    FrameModel model;
    std::unique_ptr<RouteView> view;
};

QString labelText(QWidget* page, const char* name)
{
    auto* label = page->findChild<QLabel*>(QString::fromLatin1(name));
    // A missing label reads as empty text, so the comparison fails instead of the test crashing.
    return label ? label->text() : QString();
}

} // namespace

TEST_F(Routing, ShowsThePageOfTheStartRoute)
{
    EXPECT_EQ(pageName(), "VantriPortfolioView");
    EXPECT_EQ(view->currentFrame(), nullptr);
}

TEST_F(Routing, AFragmentChangeKeepsThePage)
{
    model.navigator().go("/explorer#pools");
    // A QPointer turns null when its page is deleted, so a rebuilt page cannot pass as the old one
    // by reusing its address.
    QPointer<QWidget> page = view->currentPage();
    EXPECT_EQ(pageName(), "ExplorerView");
    model.navigator().go("/explorer#overview");
    EXPECT_EQ(view->currentPage(), page.data());
    model.navigator().go("/explorer");
    EXPECT_EQ(view->currentPage(), page.data());
}

TEST_F(Routing, AnotherIdGivesAFreshPage)
{
    model.navigator().go("/settings/networks/edit/1");
    QPointer<QWidget> first = view->currentPage();
    EXPECT_EQ(pageName(), "AddEditNetworkView");
    EXPECT_EQ(view->currentMatch().id, "1");
    model.navigator().go("/settings/networks/edit/56");
    // Holds whether the old page is already deleted (first is null) or still waits for deletion
    // (another address).
    EXPECT_NE(view->currentPage(), first.data());
    EXPECT_EQ(view->currentMatch().id, "56");
    // Navigating to the same path again keeps the page.
    QPointer<QWidget> second = view->currentPage();
    model.navigator().go("/settings/networks/edit/56");
    EXPECT_EQ(view->currentPage(), second.data());
}

TEST_F(Routing, SettingsRoutesShareOneFrameAndReplaceOnlyThePage)
{
    model.navigator().go("/settings/address-book");
    QPointer<SectionLayout> frame = view->currentFrame();
    // Fatal, because the frame is dereferenced below.
    ASSERT_NE(frame, nullptr);
    EXPECT_NE(qobject_cast<SettingsLayoutView*>(frame.data()), nullptr);
    // currentPage() is the page inside the frame, not the frame itself.
    EXPECT_EQ(frame->content(), view->currentPage());
    QPointer<QWidget> book = view->currentPage();

    model.navigator().go("/settings/help");
    EXPECT_EQ(view->currentFrame(), frame.data());
    EXPECT_NE(view->currentPage(), book.data());
    EXPECT_EQ(pageName(), "HelpCenterView");
    EXPECT_EQ(frame->activeId(), "help");

    model.navigator().go("/vantri-support/feedback");
    ASSERT_NE(view->currentFrame(), nullptr);
    EXPECT_NE(qobject_cast<SupportLayoutView*>(view->currentFrame()), nullptr);
    EXPECT_EQ(pageName(), "FeedbackView");

    model.navigator().go("/wallet");
    EXPECT_EQ(view->currentFrame(), nullptr);
    EXPECT_EQ(pageName(), "WalletHomeView");
}

TEST_F(Routing, PathsWithoutAPageShowThePlaceholderWithItsStep)
{
    struct Case {
        const char* path;
        const char* shownPath;
        const char* step;
        bool settingsFrame;
    };
    // "%ZZ" is no hex escape, and "%E0%A4" decodes to a UTF-8 sequence cut short. A query is not
    // split off, so "/swap?x=1" is not "/swap". The settings path still gets its frame around the
    // placeholder.
    const Case cases[] = {
        {"/wallet/tx/%ZZ", "/wallet/tx/%ZZ", "3b", false},
        {"/p2p/payment/%E0%A4", "/p2p/payment/%E0%A4", "3f", false},
        {"/vantri/strategy/%ZZ", "/vantri/strategy/%ZZ", "3e", false},
        {"/swap?x=1", "/swap?x=1", "3d", false},
        {"/settings/networks/edit/%ZZ", "/settings/networks/edit/%ZZ", "3c", true},
    };
    for (const auto& c : cases) {
        model.navigator().go(c.path);
        EXPECT_EQ(model.navigator().path(), c.path);
        EXPECT_EQ(pageName(), "PendingPage") << c.path;
        EXPECT_EQ(labelText(view->currentPage(), "pendingPath"), c.shownPath);
        EXPECT_EQ(labelText(view->currentPage(), "pendingMessage"),
                  QStringLiteral("This page arrives in Phase %1 of the native rebuild.").arg(c.step));
        EXPECT_EQ(view->currentFrame() != nullptr, c.settingsFrame) << c.path;
    }
}

TEST_F(Routing, RegisteredPagesAreBuiltWithTheirDecodedId)
{
    QString seenId;
    RouteView::registerPage(Page::transactionDetails, [&](const RouteMatch& match, FrameModel&) {
        seenId = QString::fromStdString(match.id.value_or("?"));
        auto* page = new QLabel;
        page->setTextFormat(Qt::PlainText);
        page->setText(seenId);
        return page;
    });
    // The id is decoded after the path is split: "%2F" becomes a slash within the id, not a
    // further path step.
    model.navigator().go("/wallet/tx/0xabc%2Fdef");
    EXPECT_EQ(seenId, "0xabc/def");
    // The builder sets no object name, so the name has to be given outside it.
    EXPECT_EQ(pageName(), "TransactionDetailsView");
    model.navigator().go("/wallet/tx/0xabc?x=1");
    EXPECT_EQ(seenId, "0xabc?x=1");
    // The builder holds a reference to the local seenId, so it must go before this test returns.
    RouteView::registerPage(Page::transactionDetails, {});
}

namespace {

// A page that sends the user elsewhere as soon as it is shown, as a market page does without a
// market session.
class RedirectingPage : public QLabel {
public:
    RedirectingPage(RouteNavigator& navigator, QString to) : navigator_(navigator), to_(std::move(to)) {}

protected:
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        // This go() runs nested in the go() that showed the page, so the page has to outlive its
        // own replacement until this call returns.
        navigator_.go(to_);
    }

private:
    RouteNavigator& navigator_;
    QString to_;
};

} // namespace

TEST_F(Routing, APageThatNavigatesAsItIsShownLeavesOnlyTheNextPage)
{
    RouteView::registerPage(Page::p2pHistory, [](const RouteMatch&, FrameModel& frame) {
        return new RedirectingPage(frame.navigator(), QStringLiteral("/p2p/connect"));
    });
    model.navigator().go("/p2p/history");
    EXPECT_EQ(model.navigator().path(), "/p2p/connect");
    EXPECT_EQ(pageName(), "P2PConnectView");
    // No event loop runs here, so pages given to deleteLater() would still be in place when the
    // layout is counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // One page stands in the view: the one that asked is gone, nothing stays above the next.
    EXPECT_EQ(view->layout()->count(), 1);
    EXPECT_EQ(view->layout()->itemAt(0)->widget(), view->currentPage());

    model.navigator().go("/wallet");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pageName(), "WalletHomeView");
    EXPECT_EQ(view->layout()->count(), 1);
    RouteView::registerPage(Page::p2pHistory, {});
}
