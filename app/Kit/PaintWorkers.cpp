#include "Kit/PaintWorkers.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include <QBackingStore>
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
    QBackingStore* store = window.backingStore();
    if (!store || !window.windowHandle() || !window.windowHandle()->handle() || window.size().isEmpty()) return;
    if (store->size() != window.size()) store->resize(window.size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    const auto* image = static_cast<const QImage*>(device);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(image->constBits());
    const std::uintptr_t end = start + static_cast<std::uintptr_t>(image->sizeInBytes());
    const std::uintptr_t first = (start + page - 1) / page * page;
    if (end <= first) return;
    // Asks the kernel, so a store that is replaced meanwhile is never written to: its pages are
    // only brought in (or the call fails once they are gone).
    paintWorkers().start(
        [first, length = end - first] { madvise(reinterpret_cast<void*>(first), length, MADV_POPULATE_WRITE); });
}

} // namespace kovra
