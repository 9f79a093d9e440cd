#include "App/ShellState.hpp"

#include <QPointer>
#include <QUuid>

#include "App/Published.hpp"

namespace kovra {

Alert Alert::make(QString title, QString message, QString actionTitle, std::function<void()> action)
{
    return {QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(title), std::move(message),
            std::move(actionTitle), std::move(action)};
}

ShellState::ShellState(QObject* parent) : QObject(parent)
{
    connect(&navigator_, &RouteNavigator::pathChanged, this, [this] {
        emit pathChanged();
        emit changed();
    });
}

void ShellState::setState(AuthSession::State state)
{
    // The onboarding starts over at its welcome screen, which is there before the state says so;
    // a sign-up begun over an empty folder's assumed state goes on when the state confirms it.
    const bool confirmsAssumed = !stateRead_ && state == state_;
    if (state == AuthSession::State::noAccount && !confirmsAssumed && !(authScreen_ == AuthScreen::welcome()))
        setAuthScreen(AuthScreen::welcome());
    stateRead_ = true;
    publish(*this, state_, std::move(state), &ShellState::stateChanged);
}

void ShellState::assumeState(AuthSession::State state)
{
    stateRead_ = false;
    publish(*this, state_, std::move(state), &ShellState::stateChanged);
}

void ShellState::setAuthScreen(AuthScreen screen)
{
    publish(*this, authScreen_, std::move(screen), &ShellState::authScreenChanged);
}

void ShellState::setAlert(std::optional<Alert> alert)
{
    publish(*this, alert_, std::move(alert), &ShellState::alertChanged);
}

void ShellState::setAnnouncementsOpen(bool open)
{
    publish(*this, announcementsOpen_, std::move(open), &ShellState::announcementsOpenChanged);
}

void ShellState::setZoom(double zoom)
{
    publish(*this, zoom_, std::move(zoom), &ShellState::zoomChanged);
}

void ShellState::go(const QString& request, bool replace, const QVariantMap& state)
{
    navigator_.go(request, replace, state);
}

void ShellState::announceSignedUp()
{
    // Called right after the session reported unlocked: queued behind that report, the listeners
    // run once the new account is active.
    QPointer<ShellState> self(this);
    QMetaObject::invokeMethod(
        this, [self] {
            if (self) emit self->signedUp();
        },
        Qt::QueuedConnection);
}

} // namespace kovra
