/*
 * Passes the preview's lock state and routes through to the borrowed FrameModel and its zoom to
 * Theme, and ends a background run from a zero-delay timer.
 */
#include "App/ShellStandIns.hpp"

#include <QCoreApplication>
#include <QTimer>

#include "App/FrameModel.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

class QuickRun : public ShellBackgroundRun {
public:
    bool active() const override { return active_; }
    void stayOpen() override { active_ = false; }
    bool active_ = true;
};

} // namespace

bool PreviewShellModel::isUnlocked() const
{
    return frame_.isUnlocked();
}

void PreviewShellModel::go(const QString& path)
{
    frame_.navigator().go(path, false, {});
}

double PreviewShellModel::zoom() const
{
    return Theme::zoom();
}

void PreviewShellModel::setZoom(double zoom)
{
    Theme::setZoom(zoom);
}

std::shared_ptr<ShellBackgroundRun> IdleServices::startBackgroundRun(const std::string& /*context*/,
                                                                     std::function<void()> finish)
{
    auto run = std::make_shared<QuickRun>();
    // The timer holds the run weakly, so the caller's returned pointer alone keeps it alive until
    // the timer fires.
    std::weak_ptr<QuickRun> weak = run;
    // Queued even at zero delay, so finish cannot run before the caller has received the run.
    QTimer::singleShot(0, QCoreApplication::instance(), [weak, finish = std::move(finish)] {
        // A run that was discarded or told to stay open never finishes.
        auto alive = weak.lock();
        if (!alive || !alive->active_) return;
        // Cleared first, so active() already answers false while finish runs.
        alive->active_ = false;
        finish();
    });
    return run;
}

} // namespace kovra
