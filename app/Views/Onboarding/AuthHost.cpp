/*
 * Chooses the root screen from the session's state and passes the shell's signals on to whoever
 * listens here. A state change travels from the session's callback through the event loop into
 * ShellState, whose own signal then comes back through this object. It also keeps the storage
 * problem to report while there is no session.
 */
#include "Views/Onboarding/AuthHost.hpp"

#include <QCoreApplication>
#include <QPointer>

#include "Kit/SecretClipboard.hpp"

namespace kovra {

// The onboarding screen counts only when there is no account: a locked session gives login even if
// screen.kind is signUp.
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

AuthHost::AuthHost(ShellState& shell, std::shared_ptr<AuthSession> session, QObject* parent)
    : QObject(parent), shell_(shell), session_(std::move(session))
{
    QPointer<ShellState> state(&shell_);
    onSignedUp = [state] {
        if (state) state->announceSignedUp();
    };
    connect(&shell_, &ShellState::stateChanged, this, [this] {
        // A secret copied during onboarding must not outlive the unlocked session on the clipboard.
        if (shell_.state() == AuthSession::State::locked) SecretClipboard::clearIfUnchanged();
        emit stateChanged();
    });
    connect(&shell_, &ShellState::authScreenChanged, this, &AuthHost::authScreenChanged);
    connect(&shell_, &ShellState::alertChanged, this, &AuthHost::alertChanged);
}

// Follows the session held at the time of the call, and does nothing without one. The change is
// queued to the application object's thread, whichever thread reports it, and the shell is checked
// there, just before use, as it may be gone by then.
void AuthHost::followSession()
{
    if (!session_) return;
    QPointer<ShellState> shell(&shell_);
    QObject* receiver = QCoreApplication::instance();
    session_->onStateChange = [shell, receiver](AuthSession::State state) {
        QMetaObject::invokeMethod(
            receiver,
            [shell, state] {
                if (shell) shell->setState(state);
            },
            Qt::QueuedConnection);
    };
}

// A problem from an earlier failed opening no longer applies, so it is dropped before listeners
// are told.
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

// A held session's own answer wins, even when it reports none; the stored problem shows only
// without a session.
std::optional<std::string> AuthHost::storageProblem() const
{
    return session_ ? session_->storageProblem() : storageOpenProblem_;
}

} // namespace kovra
