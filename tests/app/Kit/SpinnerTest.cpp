// The kit spinner: turns only while it could be seen and motion is on, and draws its arc where the
// angle says, clockwise from twelve o'clock.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Theme.hpp"
#include "EventuallyTrue.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

class SpinnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        Motion::setAnimated(true);
        window = std::make_unique<QWidget>();
        window->resize(200, 100);
        spinner = new Spinner(Qt::red, 14, Spinner::Look::Activity, window.get());
        (new QVBoxLayout(window.get()))->addWidget(spinner);
    }
    void TearDown() override { Motion::setAnimated(true); }

    void showActive(QWidget& shown)
    {
        shown.show();
        shown.activateWindow();
        // The offscreen platform does not always pass a request on: the window is made active here.
        if (!test::eventually([&] { return shown.isActiveWindow(); }, 200)) QApplication::setActiveWindow(&shown);
        ASSERT_TRUE(test::eventually([&] { return MotionGate::seen(shown); }));
    }

    std::unique_ptr<QWidget> window;
    Spinner* spinner = nullptr;
};

TEST_F(SpinnerTest, TurnsOnlyWhileShownAndStopsWhenHidden)
{
    EXPECT_FALSE(spinner->turning()); // never shown
    EXPECT_EQ(spinner->angle(), 0);
    showActive(*window);
    EXPECT_TRUE(spinner->turning());
    ASSERT_TRUE(test::eventually([&] { return spinner->angle() > 0; }));

    spinner->hide();
    EXPECT_FALSE(spinner->turning());
    const double stood = spinner->angle();
    QTest::qWait(60);
    EXPECT_EQ(spinner->angle(), stood); // no frames while hidden

    spinner->show();
    EXPECT_TRUE(test::eventually([&] { return spinner->turning(); }));
    window->hide();
    EXPECT_FALSE(spinner->turning());
}

// A spinner painted inside another widget (a button's label) turns only while its owner wants it,
// and starts again from the top the next time.
TEST_F(SpinnerTest, ATurnThatIsNoLongerWantedStopsAndStartsAgainFromTheTop)
{
    auto* owner = new QWidget(window.get());
    window->layout()->addWidget(owner);
    auto* turn = new SpinnerTurn(*owner);
    turn->setWanted(false);
    showActive(*window);
    EXPECT_FALSE(turn->turning());
    turn->setWanted(true);
    EXPECT_TRUE(turn->turning());
    ASSERT_TRUE(test::eventually([&] { return turn->angle() > 0; }));
    turn->setWanted(false);
    EXPECT_FALSE(turn->turning());
    EXPECT_EQ(turn->angle(), 0);
    owner->hide();
    turn->setWanted(true);
    EXPECT_FALSE(turn->turning()); // wanted, but not seen
    owner->show();
    EXPECT_TRUE(test::eventually([&] { return turn->turning(); }));
}

// Reduced motion (tests, pictures, the motion switch): shown or not, it stands at its start.
TEST_F(SpinnerTest, NeverTurnsWithMotionOff)
{
    Motion::setAnimated(false);
    showActive(*window);
    EXPECT_FALSE(spinner->turning());
    QTest::qWait(60);
    EXPECT_EQ(spinner->angle(), 0);
}

TEST_F(SpinnerTest, ItsSizeFollowsTheSideInPoints)
{
    Spinner small(Qt::red, 10);
    Spinner large(Qt::red, 20, Spinner::Look::Arc);
    EXPECT_EQ(small.sizeHint(), QSize(Theme::ipx(10), Theme::ipx(10)));
    EXPECT_EQ(large.sizeHint(), QSize(Theme::ipx(20), Theme::ipx(20)));
    EXPECT_EQ(small.size(), small.sizeHint()); // fixed: layouts never stretch it
}

// Where the painted arc lies, read back from the pixels: a point on the circle `clock` degrees
// clockwise from twelve o'clock.
struct Drawn {
    QImage image;
    double radius;

    QColor at(double clock) const
    {
        const double centre = image.width() / 2.0;
        const double radians = clock * M_PI / 180.0;
        const int x = static_cast<int>(std::floor(centre + radius * std::sin(radians)));
        const int y = static_cast<int>(std::floor(centre - radius * std::cos(radians)));
        return image.pixelColor(x, y);
    }
};

Drawn draw(Spinner::Look look, double angle)
{
    QImage image(140, 140, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    Spinner::paint(painter, QRectF(0, 0, 140, 140), angle, Qt::red, look);
    painter.end();
    // Both strokes are centred 60 pixels out here: the Activity arc's 20-pixel stroke touches the
    // box's edge, the Arc look's circle is 12 of the 14 points.
    return {image, 60.0};
}

bool red(const QColor& colour)
{
    return colour.red() > 200 && colour.green() < 60;
}

TEST(SpinnerPaint, TheActivityArcLeavesAQuarterOpenAheadOfItsStart)
{
    struct Case {
        double angle;
        double lit;  // a point on the arc
        double open; // a point in its gap
    };
    const Case cases[] = {
        {0, 90, 315},    // from twelve clockwise to nine: the gap is the upper left quarter
        {90, 180, 45},   // turned a quarter: the gap moves to the upper right
        {180, 270, 135}, // half a turn
        {270, 0, 225},   // three quarters
        {360, 90, 315},  // a full turn is the start again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const Drawn drawn = draw(Spinner::Look::Activity, c.angle);
        EXPECT_TRUE(red(drawn.at(c.lit)));
        EXPECT_FALSE(red(drawn.at(c.open)));
    }
}

TEST(SpinnerPaint, TheShortArcTurnsOverAFaintTrack)
{
    struct Case {
        double angle;
        double lit;   // inside the first 27 % of the turn after the angle
        double track; // beyond it: the track only
    };
    const Case cases[] = {{0, 45, 180}, {90, 135, 0}, {200, 250, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        const Drawn drawn = draw(Spinner::Look::Arc, c.angle);
        EXPECT_TRUE(red(drawn.at(c.lit)));
        const QColor track = drawn.at(c.track);
        EXPECT_FALSE(red(track));
        // White at 18 % over black: a faint grey, never nothing.
        EXPECT_GT(track.red(), 20);
        EXPECT_LT(track.red(), 80);
        EXPECT_EQ(track.red(), track.green());
    }
}

} // namespace
