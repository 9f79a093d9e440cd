#include <csignal>
#include <memory>
#include <string>
#include <vector>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include "App/AppDelegate.hpp"
#include "App/AppServices.hpp"
#include "App/AppServicesShell.hpp"
#include "App/FrameModel.hpp"
#include "App/LaunchAtLogin.hpp"
#include "App/PreviewShellModel.hpp"
#include "App/SingleInstance.hpp"
#include "Encoding/Json.hpp"
#include "Kit/AppLayoutView.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(signalPipe[0], &byte, 1);
}

// SIGINT and SIGTERM end the run loop normally, so a run started from a terminal closes as
// cleanly as one quit from the menu.
void quitOnTerminationSignals(QApplication& app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char byte;
        [[maybe_unused]] auto ignored = ::read(signalPipe[1], &byte, 1);
        QApplication::quit();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// The window's content: the frame over a root that hosts the modals. The zoom scales every size
// and font of the kit, so the frame is built again at the new size.
QWidget* makeRootView(kovra::FrameModel& frame)
{
    auto* root = new QWidget;
    auto* stack = new QVBoxLayout(root);
    stack->setContentsMargins(0, 0, 0, 0);
    auto layout = std::make_shared<QPointer<kovra::AppLayoutView>>();
    auto build = [root, stack, layout, &frame] {
        if (*layout) delete layout->data();
        *layout = new kovra::AppLayoutView(frame, root);
        stack->addWidget(*layout);
    };
    build();
    new kovra::ModalHost(root);
    QObject::connect(&kovra::Theme::notifier(), &kovra::ThemeNotifier::zoomChanged, root, build);
    return root;
}

// KOVRA_SHELL_TRACE names a file that receives one line per outside request and route change;
// the process tests read it to see what a running instance received.
void traceForTests(kovra::AppDelegate& delegate, kovra::FrameModel& frame)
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
    QObject::connect(&frame.navigator(), &kovra::RouteNavigator::pathChanged, &delegate,
                     [write, &frame] { write("route " + frame.navigator().path().toStdString()); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [write] { write("quit"); });
    // The first turn of the event loop comes after the launch sequence: the listener is up.
    QTimer::singleShot(0, &delegate, [write] { write("ready"); });
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    // One process per data folder: a second start hands its arguments over and leaves at once.
    if (!kovra::SingleInstance::acquire()) {
        kovra::SingleInstance::forward(arguments);
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("Kovra");
    QApplication::setOrganizationDomain("vantri.com");
    QApplication::setDesktopFileName("kovra");
    quitOnTerminationSignals(app);
    kovra::Theme::apply(app);

    // Until the application model drives it, the frame previews the unlocked layout on its own.
    kovra::FrameModel frame;
    frame.setUnlocked(true);
    kovra::PreviewShellModel model(frame);
    kovra::AppDelegate::Environment environment;
    environment.makeServices = [] {
        return std::make_shared<kovra::AppServicesShell>(
            std::make_unique<kovra::AppServices>(nullptr, kovra::AppServices::applicationOptions()));
    };
    environment.initializeLoginItem = [] { kovra::LaunchAtLogin::initialize(kovra::LaunchAtLogin::Environment::current()); };
    environment.loginItemSupported = [] { return kovra::LaunchAtLogin::isSupported(); };
    environment.launchAgentInstalled = [] {
        return kovra::LaunchAtLogin::agentFileExists(kovra::LaunchAtLogin::Environment::current());
    };
    environment.makeRootView = [&frame] { return makeRootView(frame); };
    kovra::AppDelegate delegate(kovra::SingleInstance::isBackgroundRun(arguments), model, std::move(environment));
    traceForTests(delegate, frame);
    delegate.launch(arguments);

    return QApplication::exec();
}
