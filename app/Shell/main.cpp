#include <memory>
#include <string>
#include <vector>

#include <fontconfig/fontconfig.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QMainWindow>

#include "Shell/AppDelegate.hpp"
#include "App/AppModel.hpp"
#include "App/AppModelShell.hpp"
#include "App/AppServices.hpp"
#include "App/AppServicesShell.hpp"
#include "App/LaunchAtLogin.hpp"
#include "App/SessionBusWarmup.hpp"
#include "App/SingleInstance.hpp"
#include "App/TerminationSignals.hpp"
#include "App/Log.hpp"
#include "Shell/WindowContent.hpp"
#include "Accounts/ChainCatalog.hpp"
#include "Base/CancelToken.hpp"
#include "Base/ProcessHardening.hpp"
#include "Encoding/Json.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/AppUpdatesView.hpp"

namespace {

// How long the quit waits for workers after the run loop has ended.
constexpr int quitWaitMilliseconds = 1500;

// KOVRA_SHELL_TRACE names a file that receives one line per outside request and route change;
// the process tests read it to see what a running instance received.
void traceForTests(kovra::AppDelegate& delegate, kovra::RouteNavigator& navigator)
{
    const char* path = std::getenv("KOVRA_SHELL_TRACE");
    if (!path || !*path) return;
    auto file = std::make_shared<QFile>(QString::fromLocal8Bit(path));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) return;
    auto write = [file](const std::string& line) {
        file->write((line + "\n").c_str());
        file->flush();
    };
    QObject::connect(&delegate, &kovra::AppDelegate::forwardedRequest, &delegate, [write](const QStringList& argv) {
        kovra::JsonArray list;
        for (const QString& argument : argv) list.emplace_back(argument.toStdString());
        write("forwarded " + kovra::Json(std::move(list)).dump());
    });
    QObject::connect(&navigator, &kovra::RouteNavigator::pathChanged, &delegate,
                     [write, &navigator] { write("route " + navigator.path().toStdString()); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [write] { write("quit"); });
    // The first turn of the event loop comes after the launch sequence: the listener is up.
    QTimer::singleShot(0, &delegate, [write] { write("ready"); });
}

} // namespace

int main(int argc, char** argv)
{
    // First thing: no core files, no dumps of this process's memory. The secure heap for secret
    // buffers is made by the first of them (it loads libcrypto, which nothing before the first
    // frame needs).
    kovra::ProcessHardening::keepOutOfDumps();
    std::vector<std::string> arguments(argv, argv + argc);
    // One process per data folder: a second start hands its arguments over and leaves at once.
    if (!kovra::SingleInstance::acquire()) {
        kovra::SingleInstance::forward(arguments);
        return 0;
    }
    // Two pool threads do the early work while the main thread makes the application object. One
    // runs the one-time initialisations of libraries that the first screen waits for: fontconfig
    // reads its configuration (every file under /etc/fonts) before the bundled fonts can be
    // registered. Beside it, the other makes the model's first reads (the bundle settings and the
    // chain catalogue built from them), then the session bus.
    kovra::SessionBusWarmup sessionBus([] { kovra::ChainCatalog::chains(); }, [] { FcInit(); });

    QApplication app(argc, argv);
    sessionBus.applicationMade();
    QApplication::setApplicationName("Kovra");
    QApplication::setOrganizationDomain("vantri.com");
    QApplication::setDesktopFileName("kovra");
    kovra::quitOnTerminationSignals(app);
    // Before Qt's font database first asks fontconfig, so it finds the configuration ready.
    sessionBus.librariesLoaded();
    // The bundled fonts register on a thread while the model and the services are made;
    // the window waits for them before anything is laid out (awaitFonts). The style sheet follows the
    // window's first frame (see AppDelegate::afterFirstPaint).
    kovra::Theme::beginBase(app);

    // The model outlives the delegate and its window. A window run whose first screen depends on
    // what storage holds (no stored wallet is known of) starts opening it on a worker now: the
    // keychain's answer and the wallet's state come while the window is made, so the splash soon
    // gives way. Over a stored wallet the unlock screen shows without it, and the delegate opens it
    // after that screen's first frame. A background run opens it from its launch, once it knows it
    // has work.
    std::unique_ptr<kovra::AppModel> model = kovra::AppModel::create();
    kovra::AppModelShell shell(*model);
    if (!kovra::SingleInstance::isBackgroundRun(arguments) && shell.storageDecidesFirstScreen()) model->openStorage();

    // The updater's status shows in the window's frame once both exist, whichever comes first.
    std::shared_ptr<kovra::AppServicesShell> services;
    kovra::WindowContent* content = nullptr;
    auto showServices = [&services, &content] {
        if (services && content) services->services().showIn(content->frame());
    };

    kovra::AppDelegate::Environment environment;
    environment.makeServices = [&model, &services, showServices] {
        services = std::make_shared<kovra::AppServicesShell>(
            std::make_unique<kovra::AppServices>(model.get(), kovra::AppServices::applicationOptions()));
        kovra::AppUpdatesView::registerRoute(services->services().updater());
        showServices();
        return services;
    };
    environment.awaitFonts = [&app] { kovra::Theme::finishBase(app); };
    environment.finishTheme = [&app] { kovra::Theme::applyStyleSheet(app); };
    environment.initializeLoginItem = [] { kovra::LaunchAtLogin::initialize(kovra::LaunchAtLogin::Environment::current()); };
    environment.loginItemSupported = [] { return kovra::LaunchAtLogin::isSupported(); };
    environment.launchAgentInstalled = [] {
        return kovra::LaunchAtLogin::agentFileExists(kovra::LaunchAtLogin::Environment::current());
    };
    environment.makeRootView = [&model, &content, showServices](QMainWindow& window) -> QWidget* {
        content = &kovra::WindowContent::install(*model, window);
        showServices();
        return window.centralWidget();
    };
    kovra::AppDelegate delegate(kovra::SingleInstance::isBackgroundRun(arguments), shell, std::move(environment));
    traceForTests(delegate, model->shell().navigator());
    delegate.launch(arguments);

    int status = QApplication::exec();
    // A run that ended before its first paint may still be registering the fonts or preparing text.
    kovra::Theme::endBase();
    // Every wait and transfer still running ends now rather than at its own end; what does not end
    // within a moment (a keychain call that ignores it) is not waited for.
    kovra::CancelToken::process().cancel();
    // Pictures drawn ahead are no longer wanted: the queued ones are dropped, and the few being drawn
    // end before the application object (whose image plugins they may use) goes away.
    kovra::paintWorkers().clear();
    if (!kovra::paintWorkers().waitForDone(quitWaitMilliseconds)
        || !QThreadPool::globalInstance()->waitForDone(quitWaitMilliseconds)) {
        kovra::Log::info("quit: workers still running; leaving without them");
        std::_Exit(status);
    }
    return status;
}
