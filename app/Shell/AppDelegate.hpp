#pragma once
// The application object of the one process that holds the instance lock: runs the launch
// sequence, decides between a window run and a headless background run, builds the menus, the
// tray item and the main window, is the target of their actions, connects the session's hooks to
// the services, and handles deep links and requests forwarded by a second process.
//
// Everything runs on the main thread. Functions installed in other objects hold the delegate
// through a QPointer and do nothing once it is gone.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "Shell/MainWindow.hpp"
#include "App/WindowState.hpp"

class QMenu;
class QSystemTrayIcon;
class QWidget;


namespace kovra {

class AboutBox;
class ShellBackgroundRun;
class ShellModel;
class ShellServices;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the delegate reaches outside the model; every member has a working default but the
    // services and the root view.
    struct Environment {
        std::function<std::shared_ptr<ShellServices>()> makeServices;
        // The content of the main window, created once with the window (which it may dress
        // further, e.g. with a modal host as its direct child).
        std::function<QWidget*(QMainWindow& window)> makeRootView;
        std::function<void()> initializeLoginItem = [] {};
        // The login item can be managed (the data folder does not come from the environment).
        std::function<bool()> loginItemSupported;
        // The login item's launch files are installed.
        std::function<bool()> launchAgentInstalled = [] { return false; };
        std::function<bool()> trayAvailable;
        // What the first screen does not need of the look (the style sheet): run once, after the
        // window's first frame, or at the launch of a run without a window; optional.
        std::function<void()> finishTheme;
        // Waits for what the look may still be loading in the background (the bundled fonts): run
        // before the window is made and before a run without a window finishes its look; optional.
        std::function<void()> awaitFonts;
        std::function<void(std::string_view)> log;
        // Asks the application to quit once its event loop runs.
        std::function<void()> terminate;
    };

    AppDelegate(bool backgroundRun, ShellModel& model, Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    // kovra://wallet/send → "/wallet/send"; none for a text that is not a kovra link.
    static std::optional<std::string> route(std::string_view deepLink);

    // The launch sequence; `arguments` is the process's own argument vector.
    void launch(const std::vector<std::string>& arguments);

    bool backgroundRun() const { return backgroundRun_; }
    bool headless() const { return backgroundRun_ || openedAtLogin_; }
    MainWindow* window() const { return window_; }
    QMenuBar* mainMenu() const { return mainMenu_; }
    QMenu* statusMenu() const { return statusMenu_; }
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    // The services, built on first use.
    ShellServices& services();
    const std::shared_ptr<ShellBackgroundRun>& background() const { return background_; }

    // A link from outside: shows the window and follows the link while unlocked.
    void handleURL(const std::string& link);
    // The argument vector a second process forwarded, executable path first.
    void secondInstance(const std::vector<std::string>& argv);
    // The application was opened again by the user (its launcher or a desktop action).
    void reopen();

    std::unique_ptr<AboutBox> aboutBox(QWidget* parent) const;

signals:
    // A second process's request arrived (before it is handled).
    void forwardedRequest(const QStringList& argv);

public slots:
    void showWindow();
    void toggleWindow();
    void focusAndNavigate(const QString& path);
    void menuNeedsUpdate();

    void newAccount();
    void lockFromMenu();
    void openSettings();
    void helpCenter();
    void appUpdates();
    void zoomIn();
    void zoomOut();
    void about();

private:
    QMenuBar* makeMenu();
    void makeStatusItem();
    // The tray item and the rest of the look once the window has drawn its first frame: asking the
    // bus for a tray host, reading the icon and dressing every widget with the style sheet would
    // otherwise come before the first screen is on the display. Later calls make the item at once.
    void afterFirstPaint();
    void finishTheme();
    MainWindow* makeWindow();
    void wireSession();
    void saveWindowFrame();
    std::vector<std::string> evmWallets() const;

    const bool backgroundRun_;
    ShellModel& model_;
    Environment environment_;
    std::shared_ptr<ShellServices> services_;
    QPointer<MainWindow> window_;
    QPointer<QMenuBar> mainMenu_;
    QMenu* statusMenu_ = nullptr;
    QSystemTrayIcon* statusItem_ = nullptr;
    std::shared_ptr<ShellBackgroundRun> background_;
    bool openedAtLogin_ = false;
    bool sessionWired_ = false;
    bool windowPainted_ = false;
    bool paintWatched_ = false;
    bool themeFinished_ = false;
    // What a window run begins once its window has drawn its first frame (see launch); empty once
    // begun.
    std::function<void()> afterFirstFrame_;
    // The frame on disk as last read or written; none when unknown.
    std::optional<WindowState::Frame> savedFrame_;
};

} // namespace kovra
