/*
 * Builds the three cards and pages shown before the wallet itself: a static splash, a first-run
 * choice of onboarding route, and a page for storage that could not be read. The splash takes no
 * input and has no model. The welcome card hands the chosen screen to its host and keeps nothing.
 * The storage page sends its button presses to its model and redraws itself from that model
 * whenever the model reports a change, so no state is kept in the widgets.
 */
#include "Views/Onboarding/WelcomeViews.hpp"

#include <QProgressBar>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"
#include "Views/Onboarding/StorageUnavailableModel.hpp"

namespace kovra {

// Equal stretches above and below the stack share the spare height, which keeps the stack in the
// middle at any window size.
SplashView::SplashView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(Theme::ipx(10));
    // Each widget is centred on its own, so labels of different widths and the narrow bar share
    // one axis.
    auto centred = [&](QWidget* w) { stack->addWidget(w, 0, Qt::AlignHCenter); };
    centred(makeLabel(QStringLiteral("Kovra Desktop"), Theme::font(13, Theme::Weight::semibold), Theme::orange(), this));
    centred(makeLabel(QStringLiteral("Loading wallet state"), Theme::font(26, Theme::Weight::bold), Theme::textPrimary(), this));
    centred(makeLabel(QStringLiteral("Checking secure storage, auth status, and desktop session state."), Theme::font(13),
                      Theme::textSecondary(), this));
    stack->addSpacing(Theme::ipx(8));
    auto* spinner = new QProgressBar(this);
    // With minimum and maximum both 0 the bar runs by itself, so nothing here has to report
    // progress.
    spinner->setRange(0, 0); // indeterminate
    spinner->setTextVisible(false);
    spinner->setFixedSize(Theme::ipx(120), Theme::ipx(4));
    centred(spinner);
    centred(makeLabel(QStringLiteral("Preparing the app..."), Theme::font(12), Theme::textSecondary(), this));
    outer->addLayout(stack);
    outer->addStretch(1);
}

WelcomeView::WelcomeView(AuthHost& host, QWidget* parent) : QWidget(parent)
{
    // The card has no parent yet; centredPage() takes it together with this view at the end.
    auto* card = new Card;
    auto* stack = card->stack();
    stack->addWidget(makeLabel(QStringLiteral("Desktop Wallet Setup"), Theme::font(12, Theme::Weight::semibold), Theme::orange()));
    stack->addWidget(makeLabel(QStringLiteral("Welcome to Kovra"), Theme::font(28, Theme::Weight::bold), Theme::textPrimary()));
    stack->addWidget(wrappedLabel(
        QStringLiteral("Create a new wallet, import your existing recovery phrase, or sync from the extension."),
        Theme::font(13), Theme::textSecondary()));
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Theme::ipx(10));
    buttons->setContentsMargins(0, Theme::ipx(8), 0, 0);
    // One button of the card: its text, its look and the screen it leads to. The order of the
    // array below is the order on screen.
    struct Choice {
        const char* title;
        Button::Kind kind;
        AuthScreen screen;
    };
    const Choice choices[] = {
        {"Create New Wallet", Button::Kind::primary, AuthScreen::signUp(SignUpMode::create)},
        {"Import Existing Wallet", Button::Kind::secondary, AuthScreen::signUp(SignUpMode::importPhrase)},
        {"Sync from Extension", Button::Kind::secondary, AuthScreen::sync()},
    };
    for (const auto& choice : choices) {
        auto* button = new Button(QString::fromLatin1(choice.title), choice.kind);
        // Copied out so that the handler holds its own value: the array is gone once the
        // constructor returns, long before a click.
        AuthScreen screen = choice.screen;
        // The host is the context object, so the connection ends with the host and the captured
        // reference is not used after it.
        connect(button, &QAbstractButton::clicked, &host, [&host, screen] { host.setAuthScreen(screen); });
        buttons->addWidget(button);
    }
    stack->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(centredPage(card, this));
}

// Builds every widget once, for both the ordinary and the asking state; render() then only changes
// texts, visibility and enabling. The model is held by reference and must outlive the view.
StorageUnavailableView::StorageUnavailableView(StorageUnavailableModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = new Card;
    auto* stack = card->stack();
    stack->addWidget(makeLabel(QStringLiteral("Secure Storage"), Theme::font(12, Theme::Weight::semibold), Theme::orange()));
    title_ = wrappedLabel({}, Theme::font(28, Theme::Weight::bold), Theme::textPrimary());
    stack->addWidget(title_);
    message_ = wrappedLabel({}, Theme::font(13), Theme::textSecondary());
    stack->addWidget(message_);
    detail_ = wrappedLabel({}, Theme::font(12), Theme::textSecondary());
    // The detail can be selected with the mouse, so that a user can copy it.
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(detail_);
    retry_ = new Button({}, Button::Kind::primary);
    stack->addSpacing(Theme::ipx(8));
    stack->addWidget(retry_);
    // This title, like the confirmation's title, message and cancel text, is read from the model
    // once; texts set in render() may change later.
    startOver_ = new Button(model_.startOverTitle(), Button::Kind::secondary);
    stack->addWidget(startOver_);

    // The question in place of the buttons: nothing moves before its own button is pressed.
    confirmation_ = new QWidget;
    auto* asked = new QVBoxLayout(confirmation_);
    asked->setContentsMargins(0, Theme::ipx(8), 0, 0);
    asked->setSpacing(Theme::ipx(10));
    confirmationTitle_ = wrappedLabel(model_.confirmationTitle(), Theme::font(16, Theme::Weight::semibold), Theme::textPrimary());
    asked->addWidget(confirmationTitle_);
    confirmationMessage_ = wrappedLabel(model_.confirmationMessage(), Theme::font(13), Theme::textSecondary());
    asked->addWidget(confirmationMessage_);
    cancel_ = new Button(model_.cancelTitle(), Button::Kind::secondary);
    confirm_ = new Button({}, Button::Kind::primary);
    asked->addWidget(confirm_);
    asked->addWidget(cancel_);
    stack->addWidget(confirmation_);

    connect(retry_, &QAbstractButton::clicked, &model_, &StorageUnavailableModel::retry);
    connect(startOver_, &QAbstractButton::clicked, &model_, &StorageUnavailableModel::askToStartOver);
    connect(confirm_, &QAbstractButton::clicked, &model_, &StorageUnavailableModel::startOver);
    connect(cancel_, &QAbstractButton::clicked, &model_, &StorageUnavailableModel::cancelStartOver);
    // The presses above change only the model; what they lead to on screen comes back through this
    // signal.
    connect(&model_, &StorageUnavailableModel::changed, this, &StorageUnavailableView::render);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(centredPage(card, this));
    // The first fill, since the labels and two of the buttons were made empty and no change has
    // been reported yet.
    render();
}

// Sets everything from the model's present answers, so it may run at any time and any number of
// times with the same result.
void StorageUnavailableView::render()
{
    title_->setText(model_.title());
    message_->setText(model_.message());
    const QString detail = model_.detail();
    detail_->setText(detail);
    // An empty detail is hidden, so it takes no line and no spacing in the card.
    detail_->setVisible(!detail.isEmpty());
    const bool asking = model_.isConfirmingStartOver();
    retry_->setText(model_.buttonTitle());
    retry_->setEnabled(model_.buttonEnabled());
    // Asking overrides both permissions: with canRetry() and canStartOver() true, both buttons
    // show until the question is put, then both give way to it.
    retry_->setVisible(model_.canRetry() && !asking);
    startOver_->setVisible(model_.canStartOver() && !asking);
    startOver_->setEnabled(model_.buttonEnabled());
    confirmation_->setVisible(asking);
    confirm_->setText(model_.confirmTitle());
    // Once the start over runs, neither answer can be pressed, so it is not started twice or
    // cancelled from here halfway.
    confirm_->setEnabled(!model_.isStartingOver());
    cancel_->setEnabled(!model_.isStartingOver());
}

} // namespace kovra
