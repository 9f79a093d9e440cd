#include "PaintWatch.hpp"

#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "BenchRow.hpp"

namespace kovra::bench {

namespace {

template <typename Reply>
using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply>
Owned<Reply> owned(Reply* reply)
{
    return Owned<Reply>(reply, &std::free);
}

} // namespace

PaintWatch::PaintWatch(const std::string& display)
{
    int screenNumber = 0;
    connection_ = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection_)) throw Unavailable("cannot connect to the X display " + display);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection_, &xcb_damage_id);
    if (!extension || !extension->present) throw Unavailable("the X server has no DAMAGE extension");
    damageEvent_ = extension->first_event + XCB_DAMAGE_NOTIFY;
    // The extension answers nothing else before its version is agreed.
    owned(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1), nullptr));

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    root_ = screens.data->root;
    screenWidth_ = screens.data->width_in_pixels;
    screenHeight_ = screens.data->height_in_pixels;

    if (!owned(xcb_shm_query_version_reply(connection_, xcb_shm_query_version(connection_), nullptr)))
        throw Unavailable("the X server has no MIT-SHM extension");
    const std::size_t bytes = static_cast<std::size_t>(screenWidth_) * static_cast<std::size_t>(screenHeight_) * 4;
    const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) throw Unavailable("no shared memory for the frames");
    void* attached = ::shmat(id, nullptr, 0);
    segment_ = xcb_generate_id(connection_);
    const bool shared = attached != reinterpret_cast<void*>(-1)
                        && !owned(xcb_request_check(connection_, xcb_shm_attach_checked(connection_, segment_, id, 0)));
    // Marked for removal at once: it goes when both sides have let it go, even if this process ends early.
    ::shmctl(id, IPC_RMID, nullptr);
    if (!shared) {
        if (attached != reinterpret_cast<void*>(-1)) ::shmdt(attached);
        segment_ = 0;
        throw Unavailable("the X server cannot share memory with the bench");
    }
    shared_ = attached;

    // New top-level windows, their moves, maps and ends.
    const uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &events);
    xcb_flush(connection_);
}

PaintWatch::~PaintWatch()
{
    if (segment_) xcb_shm_detach(connection_, segment_);
    if (connection_) xcb_disconnect(connection_);
    if (shared_) ::shmdt(shared_);
}

void PaintWatch::reset()
{
    // What came before is dropped unread: a program watched for minutes leaves drawing whose times
    // are too old to be told from a server on another clock. A round trip first: every event the
    // server sent before its answer, some still in its buffers, has then arrived.
    queued_.clear();
    owned(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) owned(raw);
    windows_.clear();
}

PaintWatch::Clock::time_point PaintWatch::serverTime(xcb_timestamp_t stamp)
{
    // The X server stamps events with CLOCK_MONOTONIC in whole milliseconds, cut to 32 bits; so does
    // steady_clock count here. The drawing came within the millisecond stamped: its end is taken,
    // so a frame never counts earlier than it was drawn.
    const Clock::time_point now = Clock::now();
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const auto behind = static_cast<int32_t>(static_cast<uint32_t>(nowMs) - stamp);
    if (behind < -2 || behind > 60'000) throw Unavailable("the X server's event times are not on this clock");
    return std::min(now, Clock::time_point(std::chrono::milliseconds(nowMs - behind + 1)));
}

void PaintWatch::drain(std::map<xcb_window_t, Damage>& damaged)
{
    for (const auto& event : std::exchange(queued_, {})) handle(event.get(), damaged);
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        auto event = owned(raw);
        handle(raw, damaged);
    }
}

void PaintWatch::handle(const xcb_generic_event_t* raw, std::map<xcb_window_t, Damage>& damaged)
{
    const uint8_t type = raw->response_type & 0x7f;
    if (type == damageEvent_) {
        const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(raw);
        Damage& into = damaged[damage->drawable];
        into.last = std::max(into.last, serverTime(damage->timestamp));
        into.rectangles.push_back(damage->area);
        return;
    }
    switch (type) {
    case XCB_CREATE_NOTIFY: {
        const auto* created = reinterpret_cast<const xcb_create_notify_event_t*>(raw);
        if (created->parent != root_) break;
        // Watched from its creation, before it can be mapped and drawn.
        Window& window = windows_[created->window];
        window.damage = xcb_generate_id(connection_);
        xcb_damage_create(connection_, window.damage, created->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(connection_);
        window.x = created->x;
        window.y = created->y;
        window.width = created->width;
        window.height = created->height;
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* moved = reinterpret_cast<const xcb_configure_notify_event_t*>(raw);
        if (auto found = windows_.find(moved->window); found != windows_.end()) {
            found->second.x = moved->x;
            found->second.y = moved->y;
            found->second.width = moved->width;
            found->second.height = moved->height;
        }
        break;
    }
    case XCB_MAP_NOTIFY: {
        const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(raw);
        if (auto found = windows_.find(mapped->window); found != windows_.end()) found->second.mapped = true;
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(raw);
        if (auto found = windows_.find(unmapped->window); found != windows_.end()) found->second.mapped = false;
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        // Its damage object goes with it.
        windows_.erase(reinterpret_cast<const xcb_destroy_notify_event_t*>(raw)->window);
        break;
    }
    default: break; // errors of requests about windows that have gone meanwhile
    }
}

bool PaintWatch::grab(xcb_window_t id, const Window& window, Clock::time_point at, Frame& into)
{
    if (window.x < 0 || window.y < 0 || window.x + window.width > screenWidth_ || window.y + window.height > screenHeight_)
        throw Unavailable("the window does not fit on the virtual screen");
    xcb_generic_error_t* error = nullptr;
    auto image = owned(xcb_shm_get_image_reply(
        connection_,
        xcb_shm_get_image(connection_, id, 0, 0, static_cast<uint16_t>(window.width), static_cast<uint16_t>(window.height),
                          ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_, 0),
        &error));
    std::free(error);
    // The server sent every event of drawing done before the picture ahead of its answer, and this
    // side has read them by now; a few that came just after may be among them, which only makes the
    // time later.
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) {
        queued_.push_back(owned(event));
        if ((event->response_type & 0x7f) != damageEvent_) continue;
        const auto* damage = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        if (damage->drawable == id) at = std::max(at, serverTime(damage->timestamp));
    }
    const std::size_t pixels = static_cast<std::size_t>(window.width) * static_cast<std::size_t>(window.height);
    // Unmapped or gone meanwhile; or not 32 bits a pixel, which this server does not do at depth 24.
    if (!image || image->size != pixels * 4) return false;
    into.at = at;
    into.width = window.width;
    into.height = window.height;
    into.pixels.resize(pixels);
    std::memcpy(into.pixels.data(), shared_, pixels * 4);
    return true;
}

bool PaintWatch::sameOutside(const Frame& frame, const Frame& settled, const std::vector<xcb_rectangle_t>& ignored)
{
    if (frame.width != settled.width || frame.height != settled.height) return false;
    std::vector<bool> skip;
    if (!ignored.empty()) {
        skip.assign(settled.pixels.size(), false);
        for (const xcb_rectangle_t& area : ignored)
            for (int y = std::max(0, int{area.y}); y < std::min(settled.height, area.y + area.height); ++y)
                for (int x = std::max(0, int{area.x}); x < std::min(settled.width, area.x + area.width); ++x)
                    skip[static_cast<std::size_t>(y) * static_cast<std::size_t>(settled.width) + static_cast<std::size_t>(x)] = true;
    }
    for (std::size_t i = 0; i < settled.pixels.size(); ++i)
        if (((frame.pixels[i] ^ settled.pixels[i]) & 0xffffff) != 0 && (skip.empty() || !skip[i])) return false;
    return true;
}

PaintWatch::Settled PaintWatch::waitUntilSettled(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout,
                                                 const std::function<bool()>& alive)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        std::map<xcb_window_t, Damage> damaged;
        drain(damaged);
        for (const auto& [id, damage] : damaged) {
            auto found = windows_.find(id);
            if (found == windows_.end() || !found->second.mapped) continue;
            Window& window = found->second;
            Frame frame;
            if (!grab(id, window, damage.last, frame)) continue;
            window.frames.push_back(std::move(frame));
            bool changed = window.frames.size() == 1;
            for (const xcb_rectangle_t& area : damage.rectangles) {
                if (area.width * area.height * 20 >= window.width * window.height) changed = true;
                else if (++window.smallDrawn[{area.x, area.y, area.width, area.height}] == 1) changed = true;
            }
            if (changed) window.lastChange = damage.last;
        }

        // The largest window that has been drawn.
        xcb_window_t watched = 0;
        for (const auto& [id, window] : windows_)
            if (window.mapped && !window.frames.empty()
                && (!watched || window.width * window.height > windows_[watched].width * windows_[watched].height))
                watched = id;
        const auto now = Clock::now();
        if (watched && now - windows_[watched].lastChange >= quiet) {
            Window& window = windows_[watched];
            Frame settled;
            if (!grab(watched, window, now, settled)) throw Unavailable("the window went before it could be read");
            std::vector<xcb_rectangle_t> moving;
            for (const auto& [area, times] : window.smallDrawn)
                if (times > 1)
                    moving.push_back({std::get<0>(area), std::get<1>(area), std::get<2>(area), std::get<3>(area)});
            // The earliest frame from which every later one shows the settled picture.
            Clock::time_point complete = settled.at;
            for (auto frame = window.frames.rbegin(); frame != window.frames.rend(); ++frame) {
                if (!sameOutside(*frame, settled, moving)) break;
                complete = frame->at;
            }
            return {complete, window.width, window.height, static_cast<int>(window.frames.size())};
        }
        if (now >= deadline) throw Unavailable("no window settled within the time allowed");
        if (!alive()) throw Unavailable("the program ended before its window settled");
        // Events that came while a frame was read are queued already: no waiting for them.
        if (!damaged.empty()) continue;
        pollfd readable{xcb_get_file_descriptor(connection_), POLLIN, 0};
        ::poll(&readable, 1, 10);
        if (xcb_connection_has_error(connection_)) throw Unavailable("the X display went away");
    }
}

} // namespace kovra::bench
