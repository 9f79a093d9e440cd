#pragma once
// Watches the top-level windows of one X display through the DAMAGE extension and tells when a
// program's window was first completely painted: the first moment from which its pixels are what
// the window shows once it has settled. Mapping a window is not painting it, and a first frame may
// be a placeholder that a later one replaces; so each batch of drawing is read back (GetImage)
// and the frames are compared with the settled picture afterwards. Some parts never settle (a
// blinking text cursor, a spinner, a turning logo): a small area (under 5% of the window) that is
// drawn again exactly where it was drawn before neither keeps the window from settling nor counts
// against a frame; everything else must match the settled picture pixel for pixel.
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kovra::bench {

class PaintWatch {
public:
    using Clock = std::chrono::steady_clock;

    struct Settled {
        Clock::time_point complete; // when the settled picture was first on the display
        int width = 0, height = 0;  // of the window
        int frames = 0;             // batches of drawing seen until it settled
    };

    // Connects to the display ("" for $DISPLAY). Throws Unavailable (no server, no DAMAGE).
    explicit PaintWatch(const std::string& display);
    ~PaintWatch();
    PaintWatch(const PaintWatch&) = delete;
    PaintWatch& operator=(const PaintWatch&) = delete;

    // Forgets the windows seen so far; call right before starting the program to watch.
    void reset();
    // Waits until the largest mapped top-level window has not changed (beyond small changes) for
    // `quiet`. Throws Unavailable after `timeout`, or as soon as `alive` says the program ended.
    Settled waitUntilSettled(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout,
                             const std::function<bool()>& alive);

private:
    struct Frame {
        Clock::time_point at;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
    };
    struct Window {
        xcb_damage_damage_t damage = 0;
        int x = 0, y = 0, width = 0, height = 0;
        bool mapped = false;
        std::vector<Frame> frames;
        Clock::time_point lastChange{}; // the last drawing that was not a repeat of a small one
        std::map<std::tuple<int16_t, int16_t, uint16_t, uint16_t>, int> smallDrawn; // times per area
    };
    struct Damage {
        Clock::time_point last{};
        std::vector<xcb_rectangle_t> rectangles;
    };

    // Handles every event that has arrived; adds what was drawn, per window, to `damaged`.
    void drain(std::map<xcb_window_t, Damage>& damaged);
    bool grab(xcb_window_t id, const Window& window, Clock::time_point at, Frame& into);
    static bool sameOutside(const Frame& frame, const Frame& settled, const std::vector<xcb_rectangle_t>& ignored);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    uint8_t damageEvent_ = 0;
    std::map<xcb_window_t, Window> windows_;
};

} // namespace kovra::bench
