#include "Kit/PaintWorkers.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>

#include <QBackingStore>
#include <QGuiApplication>
#include <QImage>
#include <QPointer>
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

QImage largeImage(QSize size, QImage::Format format)
{
    // A huge page is 2 MiB on x86-64 and arm64 (with 4 KiB base pages): only an image of at least
    // one such page gains, and the mapping keeps a page of slack to start on a whole one.
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    if (size.isEmpty() || depth <= 0 || format == QImage::Format_Invalid) return QImage(size, format);
    // Lines padded to 32 bits, as QImage pads its own.
    const std::uint64_t line = ((static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(depth) + 31) >> 5) << 2;
    const std::uint64_t bytes = line * static_cast<std::uint64_t>(size.height());
    if (bytes < hugePage || line > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
        || bytes > static_cast<std::uint64_t>(std::numeric_limits<qsizetype>::max()) - 2 * hugePage)
        return QImage(size, format);
    const std::size_t length = (static_cast<std::size_t>(bytes) + hugePage - 1) / hugePage * hugePage + hugePage;
    struct Mapping {
        void* address;
        std::size_t length;
    };
    auto mapping = std::make_unique<Mapping>(Mapping{nullptr, length});
    mapping->address = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping->address == MAP_FAILED) return QImage(size, format);
    const auto start =
        (reinterpret_cast<std::uintptr_t>(mapping->address) + hugePage - 1) & ~static_cast<std::uintptr_t>(hugePage - 1);
    // Only advice: without huge pages (or where the kernel refuses) the pages are ordinary ones.
    ::madvise(reinterpret_cast<void*>(start), static_cast<std::size_t>(bytes), MADV_HUGEPAGE);
    QImage image;
    try {
        image = QImage(
            reinterpret_cast<uchar*>(start), size.width(), size.height(), static_cast<qsizetype>(line), format,
            [](void* info) {
                std::unique_ptr<Mapping> owned(static_cast<Mapping*>(info));
                ::munmap(owned->address, owned->length);
            },
            mapping.get());
    } catch (...) {
        ::munmap(mapping->address, length);
        throw;
    }
    // A null image (a format QImage cannot hold in such a buffer) never calls the cleanup.
    if (image.isNull()) {
        ::munmap(mapping->address, length);
        return QImage(size, format);
    }
    mapping.release(); // the image's cleanup owns it now
    return image;
}

void drawInBands(QImage& picture, const std::function<void(QPainter&)>& draw)
{
    const double ratio = picture.devicePixelRatio();
    QPainter painter(&picture);
    drawInBands(painter, QRectF(0, 0, picture.width() / ratio, picture.height() / ratio), ratio, draw);
}

void drawInBands(QPainter& painter, const QRectF& area, double ratio, const std::function<void(QPainter&)>& draw)
{
    // Qt splits a fill into pieces of 64 rows, and only when it has 96 rows or more.
    constexpr int rows = 64;
    const double band = rows / ratio;
    for (double top = area.top(); top < area.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRectF(area.left(), top, area.width(), std::min(band, area.bottom() - top)), Qt::IntersectClip);
        draw(painter);
        painter.restore();
    }
}

std::shared_ptr<PagesAhead> PagesAhead::start(void* begin, std::size_t length, QThreadPool& pool)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    std::shared_ptr<PagesAhead> touching(new PagesAhead);
    // Whole pages only: a page the range shares with other memory is left alone.
    touching->next_ = (start + page - 1) / page * page;
    touching->end_ = std::max(touching->next_, (start + length) / page * page);
    if (touching->next_ == touching->end_) touching->finished_ = true;
    else pool.start([touching] { touching->run(); });
    return touching;
}

void PagesAhead::run()
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Small pieces: close() waits for the piece being touched.
    constexpr std::uintptr_t pagesPerPiece = 16;
    for (;;) {
        QMutexLocker lock(&mutex_);
        if (closed_ || next_ >= end_) break;
        const std::uintptr_t from = next_;
        const std::uintptr_t to = std::min(end_, from + pagesPerPiece * page);
        next_ = to;
        // The kernel checks the range first: memory unmapped meanwhile is never touched. Memory freed
        // but still mapped (a heap) would be, which is why a store's touching is closed before the
        // store can go (StoreTouchWatch).
        if (madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE) != 0 && errno != EINVAL) break;
        for (std::uintptr_t at = from; at < to; at += page) {
            // Adds nothing to the byte, atomically: a write elsewhere to it is never undone.
            std::atomic_ref<unsigned char>(*reinterpret_cast<unsigned char*>(at)).fetch_or(0, std::memory_order_relaxed);
            count_.fetch_add(1, std::memory_order_relaxed);
        }
    }
    finished_ = true;
}

void PagesAhead::close()
{
    QMutexLocker lock(&mutex_);
    closed_ = true;
}

bool PagesAhead::done() const
{
    if (finished_) return true;
    QMutexLocker lock(&mutex_);
    return closed_;
}

std::size_t PagesAhead::touched() const
{
    return count_.load(std::memory_order_relaxed);
}

namespace {

// Stops a store's touching before the store can be painted into or replaced. Qt paints a window
// (and resizes its store to the window's size first) when its native window is exposed or resized
// and at an update request; the store goes with the native window, or with the window, after the
// window's children (this watcher among them).
class StoreTouchWatch : public QObject {
public:
    StoreTouchWatch(QWidget& window, std::shared_ptr<PagesAhead> touching)
        : QObject(&window), window_(&window), handle_(window.windowHandle()), touching_(std::move(touching))
    {
        window.installEventFilter(this);
        handle_->installEventFilter(this);
    }

    ~StoreTouchWatch() override { touching_->close(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool ends = watched == handle_
            ? event->type() == QEvent::Expose || event->type() == QEvent::Resize || event->type() == QEvent::UpdateRequest
                || event->type() == QEvent::PlatformSurface
            : event->type() == QEvent::UpdateRequest;
        if (ends) {
            touching_->close();
            window_->removeEventFilter(this);
            if (handle_) handle_->removeEventFilter(this);
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    QPointer<QWindow> handle_;
    std::shared_ptr<PagesAhead> touching_;
};

} // namespace

std::shared_ptr<PagesAhead> prepareBackingStore(QWidget& window)
{
    // Only where a store has its memory as soon as it has a size (X11, and the offscreen platform of
    // the tests): Wayland's, for one, makes its buffer at the first paint.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")) return nullptr;
    QBackingStore* store = window.backingStore();
    if (!store || !window.windowHandle() || !window.windowHandle()->handle() || window.size().isEmpty()) return nullptr;
    if (store->size() != window.size()) store->resize(window.size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    const auto* image = static_cast<const QImage*>(device);
    // Read through constBits(): asking a shared image for writable bits would copy it. A worker of
    // the global pool touches it: the paint workers are drawing the first screen's pictures now,
    // and the paint waits for those.
    auto touching = PagesAhead::start(const_cast<uchar*>(image->constBits()),
                                      static_cast<std::size_t>(image->sizeInBytes()), *QThreadPool::globalInstance());
    new StoreTouchWatch(window, touching);
    return touching;
}

} // namespace kovra
