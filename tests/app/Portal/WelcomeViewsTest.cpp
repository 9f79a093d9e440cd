// The form pieces of the single-task portal pages, and the welcome and agent-name pages' real
// widgets offscreen over the application and the stand-in's portal: which button is enabled, the
// busy labels, the marks and lines of the name check, and where the buttons lead.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/VantriNameAgentModel.hpp"
#include "Views/Portal/VantriNameAgentView.hpp"
#include "Views/Portal/VantriWelcomeModel.hpp"
#include "Views/Portal/VantriWelcomeView.hpp"
#include "WelcomeApp.hpp"

using namespace kovra;
using test::portal;
using test::until;

namespace {

// Fixture for both pages: a test creates a page over portalHost, hands it to window and keeps a
// plain pointer for its checks. That pointer is good until window is reset or given another page.
class WelcomeViewsTest : public test::WelcomeApp {
protected:
    void TearDown() override
    {
        // The page refers to portalHost, and the agent page to the timers too, so it is deleted
        // before the base fixture takes its own state down.
        window.reset();
        WelcomeApp::TearDown();
    }
    // Takes ownership of the view and shows it at once, which is what starts the welcome page's
    // check. The typed pointer comes back because window knows the page just as a QWidget.
    template <typename View>
    View* show(View* view)
    {
        window.reset(view);
        window->resize(1100, 820);
        window->show();
        return view;
    }
    std::unique_ptr<QWidget> window;
};

} // namespace

TEST(VantriFormPieces, LargeButtonOpacityFollowsEnabledThenPressed)
{
    struct Case {
        bool enabled, pressed;
        double opacity;
    };
    // Being disabled wins over being pressed: the last case is both and still expects 0.5, not
    // 0.85.
    for (const Case& c : {Case{true, false, 1}, Case{true, true, 0.85}, Case{false, false, 0.5}, Case{false, true, 0.5}})
        EXPECT_EQ(VantriLargeButtonStyle::opacity(c.enabled, c.pressed), c.opacity) << c.enabled << c.pressed;
    const VantriLargeButtonStyle primary{true}, quiet{false};
    EXPECT_EQ(primary.look(true, false).text, QColor(8, 9, 12));
    EXPECT_EQ(primary.look(true, false).border.alpha(), 0);
    EXPECT_EQ(quiet.look(true, false).text, Theme::textPrimary());
    EXPECT_EQ(quiet.look(true, false).border, Theme::white(0.1));
    const QBrush gradient = primary.fill(QRectF(0, 0, 100, 46));
    ASSERT_EQ(gradient.style(), Qt::LinearGradientPattern);
    // The cast is sound because the assertion above has stopped the test for any other pattern; a
    // brush without a gradient returns null here.
    const auto* linear = static_cast<const QLinearGradient*>(gradient.gradient());
    // Equal x at both ends means the colour changes from top to bottom alone, whatever the
    // button's width.
    EXPECT_EQ(linear->start().x(), linear->finalStop().x()) << "vertical";
    EXPECT_EQ(linear->stops().front().second, QColor(255, 138, 61));
    EXPECT_EQ(linear->stops().back().second, QColor(224, 89, 26));
    EXPECT_EQ(quiet.fill(QRectF(0, 0, 100, 46)).color(), Theme::white(0.06));
}

TEST(VantriFormPieces, ADisabledButtonKeepsItsGradientAtHalfAndIgnoresPresses)
{
    // Widgets need a running QApplication, and this test has no fixture to provide one.
    test::qtApp();
    VantriLargeButton button("Get Started", true);
    button.resize(200, 46);
    button.show();
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.setEnabled(false);
    EXPECT_EQ(button.look().opacity, 0.5);
    // A press on the disabled button must not reach the pressed look: the opacity stays 0.5, and
    // the release after it counts no click.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.look().opacity, 0.5);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    button.setEnabled(true);
    // The same press and release now goes 0.85, then 1. The total of one click also shows that the
    // earlier press on the disabled button left nothing behind.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.look().opacity, 0.85);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(button.look().opacity, 1);
    EXPECT_EQ(clicks, 1);
    EXPECT_GE(button.sizeHint().height(), Theme::ipx(46));
}

TEST(VantriFormPieces, CaptionInCapitalsSelectableErrorAndAFixedCard)
{
    test::qtApp();
    // The caption carries markup on purpose. The tags are put in capitals with the rest and, as
    // the format is plain text, they are shown as characters and not read as bold.
    VantriEyebrow eyebrow("Vantri Liquidity <b>Portal</b>", Qt::green);
    EXPECT_EQ(eyebrow.text(), "VANTRI LIQUIDITY <B>PORTAL</B>");
    EXPECT_EQ(eyebrow.textFormat(), Qt::PlainText);
    EXPECT_EQ(eyebrow.palette().color(QPalette::WindowText), QColor(Qt::green));
    VantriErrorText error("Failed to connect Vantri.");
    EXPECT_TRUE(error.textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(error.textFormat(), Qt::PlainText);
    EXPECT_EQ(error.palette().color(QPalette::WindowText), QColor(248, 113, 113));
    VantriFormCard card(560);
    card.content()->addWidget(new QLabel("x"));
    // Equal minimum and maximum widths keep the card at 560 scaled units, however wide its window
    // or contents are.
    EXPECT_EQ(card.minimumWidth(), Theme::ipx(560));
    EXPECT_EQ(card.maximumWidth(), Theme::ipx(560));
    EXPECT_EQ(card.content()->spacing(), Theme::ipx(14));
}

TEST_F(WelcomeViewsTest, WelcomeCardConnectsWithABusyButtonThenRoutes)
{
    at(VantriWelcomeModel::path);
    auto* view = show(new VantriWelcomeView(*portalHost));
    // The check starts with showing, and its answer can't be handled before events run, so the
    // checking state is certain to be seen here. The wait below then lets it finish.
    EXPECT_TRUE(view->showsChecking());
    ASSERT_TRUE(until([&] { return !view->showsChecking(); }));
    EXPECT_EQ(view->walletChip()->text(), "Main");
    EXPECT_FALSE(view->errorLabel()->isVisible());
    auto* start = view->getStartedButton();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(start->text(), "Get Started");
    // The gate keeps the connect request unanswered, so the busy state lasts while it is examined.
    // It has to be in place before the click that sends the request.
    test::Gate gate;
    portal().hold("POST", test::portalPath + "auth/connect", gate);
    QTest::mouseClick(start, Qt::LeftButton);
    // Read straight after the click with no events run between: the button turns busy inside the
    // click itself, which is what stops a second click from sending another request. Back stays
    // usable meanwhile.
    EXPECT_EQ(start->text(), "Connecting...");
    EXPECT_TRUE(start->busy());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(view->backButton()->isEnabled());
    // Waits until the request has arrived at the gate, so opening it releases this request and the
    // route that follows comes from its answer.
    ASSERT_TRUE(gate.held(1));
    gate.open();
    ASSERT_TRUE(until([&] { return path() == "/vantri"; }));
}

TEST_F(WelcomeViewsTest, TheWelcomePageChecksOnceShownBehindTheGateWithoutSigning)
{
    // Built while the access gate still signs in: nothing is asked before the page shows.
    at(VantriWelcomeModel::path);
    auto* view = new VantriWelcomeView(*portalHost);
    // The window takes the page directly, not through show(), because show() would make it visible
    // and start the check this test expects to be absent.
    window.reset(view);
    ASSERT_TRUE(test::poolDrained()); // a check it might have started has ended
    EXPECT_EQ(portalRequests("GET", "me"), 0);
    // The gate's sign-in, then the gate shows the page.
    signIn(key0);
    // Counted after the gate's own sign-in, so a difference at the end could come from the page
    // alone.
    const int signedBefore = signIns();
    window->show();
    ASSERT_TRUE(until([&] { return path() == "/vantri"; }));
    // The page leaves by itself, without a click, and still shows the check as it goes: someone
    // already signed in isn't shown the Get Started button on the way.
    EXPECT_TRUE(view->showsChecking());
    EXPECT_EQ(signIns(), signedBefore);
}

TEST_F(WelcomeViewsTest, WelcomeErrorLineAndBackToWalletOnlyWhileUnlocked)
{
    only(test::devAccount(2), "");
    at(VantriWelcomeModel::path);
    auto* view = show(new VantriWelcomeView(*portalHost));
    ASSERT_TRUE(until([&] { return !view->showsChecking(); }));
    EXPECT_EQ(view->walletChip()->text(), "Connected wallet");
    QTest::mouseClick(view->getStartedButton(), Qt::LeftButton);
    // Enabled again means the attempt has ended. The wait can't pass too early, since the click
    // disables the button before it returns.
    ASSERT_TRUE(until([&] { return view->getStartedButton()->isEnabled(); }));
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->text().toStdString(), VantriPortalSession::deniedMessage());
    EXPECT_EQ(view->getStartedButton()->text(), "Get Started");
    // The same button is clicked in both states. While locked, the path stays on the welcome page;
    // once unlocked, the click leads to the wallet.
    app->shell().setState(AuthSession::State::locked);
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(path(), VantriWelcomeModel::path);
    app->shell().setState(AuthSession::State::unlocked);
    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    EXPECT_EQ(path(), "/wallet");
}

TEST_F(WelcomeViewsTest, AgentPageMarksTheAnswerAndSavesWithABusyButton)
{
    store({evmAccount(key1, "Second")}, 0);
    signIn(key1);
    at(VantriNameAgentModel::path);
    // With the test's timers passed in, the pause before a name check elapses when the test
    // advances them and not by real time.
    auto* view = show(new VantriNameAgentView(*portalHost, &timers));
    auto* submit = view->submitButton();
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(view->mark(), "");
    EXPECT_EQ(view->statusLine()->text(), VantriNameAgentModel::neutralLine);

    QTest::keyClicks(view->nameField()->edit(), "kestrel");
    timers.advance(VantriNameAgentModel::debounce);
    // The pause is over and the request is out, but no events have run to bring the answer, so the
    // spinner shows first and the cross follows in the wait.
    EXPECT_EQ(view->mark(), "spinner");
    ASSERT_TRUE(until([&] { return view->mark() == "xmark"; }));
    EXPECT_EQ(view->statusLine()->text(), VantriNameAgentModel::takenLine);
    EXPECT_FALSE(submit->isEnabled());

    // Key clicks add to the text that is there, so without clearing the field would hold
    // "kestrelNova".
    view->nameField()->edit()->clear();
    QTest::keyClicks(view->nameField()->edit(), "Nova");
    // An edit drops the mark of the previous name at once. The button stays disabled until the new
    // name has its own answer, so an unchecked name can't be submitted.
    EXPECT_EQ(view->mark(), "");
    EXPECT_FALSE(submit->isEnabled());
    timers.advance(VantriNameAgentModel::debounce);
    ASSERT_TRUE(until([&] { return view->mark() == "checkmark"; }));
    EXPECT_EQ(view->statusLine()->text(), VantriNameAgentModel::availableLine);
    EXPECT_TRUE(submit->isEnabled());

    test::Gate gate;
    // Holds the save as the welcome test holds its connect request, so that "Saving..." can be
    // seen before the route.
    portal().hold("PATCH", test::portalPath + "me", gate);
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(submit->text(), "Saving...");
    EXPECT_TRUE(submit->busy());
    EXPECT_FALSE(submit->isEnabled());
    ASSERT_TRUE(gate.held(1));
    gate.open();
    ASSERT_TRUE(until([&] { return path() == "/vantri"; }));
}

TEST_F(WelcomeViewsTest, AgentPageShowsAFailedSaveAndTheBackArrowStepsBack)
{
    store({evmAccount(key1, "Second")}, 0);
    signIn(key1);
    // The wallet is visited first to give the back arrow a page to return to.
    at("/wallet");
    at(VantriNameAgentModel::path);
    auto* view = show(new VantriNameAgentView(*portalHost, &timers));
    QTest::keyClicks(view->nameField()->edit(), "Nova");
    timers.advance(VantriNameAgentModel::debounce);
    ASSERT_TRUE(until([&] { return view->submitButton()->isEnabled(); }));
    // The save is refused although the name check passed. The page shows the portal's own error
    // text, keeps the typed name and frees the button, so the person can change the name or try
    // again.
    portal().portal.reply("PATCH", test::portalPath + "me", 400, R"({"ok":false,"error":"Agent name is reserved"})");
    QTest::mouseClick(view->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return view->errorLabel()->isVisible(); }));
    EXPECT_EQ(view->errorLabel()->text(), "Agent name is reserved");
    EXPECT_EQ(view->nameField()->text(), "Nova");
    EXPECT_TRUE(view->submitButton()->isEnabled());
    EXPECT_EQ(view->submitButton()->text(), "Initiate Identity");
    QTest::mouseClick(view->backArrow(), Qt::LeftButton);
    EXPECT_EQ(path(), "/wallet");
}
