#pragma once
// The workers that draw and decode pictures ahead of a paint (a card, a shadow, the logo, the
// unlock screen's backdrop), so that the paint finds them ready (see PicturesAhead).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include <QImage>
#include <QMutex>
#include <QThreadPool>

class QPainter;
class QWidget;

namespace kovra {

// Threads of their own: Qt's raster engine splits large fills over the global pool and waits for
// the pieces, so pictures queued there would hold up the very paints they are meant to speed up.
// The pictures drawn here hold shapes and images only; one that holds text calls
// Theme::awaitTextWarmUp() before drawing it.
QThreadPool& paintWorkers();

// Draws a picture on the calling thread a band of rows at a time. Qt's raster engine hands a fill
// taller than that to the global pool in pieces and waits for them, and while pictures are drawn
// ahead that pool is busy with slower work (the keychain's opening): a worker would wait longer for
// the pieces than it takes to fill them itself.
void drawInBands(QImage& picture, const std::function<void(QPainter&)>& draw);
// The same on any painter, over an area of that many device pixels per point: a small animated
// picture painted this way many times a second wakes no pool thread for its frames.
void drawInBands(QPainter& painter, const QRectF& area, double ratio, const std::function<void(QPainter&)>& draw);

// A new image, uninitialised like QImage(size, format), for a picture of megabytes drawn ahead.
// Its pixels are in memory of their own that the kernel may back with huge pages (transparent
// huge pages "madvise", the default of most distributions): a window-sized picture then costs a
// few page faults rather than about a thousand, each of which is slow under a hypervisor. Smaller
// images, and any that cannot be mapped, are plain QImages. Copies share the pixels as usual, and
// the memory goes with the last of them.
QImage largeImage(QSize size, QImage::Format format);

// Brings memory that is about to be written for the first time into the process on a worker, a few
// pages at a time, by touching each page without changing its bytes. A first write to a page is
// slow (a page fault; under a hypervisor that keeps shadow page tables a second one, which the
// kernel's own population of the pages does not spare), so memory that a later step on the main
// thread will fill at once is best touched ahead on another thread.
class PagesAhead {
public:
    // Starts touching [begin, begin + length) on `pool`. Only whole pages inside the range are
    // touched; the range must stay mapped until close() has returned.
    static std::shared_ptr<PagesAhead> start(void* begin, std::size_t length, QThreadPool& pool);

    // Stops the touching: returns once no worker touches the memory any more (at most one small
    // piece is waited for), and nothing is touched after it. Safe to call more than once.
    void close();
    // Whether every page was touched, or the touching stopped.
    bool done() const;
    // How many pages were touched so far.
    std::size_t touched() const;

private:
    PagesAhead() = default;
    void run();

    mutable QMutex mutex_;
    bool closed_ = false;               // guarded by mutex_
    std::uintptr_t next_ = 0, end_ = 0; // the pages not yet touched; guarded by mutex_
    std::atomic<bool> finished_ = false; // every page touched, or stopped
    std::atomic<std::size_t> count_ = 0;
};

// Gives a new window its backing store at its present size and has a worker touch the store's
// memory ahead of the first paint, which writes every pixel. The touching stops before anything
// can paint into the store or replace it: at the window's first expose, resize or update request,
// and when its native window or the window itself goes. Only on X11 (and offscreen); elsewhere it
// does nothing. Returns the touching, if one started.
std::shared_ptr<PagesAhead> prepareBackingStore(QWidget& window);

} // namespace kovra
