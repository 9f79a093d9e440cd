#include "Shell/AppDelegate.hpp"

#include <cstdlib>
#include <functional>
#include <memory>
#include <tuple>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include "Shell/AboutBox.hpp"
#include "Kit/Assets.hpp"
#include "App/DeepLink.hpp"
#include "App/Log.hpp"
#include "Shell/MainWindow.hpp"
#include "App/ShellModel.hpp"
#include "App/ShellServices.hpp"
#include "App/SingleInstance.hpp"
#include "Shell/WindowPlacement.hpp"
#include "App/WindowState.hpp"
#include "App/Zoom.hpp"
#include "Storage/LegacyStorage.hpp"

namespace kovra {

namespace {

// Calls back at the watched widget's next paint event, once (after that event has been handled,
// when queued), and then goes.
class PaintWatcher : public QObject {
public:
    PaintWatcher(QWidget* widget, std::function<void()> painted) : QObject(widget), painted_(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && painted_) {
            auto painted = std::move(painted_);
            painted_ = nullptr;
            painted();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> painted_;
};

void quitApplication()
{
    QCoreApplication::quit();
}

// Edit actions go to the widget being edited, the way a text field answers them by itself.
void sendToFocus(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0) QMetaObject::invokeMethod(focus, slot);
}

QAction* addItem(QMenu* menu, const QString& title, const QKeySequence& key = {})
{
    QAction* action = menu->addAction(title);
    if (!key.isEmpty()) action->setShortcut(key);
    return action;
}

WindowPlacement::Screens currentScreens()
{
    WindowPlacement::Screens screens;
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.primary = primary->geometry();
        screens.primaryAvailable = primary->availableGeometry();
    }
    for (QScreen* screen : QGuiApplication::screens()) screens.all.push_back(screen->geometry());
    return screens;
}

} // namespace

AppDelegate::AppDelegate(bool backgroundRun, ShellModel& model, Environment environment, QObject* parent)
    : QObject(parent), backgroundRun_(backgroundRun), model_(model), environment_(std::move(environment))
{
    if (!environment_.initializeLoginItem) environment_.initializeLoginItem = [] {};
    if (!environment_.loginItemSupported)
        environment_.loginItemSupported = [] {
            const char* folder = std::getenv("KOVRA_USER_DATA_DIR");
            return !folder || !*folder;
        };
    if (!environment_.launchAgentInstalled) environment_.launchAgentInstalled = [] { return false; };
    if (!environment_.trayAvailable) environment_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!environment_.log) environment_.log = [](std::string_view line) { Log::info(line); };
    if (!environment_.terminate)
        environment_.terminate = [] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &quitApplication, Qt::QueuedConnection);
        };

    statusMenu_ = new QMenu;
    connect(statusMenu_, &QMenu::aboutToShow, this, &AppDelegate::menuNeedsUpdate);
}

AppDelegate::~AppDelegate()
{
    delete statusItem_;
    delete statusMenu_;
    if (window_) delete window_.data(); // owns the menu bar
    else delete mainMenu_.data();
}

std::optional<std::string> AppDelegate::route(std::string_view deepLink)
{
    return DeepLink::route(deepLink);
}

ShellServices& AppDelegate::services()
{
    if (!services_) services_ = environment_.makeServices();
    return *services_;
}

void AppDelegate::launch(const std::vector<std::string>& arguments)
{
    // This platform has no "opened as a login item" event: the login item starts the
    // application with "--background-run" instead.
    openedAtLogin_ = false;
    // Closing the last window keeps the application running: it quits only from its menus.
    QGuiApplication::setQuitOnLastWindowClosed(false);

    environment_.initializeLoginItem();
    const bool isHeadless = headless();
    environment_.log(isHeadless ? "launched (background run)" : "launched");
    // A headless start while the login item is off is a leftover launch: nothing to do.
    if (isHeadless && environment_.loginItemSupported() && !environment_.launchAgentInstalled()) {
        environment_.terminate();
        return;
    }

    // A window run makes its menus with the window, after the window's content: by then the session
    // bus, which the menu bar asks whether the desktop shows the menus itself, is connected. Nothing
    // reaches the menus before the window exists (the event loop has not run yet).
    if (isHeadless) mainMenu_ = makeMenu();
    QPointer<AppDelegate> self(this);
    SingleInstance::listen(this, [self](const std::vector<std::string>& argv) {
        if (self) self->secondInstance(argv);
    });
    services().setOnOpenUpdates([self] {
        if (!self) return;
        self->showWindow();
        if (self->model_.isUnlocked()) self->model_.go(QStringLiteral("/settings/updates"));
    });
    services().setRestartsWhenReady([self] {
        if (!self) return false;
        bool running = self->background_ && self->background_->active();
        return !running && self->window_ && self->window_->isVisible();
    });
    // Storage, and with it the keychain, opens off the main thread (a window run began it before
    // the launch): the window never waits for it. Each opening attempt (a retry from the window
    // too) wires the session once it exists and loads it.
    auto openStorage = [this, self] {
        model_.openStorage([self] {
            if (!self) return;
            self->wireSession();
            self->model_.loadSession();
        });
    };

    if (isHeadless) {
        // No first frame to wait for: the tray menu is dressed at once.
        finishTheme();
        background_ = services().startBackgroundRun("launch", [self] {
            if (self) self->environment_.terminate();
        });
        openStorage();
        return;
    }
    // Over a stored wallet the first screen (the unlock screen) needs nothing from storage, so
    // storage and the keychain open once that screen is on the display: their library loads, bus
    // round trips and file reads would otherwise compete with the window for the processor and the
    // memory system while it is made. A first run's screen depends on what storage holds; its opening
    // began before the launch and is joined now. The update loop's first check (the network
    // library it loads, the feed's download) waits for the first frame as well.
    const bool storageFirst = model_.storageDecidesFirstScreen();
    if (storageFirst) openStorage();
    afterFirstFrame_ = [this, openStorage, storageFirst] {
        if (!storageFirst) openStorage();
        services().startSyncLoop();
    };
    showWindow();

    // A link the desktop opened the application with.
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        if (arguments[index].rfind(DeepLink::forwardedPrefix, 0) == 0) {
            handleURL(arguments[index]);
            break;
        }
    }
}

void AppDelegate::wireSession()
{
    if (!model_.hasSession() || sessionWired_) return;
    sessionWired_ = true;
    QPointer<AppDelegate> self(this);
    ShellModel* model = &model_;
    ShellModel::SessionHooks hooks;
    hooks.startHeartbeat = [self, model] {
        if (self) self->services().startHeartbeat([model] { return model->evmPublicKeys(); });
    };
    hooks.stopHeartbeat = [self] {
        if (self) self->services().stopHeartbeat();
    };
    hooks.onPasswordUnlock = [self] {
        if (self) self->services().checkForUpdates();
    };
    model_.setSessionHooks(std::move(hooks));
    services();
    model_.setServices(services_);
    services().setOnOpenAnnouncements([self] {
        if (!self) return;
        if (self->window_) {
            self->window_->show();
            self->window_->raise();
            self->window_->activateWindow();
        }
        self->model_.setAnnouncementsOpen(true);
    });
    model_.setOnAccountActivated([self](const std::string& publicKey) {
        if (self) self->services().touch(publicKey);
    });
    model_.setOnSignedUp([self] {
        if (!self) return;
        self->services().touchMany(self->evmWallets());
        self->services().checkForUpdates();
    });
}

std::vector<std::string> AppDelegate::evmWallets() const
{
    return model_.evmPublicKeys();
}

void AppDelegate::showWindow()
{
    if (background_) {
        if (background_->active()) {
            background_->stayOpen();
            environment_.log("background run: app opened by the user; staying open");
        }
        background_.reset();
        makeStatusItem();
        services().startSyncLoop();
    }
    if (!window_) window_ = makeWindow();
    window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // A tray host that appeared since the launch gets its item now.
    afterFirstPaint();
    services().restartIfReady();
}

void AppDelegate::afterFirstPaint()
{
    if (windowPainted_ || !window_) return makeStatusItem();
    if (paintWatched_) return;
    paintWatched_ = true;
    // Once: after the window's first paint event, or a second without one (a window that is not
    // exposed draws nothing).
    QPointer<AppDelegate> self(this);
    auto painted = [self] {
        if (!self || self->windowPainted_) return;
        self->windowPainted_ = true;
        if (auto begin = std::exchange(self->afterFirstFrame_, nullptr)) begin();
        self->finishTheme();
        self->makeStatusItem();
    };
    new PaintWatcher(window_, [painted] { QTimer::singleShot(0, painted); });
    QTimer::singleShot(1000, this, painted);
}

void AppDelegate::finishTheme()
{
    if (themeFinished_) return;
    themeFinished_ = true;
    if (environment_.awaitFonts) environment_.awaitFonts();
    if (environment_.finishTheme) environment_.finishTheme();
}

void AppDelegate::reopen()
{
    showWindow();
}

void AppDelegate::toggleWindow()
{
    if (!window_ || !window_->isVisible()) showWindow();
    else window_->hide();
}

void AppDelegate::focusAndNavigate(const QString& path)
{
    showWindow();
    if (model_.isUnlocked()) model_.go(path);
}

void AppDelegate::handleURL(const std::string& link)
{
    auto path = route(link);
    if (!path) return;
    showWindow();
    if (model_.isUnlocked()) model_.go(QString::fromStdString(*path));
}

void AppDelegate::secondInstance(const std::vector<std::string>& argv)
{
    QStringList received;
    for (const auto& argument : argv) received.push_back(QString::fromStdString(argument));
    emit forwardedRequest(received);
    if (SingleInstance::isBackgroundRun(argv)) {
        if (window_ && window_->isVisible()) return;
        if (background_ && background_->active()) return;
        if (environment_.loginItemSupported() && !environment_.launchAgentInstalled()) return;
        // The application keeps running when this run ends.
        background_ = services().startBackgroundRun("running app", [] {});
        return;
    }
    showWindow();
    for (const auto& argument : argv) {
        if (argument.rfind(DeepLink::forwardedPrefix, 0) != 0) continue;
        auto path = route(argument);
        if (path && model_.isUnlocked()) model_.go(QString::fromStdString(*path));
        break;
    }
}

void AppDelegate::newAccount()
{
    focusAndNavigate(QStringLiteral("/wallet/create-account"));
}

void AppDelegate::helpCenter()
{
    focusAndNavigate(QStringLiteral("/settings/help"));
}

void AppDelegate::appUpdates()
{
    focusAndNavigate(QStringLiteral("/settings/updates"));
}

void AppDelegate::openSettings()
{
    if (model_.isUnlocked()) model_.go(QStringLiteral("/settings"));
}

void AppDelegate::lockFromMenu()
{
    if (model_.isUnlocked() && model_.hasSession()) model_.lockSession();
}

void AppDelegate::zoomIn()
{
    model_.setZoom(Zoom::in(model_.zoom()));
}

void AppDelegate::zoomOut()
{
    model_.setZoom(Zoom::out(model_.zoom()));
}

std::unique_ptr<AboutBox> AppDelegate::aboutBox(QWidget* parent) const
{
    return std::make_unique<AboutBox>(parent);
}

void AppDelegate::about()
{
    aboutBox(window_)->exec();
}

QMenuBar* AppDelegate::makeMenu()
{
    auto* bar = new QMenuBar;

    QMenu* app = bar->addMenu(QStringLiteral("Kovra"));
    connect(addItem(app, QStringLiteral("New Account"), QKeySequence(QStringLiteral("Ctrl+N"))),
            &QAction::triggered, this, &AppDelegate::newAccount);
    connect(addItem(app, QStringLiteral("Lock"), QKeySequence(QStringLiteral("Ctrl+L"))), &QAction::triggered, this,
            &AppDelegate::lockFromMenu);
    app->addSeparator();
    connect(addItem(app, QStringLiteral("Quit Kovra"), QKeySequence(QStringLiteral("Ctrl+Q"))), &QAction::triggered,
            &quitApplication);
    // Hidden, but its key works: the window carries a twin of this item for the shortcut.
    QAction* settings = addItem(app, QStringLiteral("Settings"), QKeySequence(QStringLiteral("Ctrl+,")));
    settings->setVisible(false);
    connect(settings, &QAction::triggered, this, &AppDelegate::openSettings);

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    connect(addItem(edit, QStringLiteral("Undo"), QKeySequence(QStringLiteral("Ctrl+Z"))), &QAction::triggered,
            [] { sendToFocus("undo"); });
    connect(addItem(edit, QStringLiteral("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))), &QAction::triggered,
            [] { sendToFocus("redo"); });
    edit->addSeparator();
    connect(addItem(edit, QStringLiteral("Cut"), QKeySequence(QStringLiteral("Ctrl+X"))), &QAction::triggered,
            [] { sendToFocus("cut"); });
    connect(addItem(edit, QStringLiteral("Copy"), QKeySequence(QStringLiteral("Ctrl+C"))), &QAction::triggered,
            [] { sendToFocus("copy"); });
    connect(addItem(edit, QStringLiteral("Paste"), QKeySequence(QStringLiteral("Ctrl+V"))), &QAction::triggered,
            [] { sendToFocus("paste"); });
    connect(addItem(edit, QStringLiteral("Select All"), QKeySequence(QStringLiteral("Ctrl+A"))), &QAction::triggered,
            [] { sendToFocus("selectAll"); });

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    QAction* zoomInItem = addItem(view, QStringLiteral("Zoom In"));
    // "+" is a shifted key on most layouts; Ctrl+= reaches the same item without Shift.
    zoomInItem->setShortcuts({QKeySequence(QStringLiteral("Ctrl++")), QKeySequence(QStringLiteral("Ctrl+="))});
    connect(zoomInItem, &QAction::triggered, this, &AppDelegate::zoomIn);
    connect(addItem(view, QStringLiteral("Zoom Out"), QKeySequence(QStringLiteral("Ctrl+-"))), &QAction::triggered,
            this, &AppDelegate::zoomOut);

    QMenu* windows = bar->addMenu(QStringLiteral("Window"));
    connect(addItem(windows, QStringLiteral("Minimize"), QKeySequence(QStringLiteral("Ctrl+M"))), &QAction::triggered,
            [] {
                if (QWidget* active = QApplication::activeWindow()) active->showMinimized();
            });
    connect(addItem(windows, QStringLiteral("Close"), QKeySequence(QStringLiteral("Ctrl+W"))), &QAction::triggered,
            [] {
                if (QWidget* active = QApplication::activeWindow()) active->close();
            });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    connect(addItem(help, QStringLiteral("Help Center")), &QAction::triggered, this, &AppDelegate::helpCenter);
    connect(addItem(help, QStringLiteral("App Updates")), &QAction::triggered, this, &AppDelegate::appUpdates);
    connect(addItem(help, QStringLiteral("About Kovra")), &QAction::triggered, this, &AppDelegate::about);
    return bar;
}

void AppDelegate::makeStatusItem()
{
    if (statusItem_) return;
    QImage icon = Assets::image(QStringLiteral("tray-icon.png"));
    if (icon.isNull()) return;
    // Without a tray host (a bare X server, GNOME without the AppIndicator extension) there is
    // no item; the menus and the window work as usual.
    if (!environment_.trayAvailable()) return;
    statusItem_ = new QSystemTrayIcon(QIcon(QPixmap::fromImage(icon)), this);
    statusItem_->setToolTip(QStringLiteral("Kovra"));
    statusItem_->setContextMenu(statusMenu_);
    // A click opens the item's menu, as a right click does.
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) statusMenu_->popup(QCursor::pos());
    });
    menuNeedsUpdate();
    statusItem_->show();
}

void AppDelegate::menuNeedsUpdate()
{
    // The items may be rebuilt from one of their own triggers: delete them later.
    for (QAction* action : statusMenu_->actions()) {
        statusMenu_->removeAction(action);
        action->deleteLater();
    }
    connect(statusMenu_->addAction(QStringLiteral("Lock")), &QAction::triggered, this, &AppDelegate::lockFromMenu);
    bool visible = window_ && window_->isVisible();
    connect(statusMenu_->addAction(visible ? QStringLiteral("Hide Window") : QStringLiteral("Show Window")),
            &QAction::triggered, this, &AppDelegate::toggleWindow);
    connect(statusMenu_->addAction(QStringLiteral("Quit")), &QAction::triggered, &quitApplication);
}

MainWindow* AppDelegate::makeWindow()
{
    // A run without a window may have made its menus meanwhile; nothing is laid out before the window is.
    if (environment_.awaitFonts) environment_.awaitFonts();
    auto* window = new MainWindow;
    auto* settingsKey = new QAction(window);
    settingsKey->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    window->addAction(settingsKey);
    connect(settingsKey, &QAction::triggered, this, &AppDelegate::openSettings);
    // Sized, and given its menu bar, before its content is made: the first screen starts drawing
    // ahead for the area it will have.
    savedFrame_ = WindowState::load(LegacyStorage::dataFolder());
    auto placement = WindowPlacement::restore(savedFrame_, currentScreens());
    window->resize(placement.size);
    window->move(placement.position);
    if (!mainMenu_) mainMenu_ = makeMenu();
    window->setMenuBar(mainMenu_);
    if (environment_.makeRootView) {
        QWidget* root = environment_.makeRootView(*window);
        if (root) window->setContent(root);
    }

    connect(window, &MainWindow::becameKey, this, [this] {
        if (model_.hasSession()) model_.windowDidBecomeKey();
    });
    connect(window, &MainWindow::resignedKey, this, [this] {
        if (model_.hasSession()) model_.windowDidResignKey();
    });
    connect(window, &MainWindow::frameChanged, this, &AppDelegate::saveWindowFrame);
    connect(window, &MainWindow::visibilityChanged, this, &AppDelegate::menuNeedsUpdate);
    return window;
}

void AppDelegate::saveWindowFrame()
{
    if (!window_) return;
    QScreen* primary = QGuiApplication::primaryScreen();
    const WindowState::Frame frame =
        WindowPlacement::frame(window_->pos(), window_->size(), primary ? primary->geometry() : QRect());
    // Showing the window places it at the frame it opened with: no write (and no disk flush on
    // the main thread while the first screen is painted) for a frame the file holds already.
    auto whole = [](const WindowState::Frame& f) {
        return std::tuple(static_cast<long>(f.x), static_cast<long>(f.y), static_cast<long>(f.width),
                          static_cast<long>(f.height), f.positioned);
    };
    if (savedFrame_ && whole(*savedFrame_) == whole(frame)) return;
    WindowState::save(LegacyStorage::dataFolder(), frame);
    savedFrame_ = frame;
}

} // namespace kovra
