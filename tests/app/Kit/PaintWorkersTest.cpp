// A widget test program ends as the application does: a picture still being drawn ahead when the
// last test ends is finished before the program's statics go. Drawn during the exit instead, it
// would use Qt's painting statics after their destruction and crash the program after its tests
// had passed (seen once under load, when a test ended with the unlock card's picture on its way).
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <utility>
#include <functional>
#include <memory>
#include <thread>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QResizeEvent>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QWidget>
#include <QWindow>

#include "Kit/PaintWorkers.hpp"
#include "QtTestApp.hpp"

using namespace kovra;
using namespace std::chrono_literals;

namespace {

void paintSomething()
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::black);
}

} // namespace

TEST(PaintWorkersAtExit, APictureOnItsWayWhenTheTestsEndIsFinishedBeforeTheExit)
{
    test::qtApp();
    QProcess run;
    run.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=PaintWorkersAtExit.DISABLED_EndsWithAPictureOnItsWay"),
               QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(run.waitForFinished(60'000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
}

// Run on its own by the test above.
TEST(PaintWorkersAtExit, DISABLED_EndsWithAPictureOnItsWay)
{
    // The workers first, then Qt's painting statics (made by the first paint): at the exit those go
    // before the workers, as they do when a widget test first paints after a picture was drawn ahead.
    paintWorkers().waitForDone();
    test::qtApp();
    paintSomething();
    paintWorkers().start([] {
        std::this_thread::sleep_for(300ms);
        paintSomething();
    });
}

// ---- Large pictures -----------------------------------------------------------------------------

namespace {

// The line of /proc/self/smaps that opens the mapping holding `address`, and that mapping's
// "VmFlags:" line; both empty when no mapping holds it.
std::pair<std::string, std::string> mappingOf(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) return {};
    std::string opening;
    bool inside = false;
    for (const QByteArray& raw : smaps.readAll().split('\n')) {
        const std::string line = raw.toStdString();
        std::uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
            if (inside) opening = line;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return {opening, line};
    }
    return {opening, {}};
}

// The same drawing on two images, so that their pixels can be compared.
void drawPattern(QImage& image)
{
    QPainter painter(&image);
    painter.fillRect(image.rect(), Qt::black);
    painter.setPen(Qt::white);
    painter.drawLine(0, 0, image.width() - 1, image.height() - 1);
    painter.fillRect(QRect(image.width() / 3, image.height() / 3, 7, 5), QColor(200, 120, 40));
}

} // namespace

TEST(LargeImage, IsTheImageQImageWouldMakeForEverySizeAndFormat)
{
    test::qtApp();
    struct Case {
        const char* name;
        QSize size;
        QImage::Format format;
    };
    const Case cases[] = {
        {"window-sized picture", {1200, 779}, QImage::Format_RGB32},
        {"translucent, a little over one huge page", {1024, 513}, QImage::Format_ARGB32_Premultiplied},
        {"three bytes a pixel, lines padded", {1001, 900}, QImage::Format_RGB888},
        {"one bit a pixel", {20001, 900}, QImage::Format_Mono},
        {"small: a plain image", {100, 100}, QImage::Format_RGB32},
        {"empty", {0, 600}, QImage::Format_RGB32},
        {"negative", {-5, 5}, QImage::Format_RGB32},
        {"no format", {1200, 800}, QImage::Format_Invalid},
        // Mapped, then refused by QImage (its lines would not fit an int), as QImage refuses it.
        {"wider than an image can be", {100'000'000, 1}, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage plain(c.size, c.format);
        QImage large = largeImage(c.size, c.format);
        ASSERT_EQ(large.isNull(), plain.isNull());
        if (plain.isNull()) continue;
        EXPECT_EQ(large.size(), plain.size());
        EXPECT_EQ(large.format(), plain.format());
        EXPECT_EQ(large.bytesPerLine(), plain.bytesPerLine());
        if (c.format == QImage::Format_Mono) continue; // QPainter draws on 32-bit images only
        drawPattern(plain);
        drawPattern(large);
        EXPECT_EQ(large, plain);
    }
}

TEST(LargeImage, KeepsItsPixelsInAMappingOfTheirOwnThatGoesWithTheLastCopy)
{
    test::qtApp();
    const void* pixels = nullptr;
    {
        QImage copy;
        {
            QImage large = largeImage(QSize(1200, 800), QImage::Format_RGB32);
            large.fill(QColor(10, 20, 30));
            pixels = large.constBits();
            const auto [opening, flags] = mappingOf(pixels);
            ASSERT_FALSE(opening.empty());
            // Anonymous memory of its own, not the heap's.
            EXPECT_EQ(opening.find("[heap]"), std::string::npos) << opening;
            // Asked for huge pages ("hg"), where the kernel has them at all.
            if (QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"))) {
                EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
            }
            copy = large;
            EXPECT_EQ(copy.constBits(), pixels); // shared, not copied
        }
        // The copy outlives the original and still reads its pixels.
        EXPECT_EQ(copy.pixelColor(1199, 799), QColor(10, 20, 30));
        EXPECT_FALSE(mappingOf(pixels).first.empty());
        // A copy that is changed gets pixels of its own; the shared ones stay as they were.
        QImage changed = copy;
        changed.setPixelColor(0, 0, Qt::red);
        EXPECT_NE(changed.constBits(), pixels);
        EXPECT_EQ(copy.pixelColor(0, 0), QColor(10, 20, 30));
    }
    EXPECT_TRUE(mappingOf(pixels).first.empty()) << "the pixels' memory is still mapped";
}

// ---- Pages touched ahead ------------------------------------------------------------------------

namespace {

const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));

// Anonymous memory of its own, so a test can take it away and see that nothing touches it after.
struct Mapping {
    explicit Mapping(std::size_t pages)
        : length(pages * pageSize),
          bytes(static_cast<unsigned char*>(mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~Mapping() { munmap(bytes, length); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;

    std::size_t length;
    unsigned char* bytes;
};

// Holds every thread of a pool until released, so work started there stays queued.
class HeldPool {
public:
    explicit HeldPool(QThreadPool& pool) : pool_(pool)
    {
        for (int i = 0; i < pool.maxThreadCount(); ++i) pool.start([gate = gate_] { gate->acquire(); });
    }
    ~HeldPool() { release(); }
    void release()
    {
        if (held_) gate_->release(pool_.maxThreadCount());
        held_ = false;
    }

private:
    QThreadPool& pool_;
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    bool held_ = true;
};

} // namespace

TEST(PagesAhead, TouchesEveryWholePageOfTheRangeAndNoOther)
{
    struct Case {
        const char* name;
        std::size_t offset; // from the start of a mapping of 8 pages
        std::size_t length;
        std::size_t pages;  // whole pages inside the range
    };
    const Case cases[] = {
        {"whole pages", 0, 8 * pageSize, 8},
        {"starts inside a page", 100, 8 * pageSize - 100, 7},
        {"ends inside a page", 0, 8 * pageSize - 100, 7},
        {"inside one page", 100, pageSize - 200, 0},
        {"empty", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mapping memory(8);
        QThreadPool pool;
        auto touching = PagesAhead::start(memory.bytes + c.offset, c.length, pool);
        pool.waitForDone();
        EXPECT_TRUE(touching->done());
        EXPECT_EQ(touching->touched(), c.pages);
    }
}

TEST(PagesAhead, NeverChangesABytePaintedWhileItTouches)
{
    // Enough pages that the worker is still touching while the pattern is written.
    constexpr std::size_t pages = 16384;
    Mapping memory(pages);
    QThreadPool pool;
    auto touching = PagesAhead::start(memory.bytes, memory.length, pool);
    for (std::size_t page = pages; page-- > 0;) memory.bytes[page * pageSize] = static_cast<unsigned char>(page % 251 + 1);
    pool.waitForDone();
    ASSERT_EQ(touching->touched(), pages);
    for (std::size_t page = 0; page < pages; ++page)
        ASSERT_EQ(memory.bytes[page * pageSize], page % 251 + 1) << "page " << page;
}

TEST(PagesAhead, TouchesNothingOnceClosed)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::shared_ptr<PagesAhead> touching;
    {
        Mapping memory(64);
        HeldPool held(pool);
        touching = PagesAhead::start(memory.bytes, memory.length, pool);
        touching->close();
        EXPECT_TRUE(touching->done());
        // The memory goes before the worker gets its turn: a touch now would fault.
    }
    pool.waitForDone();
    EXPECT_EQ(touching->touched(), 0u);

    // Closed while it touches: it stops within a few pages, and touches nothing after close(). On a
    // busy machine the worker may get through every page before the close comes; then the case
    // is tried again with new memory.
    bool closedMidway = false;
    for (int attempt = 0; attempt < 10 && !closedMidway; ++attempt) {
        Mapping big(16384);
        auto running = PagesAhead::start(big.bytes, big.length, pool);
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (running->touched() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
        ASSERT_GT(running->touched(), 0u);
        running->close();
        const std::size_t atClose = running->touched();
        pool.waitForDone();
        EXPECT_EQ(running->touched(), atClose);
        closedMidway = atClose < 16384;
    }
    EXPECT_TRUE(closedMidway) << "the worker got through every page before each close";
}

TEST(PagesAhead, AWindowStopsTheTouchingOfItsStoreBeforeItCanPaintOrReplaceIt)
{
    test::qtApp();
    struct Case {
        const char* name;
        std::function<void(std::unique_ptr<QWidget>&)> step;
    };
    const Case cases[] = {
        {"shown", [](std::unique_ptr<QWidget>& window) {
             window->show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
         }},
        // The events a shown window gets from the platform and from repaint(), each of which syncs
        // its store (and first resizes it to the window's size).
        {"native window resized", [](std::unique_ptr<QWidget>& window) {
             QResizeEvent resized(QSize(500, 400), window->size());
             QCoreApplication::sendEvent(window->windowHandle(), &resized);
         }},
        {"native window asked to update", [](std::unique_ptr<QWidget>& window) {
             QEvent request(QEvent::UpdateRequest);
             QCoreApplication::sendEvent(window->windowHandle(), &request);
         }},
        {"asked to update", [](std::unique_ptr<QWidget>& window) {
             QEvent request(QEvent::UpdateRequest);
             QCoreApplication::sendEvent(window.get(), &request);
         }},
        {"native window destroyed", [](std::unique_ptr<QWidget>& window) { window->windowHandle()->destroy(); }},
        {"window deleted", [](std::unique_ptr<QWidget>& window) { window.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_unique<QWidget>();
        window->resize(640, 480);
        window->winId();
        std::shared_ptr<PagesAhead> touching;
        {
            // The touching waits in the queue, so only the window's step can end it.
            HeldPool held(*QThreadPool::globalInstance());
            touching = prepareBackingStore(*window);
            ASSERT_TRUE(touching);
            EXPECT_FALSE(touching->done());
            c.step(window);
            EXPECT_TRUE(touching->done());
        }
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_EQ(touching->touched(), 0u);
    }
}
