// Endless motion runs only while it can be seen: the widget shown, its window exposed, not
// minimised and active, motion on; it pauses otherwise and resumes where it stood.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/PageKit.hpp"
#include "ActiveWindow.hpp"
#include "EventuallyTrue.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

class Gate : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        Motion::setAnimated(true);
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        auto* column = new QVBoxLayout(window.get());
        pages = new QStackedWidget(window.get());
        column->addWidget(pages);
        page = new QWidget;
        other = new QWidget;
        pages->addWidget(page);
        pages->addWidget(other);
        skeleton = new Skeleton(18, std::nullopt, page);
        (new QVBoxLayout(page))->addWidget(skeleton);
    }
    void TearDown() override { Motion::setAnimated(true); }

    std::unique_ptr<QWidget> window;
    QStackedWidget* pages = nullptr;
    QWidget* page = nullptr;
    QWidget* other = nullptr;
    Skeleton* skeleton = nullptr;
};

// The wallet home's placeholder is hidden for good once its figures come: it must not keep pulsing.
TEST_F(Gate, APlaceholderPulsesOnlyWhileShown)
{
    EXPECT_FALSE(skeleton->pulsing()); // never shown
    test::showActive(*window);
    EXPECT_TRUE(skeleton->pulsing());
    skeleton->hide();
    EXPECT_FALSE(skeleton->pulsing());
    const double fill = skeleton->fillOpacity();
    QTest::qWait(60);
    EXPECT_EQ(skeleton->fillOpacity(), fill); // stood still meanwhile
    skeleton->show();
    EXPECT_TRUE(test::eventually([&] { return skeleton->pulsing(); }));
}

// Hidden with its page (another page of the stack shown, the window hidden), covered by another
// window that takes the focus, or minimised: the motion pauses, and resumes when seen again.
TEST_F(Gate, MotionPausesWhileTheWidgetCannotBeSeen)
{
    test::showActive(*window);
    ASSERT_TRUE(skeleton->pulsing());

    pages->setCurrentWidget(other);
    EXPECT_FALSE(skeleton->pulsing());
    pages->setCurrentWidget(page);
    EXPECT_TRUE(test::eventually([&] { return skeleton->pulsing(); }));

    window->hide();
    EXPECT_FALSE(skeleton->pulsing());
    test::showActive(*window);
    EXPECT_TRUE(skeleton->pulsing());

    QWidget front;
    front.resize(200, 100);
    test::showActive(front);
    EXPECT_TRUE(test::eventually([&] { return !window->isActiveWindow(); }));
    EXPECT_FALSE(skeleton->pulsing());
    front.close();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(test::eventually([&] { return skeleton->pulsing(); }));

    window->showMinimized();
    EXPECT_TRUE(test::eventually([&] { return !skeleton->pulsing(); }));
    window->showNormal();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(test::eventually([&] { return skeleton->pulsing(); }));
}

// A paused animation goes on from where it stood; one no longer wanted starts again from the start.
TEST_F(Gate, PausedMotionResumesWhereItStood)
{
    auto* turn = new QVariantAnimation(page);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(100000);
    turn->setLoopCount(-1);
    auto* gate = new MotionGate(*page, *turn);
    test::showActive(*window);
    ASSERT_TRUE(gate->running());
    ASSERT_TRUE(test::eventually([&] { return turn->currentTime() >= 30; }));
    pages->setCurrentWidget(other);
    const int stood = turn->currentTime();
    EXPECT_EQ(turn->state(), QAbstractAnimation::Paused);
    pages->setCurrentWidget(page);
    ASSERT_TRUE(test::eventually([&] { return gate->running(); }));
    EXPECT_GE(turn->currentTime(), stood);

    gate->setWanted(false);
    EXPECT_EQ(turn->state(), QAbstractAnimation::Stopped);
    gate->setWanted(true);
    EXPECT_TRUE(gate->running());
    EXPECT_LT(turn->currentTime(), stood + 30);
}

// A timer (a frame clock) is gated the same way; nothing runs while it is not wanted or while
// motion is off (tests and pictures), whatever is shown.
TEST_F(Gate, TimersFollowTheWidgetAndTheMotionSwitch)
{
    auto* frames = new QTimer(page);
    frames->setInterval(33);
    auto* gate = new MotionGate(*page, *frames);
    gate->setWanted(false);
    test::showActive(*window);
    EXPECT_FALSE(frames->isActive());
    gate->setWanted(true);
    EXPECT_TRUE(frames->isActive());
    pages->setCurrentWidget(other);
    EXPECT_FALSE(frames->isActive());
    pages->setCurrentWidget(page);
    EXPECT_TRUE(test::eventually([&] { return frames->isActive(); }));
    window->hide();
    EXPECT_FALSE(frames->isActive());

    Motion::setAnimated(false);
    QWidget still;
    auto* placeholder = new Skeleton(18, 120, &still);
    test::showActive(still);
    EXPECT_FALSE(placeholder->pulsing());
    EXPECT_EQ(placeholder->fillOpacity(), 0.08); // the resting pose the pictures show
}

} // namespace
