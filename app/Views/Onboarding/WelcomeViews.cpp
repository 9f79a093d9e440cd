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

SplashView::SplashView(QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(Theme::ipx(10));
    auto centred = [&](QWidget* w) { stack->addWidget(w, 0, Qt::AlignHCenter); };
    centred(makeLabel(QStringLiteral("Kovra Desktop"), Theme::font(13, Theme::Weight::semibold), Theme::orange(), this));
    centred(makeLabel(QStringLiteral("Loading wallet state"), Theme::font(26, Theme::Weight::bold), Theme::textPrimary(), this));
    centred(makeLabel(QStringLiteral("Checking secure storage, auth status, and desktop session state."), Theme::font(13),
                      Theme::textSecondary(), this));
    stack->addSpacing(Theme::ipx(8));
    auto* spinner = new QProgressBar(this);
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
        AuthScreen screen = choice.screen;
        connect(button, &QAbstractButton::clicked, &host, [&host, screen] { host.setAuthScreen(screen); });
        buttons->addWidget(button);
    }
    stack->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(centredPage(card, this));
}

StorageUnavailableView::StorageUnavailableView(StorageUnavailableModel& model, QWidget* parent)
    : QWidget(parent), model_(model)
{
    auto* card = new Card;
    auto* stack = card->stack();
    stack->addWidget(makeLabel(QStringLiteral("Secure Storage"), Theme::font(12, Theme::Weight::semibold), Theme::orange()));
    stack->addWidget(wrappedLabel(model_.title(), Theme::font(28, Theme::Weight::bold), Theme::textPrimary()));
    message_ = wrappedLabel({}, Theme::font(13), Theme::textSecondary());
    stack->addWidget(message_);
    detail_ = wrappedLabel({}, Theme::font(12), Theme::textSecondary());
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(detail_);
    retry_ = new Button({}, Button::Kind::primary);
    stack->addSpacing(Theme::ipx(8));
    stack->addWidget(retry_);
    connect(retry_, &QAbstractButton::clicked, &model_, &StorageUnavailableModel::retry);
    connect(&model_, &StorageUnavailableModel::changed, this, &StorageUnavailableView::render);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(centredPage(card, this));
    render();
}

void StorageUnavailableView::render()
{
    message_->setText(model_.message());
    const QString detail = model_.detail();
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    retry_->setText(model_.buttonTitle());
    retry_->setEnabled(model_.buttonEnabled());
    retry_->setVisible(model_.canRetry());
}

} // namespace kovra
