#include "Views/Onboarding/AuthHost.hpp"

#include <QCoreApplication>
#include <QPointer>
#include <QUuid>

#include "Views/Onboarding/SecretClipboard.hpp"

namespace kovra {

RootScreen rootScreen(AuthSession::State state, const AuthScreen& screen)
{
    switch (state) {
    case AuthSession::State::loading: return RootScreen::splash;
    case AuthSession::State::locked: return RootScreen::login;
    case AuthSession::State::unlocked: return RootScreen::main;
    case AuthSession::State::unavailable: return RootScreen::unavailable;
    case AuthSession::State::noAccount: break;
    }
    switch (screen.kind) {
    case AuthScreen::Kind::welcome: return RootScreen::welcome;
    case AuthScreen::Kind::signUp: return RootScreen::signUp;
    case AuthScreen::Kind::sync: return RootScreen::sync;
    }
    return RootScreen::welcome;
}

AuthHost::AuthHost(std::shared_ptr<AuthSession> session, QObject* parent)
    : QObject(parent), session_(std::move(session))
{
}

void AuthHost::setState(AuthSession::State state, bool read)
{
    bool screenChanged = false;
    if (state == AuthSession::State::noAccount && !(authScreen_ == AuthScreen::welcome())) {
        authScreen_ = AuthScreen::welcome();
        screenChanged = true;
    }
    // A secret copied during onboarding must not outlive the unlocked session on the clipboard.
    if (state == AuthSession::State::locked) SecretClipboard::clearIfUnchanged();
    bool changed = state != state_ || read != stateRead_;
    state_ = state;
    stateRead_ = read;
    if (screenChanged) emit authScreenChanged();
    if (changed || screenChanged) emit stateChanged();
}

void AuthHost::followSession()
{
    if (!session_) return;
    QPointer<AuthHost> self(this);
    QObject* receiver = QCoreApplication::instance();
    session_->onStateChange = [self, receiver](AuthSession::State state) {
        QMetaObject::invokeMethod(
            receiver,
            [self, state] {
                if (self) self->setState(state);
            },
            Qt::QueuedConnection);
    };
}

void AuthHost::setSession(std::shared_ptr<AuthSession> session)
{
    session_ = std::move(session);
    storageOpenProblem_.reset();
    keysMissing_ = false;
    emit storageChanged();
}

void AuthHost::setStorageOpenProblem(std::optional<std::string> problem, bool keysMissing)
{
    storageOpenProblem_ = std::move(problem);
    keysMissing_ = keysMissing;
    emit storageChanged();
}

std::optional<std::string> AuthHost::storageProblem() const
{
    return session_ ? session_->storageProblem() : storageOpenProblem_;
}

void AuthHost::setAuthScreen(const AuthScreen& screen)
{
    if (screen == authScreen_) return;
    authScreen_ = screen;
    emit authScreenChanged();
}

void AuthHost::showAlert(const QString& title, const QString& message)
{
    alert_ = Alert{QUuid::createUuid().toString(QUuid::WithoutBraces), title, message, {}, {}};
    emit alertChanged();
}

void AuthHost::setAlert(std::optional<Alert> alert)
{
    bool same = alert ? alert_ && alert_->id == alert->id : !alert_;
    if (same) return;
    alert_ = std::move(alert);
    emit alertChanged();
}

void AuthHost::clearAlert()
{
    if (!alert_) return;
    alert_.reset();
    emit alertChanged();
}

} // namespace kovra
