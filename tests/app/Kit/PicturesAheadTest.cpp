// The store of pictures drawn ahead: each picture is drawn once for its key, whoever asks first (a
// worker ahead of the paint, or the paint itself), and the store keeps its bound without dropping
// a picture while it is being drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include <QImage>
#include <QSemaphore>

#include "Kit/PicturesAhead.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// Draws a picture of one colour per key, counting the drawings of each key; a gated drawing waits
// for go() after telling started().
class Drawer {
public:
    QImage operator()(const int& key)
    {
        {
            std::lock_guard lock(mutex_);
            ++counts_[key];
        }
        if (gated_) {
            started_.release();
            go_.acquire();
        }
        QImage picture(4, 4, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(key * 20, 100, 200));
        return picture;
    }

    // The draw to hand the store (a copy would count apart).
    std::function<QImage(const int&)> draw()
    {
        return [this](const int& key) { return (*this)(key); };
    }

    int count(int key)
    {
        std::lock_guard lock(mutex_);
        return counts_[key];
    }

    void gate() { gated_ = true; }
    void waitStarted() { started_.acquire(); }
    void go(int drawings = 1) { go_.release(drawings); }

private:
    std::mutex mutex_;
    std::map<int, int> counts_;
    std::atomic<bool> gated_ = false;
    QSemaphore started_, go_;
};

QColor colourOf(const QImage& picture)
{
    return picture.isNull() ? QColor() : picture.pixelColor(0, 0);
}

// Asks for key 1 with `ask` while a worker is drawing it, and lets the drawing finish meanwhile.
QImage askedWhileAWorkerDraws(PicturesAhead<int>& store, Drawer& drawer, const std::function<QImage()>& ask)
{
    drawer.gate();
    store.prepare(1, drawer.draw());
    drawer.waitStarted();
    std::thread releaser([&drawer] { drawer.go(); });
    const QImage answer = ask();
    releaser.join();
    paintWorkers().waitForDone();
    return answer;
}

} // namespace

// However the asks of a worker and the paints meet, a key's picture is drawn once, and every paint
// gets that one picture.
TEST(PicturesAhead, APictureIsDrawnOnceForItsKeyWhoeverAsksFirst)
{
    test::qtApp();
    struct Case {
        const char* what;
        // Asks for key 1 the case's way and gives what the last paint got.
        std::function<QImage(PicturesAhead<int>&, Drawer&)> run;
        int drawings; // of key 1
        bool shown;   // whether the last paint got the picture (rather than being left to draw)
    };
    const Case cases[] = {
        {"drawn ahead, then painted twice",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             store.prepare(1, drawer.draw());
             paintWorkers().waitForDone();
             const QImage first = store.picture(1, drawer);
             const QImage second = store.picture(1, drawer);
             EXPECT_EQ(first.cacheKey(), second.cacheKey());
             return second;
         },
         1, true},
        {"asked for twice",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             store.prepare(1, drawer.draw());
             store.prepare(1, drawer.draw());
             paintWorkers().waitForDone();
             return store.picture(1, drawer);
         },
         1, true},
        {"still waiting for a worker at the paint: drawn by the paint, skipped by the worker",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             test::BusyPaintWorkers busy;
             store.prepare(1, drawer.draw());
             const QImage painted = store.picture(1, drawer);
             busy.release();
             paintWorkers().waitForDone();
             EXPECT_EQ(store.picture(1, drawer).cacheKey(), painted.cacheKey());
             return painted;
         },
         1, true},
        {"being drawn at the paint: waited for",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             return askedWhileAWorkerDraws(store, drawer, [&] { return store.picture(1, drawer); });
         },
         1, true},
        {"being drawn by one paint while another asks: waited for",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             drawer.gate();
             QImage first;
             std::thread painter([&] { first = store.picture(1, drawer); });
             drawer.waitStarted();
             std::thread releaser([&drawer] { drawer.go(); });
             const QImage second = store.picture(1, drawer);
             painter.join();
             releaser.join();
             EXPECT_EQ(first.cacheKey(), second.cacheKey());
             return second;
         },
         1, true},
        {"still waiting for a worker when a paint draws in place of it: the ask is dropped",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             test::BusyPaintWorkers busy;
             store.prepare(1, drawer.draw());
             const QImage taken = store.take(1);
             busy.release();
             paintWorkers().waitForDone();
             EXPECT_FALSE(store.holds(1));
             return taken;
         },
         0, false},
        {"being drawn when a paint would draw in place of it: waited for",
         [](PicturesAhead<int>& store, Drawer& drawer) {
             return askedWhileAWorkerDraws(store, drawer, [&] { return store.take(1); });
         },
         1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PicturesAhead<int> store(4);
        Drawer drawer;
        const QImage last = c.run(store, drawer);
        EXPECT_EQ(drawer.count(1), c.drawings);
        EXPECT_EQ(store.drawings(), c.drawings);
        EXPECT_EQ(colourOf(last), c.shown ? QColor(20, 100, 200) : QColor());
    }
}

// The least recently used pictures go first once the store is full; a picture being drawn is
// never dropped, and an ask dropped before its worker started is never drawn. A null picture (a
// file that could not be read) is not kept.
TEST(PicturesAhead, TheStoreKeepsItsBoundButNeverDropsAPictureBeingDrawn)
{
    test::qtApp();
    Drawer drawer;
    {
        PicturesAhead<int> store(2);
        (void)store.picture(1, drawer);
        (void)store.picture(2, drawer);
        (void)store.picture(1, drawer); // 2 is now the least recently used
        (void)store.picture(3, drawer);
        EXPECT_TRUE(store.holds(1));
        EXPECT_FALSE(store.holds(2));
        EXPECT_TRUE(store.holds(3));
    }

    PicturesAhead<int> store(1);
    Drawer gated;
    gated.gate();
    store.prepare(4, gated.draw());
    gated.waitStarted();
    // While 4 is being drawn, 5 and 6 come and go.
    (void)store.picture(5, drawer);
    (void)store.picture(6, drawer);
    EXPECT_FALSE(store.holds(5));
    EXPECT_TRUE(store.holds(6));
    {
        test::BusyPaintWorkers busy; // the other worker, and the first free one after 4
        store.prepare(7, drawer.draw());
        store.prepare(8, drawer.draw()); // drops the ask for 7 before a worker took it
        gated.go();
        busy.release();
        paintWorkers().waitForDone();
    }
    EXPECT_EQ(gated.count(4), 1);
    EXPECT_EQ(drawer.count(7), 0);
    EXPECT_EQ(drawer.count(8), 1);
    EXPECT_TRUE(store.holds(8));
    EXPECT_FALSE(store.holds(4)) << "back within its bound";

    PicturesAhead<int> failing(2);
    int reads = 0;
    auto unreadable = [&reads](const int&) {
        ++reads;
        return QImage();
    };
    EXPECT_TRUE(failing.picture(9, unreadable).isNull());
    EXPECT_TRUE(failing.picture(9, unreadable).isNull());
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(failing.holds(9));

    // A drawing that throws (out of memory) keeps nothing and leaves no one waiting: the next ask
    // draws afresh, here and on a worker.
    auto throwing = [](const int&) -> QImage { throw std::bad_alloc(); };
    EXPECT_THROW(failing.picture(10, throwing), std::bad_alloc);
    EXPECT_FALSE(failing.picture(10, drawer.draw()).isNull());
    failing.prepare(11, throwing);
    paintWorkers().waitForDone();
    EXPECT_FALSE(failing.holds(11));
    EXPECT_FALSE(failing.picture(11, drawer.draw()).isNull());
}
