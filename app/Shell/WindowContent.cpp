#include "Shell/WindowContent.hpp"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>

#include "App/AppModel.hpp"
#include "App/FeedUpdateFramework.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"
#include "Storage/StartOver.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Explorer/ExplorerRoutes.hpp"
#include "Views/Market/P2PRoutes.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/PortalChrome.hpp"
#include "Views/Portal/WelcomeRoutes.hpp"
#include "Views/Portfolio/PortfolioRoutes.hpp"
#include "Views/Positions/PositionsRoutes.hpp"
#include "Views/ReleasePool/ReleasePoolRoutes.hpp"
#include "Views/Settings/SettingsRoutes.hpp"
#include "Views/Support/SupportRoutes.hpp"
#include "Views/Swap/SwapRoutes.hpp"
#include "Views/Wallet/WalletRoutes.hpp"
#include "Views/Withdraw/WithdrawRoutes.hpp"

namespace kovra {

WindowContent::WindowContent(AppModel& model)
    : model_(model), host_(model.shell(), model.hub().session()), frame_(model.shell())
{
    // Each screen area reaches the application through the host its route factory makes; the
    // hosts live as long as the application, so no screen outlives its host however the window's
    // widgets are torn down.
    WalletRoutes::install(model_.parts(), &model_);
    ReleasePoolRoutes::install(model_.parts(), &model_);
    P2PRoutes::install(model_.parts(), &model_);
    SwapRoutes::install(model_.parts(), &model_);
    SettingsRoutes::install(model_.parts(), &model_);
    // One portal host serves the portal's chrome and the pages of the portal family: welcome and
    // agent name, portfolio, positions, withdrawals, explorer and support.
    PortalHost& portal = *new AppPortalHost(model_.parts(), &model_);
    WelcomeRoutes::install(portal);
    PortfolioRoutes::install(portal);
    PositionsRoutes::install(portal);
    WithdrawRoutes::install(portal);
    ExplorerRoutes::install(portal);
    SupportRoutes::install(portal);
    // Every main layout gets a fresh gate around its route view, over the portal's backdrop.
    PortalChrome::install(frame_, portal);

    ActiveAccount& active = model_.activeAccount();
    auto publishKey = [this, &active] { frame_.setPublicKey(QString::fromStdString(active.publicKey().value_or(""))); };
    publishKey();
    connect(&active, &ActiveAccount::publicKeyChanged, this, publishKey);

    ShellState& shell = model_.shell();
    if (shell.zoom() != Theme::zoom()) shell.setZoom(Theme::zoom());
    connect(&shell, &ShellState::zoomChanged, this, [&shell] {
        if (shell.zoom() != Theme::zoom()) Theme::setZoom(shell.zoom());
    });
    connect(&Theme::notifier(), &ThemeNotifier::zoomChanged, this, [&shell](double zoom) {
        if (shell.zoom() != zoom) shell.setZoom(zoom);
    });

    joinStorage();
    connect(&model_, &AppModel::storageOpened, this, &WindowContent::joinStorage);
}

void WindowContent::joinStorage()
{
    if (auto session = model_.hub().session()) {
        host_.retryStorage = nullptr;
        host_.moveStoredFilesAside = nullptr;
        if (host_.sharedSession() != session) host_.setSession(session);
        std::weak_ptr<AuthSession> weak = session;
        frame_.lockSession = [weak] {
            if (auto locked = weak.lock()) locked->lock();
        };
        return;
    }
    // Not open (yet): the retry opens it again off the main thread, and whoever follows the
    // application's openings loads the session then.
    QPointer<AppModel> model(&model_);
    if (model_.canOpenStorage())
        host_.retryStorage = [model] {
            if (model) model->openStorage();
        };
    host_.restartApplication = [] {
        FeedUpdateFramework::relaunchAfterExit(QCoreApplication::applicationFilePath().toStdString());
        QCoreApplication::quit();
    };
    host_.moveStoredFilesAside = nullptr;
    if (model_.storageKeysMissing() && !model_.dataFolder().empty())
        host_.moveStoredFilesAside = [folder = model_.dataFolder()] {
            return StartOver::moveStoredFilesAside(folder, Clock::system().now());
        };
    host_.setStorageOpenProblem(model_.storageError(), model_.storageKeysMissing());
}

WindowContent& WindowContent::install(AppModel& model, QMainWindow& window)
{
    if (!ModalHost::of(&window)) new ModalHost(&window);
    auto* content = new WindowContent(model);
    // Made inside the window, so it finds the window's modal host rather than making its own.
    content->root_ = new RootView(content->host_, content->frame_, &window);
    // The screens hold the host and the frame model until the root view's children are gone,
    // which is before the root view announces its end.
    connect(content->root_, &QObject::destroyed, content, [content] { delete content; });
    window.setCentralWidget(content->root_);
    if (auto* modals = ModalHost::of(&window)) modals->raise();
    return *content;
}

QWidget* makeWindowContent(AppModel& model, QMainWindow& window)
{
    return &WindowContent::install(model, window).root();
}

} // namespace kovra
