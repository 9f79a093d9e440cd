// The maturity card's turning rim and glow: their pictures are made once per size and state and
// each frame only lays the rim over them, repainting the band along the edge; the turn goes on
// without a jump after a pause, and rests without input, the wave with it; the rim's colours turn
// as the gradient the glow is drawn with.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <QApplication>
#include <QConicalGradient>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "EventuallyTrue.hpp"
#include "ManualTimers.hpp"
#include "Kit/InputRest.hpp"
#include "Kit/Motion.hpp"
#include "Kit/MotionGate.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"
#include "Views/Portfolio/NeuralMaturityWidget.hpp"
#include "WindowInputs.hpp"

using namespace kovra;

namespace {

// The regions the card is asked to paint.
class PaintRegions : public QObject {
public:
    explicit PaintRegions(QWidget& widget) { widget.installEventFilter(this); }
    std::vector<QRegion> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted.push_back(static_cast<QPaintEvent*>(event)->region());
        return false;
    }
};

class NeuralMaturityWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        // The turn is driven by the test, frame by frame.
        Motion::setAnimated(false);
        window = std::make_unique<QWidget>();
        window->resize(900, 260);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        card = new NeuralMaturityWidget(window.get());
        column->addWidget(card, 0, Qt::AlignBottom);
        card->setInputs(12, 9.5, false, 3, 14.25);
        window->show();
        settle();
    }
    void TearDown() override
    {
        window.reset();
        Motion::setAnimated(true);
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    // Turns the card on by whole frames, painting after each.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            card->advanceTurn(NeuralMaturityWidget::frameMs);
            card->repaint(card->rimBand());
        }
    }
    static constexpr int framesPerTurn = NeuralMaturityWidget::turnMs / NeuralMaturityWidget::frameMs + 1;

    // The rest's timers, when a test runs it on them: they outlive the card.
    ManualClock clock;
    test::ManualTimers timers{clock};
    std::unique_ptr<QWidget> window;
    NeuralMaturityWidget* card = nullptr;
};

} // namespace

TEST_F(NeuralMaturityWidgetTest, ThePicturesAreMadeOncePerSizeAndState)
{
    ASSERT_EQ(card->face(), PortfolioTexts::MaturityFace::pill);
    card->grab();
    // The first turn draws the glow at each of its steps; the second draws nothing new.
    frames(framesPerTurn);
    const int pill = card->picturesMade();
    EXPECT_GT(pill, 1);
    EXPECT_LE(pill, 1 + 72);
    frames(framesPerTurn);
    EXPECT_EQ(card->picturesMade(), pill);

    // Each state has its own pictures; back in a state seen before, they are there.
    card->setHovered(true);
    frames(framesPerTurn);
    const int hovered = card->picturesMade();
    EXPECT_GT(hovered, pill);
    card->setHovered(false);
    frames(framesPerTurn);
    card->setHovered(true);
    frames(framesPerTurn);
    EXPECT_EQ(card->picturesMade(), hovered);

    // So does the other size.
    card->setHovered(false);
    card->setCollapsed(false);
    settle();
    ASSERT_EQ(card->face(), PortfolioTexts::MaturityFace::card);
    frames(framesPerTurn);
    const int expanded = card->picturesMade();
    EXPECT_GT(expanded, hovered);
    frames(framesPerTurn);
    EXPECT_EQ(card->picturesMade(), expanded);
}

TEST_F(NeuralMaturityWidgetTest, AFrameRepaintsTheRimBandAndTheShellOnlyAtTheGlowsSteps)
{
    for (bool collapsed : {true, false}) {
        card->setCollapsed(collapsed);
        settle();
        card->grab();
        PaintRegions regions(*card);
        const QRegion band = card->rimBand();
        const QPoint middle = card->shell().center().toPoint();
        EXPECT_FALSE(band.contains(middle));
        int whole = 0, banded = 0;
        for (int i = 0; i < framesPerTurn; ++i) {
            regions.painted.clear();
            card->advanceTurn(NeuralMaturityWidget::frameMs);
            settle();
            ASSERT_EQ(regions.painted.size(), 1u) << "frame " << i;
            const QRegion painted = regions.painted.front();
            if (painted.subtracted(band).isEmpty()) ++banded;
            else {
                EXPECT_TRUE(painted.contains(middle));
                ++whole;
            }
        }
        // The glow under the fill moves by a visible step only a few times a turn.
        EXPECT_GE(whole, 1) << collapsed;
        EXPECT_LE(whole, 72) << collapsed;
        EXPECT_GE(banded, framesPerTurn - 72) << collapsed;
    }
}

TEST_F(NeuralMaturityWidgetTest, TheTurnGoesOnWithoutAJumpAfterAPause)
{
    const double perFrame = 360.0 * NeuralMaturityWidget::frameMs / NeuralMaturityWidget::turnMs;
    card->advanceTurn(NeuralMaturityWidget::frameMs);
    EXPECT_NEAR(card->spin(), perFrame, 1e-9);
    // A frame a minute after the last (the window was in the background) moves it one frame on.
    card->advanceTurn(60'000);
    EXPECT_NEAR(card->spin(), 2 * perFrame, 1e-9);
    // A late frame keeps the pace.
    card->advanceTurn(2 * NeuralMaturityWidget::frameMs);
    EXPECT_NEAR(card->spin(), 4 * perFrame, 1e-9);
    // One turn in 6 s, without end.
    for (int i = 0; i < 100; ++i) card->advanceTurn(60);
    EXPECT_NEAR(card->spin(), 4 * perFrame, 1e-6);
}

// The rim's pixels take the colours a turning gradient gives them, at the turn's angle: the same
// gradient Qt draws the glow with. Compared where it stands out, at the middle of each side.
TEST_F(NeuralMaturityWidgetTest, TheRimTurnsAsTheGlowsGradient)
{
    card->setCollapsed(false);
    settle();
    const QRectF box = card->shell();
    const double ratio = card->devicePixelRatioF();
    int compared = 0;
    for (int turned = 0; turned < 12; ++turned) {
        // 30 degrees each, by whole frames.
        const QImage before = card->grab().toImage();
        for (int i = 0; i < 15; ++i) card->advanceTurn(NeuralMaturityWidget::frameMs);
        const QImage shown = card->grab().toImage();
        // The reference: the rim stroked with the glow's kind of gradient at the same angle.
        QImage reference(shown.size(), QImage::Format_ARGB32_Premultiplied);
        reference.setDevicePixelRatio(ratio);
        reference.fill(Qt::transparent);
        {
            QPainter painter(&reference);
            painter.setRenderHint(QPainter::Antialiasing);
            QConicalGradient rim(box.center(), -card->spin());
            rim.setColorAt(0, Theme::scaled(Theme::Portal::orange(), 0.9));
            rim.setColorAt(1 / 3.0, Theme::scaled(QColor(110, 168, 254), 0.7));
            rim.setColorAt(2 / 3.0, Theme::scaled(QColor(74, 222, 128), 0.6));
            rim.setColorAt(1, Theme::scaled(Theme::Portal::orange(), 0.9));
            painter.setPen(QPen(QBrush(rim), 1));
            painter.drawPath(Paint::rounded(box.adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(26)));
        }
        // Middle of the top, right, bottom and left edges, on the rim.
        const std::vector<QPointF> places = {{box.center().x(), box.top() + 0.5}, {box.right() - 0.5, box.center().y()},
                                             {box.center().x(), box.bottom() - 0.5}, {box.left() + 0.5, box.center().y()}};
        for (const QPointF& place : places) {
            const QPoint at(static_cast<int>(std::floor(place.x() * ratio)), static_cast<int>(std::floor(place.y() * ratio)));
            const QColor want = reference.pixelColor(at), got = shown.pixelColor(at);
            ASSERT_GT(want.alpha(), 0);
            // The strongest colour of the rim is the strongest there, over the dark fill, where
            // the rim's own leads the others clearly.
            const int channels[3] = {want.red(), want.green(), want.blue()};
            const int lead = static_cast<int>(std::max_element(channels, channels + 3) - channels);
            bool clear = true;
            for (int c = 0; c < 3; ++c)
                if (c != lead && channels[lead] - channels[c] < 40) clear = false;
            if (!clear) continue;
            const int shownChannels[3] = {got.red(), got.green(), got.blue()};
            ++compared;
            EXPECT_EQ(std::max_element(shownChannels, shownChannels + 3) - shownChannels, lead)
                << "angle " << card->spin() << " at " << at.x() << "," << at.y();
        }
        // And the rim moved with the turn.
        EXPECT_NE(before, shown);
    }
    EXPECT_GE(compared, 24);
}

// Left alone the turn rests where it stands, the wave with it; each input in its window lets it go
// on from there and moves the rest on, by one frame and not by the time it rested. The rest runs on
// the test's timers.
TEST_F(NeuralMaturityWidgetTest, TheTurnRestsWithoutInputAndGoesOnFromWhereItStood)
{
    using std::chrono::milliseconds;
    constexpr milliseconds rest = NeuralMaturityWidget::restAfter;
    Motion::setAnimated(true);
    window->hide();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(test::eventually([&] { return MotionGate::seen(*card); }));
    QApplication::processEvents();
    card->inputRest().setTimers(timers, clock);
    EXPECT_TRUE(card->turning());
    timers.advance(rest - milliseconds(1));
    EXPECT_TRUE(card->turning());
    timers.advance(milliseconds(1));
    EXPECT_FALSE(card->turning());
    const double rested = card->spin();
    QApplication::processEvents();
    EXPECT_EQ(card->spin(), rested);
    const std::vector<test::WindowInput> inputs = test::windowInputs(*card, *window);
    for (const test::WindowInput& input : inputs) {
        ASSERT_FALSE(card->turning()) << input.name;
        input.send();
        EXPECT_TRUE(card->turning()) << input.name;
        timers.advance(rest);
        EXPECT_FALSE(card->turning()) << input.name;
    }
    // Input halfway through the wait starts it again.
    inputs.front().send();
    timers.advance(rest / 2);
    inputs.front().send();
    timers.advance(rest / 2);
    EXPECT_TRUE(card->turning());
    timers.advance(rest / 2);
    EXPECT_FALSE(card->turning());
    const double before = card->spin();
    // The first frame after the rest moves it by one frame.
    card->inputRest().setRestAfter(std::chrono::milliseconds(5000));
    ASSERT_TRUE(test::eventually([&] { return card->spin() != before; }));
    const double perFrame = 360.0 * NeuralMaturityWidget::frameMs / NeuralMaturityWidget::turnMs;
    EXPECT_LE(std::fmod(card->spin() - before + 360, 360.0), perFrame + 1e-9);

    // Expanded, the wave rests with the turn and goes on with it.
    card->setCollapsed(false);
    ASSERT_TRUE(test::eventually([&] { return card->face() == PortfolioTexts::MaturityFace::card; }));
    EXPECT_TRUE(card->waving());
    timers.advance(rest);
    EXPECT_FALSE(card->waving());
    EXPECT_FALSE(card->turning());
    test::windowInputs(*card, *window).front().send();
    EXPECT_TRUE(card->waving());
    EXPECT_TRUE(card->turning());
}
