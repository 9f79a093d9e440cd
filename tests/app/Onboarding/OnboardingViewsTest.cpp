// The sign-in styles and the root view's choices, on real widgets without a session.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <memory>

#include <QDropEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "App/FrameModel.hpp"
#include "App/Zoom.hpp"
#include "Kit/InputRest.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/NavRow.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/Theme.hpp"
#include "ManualTimers.hpp"
#include "QtTestApp.hpp"
#include "Views/Onboarding/AuthBackdrop.hpp"
#include "Views/Onboarding/AuthCard.hpp"
#include "Views/Onboarding/AuthPasswordField.hpp"
#include "Views/Onboarding/AuthPrimaryButton.hpp"
#include "Views/Onboarding/OrbitLogo.hpp"
#include "Views/Onboarding/TitleGlow.hpp"
#include "Views/Onboarding/LoginView.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Onboarding/SignUpFlowModel.hpp"
#include "Views/Onboarding/SyncModels.hpp"
#include "Views/Onboarding/SyncViews.hpp"
#include "WalletImport/BCUR.hpp"
#include "TestSupport.hpp"
#include "Views/Onboarding/WelcomeViews.hpp"
#include "Storage/StartOver.hpp"
#include "Storage/StorageKeys.hpp"
#include "Kit/Button.hpp"
#include "EventuallyTrue.hpp"
#include "WindowInputs.hpp"

using namespace kovra;
using State = AuthSession::State;

namespace {

class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        Motion::setAnimated(false);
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

// A new window is drawn before the desktop makes it active: the password field is drawn focused
// from that first frame on (it is the window's focus widget), not only once the window is active.
// Once it has had the keyboard, it is drawn focused only while it has it.
TEST_F(Views, ThePasswordFieldIsDrawnFocusedBeforeItsWindowIsActive)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new AuthPasswordField(QStringLiteral("Enter your password"));
    auto* other = new QLineEdit;
    column->addWidget(field);
    column->addWidget(other);
    // As the field does when shown, before the desktop has made its window active (this platform
    // activates a shown window at once, so the moment before is made by hand).
    field->edit()->setFocus();
    EXPECT_FALSE(field->edit()->hasFocus()) << "the window is not active";
    EXPECT_TRUE(field->showsFocus());
    other->setFocus();
    EXPECT_FALSE(field->showsFocus());
    field->edit()->setFocus();

    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 30'000));
    ASSERT_TRUE(test::eventually([&] { return field->edit()->hasFocus(); }));
    EXPECT_TRUE(field->showsFocus());
    other->setFocus();
    ASSERT_TRUE(test::eventually([&] { return other->hasFocus(); }));
    EXPECT_FALSE(field->showsFocus());
}

TEST_F(Views, OrbitLogoStaysStillForScreenshots)
{
    OrbitLogo logo(132);
    logo.show();
    EXPECT_FALSE(logo.isTurning());
    EXPECT_EQ(logo.angle(), 0);
}

// Seen, the logo turns at the pace of one turn in 14 s, a frame at a time; hidden, it stands where
// it was and goes on from there.
TEST_F(Views, OrbitLogoTurnsWhileSeenAndStandsWhileHidden)
{
    Motion::setAnimated(true);
    QWidget window;
    auto* logo = new OrbitLogo(132, &window);
    // Started before the logo can turn: the time it had is never more than this.
    QElapsedTimer timer;
    timer.start();
    window.show();
    window.activateWindow();
    if (!test::eventually([&] { return window.isActiveWindow(); }, 200)) QApplication::setActiveWindow(&window);
    ASSERT_TRUE(test::eventually([&] { return logo->isTurning(); }));
    // A few frames come.
    const double step = 360.0 / OrbitLogo::steps;
    ASSERT_TRUE(test::eventually([&] { return logo->angle() >= 2 * step - 1e-9; }));
    const double angle = logo->angle();
    // No faster than the pace over the time it had (and the half step it starts with).
    const double frame = 360.0 * OrbitLogo::frameInterval.count() / OrbitLogo::turnTime.count();
    EXPECT_LE(angle, 360.0 * static_cast<double>(timer.elapsed()) / OrbitLogo::turnTime.count() + frame);
    EXPECT_GT(angle, 0);
    window.hide();
    EXPECT_FALSE(logo->isTurning());
    QTest::qWait(100);
    EXPECT_EQ(logo->angle(), angle);
    Motion::setAnimated(false);
}

TEST_F(Views, RootShowsTheScreenOfTheStateAndAlertsOverAnyOfThem)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    FrameModel frame(shell);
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
    shell.setState(State::noAccount); // a report of noAccount brings back the welcome screen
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

    shell.setState(State::unlocked);
    EXPECT_EQ(root.shownScreen(), RootScreen::main);
    EXPECT_TRUE(frame.isUnlocked());
    shell.setState(State::locked);
    EXPECT_EQ(root.shownScreen(), RootScreen::login);
    EXPECT_FALSE(frame.isUnlocked());
}

// The root leaves out its own fill where a screen paints every pixel above it (the unlock
// screen's backdrop), and only there: drawn over a garish colour, no pixel of it is left, whether
// the backdrop fills the window or leaves room for its scroll bar, and other screens keep the
// root's fill.
TEST_F(Views, TheRootSkipsItsFillOnlyWhereTheScreenCoversEveryPixel)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    FrameModel frame(shell);
    RootView root(host, frame);
    struct RootPaints : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } paints;
    root.installEventFilter(&paints);
    auto uncovered = [&root] {
        QImage image(root.size(), QImage::Format_ARGB32_Premultiplied);
        const QColor garish(255, 0, 255);
        image.fill(garish);
        root.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int left = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) left += image.pixelColor(x, y) == garish;
        return left;
    };
    // What the root is left to paint: all of it but the backdrop's viewport, where there is one.
    auto beneath = [&root] {
        QRegion region(root.rect());
        if (auto* backdrop = root.screen()->findChild<AuthBackdrop*>()) {
            auto* viewport = backdrop->viewport();
            region -= QRect(viewport->mapTo(&root, QPoint()), viewport->size());
        }
        return region;
    };
    struct Case {
        const char* name;
        State state;
        QSize size;
        bool scrolls;
    };
    const Case cases[] = {
        {"welcome", State::noAccount, {1000, 700}, false},
        {"unlock", State::locked, {1000, 700}, false},
        {"unlock, too short: the backdrop scrolls", State::locked, {900, 420}, true},
    };
    root.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shell.setState(c.state);
        root.resize(c.size);
        QTest::qWait(0);
        QCoreApplication::processEvents();
        paints.painted = QRegion();
        root.repaint();
        EXPECT_EQ(paints.painted, beneath());
        EXPECT_EQ(uncovered(), 0);
        auto* backdrop = root.screen()->findChild<AuthBackdrop*>();
        EXPECT_EQ(backdrop != nullptr, c.state == State::locked);
        EXPECT_EQ(backdrop && backdrop->verticalScrollBar()->isVisible(), c.scrolls);
    }
}

namespace {

// The unlock screen of a locked root view, shown at a window's size, and its card.
struct ShownUnlockScreen {
    ShellState shell;
    AuthHost host{shell, nullptr};
    FrameModel frame{shell};
    std::unique_ptr<RootView> root;
    AuthCard* card = nullptr;

    ShownUnlockScreen()
    {
        shell.setState(State::locked);
        root = std::make_unique<RootView>(host, frame);
        root->resize(1000, 760);
        root->show();
        QTest::qWait(0);
        QCoreApplication::processEvents();
        if (auto* login = qobject_cast<LoginView*>(root->screen()))
            card = qobject_cast<AuthCard*>(login->passwordField()->parentWidget());
    }
};

} // namespace

// The unlock card's pictures: one drawn ahead for the size the card has when its window is first
// shown, none drawn twice, and none for a size no paint uses. Before the first paint a later size
// replaces an earlier one not yet drawn; after it, each size the card comes to (a window being
// dragged) is drawn by the paint that shows it, not ahead at every step.
TEST_F(Views, TheUnlockCardDrawsOnePictureForEachSizeItShows)
{
    ShownUnlockScreen screen;
    AuthCard* shownCard = screen.card;
    ASSERT_TRUE(shownCard);
    paintWorkers().waitForDone();
    (void)shownCard->grab();
    EXPECT_EQ(shownCard->picturesDrawn(), 1) << "drawn once, ahead or by the first paint";

    // Laid out at three sizes before its first paint, while the workers are busy: only the last is
    // drawn, and the first paint copies it.
    AuthCard card;
    card.resize(480, 500);
    {
        test::BusyPaintWorkers busy;
        card.show();
        card.resize(500, 520);
        card.resize(520, 540);
        busy.release();
        paintWorkers().waitForDone();
    }
    EXPECT_EQ(card.picturesDrawn(), 1);
    EXPECT_TRUE(card.hasPicture());
    const QImage first = card.grab().toImage();
    EXPECT_EQ(card.picturesDrawn(), 1);

    // Dragged through several sizes between two paints: only the size painted is drawn.
    for (int width : {500, 470, 440}) card.resize(width, 540);
    paintWorkers().waitForDone();
    EXPECT_EQ(card.picturesDrawn(), 1);
    (void)card.grab();
    EXPECT_EQ(card.picturesDrawn(), 2);
    (void)card.grab();
    EXPECT_EQ(card.picturesDrawn(), 2) << "the same size again";
    card.resize(520, 540);
    EXPECT_EQ(card.grab().toImage(), first);
    EXPECT_EQ(card.picturesDrawn(), 3);
}

// The unlock card's picture, drawn ahead for one size, never serves another: resized (taller when
// a lockout notice comes, or narrower) while the workers that draw pictures ahead are all busy,
// the card draws its own at once, and keeps showing it once the workers are free.
TEST_F(Views, TheUnlockCardIsDrawnAfreshForANewSize)
{
    ShownUnlockScreen screen;
    QWidget* card = screen.card;
    ASSERT_TRUE(card);
    const QSize shown = card->size();
    paintWorkers().waitForDone();
    (void)card->grab(); // drawn at its size

    const QSize sizes[] = {shown + QSize(0, 37), shown - QSize(30, 0), shown};
    for (const QSize& size : sizes) {
        SCOPED_TRACE(size.height());
        test::BusyPaintWorkers busy;
        card->resize(size);
        const QImage atOnce = card->grab().toImage();
        busy.release();
        paintWorkers().waitForDone();
        EXPECT_EQ(atOnce, card->grab().toImage());
    }
}

namespace {

// The backdrop as its paint leaves it (without the widgets above it), on a device of that ratio.
QImage backdropPaint(AuthBackdrop& backdrop, double ratio)
{
    QImage image(backdrop.viewport()->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    backdrop.viewport()->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// The backdrop drawn directly, as a paint without its picture draws it.
QImage backdropDrawn(const QSize& size, double ratio)
{
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    AuthBackdrop::draw(painter, size, Theme::zoom());
    return image;
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return 255;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb left = a.pixel(x, y), right = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(left) - qRed(right)), std::abs(qGreen(left) - qGreen(right)),
                                std::abs(qBlue(left) - qBlue(right))});
        }
    return largest;
}

} // namespace

// The backdrop's picture is drawn ahead while the window is laid out to be shown, and its paint
// copies it; a paint at another size or pixel ratio draws the picture for that look and keeps it in
// place of the other, so that the paints after it (a turning logo's, a cursor's) only copy it. A
// paint that comes before a worker took the picture draws it itself, and the worker leaves it.
TEST_F(Views, TheBackdropKeepsThePictureOfItsPresentLook)
{
    {
        AuthBackdrop backdrop;
        backdrop.resize(900, 700);
        backdrop.show();
        const QSize size = backdrop.viewport()->size();
        paintWorkers().waitForDone();
        ASSERT_TRUE(backdrop.hasPicture(1));
        EXPECT_LE(largestDifference(backdropPaint(backdrop, 1), backdropDrawn(size, 1)), 2);
        EXPECT_TRUE(backdrop.hasPicture(1));

        // A device with twice the pixels gets a picture of its own, which takes the other's place.
        EXPECT_LE(largestDifference(backdropPaint(backdrop, 2), backdropDrawn(size, 2)), 2);
        EXPECT_TRUE(backdrop.hasPicture(2));
        EXPECT_FALSE(backdrop.hasPicture(1));

        // A size the window comes to once shown is drawn by its first paint and kept.
        backdrop.resize(1000, 760);
        QCoreApplication::processEvents();
        const QSize larger = backdrop.viewport()->size();
        ASSERT_NE(larger, size);
        EXPECT_LE(largestDifference(backdropPaint(backdrop, 1), backdropDrawn(larger, 1)), 2);
        EXPECT_TRUE(backdrop.hasPicture(1));
        EXPECT_LE(largestDifference(backdropPaint(backdrop, 1), backdropDrawn(larger, 1)), 2);
    }

    // Made and shown while the workers are busy: the first paint finds no picture, draws it and
    // keeps it, and the worker then leaves it as it is.
    test::BusyPaintWorkers busy;
    AuthBackdrop backdrop;
    backdrop.resize(900, 700);
    backdrop.show();
    const QSize size = backdrop.viewport()->size();
    EXPECT_FALSE(backdrop.hasPicture(1));
    EXPECT_LE(largestDifference(backdropPaint(backdrop, 1), backdropDrawn(size, 1)), 2);
    EXPECT_TRUE(backdrop.hasPicture(1));
    busy.release();
    paintWorkers().waitForDone();
    EXPECT_TRUE(backdrop.hasPicture(1));
    EXPECT_LE(largestDifference(backdropPaint(backdrop, 1), backdropDrawn(size, 1)), 2);
}

// Made inside a window that is sized but not yet shown, the backdrop starts its picture for the
// window's central area (the window less its menu bar) before the window's layout reaches it: once
// shown, the picture is the one its viewport needs, with no other drawn for it meanwhile.
TEST_F(Views, TheBackdropStartsItsPictureForTheSizeItsWindowWillGiveIt)
{
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.menuBar()->addMenu(QStringLiteral("Edit"));
    window.resize(1000, 700);
    auto* backdrop = new AuthBackdrop;
    window.setCentralWidget(backdrop);
    backdrop->ensurePolished();
    paintWorkers().waitForDone();

    test::BusyPaintWorkers busy;
    window.show();
    QCoreApplication::processEvents();
    EXPECT_GT(window.menuBar()->height(), 0);
    EXPECT_EQ(backdrop->viewport()->size(), QSize(1000, 700 - window.menuBar()->height()));
    EXPECT_TRUE(backdrop->hasPicture(1));
    busy.release();
    paintWorkers().waitForDone();
}

TEST_F(Views, TheBackdropNeverShowsAPictureOfAnotherSizeOrZoom)
{
    struct Case {
        const char* name;
        std::function<void(AuthBackdrop&)> change;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"wider", [](AuthBackdrop& backdrop) { backdrop.resize(backdrop.size() + QSize(160, 0)); }, [] {}},
        {"shorter: a scroll bar narrows the viewport too",
         [](AuthBackdrop& backdrop) { backdrop.resize(backdrop.width(), 300); }, [] {}},
        {"zoomed", [](AuthBackdrop&) { Theme::setZoom(1.3); }, [] { Theme::setZoom(1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AuthBackdrop backdrop;
        auto* card = new QWidget;
        card->setFixedSize(420, 520);
        backdrop.content()->addWidget(card);
        backdrop.resize(900, 700);
        backdrop.show();
        paintWorkers().waitForDone();
        ASSERT_TRUE(backdrop.hasPicture(1));
        (void)backdropPaint(backdrop, 1);
        c.change(backdrop);
        QCoreApplication::processEvents();
        const QImage painted = backdropPaint(backdrop, 1);
        paintWorkers().waitForDone();
        // The paint drew the picture of the new look, and keeps it for the paints after it.
        EXPECT_LE(largestDifference(painted, backdropDrawn(backdrop.viewport()->size(), 1)), 2);
        EXPECT_TRUE(backdrop.hasPicture(1));
        c.undo();
    }
}

// The unlock screen builds no lockout notice until a lockout shows one.
// The glow around the card's name lies under the name, reaching its blur beyond the name's box on
// every side and following it when the name changes. Its picture is drawn ahead while the screen
// is made, and it is orange where the letters are and nothing at its corners.
TEST_F(Views, TheNamesGlowLiesUnderItAndFollowsIt)
{
    QMainWindow window;
    window.resize(1000, 760);
    ShellState shell;
    AuthHost host(shell, nullptr);
    shell.setState(State::locked);
    auto* login = new LoginView(host);
    window.setCentralWidget(login);
    login->ensurePolished();
    paintWorkers().waitForDone();
    auto* card = qobject_cast<AuthCard*>(login->passwordField()->parentWidget());
    ASSERT_TRUE(card);
    TitleGlow* glow = card->findChild<TitleGlow*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(glow);
    QLabel* name = nullptr;
    for (auto* label : card->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
        if (label->text() == QStringLiteral("Kovra")) name = label;
    ASSERT_TRUE(name);

    {
        // The workers are busy from the show on, and nothing has painted yet: the picture was drawn
        // while the screen was made.
        test::BusyPaintWorkers busy;
        window.show();
        EXPECT_FALSE(name->size().isEmpty());
        EXPECT_TRUE(glow->hasPicture()) << "drawn ahead for the size the name asks for";
        QCoreApplication::processEvents();
        busy.release();
        paintWorkers().waitForDone();
    }
    const int blur = Theme::ipx(30);
    auto expected = [&] { return name->geometry().marginsAdded(QMargins(blur, blur, blur, blur)); };
    EXPECT_FALSE(name->size().isEmpty());
    EXPECT_EQ(glow->geometry(), expected());
    EXPECT_TRUE(glow->isVisible());
    EXPECT_TRUE(glow->testAttribute(Qt::WA_TransparentForMouseEvents));
    const QObjectList& siblings = card->children();
    EXPECT_EQ(siblings.indexOf(glow) + 1, siblings.indexOf(name)) << "stacked right under the name";

    QImage picture(glow->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    glow->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    const QRgb middle = picture.pixel(picture.width() / 2, picture.height() / 2);
    EXPECT_GT(qAlpha(middle), 0);
    EXPECT_GT(qRed(middle), qBlue(middle)) << "orange";
    EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, picture.height() - 1)), 0);

    // A larger name (as at a larger zoom) takes more room: the glow follows, with a picture of its own.
    const QRect before = name->geometry();
    name->setFont(Theme::font(60, Theme::Weight::bold));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_NE(name->geometry(), before);
    EXPECT_EQ(glow->geometry(), expected());
    paintWorkers().waitForDone();
    EXPECT_TRUE(glow->hasPicture());
}

// The main layout's frame reads the shell state the screens follow, so it is never behind it: a
// listener the shell tells before the root view already finds the frame as the shell says.
TEST_F(Views, TheFrameIsNeverBehindTheShellState)
{
    ShellState shell;
    FrameModel frame(shell);
    int stale = 0;
    QObject::connect(&shell, &ShellState::stateChanged, [&] {
        if (frame.isUnlocked() != shell.isUnlocked()) ++stale;
    });
    AuthHost host(shell, nullptr);
    RootView root(host, frame);
    for (State state : {State::locked, State::unlocked, State::locked, State::unlocked, State::noAccount}) {
        shell.setState(state);
        EXPECT_EQ(frame.isUnlocked(), root.shownScreen() == RootScreen::main);
    }
    EXPECT_EQ(stale, 0);
}

TEST_F(Views, TheUnlockScreenBuildsItsLockoutNoticeOnlyWhenShown)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    FrameModel frame(shell);
    RootView root(host, frame);
    shell.setState(State::locked);
    auto* login = qobject_cast<LoginView*>(root.screen());
    ASSERT_TRUE(login);
    EXPECT_FALSE(login->lockoutNotice());
    EXPECT_TRUE(root.findChildren<SymbolLabel*>().isEmpty());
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
    ShellState shell;
    AuthHost host(shell, nullptr);
    FrameModel frame(shell);
    RootView root(host, frame);
    root.resize(1200, 800);
    root.show();
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"splash", [] {}},
        {"welcome", [&] { shell.setState(State::noAccount); }},
        {"create password", [&] { host.setAuthScreen(AuthScreen::signUp(SignUpMode::create)); }},
        {"sync instructions", [&] { host.setAuthScreen(AuthScreen::sync()); }},
        {"sync payload",
         [&] {
             host.setAuthScreen(AuthScreen::sync());
             qobject_cast<SyncFlowModel*>(root.screenModel())->continueToScan();
         }},
        {"unlock", [&] { shell.setState(State::locked); }},
        {"storage unavailable",
         [&] {
             host.setStorageOpenProblem("The keychain did not answer in time. (-1001)");
             shell.setState(State::unavailable);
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

// Across the whole zoom range, at the default window size, no row or button is squeezed below the
// height it needs (which would overlap rows and clip their icon tiles) and none overlaps its
// neighbour; what does not fit scrolls, and the window keeps its size.
TEST_F(Views, RowsStayApartAndWholeAcrossTheZoomRange)
{
    auto squeezed = [](QWidget* screen) {
        QStringList found;
        QList<QWidget*> rows;
        for (auto* w : screen->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(screen)) continue;
            bool row = qobject_cast<NavRow*>(w) || qobject_cast<Button*>(w);
            if (!row) continue;
            rows.append(w);
            if (w->height() < w->sizeHint().height())
                found << QStringLiteral("%1 squeezed to %2 of %3").arg(w->objectName().isEmpty() ? qobject_cast<QAbstractButton*>(w)->text() : w->objectName())
                             .arg(w->height()).arg(w->sizeHint().height());
        }
        for (int i = 0; i < rows.size(); ++i)
            for (int j = i + 1; j < rows.size(); ++j) {
                QRect a(rows[i]->mapTo(screen, QPoint(0, 0)), rows[i]->size());
                QRect b(rows[j]->mapTo(screen, QPoint(0, 0)), rows[j]->size());
                if (a.intersects(b) && !rows[i]->isAncestorOf(rows[j]) && !rows[j]->isAncestorOf(rows[i]))
                    found << qobject_cast<QAbstractButton*>(rows[i])->text() + " overlaps "
                                 + qobject_cast<QAbstractButton*>(rows[j])->text();
            }
        return found;
    };
    // A new size travels up through a few posted layout requests.
    auto settle = [] {
        for (int i = 0; i < 5; ++i) QTest::qWait(0);
    };
    for (double zoom : {Zoom::smallest, 1.3, Zoom::largest}) {
        SCOPED_TRACE(zoom);
        Theme::setZoom(zoom);
        ShellState shell;
        AuthHost host(shell, nullptr);
        FrameModel frame(shell);
        frame.setPublicKey(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
        QWidget window;
        window.setFixedSize(1200, 800); // a window that cannot grow, as one filling the screen
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* root = new RootView(host, frame);
        layout->addWidget(root);
        window.show();
        shell.setState(State::unlocked);
        frame.navigator().go(QStringLiteral("/settings/networks"));
        settle();
        QStringList found = squeezed(root->screen());
        EXPECT_TRUE(found.isEmpty()) << "settings: " << found.join(" | ").toStdString();
        shell.setState(State::noAccount);
        settle();
        found = squeezed(root->screen());
        EXPECT_TRUE(found.isEmpty()) << "welcome: " << found.join(" | ").toStdString();
        EXPECT_EQ(window.size(), QSize(1200, 800));
    }
    Theme::setZoom(1.0);
}

TEST_F(Views, UnavailableStorageShowsWhatFailedAndTheRetry)
{
    ShellState shell;
    AuthHost host(shell, nullptr);
    FrameModel frame(shell);
    RootView root(host, frame);
    root.resize(1000, 700);
    root.show();
    host.setStorageOpenProblem("No keychain is available. (-25291)");
    int restarts = 0;
    host.restartApplication = [&] { ++restarts; };
    shell.setState(State::unavailable);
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

// The card over a keyring without the wallet's keys: what is wrong, the retry and the start over;
// the start over asks in place of the buttons, and only its own button moves the files aside.
TEST_F(Views, MissingKeysShowTheRetryAndAStartOverThatAsksFirst)
{
    test::TempDir data;
    for (const char* name : {"kovra-desktop-store.json", "kovra-desktop-keychain-fallback.json", "kovra-wallet-stored"})
        test::writeFile(data / name, name);
    ShellState shell;
    AuthHost host(shell, nullptr);
    FrameModel frame(shell);
    RootView root(host, frame);
    root.resize(1000, 800);
    root.show();
    int opens = 0;
    host.retryStorage = [&] { ++opens; };
    host.moveStoredFilesAside = [&] { return StartOver::moveStoredFilesAside(data.path(), Clock::system().now()); };
    host.setStorageOpenProblem(std::string(KeysMissingError::sentence), true);
    shell.setState(State::unavailable);
    auto* view = qobject_cast<StorageUnavailableView*>(root.screen());
    ASSERT_TRUE(view);
    auto shownTexts = [&] {
        QStringList texts;
        for (auto* label : view->findChildren<QLabel*>())
            if (label->isVisibleTo(view)) texts << label->text();
        return texts;
    };
    QStringList texts = shownTexts();
    EXPECT_TRUE(texts.contains("Wallet keys not in this keyring")) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.filter("does not hold the keys of the wallet stored on this computer").size() == 1)
        << texts.join("|").toStdString();
    EXPECT_FALSE(texts.contains("Start over without this wallet?"));
    ASSERT_TRUE(view->retryButton()->isVisibleTo(view));
    EXPECT_EQ(view->retryButton()->text(), "Try Again");
    ASSERT_TRUE(view->startOverButton()->isVisibleTo(view));
    EXPECT_EQ(view->startOverButton()->text(), "Start Over");
    EXPECT_FALSE(view->confirmButton()->isVisibleTo(view));

    QTest::mouseClick(view->startOverButton(), Qt::LeftButton);
    texts = shownTexts();
    EXPECT_TRUE(texts.contains("Start over without this wallet?")) << texts.join("|").toStdString();
    EXPECT_FALSE(view->retryButton()->isVisibleTo(view));
    EXPECT_FALSE(view->startOverButton()->isVisibleTo(view));
    ASSERT_TRUE(view->confirmButton()->isVisibleTo(view));
    EXPECT_EQ(view->confirmButton()->text(), "Move Files and Start Over");
    QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(view->retryButton()->isVisibleTo(view));
    EXPECT_TRUE(std::filesystem::exists(data / "kovra-wallet-stored")) << "cancelled: nothing moved";

    QTest::mouseClick(view->startOverButton(), Qt::LeftButton);
    QTest::mouseClick(view->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test::eventually([&] { return opens == 1; }));
    for (const char* name : {"kovra-desktop-store.json", "kovra-desktop-keychain-fallback.json", "kovra-wallet-stored"}) {
        EXPECT_FALSE(std::filesystem::exists(data / name)) << name;
        std::vector<std::filesystem::path> kept;
        for (const auto& entry : std::filesystem::directory_iterator(data.path()))
            if (entry.is_directory() && std::filesystem::exists(entry.path() / name)) kept.push_back(entry.path() / name);
        ASSERT_EQ(kept.size(), 1u) << name;
        EXPECT_EQ(test::readFile(kept.front()), name);
    }
    EXPECT_EQ(view->retryButton()->text(), "Checking...");
}

TEST_F(Views, DroppedFilesAreReadOffTheWindowAndOversizedOnesRefused)
{
    test::TempDir dir;
    std::ofstream(dir / "huge.txt", std::ios::binary) << std::string(BCUR::maxSyncInputSize + 1, 'u');
    std::ofstream(dir / "notes.txt", std::ios::binary) << "nothing to decode";
    ShellState shell;
    AuthHost host(shell, nullptr);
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

namespace {

// Stands for the backdrop and card under the logo: different in every pixel, so that a copy put
// in the wrong place shows.
class Beneath : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), height());
        gradient.setColorAt(0, QColor(10, 40, 200));
        gradient.setColorAt(1, QColor(230, 120, 20));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor(255, 255, 255, 90));
        for (int x = 0; x < width(); x += 7) painter.drawLine(x, 0, x, height());
    }
};

// The logo turning in an active window over a painted parent, stopped as soon as its frames are
// painted opaque.
struct TurningLogo {
    QWidget window;
    Beneath* beneath = new Beneath;
    OrbitLogo* logo;
    TurningLogo()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(beneath);
        auto* inner = new QVBoxLayout(beneath);
        inner->setContentsMargins(37, 23, 41, 19);
        logo = new OrbitLogo(132);
        inner->addWidget(logo, 0, Qt::AlignCenter);
        window.resize(300, 260);
        Motion::setAnimated(true);
        window.show();
        window.activateWindow();
        if (!test::eventually([&] { return window.isActiveWindow(); }, 200)) QApplication::setActiveWindow(&window);
    }
    ~TurningLogo() { Motion::setAnimated(false); }
    // Stops or starts it where it stands.
    void turn(bool turning) { logo->findChild<MotionGate*>()->setWanted(turning); }
};

// Voluntary context switches of Qt's pooled threads so far: a fill handed to a pool in pieces
// wakes its threads.
long pooledWakeups()
{
    long total = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name != "Thread (pooled)") continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
    }
    return total;
}

} // namespace

// Turning, the logo paints each frame as one opaque picture: what lies beneath it copied once,
// the turned logo drawn on it. It looks as the see-through logo over its parent does; a move
// brings a fresh copy of what is beneath its new place.
TEST_F(Views, OrbitLogoFramesLookAsTheLogoOverWhatIsBeneath)
{
    TurningLogo turning;
    ASSERT_TRUE(test::eventually([&] { return turning.logo->paintsOpaque(); }));
    for (int round = 0; round < 2; ++round) {
        turning.turn(false);
        ASSERT_FALSE(turning.logo->isTurning());
        const QImage opaque = turning.window.grab().toImage();
        // A style change above it makes it see-through again, at the same angle.
        QEvent change(QEvent::StyleChange);
        QApplication::sendEvent(turning.beneath, &change);
        EXPECT_FALSE(turning.logo->paintsOpaque());
        const QImage through = turning.window.grab().toImage();
        // Rounding may differ by one level: the frame is composed in the window's opaque format.
        EXPECT_LE(largestDifference(opaque, through), 1) << "round " << round;
        // Elsewhere over the parent, it copies what is beneath its new place.
        turning.beneath->layout()->setContentsMargins(5, 61, 83, 3);
        turning.turn(true);
        ASSERT_TRUE(test::eventually([&] { return turning.logo->paintsOpaque(); }));
    }
}

// Its frames wake none of Qt's pooled threads: every fill and copy a frame makes, composing it and
// painting it, is shorter than the rows from which the raster engine splits it over its pool.
TEST_F(Views, OrbitLogoFramesWakeNoPooledThread)
{
    TurningLogo turning;
    ASSERT_TRUE(test::eventually([&] { return turning.logo->paintsOpaque(); }));
    const long before = pooledWakeups();
    const double angle = turning.logo->angle();
    // Three frames, however long a busy machine takes for them.
    const double step = 360.0 / OrbitLogo::steps;
    ASSERT_TRUE(test::eventually([&] { return std::fmod(turning.logo->angle() - angle + 360, 360.0) >= 3 * step - 1e-9; }));
    // A frame that spreads a fill over the pool wakes several threads: about 86 wake-ups in three
    // frames. A few stray ones (another task the pool happens to run on a busy machine) are not it.
    EXPECT_LE(pooledWakeups() - before, 12);
}

// Turning, the logo stands on whole steps and paints at most once a step: the frames per second,
// not the work in each, are what an idle unlock screen costs.
// Left alone, the logo comes to rest where it stands; input in its window, or the window becoming
// active again, turns it on from there. Input elsewhere leaves it resting.
TEST_F(Views, OrbitLogoRestsWithoutInputAndTurnsAgainOnInput)
{
    // The rest runs on the test's timers.
    ManualClock clock;
    test::ManualTimers timers(clock);
    TurningLogo turning;
    OrbitLogo* logo = turning.logo;
    ASSERT_TRUE(test::eventually([&] { return logo->isTurning(); }));
    logo->inputRest().setTimers(timers, clock);
    timers.advance(OrbitLogo::restAfter - std::chrono::milliseconds(1));
    EXPECT_TRUE(logo->isTurning());
    timers.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(logo->isTurning());
    const double rested = logo->angle();
    QTest::qWait(150);
    EXPECT_EQ(logo->angle(), rested);

    QWidget elsewhere; // another window's input
    QTest::keyClick(&elsewhere, Qt::Key_A);
    EXPECT_FALSE(logo->isTurning());

    for (const test::WindowInput& input : test::windowInputs(*turning.beneath, turning.window)) {
        timers.advance(OrbitLogo::restAfter);
        ASSERT_FALSE(logo->isTurning()) << input.name;
        const double before = logo->angle();
        QElapsedTimer since;
        since.start();
        input.send();
        EXPECT_TRUE(logo->isTurning()) << input.name;
        ASSERT_TRUE(test::eventually([&] { return logo->angle() != before; })) << input.name;
        // From where it stood, at its pace: no jump for the time it rested.
        const double step = 360.0 / OrbitLogo::steps;
        EXPECT_LE(std::fmod(logo->angle() - before + 360, 360.0),
                  360.0 * static_cast<double>(since.elapsed()) / OrbitLogo::turnTime.count() + step + 1e-9)
            << input.name;
    }
}

TEST_F(Views, OrbitLogoPaintsOnceAStepOnWholeSteps)
{
    TurningLogo turning;
    ASSERT_TRUE(test::eventually([&] { return turning.logo->paintsOpaque(); }));
    struct Counter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    turning.logo->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    std::vector<double> angles;
    // Half a second at least, and until two frames have come however long a busy machine takes.
    while ((timer.elapsed() < 500 || counter.paints < 2) && timer.elapsed() < 20'000) {
        QTest::qWait(20);
        angles.push_back(turning.logo->angle());
    }
    const double elapsed = static_cast<double>(timer.elapsed());
    turning.logo->removeEventFilter(&counter);
    // Ten a second at most (thirty before: 2.3 % of a core on the unlock screen at rest).
    EXPECT_LE(counter.paints, elapsed / 100 + 2);
    EXPECT_GE(counter.paints, 2);
    for (double angle : angles) {
        const double step = angle * OrbitLogo::steps / 360.0;
        EXPECT_NEAR(step, std::round(step), 1e-9) << angle;
    }
}
