#pragma once
// The one QApplication of a widget test program, created on first use, with the application's
// theme (fonts, palette) applied. Widget tests run on the offscreen platform (set by CTest).
#include <QApplication>
#include <QSemaphore>
#include <gtest/gtest.h>

#include <memory>

#include "Kit/PaintWorkers.hpp"
#include "Kit/Theme.hpp"

namespace kovra::test {

inline QApplication& qtApp()
{
    static int argc = 1;
    static char name[] = "kit_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* created = new QApplication(argc, argv);
        Theme::apply(*created);
        return created;
    }();
    return *app;
}

// The program ends as the application does: pictures still drawn ahead when the last test ends
// are dropped or finished before main returns. Drawn during the exit, they would use Qt's
// painting statics after those have gone.
class QtTestEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!QCoreApplication::instance()) return;
        paintWorkers().clear();
        paintWorkers().waitForDone();
    }
};

inline ::testing::Environment* const qtTestEnd = ::testing::AddGlobalTestEnvironment(new QtTestEnd);

// Keeps every paint worker busy until release() (or its end), so pictures asked for meanwhile stay
// queued.
class BusyPaintWorkers {
public:
    BusyPaintWorkers()
    {
        for (int i = 0; i < workers_; ++i) paintWorkers().start([gate = gate_] { gate->acquire(); });
    }
    ~BusyPaintWorkers() { release(); }
    BusyPaintWorkers(const BusyPaintWorkers&) = delete;
    BusyPaintWorkers& operator=(const BusyPaintWorkers&) = delete;

    void release()
    {
        if (held_) gate_->release(workers_);
        held_ = false;
    }

private:
    std::shared_ptr<QSemaphore> gate_ = std::make_shared<QSemaphore>();
    int workers_ = paintWorkers().maxThreadCount();
    bool held_ = true;
};

} // namespace kovra::test
