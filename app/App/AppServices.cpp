/*
 * Builds the updater, notifier and platform reporter over one shared timer source and connects
 * them. Updater notices flow to the notifier, and updater status flows to a window frame, whose
 * update button calls back into the updater. The callbacks stored here hold weak pointers, so one
 * that outlives the services or the frame does nothing.
 */
#include "App/AppServices.hpp"

#include "App/AppInfo.hpp"
#include "App/FeedUpdateFramework.hpp"
#include "App/FrameModel.hpp"
#include "Settings/BundleSettings.hpp"

namespace kovra {

AppServices::AppServices(QObject* model, Options options, QObject* parent)
    : QObject(parent)
    , model_(model)
    , timers_(options.timers ? *options.timers : TimerSource::main())
    , updater_([&] {
        // Runs while members are initialized, so it relies on timers_ being declared before
        // updater_ and platform_. A timer source the caller already put in the nested options is
        // kept.
        if (!options.updater.timers) options.updater.timers = &timers_;
        return std::move(options.updater);
    }())
    , notifier_(options.bus)
    , platform_([&] {
        if (!options.platform.timers) options.platform.timers = &timers_;
        return std::move(options.platform);
    }())
{
    QPointer<AppServices> self(this);
    updater_.notify = [self](const std::string& title, const std::string& body) {
        if (self) self->notifier_.show(QString::fromStdString(title), QString::fromStdString(body), true, false);
    };
}

void AppServices::showIn(FrameModel& frame)
{
    QPointer<FrameModel> target(&frame);
    QPointer<AppServices> self(this);
    // The signal reports later changes only, so the present status is pushed once by hand.
    frame.setUpdateStatus(updater_.status());
    connect(&updater_, &AppUpdater::changed, &frame, [self, target] {
        if (self && target) target->setUpdateStatus(self->updater_.status());
    });
    frame.installAndRestart = [self] {
        if (self) self->updater_.installAndRestart();
    };
}

void AppServices::startSyncLoop()
{
    updater_.check();
    // The old timer is dropped before its replacement is made, so two loops never run together.
    syncLoop_.reset();
    QPointer<AppServices> self(this);
    syncLoop_ = timers_.every(syncInterval, [self] {
        if (self) self->updater_.check();
    });
}

} // namespace kovra

namespace kovra {

AppServices::Options AppServices::applicationOptions()
{
    Options options;
    options.updater.supported = AppUpdater::isSupported(BundleSettings::all());
    options.updater.currentVersion = AppInfo::version();
    // Only stored here; the updater calls it in its constructor, and only when both update
    // settings were found.
    options.updater.makeFramework = [] {
        return std::make_unique<FeedUpdateFramework>(FeedUpdateFramework::Settings::application());
    };
    options.platform = PlatformTouch::applicationOptions();
    return options;
}

} // namespace kovra
