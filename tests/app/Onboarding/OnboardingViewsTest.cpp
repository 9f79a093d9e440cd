// The sign-in styles and the root view's choices, on real widgets without a session.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

#include <fstream>
#include <functional>

#include "App/FrameModel.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"
#include "Views/Onboarding/AuthStyles.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Onboarding/SignUpFlowModel.hpp"
#include "Views/Onboarding/SyncModels.hpp"
#include "Views/Onboarding/SyncViews.hpp"
#include "WalletImport/BCUR.hpp"
#include "TestSupport.hpp"
#include "Views/Onboarding/WelcomeViews.hpp"
#include "Kit/Button.hpp"

using namespace kovra;
using State = AuthSession::State;

namespace {

class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        ModalHost::setAnimated(false);
        OrbitLogo::setAnimated(false);
    }
};

std::vector<double> ys(const std::vector<QRectF>& rects)
{
    std::vector<double> out;
    for (const auto& r : rects) out.push_back(r.y());
    return out;
}

std::vector<double> xs(const std::vector<QRectF>& rects)
{
    std::vector<double> out;
    for (const auto& r : rects) out.push_back(r.x());
    return out;
}

} // namespace

TEST_F(Views, BackdropGridHasALineEvery96PointsUpToTheFarEdge)
{
    auto grid = AuthBackdrop::grid(500, 400);
    EXPECT_EQ(ys(grid.horizontal), (std::vector<double>{0, 96, 192, 288, 384}));
    EXPECT_EQ(xs(grid.vertical), (std::vector<double>{0, 96, 192, 288, 384, 480}));
    EXPECT_EQ(grid.horizontal.front().width(), 500);
    EXPECT_EQ(grid.vertical.front().height(), 400);
    EXPECT_EQ(ys(AuthBackdrop::grid(100, 384).horizontal).back(), 384);
}

TEST_F(Views, PrimaryButtonLiftsOnlyWhenEnabledAndHovered)
{
    using Look = AuthPrimaryButton::Look;
    struct Case {
        bool enabled, hovering, pressed;
        Look look;
    };
    const Case cases[] = {
        {false, true, false, Look{0, 0, 10, 4, 1, 0, Theme::scaled(Theme::orange(), 0.16), Theme::orange()}},
        {true, true, true, Look{0.04, 0.4, 14, 6, 0.9, 0, Theme::orange(), Theme::ink()}},
        {true, true, false, Look{0.04, 0.4, 14, 6, 1, 1, Theme::orange(), Theme::ink()}},
        {true, false, false, Look{0, 0.3, 10, 4, 1, 0, Theme::orange(), Theme::ink()}},
        {true, false, true, Look{0, 0.3, 10, 4, 0.9, 0, Theme::orange(), Theme::ink()}},
    };
    for (const auto& c : cases) EXPECT_EQ(AuthPrimaryButton::look(c.enabled, c.hovering, c.pressed), c.look);
}

TEST_F(Views, PasswordFieldPlaceholderAndToggleKeepTheText)
{
    AuthPasswordField field("Enter your password");
    field.show();
    EXPECT_TRUE(field.placeholder()->isVisible());
    QTest::keyClicks(field.edit(), "abc");
    EXPECT_FALSE(field.placeholder()->isVisible());
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.toggle()->toolTip(), "Show password");
    field.toggle()->click();
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.toggle()->toolTip(), "Hide password");
    EXPECT_EQ(field.edit()->text(), "abc");
    field.edit()->clear();
    EXPECT_TRUE(field.placeholder()->isVisible());
    EXPECT_EQ(AuthPasswordField::look(false).ring.alpha(), 0);
}

TEST_F(Views, OrbitLogoStaysStillForScreenshots)
{
    OrbitLogo logo(132);
    logo.show();
    EXPECT_FALSE(logo.isTurning());
    EXPECT_EQ(logo.angle(), 0);
}

TEST_F(Views, RootShowsTheScreenOfTheStateAndAlertsOverAnyOfThem)
{
    AuthHost host(nullptr);
    FrameModel frame;
    RootView root(host, frame);
    root.resize(1000, 700);
    root.show();
    EXPECT_EQ(root.shownScreen(), RootScreen::splash);
    EXPECT_TRUE(qobject_cast<SplashView*>(root.screen()));
    // An alert shows over the splash; OK clears it.
    host.showAlert("Error", "Something failed.");
    auto* card = root.findChild<AlertCard*>();
    ASSERT_TRUE(card);
    QTest::mouseClick(card->okButton(), Qt::LeftButton);
    EXPECT_FALSE(host.alert());

    host.setAuthScreen(AuthScreen::signUp(SignUpMode::sync));
    EXPECT_EQ(root.shownScreen(), RootScreen::splash);
    host.setState(State::noAccount); // a report of noAccount brings back the welcome screen
    EXPECT_TRUE(qobject_cast<WelcomeView*>(root.screen()));
    host.setAuthScreen(AuthScreen::signUp(SignUpMode::sync));
    ASSERT_EQ(root.shownScreen(), RootScreen::signUp);
    auto* flow = qobject_cast<SignUpFlowModel*>(root.screenModel());
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->mode(), SignUpMode::sync);

    // A zoom change builds the screen again but keeps what the user typed.
    flow->passwordStep()->setPassword("typed");
    Theme::setZoom(1.2);
    EXPECT_EQ(root.screenModel(), flow);
    EXPECT_EQ(flow->passwordStep()->password(), "typed");
    Theme::setZoom(1.0);

    host.setState(State::unlocked);
    EXPECT_EQ(root.shownScreen(), RootScreen::main);
    EXPECT_TRUE(frame.isUnlocked());
    host.setState(State::locked);
    EXPECT_EQ(root.shownScreen(), RootScreen::login);
    EXPECT_FALSE(frame.isUnlocked());
}

// At the default window size no text of an onboarding screen is cut: a one-line label is as wide
// as its text, a wrapping one as tall as its text at its width (the sync box's hint included).
TEST_F(Views, NoTextIsCutAtTheDefaultWindowSize)
{
    auto cut = [](QWidget* screen) {
        QStringList found;
        for (auto* label : screen->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(screen) || label->text().isEmpty()) continue;
            QRect room = label->contentsRect();
            QFontMetrics metrics(label->font());
            bool fits = label->wordWrap() ? room.height() >= label->heightForWidth(label->width()) - 1
                                          : room.width() >= metrics.horizontalAdvance(label->text()) - 1;
            if (!fits) found << label->text();
        }
        return found;
    };
    AuthHost host(nullptr);
    FrameModel frame;
    RootView root(host, frame);
    root.resize(1200, 800);
    root.show();
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"splash", [] {}},
        {"welcome", [&] { host.setState(State::noAccount); }},
        {"create password", [&] { host.setAuthScreen(AuthScreen::signUp(SignUpMode::create)); }},
        {"sync instructions", [&] { host.setAuthScreen(AuthScreen::sync()); }},
        {"sync payload",
         [&] {
             host.setAuthScreen(AuthScreen::sync());
             qobject_cast<SyncFlowModel*>(root.screenModel())->continueToScan();
         }},
        {"unlock", [&] { host.setState(State::locked); }},
        {"storage unavailable",
         [&] {
             host.setStorageOpenProblem("The keychain did not answer in time. (-1001)");
             host.setState(State::unavailable);
         }},
    };
    for (const auto& c : cases) {
        c.show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QStringList found = cut(root.screen());
        EXPECT_TRUE(found.isEmpty()) << c.name << ": " << found.join(" | ").toStdString();
    }
}

TEST_F(Views, UnavailableStorageShowsWhatFailedAndTheRetry)
{
    AuthHost host(nullptr);
    FrameModel frame;
    RootView root(host, frame);
    root.resize(1000, 700);
    root.show();
    host.setStorageOpenProblem("No keychain is available. (-25291)");
    int restarts = 0;
    host.restartApplication = [&] { ++restarts; };
    host.setState(State::unavailable);
    ASSERT_EQ(root.shownScreen(), RootScreen::unavailable);
    auto* view = qobject_cast<StorageUnavailableView*>(root.screen());
    ASSERT_TRUE(view);
    QStringList texts;
    for (auto* label : view->findChildren<QLabel*>())
        if (label->isVisibleTo(view)) texts << label->text();
    EXPECT_TRUE(texts.contains("Wallet storage unavailable"));
    EXPECT_TRUE(texts.contains("Details: No keychain is available. (-25291)"));
    EXPECT_EQ(view->retryButton()->text(), "Restart Kovra");
    QTest::mouseClick(view->retryButton(), Qt::LeftButton);
    EXPECT_EQ(restarts, 1);
    EXPECT_FALSE(frame.isUnlocked());
}

TEST_F(Views, DroppedFilesAreReadOffTheWindowAndOversizedOnesRefused)
{
    test::TempDir dir;
    std::ofstream(dir / "huge.txt", std::ios::binary) << std::string(BCUR::maxSyncInputSize + 1, 'u');
    std::ofstream(dir / "notes.txt", std::ios::binary) << "nothing to decode";
    AuthHost host(nullptr);
    SyncFlowModel flow(host);
    flow.continueToScan();
    SyncScanView view(*flow.scanStep(), flow);
    view.resize(460, 700);
    view.show();
    auto drop = [&](const char* name) {
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / name).string()))});
        QPointF at(view.dropZone()->width() / 2.0, view.dropZone()->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.dropZone(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(flow.scanStep()->isDragActive());
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view.dropZone(), &event);
        EXPECT_FALSE(flow.scanStep()->isDragActive());
        EXPECT_TRUE(flow.scanStep()->isBusy()); // the window is free while the file is read
        EXPECT_TRUE(QTest::qWaitFor([&] { return !flow.scanStep()->isBusy(); }, 30000));
        delete data;
    };
    drop("huge.txt");
    EXPECT_EQ(view.errorLabel()->text(), SyncScanModel::tooLargeMessage());
    EXPECT_TRUE(view.textBox()->toPlainText().isEmpty());
    drop("notes.txt");
    EXPECT_EQ(view.textBox()->toPlainText(), "nothing to decode");
    EXPECT_EQ(view.errorLabel()->text(), "No BC-UR data found. Paste or import the sync payload from Helvo.");
}
