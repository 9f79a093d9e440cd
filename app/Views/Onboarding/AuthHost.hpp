#pragma once
// What the onboarding, unlock and sync screens read and write of the application: the session, the
// shell state's lock state, onboarding screen and alert (the one copy, in ShellState), the
// decrypted sync payload waiting for the sign-up, and what the owner lets the screens ask for: the
// announcement of a sign-up, and opening storage again or restarting when it did not open. The
// window content makes the application's own over its shell state; tests and the screenshot tool
// make one over a shell state of their own.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/ShellState.hpp"
#include "Session/AuthSession.hpp"
#include "WalletImport/SyncPayload.hpp"

namespace kovra {

// The top-level screen for a state and onboarding screen.
enum class RootScreen { splash, welcome, signUp, sync, login, main, unavailable };
RootScreen rootScreen(AuthSession::State state, const AuthScreen& screen);

class AuthHost : public QObject {
    Q_OBJECT
public:
    // Without a session (the stores failed to open) the screens can show but store nothing. The
    // shell state must outlive the host.
    explicit AuthHost(ShellState& shell, std::shared_ptr<AuthSession> session, QObject* parent = nullptr);

    ShellState& shell() const { return shell_; }
    AuthSession* session() const { return session_.get(); }
    const std::shared_ptr<AuthSession>& sharedSession() const { return session_; }
    // The session once storage opened after the host was made (storage opens off the main thread).
    void setSession(std::shared_ptr<AuthSession> session);
    // Installs the session's state hook (for a host without the application behind it): each
    // report reaches the shell state in a later turn of the event loop on this object's thread,
    // whichever thread the session reported it on.
    void followSession();

    AuthSession::State state() const { return shell_.state(); }
    // Whether the state was read from what is stored, rather than assumed at start from the mark
    // a stored wallet leaves (the unlock screen shows at once, but acts only on a read state).
    bool stateRead() const { return shell_.stateRead(); }
    const AuthScreen& authScreen() const { return shell_.authScreen(); }
    void setAuthScreen(const AuthScreen& screen) { shell_.setAuthScreen(screen); }
    const std::optional<Alert>& alert() const { return shell_.alert(); }
    void showAlert(const QString& title, const QString& message) { shell_.raiseAlert(title, message); }
    void clearAlert() { shell_.clearAlert(); }

    const std::optional<SyncPayload>& syncPayload() const { return syncPayload_; }
    void setSyncPayload(std::optional<SyncPayload> payload) { syncPayload_ = std::move(payload); }

    // Run after a sign-up or sync has stored the wallet; by default the shell state's
    // announcement (ShellState::announceSignedUp).
    std::function<void()> onSignedUp;
    // A wallet just created opens on its home: no invitation list can hold a brand-new address,
    // so the portal, the first page otherwise, would only refuse it.
    void openNewWallet() { shell_.go(QStringLiteral("/wallet"), true); }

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
    ShellState& shell_;
    std::shared_ptr<AuthSession> session_;
    std::optional<SyncPayload> syncPayload_;
    std::optional<std::string> storageOpenProblem_;
    bool keysMissing_ = false;
};

} // namespace kovra
