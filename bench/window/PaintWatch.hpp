#pragma once
// Watches the top-level windows of one X display through the DAMAGE extension and tells when a
// program's window was first completely painted: the first moment from which its pixels are what
// the window shows once it has settled. Mapping a window is not painting it, and a first frame may
// be a placeholder that a later one replaces; so each batch of drawing is read back (GetImage,
// into shared memory) and the frames are compared with the settled picture afterwards. Some parts
// never settle (a blinking text cursor, a spinner, a turning logo): a small area (under 5% of the
// window) that is drawn again exactly where it was drawn before neither keeps the window from
// settling nor counts against a frame; everything else must match the settled picture pixel for pixel.
//
// Drawing is timed by the server's stamp on its damage event, not by when this watcher reads the
// event: while one frame is being read back, the next may land, and its event waits in the queue.
// A frame's time is that of the latest drawing it can hold (the server sends every event of
// drawing done before an image ahead of the image), so a frame never counts earlier than it was drawn.
#include <xcb/damage.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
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

    // Connects to the display ("" for $DISPLAY). Throws Unavailable (no server, no DAMAGE, no MIT-SHM).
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
    void handle(const xcb_generic_event_t* event, std::map<xcb_window_t, Damage>& damaged);
    // The window's picture now. Its time is `at`, or the latest drawing of the window that the
    // server reported before the picture, if later; such events stay queued for drain().
    bool grab(xcb_window_t id, const Window& window, Clock::time_point at, Frame& into);
    // An event's server time on this side's clock. Throws Unavailable when the server keeps another clock.
    static Clock::time_point serverTime(xcb_timestamp_t stamp);
    static bool sameOutside(const Frame& frame, const Frame& settled, const std::vector<xcb_rectangle_t>& ignored);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    int screenWidth_ = 0, screenHeight_ = 0;
    uint8_t damageEvent_ = 0;
    // Frames are read back through a shared memory segment of the screen's size (MIT-SHM).
    xcb_shm_seg_t segment_ = 0;
    void* shared_ = nullptr;
    std::map<xcb_window_t, Window> windows_;
    std::vector<std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>> queued_; // read with a frame
};

} // namespace kovra::bench
