#pragma once
// What the application services run on in tests: a manual clock and timers, a scripted update
// framework, user defaults in a temporary folder, and a private session bus with a connection of
// their own that ends with the rig.
#include <memory>

#include <QDBusConnection>
#include <QString>

#include "App/AppServices.hpp"
#include "ManualTimers.hpp"
#include "PrivateBus.hpp"
#include "QtTestApp.hpp"
#include "Storage/UserDefaults.hpp"
#include "TestSupport.hpp"
#include "UpdaterTestSupport.hpp"

namespace kovra::test {

struct AppServicesRig {
    TempDir dir;
    ManualClock clock;
    ManualTimers timers{clock};
    ScriptedUpdateFramework::Record framework;
    UserDefaults defaults{dir / "defaults.json"};
    PrivateBus bus;
    QString connectionName;

    AppServicesRig() = default;
    AppServicesRig(const AppServicesRig&) = delete;
    AppServicesRig& operator=(const AppServicesRig&) = delete;
    // The services (members of the harness built on the rig) are gone before their connection.
    ~AppServicesRig()
    {
        if (!connectionName.isEmpty()) QDBusConnection::disconnectFromBus(connectionName);
    }

    // Services over the rig's parts, with the updater supported.
    std::unique_ptr<AppServices> makeServices()
    {
        qtApp();
        AppServices::Options options;
        options.updater.supported = true;
        options.updater.makeFramework = [this] { return std::make_unique<ScriptedUpdateFramework>(framework); };
        options.updater.clock = &clock;
        options.updater.log = [](std::string_view) {};
        options.platform.defaults = &defaults;
        options.platform.clock = &clock;
        static int connections = 0;
        connectionName = QStringLiteral("services-rig-%1").arg(++connections);
        options.bus = QDBusConnection::connectToBus(bus.address(), connectionName);
        options.timers = &timers;
        return std::make_unique<AppServices>(nullptr, std::move(options));
    }
};

} // namespace kovra::test
