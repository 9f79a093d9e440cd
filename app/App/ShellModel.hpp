#pragma once
// What the application delegate reads and drives of the application model: the state, the
// lock/unlock session with its hooks, the route navigator, the content zoom and the callbacks the
// delegate installs. The application model provides it; tests use a fake.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

namespace kovra {

class ShellServices;

class ShellModel {
public:
    // What the session calls back; installed once by the delegate before the session loads.
    struct SessionHooks {
        std::function<void()> startHeartbeat;
        std::function<void()> stopHeartbeat;
        std::function<void()> onPasswordUnlock;
    };

    virtual ~ShellModel() = default;

    virtual bool isUnlocked() const = 0;
    // Follows a route: never replacing, with an empty state map.
    virtual void go(const QString& path) = 0;

    // Opens storage off the main thread (the keychain may be slow to answer, or not answer) and
    // calls `opened` on the main thread after this attempt and every later one (a retry from the
    // window), whatever the outcome.
    virtual void openStorage(std::function<void()> opened) = 0;
    // Whether the first screen can only be told from storage: true until a stored wallet is known
    // of (then the unlock screen shows without it) or storage has answered.
    virtual bool storageDecidesFirstScreen() const = 0;
    // Whether storage opened and the model has a lock/unlock session.
    virtual bool hasSession() const = 0;
    // Loads the session off the main thread (locked, noAccount or unavailable, reported to the
    // model); without a session the state becomes unavailable.
    virtual void loadSession() = 0;
    // Locks an unlocked session; nothing otherwise.
    virtual void lockSession() = 0;
    virtual void windowDidBecomeKey() = 0;
    virtual void windowDidResignKey() = 0;
    virtual void setSessionHooks(SessionHooks hooks) = 0;
    // The public keys of the stored EVM accounts in stored order, read afresh on every call;
    // empty when no account lists are stored.
    virtual std::vector<std::string> evmPublicKeys() const = 0;

    // Called with the public key when an account with another key becomes active.
    virtual void setOnAccountActivated(std::function<void(const std::string& publicKey)> callback) = 0;
    // Called after a wallet was created, imported or synced.
    virtual void setOnSignedUp(std::function<void()> callback) = 0;
    virtual void setAnnouncementsOpen(bool open) = 0;
    // Screens read it to tell whether desktop notifications can be shown.
    virtual void setServices(std::weak_ptr<ShellServices> services) = 0;

    virtual double zoom() const = 0;
    virtual void setZoom(double zoom) = 0;
};

} // namespace kovra
