#pragma once
// The rules of the portal access gate: the portal pages ("/vantri", "/vantri-support" and below)
// open only for a wallet with a signed-in, admitted portal session. On a portal route the gate
// checks through the portal session (sign-in when needed, then the access status) and says what
// the window shows: the page, the loading screen or a notice (refused, or the check failed). Every
// other route shows its page. It also hears the portal client's later whitelist refusals.
//
// Main thread only. The check runs on the keyed-task runner, keyed by checkKey(): moving between
// two portal pages runs no new check; a new account, leaving the portal or Retry does. The wallet
// is read on the worker only, so a check starts without one and names it once the worker has
// chosen it (then the gate is authenticating, or checking access with a stored session).
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriPortal.hpp"
#include "Views/Portal/PortalHost.hpp"

namespace kovra {


class PortalGateModel : public QObject {
    Q_OBJECT
public:
    enum class Status { authenticating, checkingAccess, denied, allowed, error };
    enum class Shown { content, loading, notice };

    static constexpr std::chrono::milliseconds dotInterval{420};
    static const QString invitationText;
    static const QString errorFallback;
    static const QString productName;
    // The notices' second card: a refusal of the portal is no refusal of the wallet, which a new
    // wallet lands beside (the portal is the first page), so its balances and Receive are one click
    // away in plain words.
    static const QString walletTitle;
    static const QString walletText;

    // Installs the portal client's access-denied hook (when the host has a client); the hook
    // holds the gate weakly and is removed, if still its own, when the gate goes.
    explicit PortalGateModel(PortalHost& host, TimerSource& timers = TimerSource::main(), QObject* parent = nullptr);
    ~PortalGateModel() override;

    PortalHost& host() const { return host_; }
    Status status() const { return status_; }
    const QString& message() const { return message_; }
    const QString& walletAddress() const { return walletAddress_; }
    int dots() const { return dots_; }
    int attempt() const { return attempt_; }
    Shown shown() const;

    // The route's path up to any "#" is a portal page.
    bool isProtected() const;
    static bool isProtectedPath(const QString& basePath);
    // "true|0xabc…|0": whether the route is a portal page, the public key, the attempt.
    QString checkKey() const;

    // The notice's texts.
    QString title() const;
    QString body() const;
    QString operatorEmail() const;
    // "mailto:" and the operator's address; empty when the setting is not a plain address.
    QString mailtoLink() const;

    // The notice's actions.
    void retry();
    // The wallet's home ("/wallet") and its Receive page ("/wallet/receive").
    void openWallet();
    void openReceive();
    // The previous history entry becomes current as it was recorded (not through go()).
    void back();

    // A refusal reported by the portal client: switches to the notice when it is the gate's wallet.
    void accessDenied(const std::optional<std::string>& wallet);

    // The profile an admitting check read, handed to the first page that checks the session behind
    // the gate, so that entering the portal asks the portal for it once. Taking it removes it, and
    // every new check removes the one before.
    using CheckedProfile = VantriPortal::CheckedProfile;
    static std::optional<CheckedProfile> takeCheckedProfile(PortalHost& host);

signals:
    void changed();

private:
    // What a check's worker found: the wallet it checked (none before one was chosen) and why it
    // failed, if it did.
    struct Outcome {
        std::string wallet;
        std::exception_ptr failure;
        std::optional<CheckedProfile> checked; // when admitted with a profile of the checked wallet
    };

    void refresh();
    void check();
    void finish(Outcome outcome);
    void set(Status status, std::optional<QString> message = std::nullopt, std::optional<QString> wallet = std::nullopt);
    void updateDots();

    PortalHost& host_;
    TimerSource& timers_;
    KeyedTask task_;
    Status status_ = Status::checkingAccess;
    QString message_;
    QString walletAddress_;
    int dots_ = 1;
    int attempt_ = 0;
    // Counts the checks, so that what an earlier check's worker reports midway is dropped.
    uint64_t run_ = 0;
    std::optional<QString> checkedKey_;
    std::unique_ptr<ScheduledTimer> dotTimer_;
    uint64_t hookId_ = 0;
};

} // namespace kovra
