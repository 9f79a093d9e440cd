/*
 * Pins down the arithmetic behind the window's zoom and placement without opening a window. The
 * zoom test compares doubles exactly, because the values are repeated binary steps with clamped
 * ends. The placement tests run tables of cases: a saved frame becomes a position, a size and a
 * centred flag, the least size follows from the available area, and a frame written to disk and
 * read back shows that both directions agree.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Shell/WindowPlacement.hpp"
#include "App/WindowState.hpp"
#include "App/Zoom.hpp"
#include "TestSupport.hpp"

using namespace kovra;

TEST(Zoom, StepsStopExactlyAtTheBounds)
{
    double zoom = Zoom::initial;
    std::vector<double> outs;
    // Each result feeds the next step. Seven steps down leave a hair more than 0.3, so the eighth
    // would fall to about 0.2 and is held at 0.3 instead.
    for (int step = 0; step < 10; ++step) outs.push_back(zoom = Zoom::out(zoom));
    EXPECT_EQ(outs[0], 0.9);
    EXPECT_EQ(outs[6], 0.30000000000000016); // plain binary steps, never rounded
    EXPECT_EQ(outs[7], 0.3);
    EXPECT_EQ(outs[8], 0.3);
    EXPECT_EQ(outs[9], 0.3);

    zoom = Zoom::initial;
    // Nineteen steps of 0.1 reach about 2.9, still under the top; the next lands on exactly 3.0
    // and the one after stays there.
    for (int step = 0; step < 19; ++step) zoom = Zoom::in(zoom);
    EXPECT_LT(zoom, 3.0);
    EXPECT_EQ(Zoom::in(zoom), 3.0);
    EXPECT_EQ(Zoom::in(Zoom::in(zoom)), 3.0);
    EXPECT_EQ(Zoom::in(1.1), 1.2000000000000002);
}

namespace {

WindowPlacement::Screens oneScreen(QRect geometry = {0, 0, 1440, 900})
{
    // Moves only the top edge: a height of 900 becomes 868, starting at y = 32. Centring uses this
    // area, so a 1200x800 window lands at x = (1440 - 1200) / 2 = 120 and y = 32 + (868 - 800) / 2
    // = 66.
    QRect available = geometry.adjusted(0, 32, 0, 0); // a panel along the top
    return {geometry, available, {geometry}};
}

WindowState::Frame saved(double x, double y, double width, double height, bool positioned = true)
{
    return {x, y, width, height, positioned};
}

} // namespace

TEST(WindowPlacement, RestoresSavedFramesOnAnExistingScreen)
{
    struct Case {
        const char* name;
        std::optional<WindowState::Frame> saved;
        WindowPlacement::Screens screens;
        QPoint position;
        QSize size;
        bool centred;
    };
    const WindowPlacement::Screens twoScreens{{0, 0, 1440, 900}, {0, 0, 1440, 900}, {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}}};
    // Saved positions count from this corner: (10, 20) becomes (1920 + 10, 100 + 20) = (1930,
    // 120).
    const WindowPlacement::Screens shiftedPrimary{{1920, 100, 1440, 900}, {1920, 100, 1440, 900}, {{1920, 100, 1440, 900}}};
    // A frame keeps its place when enough of it can be reached: at x = -800 a window 1000 wide
    // still shows 200 pixels and stays, at x = -950 it shows 50 and is centred.
    const Case cases[] = {
        {"nothing saved: default size, centred", std::nullopt, oneScreen(), {120, 66}, {1200, 800}, true},
        {"saved frame used as it is", saved(100, 50, 1000, 700), oneScreen(), {100, 50}, {1000, 700}, false},
        {"small size raised to the minimum", saved(10, 20, 500, 400), oneScreen(), {10, 20}, {900, 600}, false},
        {"origin (0, 0) centres at the saved size", saved(0, 0, 1000, 700), oneScreen(), {220, 116}, {1000, 700}, true},
        {"no position centres", saved(0, 0, 1000, 700, false), oneScreen(), {220, 116}, {1000, 700}, true},
        {"top above the screen's edge is kept", saved(100, -16, 1000, 700), oneScreen(), {100, -16}, {1000, 700}, false},
        {"on the second screen", saved(2000, 100, 1000, 700), twoScreens, {2000, 100}, {1000, 700}, false},
        {"on a screen since unplugged: centred", saved(2000, 100, 1000, 700), oneScreen(), {220, 116}, {1000, 700}, true},
        {"far below every screen: centred", saved(100, 5000, 1000, 700), oneScreen(), {220, 116}, {1000, 700}, true},
        {"mostly off to the left but grabbable", saved(-800, 100, 1000, 700), oneScreen(), {-800, 100}, {1000, 700}, false},
        {"only a sliver left: centred", saved(-950, 100, 1000, 700), oneScreen(), {220, 116}, {1000, 700}, true},
        {"counted from the primary screen's corner", saved(10, 20, 1000, 700), shiftedPrimary, {1930, 120}, {1000, 700}, false},
        {"no screen at all: values used as they are", saved(10, 20, 1000, 700), WindowPlacement::Screens{}, {10, 20}, {1000, 700}, false},
        {"huge values do not overflow", saved(1e300, -1e300, 1e300, 700), oneScreen(), {}, {}, true},
        // A screen smaller than the size the screens are laid out for: the window fits it.
        {"a small screen: the default fits its area", std::nullopt, oneScreen({0, 0, 640, 480}), {0, 32}, {640, 448}, true},
        {"a small screen: a small size is raised to its area only", saved(10, 40, 500, 400), oneScreen({0, 0, 640, 480}), {10, 40}, {640, 448}, false},
        {"a small screen: a larger frame saved elsewhere fits it", saved(10, 40, 1000, 700), oneScreen({0, 0, 640, 480}), {10, 40}, {640, 448}, false},
        {"a screen low but wide", saved(10, 40, 1000, 700), oneScreen({0, 0, 1920, 560}), {10, 40}, {1000, 528}, false},
    };
    for (const auto& c : cases) {
        auto placement = WindowPlacement::restore(c.saved, c.screens);
        EXPECT_EQ(placement.centred, c.centred) << c.name;
        // A default QSize is invalid, so the case with huge values checks only the centred flag.
        if (c.size.isValid()) {
            EXPECT_EQ(placement.position, c.position) << c.name;
            EXPECT_EQ(placement.size, c.size) << c.name;
        }
    }
}

// Width and height are limited separately, each to the smaller of the usual minimum and the
// available side, so 1000x500 gives 900x500. A default QSize, which is invalid, gives the full
// 900x600.
TEST(WindowPlacement, TheLeastSizeIsNeverMoreThanTheScreensArea)
{
    const std::pair<QSize, QSize> cases[] = {
        {{}, {900, 600}},            // no screen known
        {{1440, 868}, {900, 600}},   // room enough
        {{640, 448}, {640, 448}},    // a 640×480 screen under a panel
        {{1000, 500}, {900, 500}},   // each side on its own
        {{900, 600}, {900, 600}},
    };
    for (const auto& [available, least] : cases) EXPECT_EQ(WindowPlacement::minimumFor(available), least) << available.width() << "x" << available.height();
}

TEST(WindowPlacement, SavedFramesRoundTripThroughTheFile)
{
    struct Case {
        QPoint position;
        QSize size;
        QRect primary;
        double savedX, savedY;
    };
    // No case sits on the primary screen's corner: it would be saved as (0, 0), which restore
    // takes as a cue to centre. The sizes are at least 900x600, so raising to the minimum leaves
    // them alone.
    const Case cases[] = {
        {{100, 200}, {1000, 700}, {0, 0, 1440, 900}, 100, 200},
        {{5, -16}, {1000, 700}, {0, 0, 1440, 900}, 5, -16},
        {{1930, 120}, {1000, 700}, {1920, 100, 1440, 900}, 10, 20},
        {{-300, 40}, {900, 600}, {}, -300, 40}, // no screen: nothing to subtract
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so load cannot pick up the frame of the case before.
        test::TempDir dir;
        WindowState::save(dir.path(), WindowPlacement::frame(c.position, c.size, c.primary));
        auto loaded = WindowState::load(dir.path());
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->x, c.savedX);
        EXPECT_EQ(loaded->y, c.savedY);
        EXPECT_EQ(loaded->width, c.size.width());
        EXPECT_EQ(loaded->height, c.size.height());
        // Restoring gives back the same position and size (the screen is the primary one).
        WindowPlacement::Screens screens{c.primary, c.primary, {}};
        auto placement = WindowPlacement::restore(loaded, screens);
        EXPECT_EQ(placement.position, c.position);
        EXPECT_EQ(placement.size, c.size);
    }
}
