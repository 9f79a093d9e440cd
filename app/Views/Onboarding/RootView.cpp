#include "Views/Onboarding/RootView.hpp"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/FrameModel.hpp"
#include "Kit/AppLayoutView.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"
#include "Views/Onboarding/LoginView.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Views/Onboarding/SignUpFlowModel.hpp"
#include "Views/Onboarding/SignUpViews.hpp"
#include "Views/Onboarding/StorageUnavailableModel.hpp"
#include "Views/Onboarding/SyncModels.hpp"
#include "Views/Onboarding/SyncViews.hpp"
#include "Views/Onboarding/WelcomeViews.hpp"

namespace kovra {

namespace {

// Holds the shown screen in the scroll area at the viewport's size, but never below the size the
// screen needs. It has no layout of its own: over a layout with height-for-width the scroll area
// would size it by that height alone, which can fall below what the screen's rows need.
class ScreenHolder : public QWidget {
public:
    void setScreen(QWidget* screen)
    {
        screen_ = screen;
        screen->setParent(this);
        screen->setGeometry(rect());
        updateGeometry();
    }
    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override
    {
        return screen_ ? screen_->minimumSizeHint().expandedTo(screen_->minimumSize()) : QSize(0, 0);
    }

protected:
    bool event(QEvent* event) override
    {
        // The screen needs another size (a new page, a new zoom): the scroll area reads it again.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent*) override
    {
        if (screen_) screen_->setGeometry(rect());
    }

private:
    QPointer<QWidget> screen_;
};

} // namespace

RootView::RootView(AuthHost& host, FrameModel& frame, QWidget* parent)
    : QWidget(parent), host_(host), frame_(frame)
{
    if (!ModalHost::of(this)) new ModalHost(window());
    // Its paint fills it whole: the window's own background fill beneath is left out.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A screen is never squeezed below the size it needs (rows would overlap and clip at a large
    // zoom), nor does it force the window to grow: what does not fit scrolls.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    holder_ = new ScreenHolder;
    scroll_->setWidget(holder_);
    holder_->setAutoFillBackground(false); // setWidget turned it on
    layout->addWidget(scroll_);
    alertSheet_ = new AppSheet(this, [] { return new QWidget; });
    connect(alertSheet_, &AppSheet::presentedChanged, this, [this](bool presented) {
        // Dismissed by OK, a backdrop click or Escape: the alert is over.
        if (!presented && host_.alert() && host_.alert()->id == alertId_) host_.clearAlert();
    });
    connect(&host_, &AuthHost::stateChanged, this, [this] { update(false); });
    connect(&host_, &AuthHost::authScreenChanged, this, [this] { update(false); });
    connect(&host_, &AuthHost::alertChanged, this, &RootView::showAlert);
    connect(&Theme::notifier(), &ThemeNotifier::zoomChanged, this, [this] { update(true); });
    update(true);
    showAlert();
}

RootView::~RootView() = default;

ModalHost* RootView::modalHost() const
{
    return ModalHost::of(this);
}

void RootView::showEvent(QShowEvent*)
{
    // Placed in a window after construction: the modals belong to that window.
    if (!ModalHost::of(this)) new ModalHost(window());
    if (!host_.alert() || alertSheet_->isPresented()) return;
    alertId_.clear();
    showAlert();
}

void RootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background());
}

void RootView::update(bool rebuild)
{
    RootScreen next = rootScreen(host_.state(), host_.authScreen());
    bool sameScreen = built_ && next == shown_
        && (next != RootScreen::signUp || host_.authScreen() == shownAuthScreen_);
    if (sameScreen && !rebuild) return;
    if (!sameScreen && model_) {
        // A new screen starts from its initial state; the old one's model goes once control returns.
        if (auto* scan = qobject_cast<SyncFlowModel*>(model_.data())) {
            if (scan->scanStep()) scan->scanStep()->leave();
            if (scan->pinStep()) scan->pinStep()->leave();
        }
        model_->deleteLater();
        model_ = nullptr;
    }
    if (screen_) {
        screen_->hide();
        screen_->deleteLater();
    }
    built_ = true;
    shown_ = next;
    shownAuthScreen_ = host_.authScreen();

    QWidget* view = nullptr;
    switch (next) {
    case RootScreen::splash: view = new SplashView; break;
    case RootScreen::welcome: view = new WelcomeView(host_); break;
    case RootScreen::signUp: {
        if (!model_) model_ = new SignUpFlowModel(host_, host_.authScreen().mode, this);
        view = new SignUpFlow(*static_cast<SignUpFlowModel*>(model_.data()));
        break;
    }
    case RootScreen::sync: {
        if (!model_) model_ = new SyncFlowModel(host_, this);
        view = new SyncFlow(*static_cast<SyncFlowModel*>(model_.data()));
        break;
    }
    case RootScreen::login: view = new LoginView(host_); break;
    case RootScreen::unavailable: {
        if (!model_) model_ = new StorageUnavailableModel(host_, this);
        view = new StorageUnavailableView(*static_cast<StorageUnavailableModel*>(model_.data()));
        break;
    }
    case RootScreen::main: view = new AppLayoutView(frame_); break;
    }
    screen_ = view;
    static_cast<ScreenHolder*>(holder_)->setScreen(view);
    view->show();
    if (auto* modals = modalHost()) modals->raise();
}

void RootView::showAlert()
{
    const auto& alert = host_.alert();
    if (!alert) {
        alertId_.clear();
        if (alertSheet_->isPresented()) alertSheet_->setPresented(false);
        return;
    }
    if (alert->id == alertId_ && alertSheet_->isPresented()) return;
    alertId_ = alert->id;
    QString title = alert->title;
    QString message = alert->message;
    QString actionTitle = alert->action ? alert->actionTitle : QString();
    std::function<void()> action = alert->action;
    alertSheet_->present([this, title, message, actionTitle, action]() -> QWidget* {
        auto* card = new AlertCard(title, message, actionTitle);
        connect(card, &AlertCard::done, this, [this] { alertSheet_->setPresented(false); });
        connect(card, &AlertCard::action, this, [this, action] {
            // Closed first: an action that fails again raises a new alert of its own.
            alertSheet_->setPresented(false);
            action();
        });
        return card;
    });
    alertSheet_->setId(alertId_);
}

} // namespace kovra
