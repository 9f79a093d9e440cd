#pragma once
// The services the application keeps for its whole life: the updater, the notifier and the
// platform-touch reporter, and the 120-second update loop of a window run. Routes the updater's
// notices to the notifier. Lives on the main thread.
#include <chrono>
#include <memory>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include "App/AppUpdater.hpp"
#include "App/Notifier.hpp"
#include "App/PlatformTouch.hpp"
#include "App/Timers.hpp"

namespace kovra {

class FrameModel;

class AppServices : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds syncInterval{120'000};

    struct Options {
        AppUpdater::Options updater;
        PlatformTouch::Options platform;
        // The session bus when empty (taken at the first notification).
        std::optional<QDBusConnection> bus;
        TimerSource* timers = nullptr;
    };
    // The running application's services: bundle settings, feed updater, session bus.
    static Options applicationOptions();

    // `model` is the application model; held weakly.
    AppServices(QObject* model, Options options, QObject* parent = nullptr);

    AppUpdater& updater() { return updater_; }
    Notifier& notifier() { return notifier_; }
    PlatformTouch& platform() { return platform_; }
    QObject* model() const { return model_; }

    // The window frame follows the updater's status (sidebar button, settings badge) and its
    // update button installs through the updater.
    void showIn(FrameModel& frame);

    // Checks at once, then every 120 seconds; a second call replaces the timer.
    void startSyncLoop();
    bool syncLoopRunning() const { return syncLoop_ != nullptr; }

private:
    QPointer<QObject> model_;
    TimerSource& timers_;
    AppUpdater updater_;
    Notifier notifier_;
    PlatformTouch platform_;
    std::unique_ptr<ScheduledTimer> syncLoop_;
};

} // namespace kovra
