#pragma once
// The state the window shows, kept once: the lock/unlock state as the session last reported it,
// which onboarding screen is open, the pending alert, the content zoom, the route (path, hand-off
// state, history) and whether the announcements panel is open. The onboarding host, the window
// frame and every screen area's host read and change this one copy. Main thread only; every
// assignment is announced on its own signal and then on changed(), also when the value stays.
#include <functional>
#include <optional>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "App/RouteNavigator.hpp"
#include "Session/AuthSession.hpp"

namespace kovra {

enum class SignUpMode { create, importPhrase, sync };

// Which onboarding screen shows while no wallet is stored.
struct AuthScreen {
    enum class Kind { welcome, signUp, sync };
    Kind kind = Kind::welcome;
    SignUpMode mode = SignUpMode::create; // read only for signUp

    static AuthScreen welcome() { return {}; }
    static AuthScreen signUp(SignUpMode mode) { return {Kind::signUp, mode}; }
    static AuthScreen sync() { return {Kind::sync, SignUpMode::create}; }
    bool operator==(const AuthScreen& other) const
    {
        return kind == other.kind && (kind != Kind::signUp || mode == other.mode);
    }
};

// An alert the window shows over everything until dismissed.
struct Alert {
    QString id; // new for every alert raised, so the same texts raised again show again
    QString title;
    QString message;
    // A button beside OK that closes the alert and runs the action; none without a title.
    QString actionTitle;
    std::function<void()> action;

    static Alert make(QString title, QString message, QString actionTitle = {}, std::function<void()> action = {});
    bool operator==(const Alert& other) const
    {
        return id == other.id && title == other.title && message == other.message && actionTitle == other.actionTitle;
    }
};

class ShellState : public QObject {
    Q_OBJECT
public:
    explicit ShellState(QObject* parent = nullptr);

    AuthSession::State state() const { return state_; }
    bool isUnlocked() const { return state_ == AuthSession::State::unlocked; }
    // False only while the state is one assumed before the session reported (assumeState).
    bool stateRead() const { return stateRead_; }
    // A state the session reported. `noAccount` also brings the onboarding back to its welcome
    // screen, announced before the state.
    void setState(AuthSession::State state);
    // A state assumed before the session reported (the unlock screen over a stored wallet's mark).
    void assumeState(AuthSession::State state);

    const AuthScreen& authScreen() const { return authScreen_; }
    void setAuthScreen(AuthScreen screen);

    const std::optional<Alert>& alert() const { return alert_; }
    void setAlert(std::optional<Alert> alert);
    void raiseAlert(const QString& title, const QString& message) { setAlert(Alert::make(title, message)); }
    void clearAlert() { setAlert(std::nullopt); }

    bool announcementsOpen() const { return announcementsOpen_; }
    void setAnnouncementsOpen(bool open);
    double zoom() const { return zoom_; }
    void setZoom(double zoom);

    // The route path, its hand-off state and the history.
    RouteNavigator& navigator() { return navigator_; }
    const RouteNavigator& navigator() const { return navigator_; }
    QString path() const { return navigator_.path(); }
    QVariantMap routeState() const { return navigator_.routeState(); }
    const QList<RouteNavigator::Entry>& history() const { return navigator_.history(); }
    QString basePath() const { return navigator_.basePath(); }
    QString hash() const { return navigator_.hash(); }
    void go(const QString& request, bool replace = false, const QVariantMap& state = {});
    void back() { navigator_.back(); }

    // A wallet was created, imported or synced and the session reported it unlocked: announced on
    // signedUp() in a later turn of the event loop, after the report has been applied.
    void announceSignedUp();

signals:
    void stateChanged();
    void authScreenChanged();
    void alertChanged();
    void announcementsOpenChanged();
    void zoomChanged();
    void pathChanged();
    // After every change of any published field.
    void changed();
    void signedUp();

private:

    AuthSession::State state_ = AuthSession::State::loading;
    bool stateRead_ = true;
    AuthScreen authScreen_;
    std::optional<Alert> alert_;
    bool announcementsOpen_ = false;
    double zoom_ = 1.0;
    RouteNavigator navigator_;
};

} // namespace kovra
