#include "Kit/PaintWorkers.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <QWindow>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace kovra {

namespace {

struct Workers : QThreadPool {
    Workers() { setMaxThreadCount(2); }
};

Q_GLOBAL_STATIC(Workers, workers)

} // namespace

QThreadPool& paintWorkers()
{
    return *workers();
}

void drawInBands(QImage& picture, const std::function<void(QPainter&)>& draw)
{
    // Qt splits a fill into pieces of 64 rows, and only when it has 96 rows or more.
    constexpr int rows = 64;
    const double ratio = picture.devicePixelRatio();
    QPainter painter(&picture);
    for (int top = 0; top < picture.height(); top += rows) {
        painter.save();
        painter.setClipRect(QRectF(0, top / ratio, picture.width() / ratio, rows / ratio));
        draw(painter);
        painter.restore();
    }
}

void prepareBackingStore(QWidget& window)
{
    // Only where a store has its memory as soon as it has a size (X11, and the offscreen platform of
    // the tests): Wayland's, for one, makes its buffer at the first paint.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")) return;
    QBackingStore* store = window.backingStore();
    if (!store || !window.windowHandle() || !window.windowHandle()->handle() || window.size().isEmpty()) return;
    if (store->size() != window.size()) store->resize(window.size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    const auto* image = static_cast<const QImage*>(device);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(image->constBits());
    // Whole pages only: a page the image shares with other memory is left to the paint.
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = (start + static_cast<std::uintptr_t>(image->sizeInBytes())) / page * page;
    // In pieces, after any picture queued meanwhile: a paint waits for pictures, never for this.
    constexpr std::uintptr_t piece = 256 * 1024;
    for (std::uintptr_t from = first; from < last; from += piece) {
        const std::uintptr_t length = std::min(piece, last - from);
        // Asks the kernel, so a store that is replaced meanwhile is never written to: its pages
        // are only brought in (or the call fails once they are gone).
        paintWorkers().start([from, length] { madvise(reinterpret_cast<void*>(from), length, MADV_POPULATE_WRITE); },
                             -1);
    }
}

} // namespace kovra
