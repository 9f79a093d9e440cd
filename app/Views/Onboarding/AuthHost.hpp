#pragma once
// What the onboarding, unlock and sync screens read and write of the application: the session,
// its published state, which onboarding screen is open, the pending alert, the decrypted sync
// payload waiting for the sign-up, and the hook run after a sign-up. The window content owns one
// over the application model and keeps it in step with the model; tests and the screenshot tool
// drive it directly.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "Session/AuthSession.hpp"
#include "WalletImport/SyncPayload.hpp"

namespace kovra {

enum class SignUpMode { create, importPhrase, sync };

struct AuthScreen {
    enum class Kind { welcome, signUp, sync };
    Kind kind = Kind::welcome;
    SignUpMode mode = SignUpMode::create; // meaningful for signUp only

    static AuthScreen welcome() { return {}; }
    static AuthScreen signUp(SignUpMode mode) { return {Kind::signUp, mode}; }
    static AuthScreen sync() { return {Kind::sync, SignUpMode::create}; }
    bool operator==(const AuthScreen& other) const
    {
        return kind == other.kind && (kind != Kind::signUp || mode == other.mode);
    }
};

struct Alert {
    QString id; // a new id for every alert, so a new one replaces the shown one
    QString title;
    QString message;
    // A button beside OK that closes the alert and runs the action; none without a title.
    QString actionTitle;
    std::function<void()> action;
};

// The top-level screen for a state and onboarding screen.
enum class RootScreen { splash, welcome, signUp, sync, login, main, unavailable };
RootScreen rootScreen(AuthSession::State state, const AuthScreen& screen);

class AuthHost : public QObject {
    Q_OBJECT
public:
    // Without a session (the stores failed to open) the screens can show but store nothing.
    explicit AuthHost(std::shared_ptr<AuthSession> session, QObject* parent = nullptr);

    AuthSession* session() const { return session_.get(); }
    const std::shared_ptr<AuthSession>& sharedSession() const { return session_; }
    // The session once storage opened after the host was made (storage opens off the main thread).
    void setSession(std::shared_ptr<AuthSession> session);

    AuthSession::State state() const { return state_; }
    // Whether the state was read from what is stored, rather than assumed at start from the mark
    // a stored wallet leaves (the unlock screen shows at once, but acts only on a read state).
    bool stateRead() const { return stateRead_; }
    // Publishes a state; `noAccount` also brings the onboarding back to the welcome screen.
    void setState(AuthSession::State state, bool read = true);
    // Installs the session's state hook: each report is applied in a later turn of the event
    // loop on this object's thread, whichever thread the session reported it on.
    void followSession();

    AuthScreen authScreen() const { return authScreen_; }
    void setAuthScreen(const AuthScreen& screen);

    const std::optional<Alert>& alert() const { return alert_; }
    void showAlert(const QString& title, const QString& message);
    void clearAlert();
    // Publishes a given alert (or none); nothing is announced when its id is the shown one's.
    void setAlert(std::optional<Alert> alert);

    const std::optional<SyncPayload>& syncPayload() const { return *syncPayload_; }
    void setSyncPayload(std::optional<SyncPayload> payload) { *syncPayload_ = std::move(payload); }
    // Keeps the payload in the given slot from now on (the application model's), which must
    // outlive the host.
    void shareSyncPayload(std::optional<SyncPayload>& slot) { syncPayload_ = &slot; }

    // Run after a sign-up or sync has stored the wallet; optional.
    std::function<void()> onSignedUp;

    // Why the stored wallet cannot be read: the session's reason, or without a session why the
    // stores did not open (set by the owner), and whether that is a keyring without the keys of
    // what the data folder stores.
    std::optional<std::string> storageProblem() const;
    bool keysMissing() const { return !session_ && keysMissing_; }
    void setStorageOpenProblem(std::optional<std::string> problem, bool keysMissing = false);
    // Without storage: opens it again, off the main thread (the outcome arrives through
    // setSession or setStorageOpenProblem); optional.
    std::function<void()> retryStorage;
    // Without storage and without a way to open it again: starts the application anew; optional.
    std::function<void()> restartApplication;
    // While the keys are missing: moves the data folder's stored files aside (StartOver), blocking,
    // and gives the folder they went to; optional.
    std::function<std::optional<std::filesystem::path>()> moveStoredFilesAside;

signals:
    void stateChanged();
    void authScreenChanged();
    void alertChanged();
    // An attempt to open storage ended: a session arrived, or why there is none.
    void storageChanged();

private:
    std::shared_ptr<AuthSession> session_;
    AuthSession::State state_ = AuthSession::State::loading;
    bool stateRead_ = true;
    AuthScreen authScreen_;
    std::optional<Alert> alert_;
    std::optional<SyncPayload> ownSyncPayload_;
    std::optional<SyncPayload>* syncPayload_ = &ownSyncPayload_;
    std::optional<std::string> storageOpenProblem_;
    bool keysMissing_ = false;
};

} // namespace kovra
