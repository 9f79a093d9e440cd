#include "Shell/WindowContent.hpp"

#include <QCoreApplication>
#include <QMainWindow>
#include <QPointer>

#include "App/AppModel.hpp"
#include "App/FeedUpdateFramework.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Views/Portal/PortalAccessGate.hpp"
#include "Views/Portal/VantriAtmosphere.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Portfolio/PortfolioRoutes.hpp"
#include "Views/Wallet/WalletRoutes.hpp"

namespace kovra {
namespace {

SignUpMode hostMode(AppModel::SignUpMode mode)
{
    switch (mode) {
    case AppModel::SignUpMode::create: return SignUpMode::create;
    case AppModel::SignUpMode::importPhrase: return SignUpMode::importPhrase;
    case AppModel::SignUpMode::sync: return SignUpMode::sync;
    }
    return SignUpMode::create;
}

AppModel::SignUpMode modelMode(SignUpMode mode)
{
    switch (mode) {
    case SignUpMode::create: return AppModel::SignUpMode::create;
    case SignUpMode::importPhrase: return AppModel::SignUpMode::importPhrase;
    case SignUpMode::sync: return AppModel::SignUpMode::sync;
    }
    return AppModel::SignUpMode::create;
}

AuthScreen hostScreen(const AppModel::AuthScreen& screen)
{
    switch (screen.kind) {
    case AppModel::AuthScreen::Kind::welcome: return AuthScreen::welcome();
    case AppModel::AuthScreen::Kind::sync: return AuthScreen::sync();
    case AppModel::AuthScreen::Kind::signUp: return AuthScreen::signUp(hostMode(screen.mode));
    }
    return AuthScreen::welcome();
}

AppModel::AuthScreen modelScreen(const AuthScreen& screen)
{
    switch (screen.kind) {
    case AuthScreen::Kind::welcome: return AppModel::AuthScreen::welcome();
    case AuthScreen::Kind::sync: return AppModel::AuthScreen::syncScreen();
    case AuthScreen::Kind::signUp: return AppModel::AuthScreen::signUp(modelMode(screen.mode));
    }
    return AppModel::AuthScreen::welcome();
}

} // namespace

WindowContent::WindowContent(AppModel& model)
    : model_(model), host_(model.session()), frame_(model.navigator())
{
    host_.shareSyncPayload(model_.syncPayload);
    // The screens that work on the application model reach it through their route factories.
    WalletRoutes::install(model_);
    PortfolioRoutes::install(model_);

    // Each direction compares before it writes, so a change travels once and stops.
    host_.setState(model_.state(), model_.stateRead());
    pullScreen();
    pullAlert();
    connect(&model_, &AppModel::stateChanged, this, [this] { host_.setState(model_.state(), model_.stateRead()); });
    connect(&model_, &AppModel::authScreenChanged, this, &WindowContent::pullScreen);
    connect(&host_, &AuthHost::authScreenChanged, this, &WindowContent::pushScreen);
    connect(&model_, &AppModel::alertChanged, this, &WindowContent::pullAlert);
    connect(&host_, &AuthHost::alertChanged, this, &WindowContent::pushAlert);

    auto publishKey = [this] { frame_.setPublicKey(QString::fromStdString(model_.publicKey().value_or(""))); };
    publishKey();
    connect(&model_, &AppModel::publicKeyChanged, this, publishKey);

    if (model_.zoom() != Theme::zoom()) model_.setZoom(Theme::zoom());
    connect(&model_, &AppModel::zoomChanged, this, [this] {
        if (model_.zoom() != Theme::zoom()) Theme::setZoom(model_.zoom());
    });
    connect(&Theme::notifier(), &ThemeNotifier::zoomChanged, this, [this](double zoom) {
        if (model_.zoom() != zoom) model_.setZoom(zoom);
    });

    joinStorage();
    connect(&model_, &AppModel::storageOpened, this, &WindowContent::joinStorage);
    // Every main layout gets a fresh gate around its route view, checking from the start, over
    // the backdrop.
    frame_.wrapRouteView = [this](QWidget* routeView, QWidget* parent) -> QWidget* {
        auto* gateModel = new PortalGateModel(model_);
        auto* gate = new PortalAccessGate(*gateModel, routeView, parent);
        gateModel->setParent(gate);
        return VantriAtmosphere::around(gate, parent);
    };
    // The flows call this right after the session reported unlocked; queued behind that report,
    // the model's hook runs once the new account is active.
    host_.onSignedUp = [this] {
        QPointer<AppModel> guard(&model_);
        QMetaObject::invokeMethod(
            this, [guard] {
                if (guard && guard->onSignedUp) guard->onSignedUp();
            },
            Qt::QueuedConnection);
    };
}

void WindowContent::joinStorage()
{
    if (auto session = model_.session()) {
        host_.retryStorage = nullptr;
        if (host_.sharedSession() != session) host_.setSession(session);
        std::weak_ptr<AuthSession> weak = session;
        frame_.lockSession = [weak] {
            if (auto locked = weak.lock()) locked->lock();
        };
        return;
    }
    // Not open (yet): the retry opens it again off the main thread, and whoever follows the model's
    // openings loads the session then.
    QPointer<AppModel> model(&model_);
    if (model_.canOpenStorage())
        host_.retryStorage = [model] {
            if (model) model->openStorage();
        };
    host_.restartApplication = [] {
        FeedUpdateFramework::relaunchAfterExit(QCoreApplication::applicationFilePath().toStdString());
        QCoreApplication::quit();
    };
    host_.setStorageOpenProblem(model_.storageError());
}

void WindowContent::pullScreen()
{
    AuthScreen screen = hostScreen(model_.authScreen());
    if (!(screen == host_.authScreen())) host_.setAuthScreen(screen);
}

void WindowContent::pushScreen()
{
    AppModel::AuthScreen screen = modelScreen(host_.authScreen());
    if (!(screen == model_.authScreen())) model_.setAuthScreen(screen);
}

void WindowContent::pullAlert()
{
    const auto& alert = model_.alert();
    if (!alert) return host_.setAlert(std::nullopt);
    host_.setAlert(Alert{alert->id.toString(QUuid::WithoutBraces), alert->title, alert->message, alert->actionTitle,
                         alert->action});
}

void WindowContent::pushAlert()
{
    const auto& alert = host_.alert();
    if (!alert) {
        if (model_.alert()) model_.setAlert(std::nullopt);
        return;
    }
    QUuid id = QUuid::fromString(alert->id);
    if (model_.alert() && model_.alert()->id == id) return;
    model_.setAlert(AppModel::Alert{id, alert->title, alert->message, alert->actionTitle, alert->action});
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
