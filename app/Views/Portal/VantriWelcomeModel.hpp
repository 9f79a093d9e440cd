#pragma once
// The portal's welcome page ("/vantri/welcome"): where portal pages send a wallet without a usable
// portal session. On showing, a silent check reuses the session the access gate has just made
// (never a second signature); with one it routes on, without one it shows the welcome card, whose
// "Get Started" signs in only when no usable session is left. Routing goes to the agent-name page
// for a user without an agent name or positions, else to the portfolio.
//
// Main thread only; the check and the sign-in run on workers. What ends after the wallet was
// locked, the account switched or the page left navigates nowhere.
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Vantri/VantriPortalSession.hpp"

namespace kovra {

class PortalHost;

class VantriWelcomeModel : public QObject {
    Q_OBJECT
public:
    static constexpr const char* path = "/vantri/welcome";
    static constexpr const char* agentPath = "/vantri/agent";
    static constexpr const char* portfolioPath = "/vantri";
    static constexpr const char* walletPath = "/wallet";
    static constexpr const char* noClient = "Failed to connect Vantri.";
    static constexpr const char* connectedWallet = "Connected wallet";

    // Where a sign-in result leads: the portfolio when the agent name (the connect answer's user,
    // else the profile) or positions (the connect answer's, else a deposit made in this run) are
    // known, else the agent-name page.
    static QString route(const VantriPortalSession::Result& result, bool depositMade);

    explicit VantriWelcomeModel(PortalHost& host, QObject* parent = nullptr);

    // The silent check, once, when the page is first shown: after the access gate has admitted the
    // wallet, so the session it made is there to reuse.
    void start();

    bool checking() const { return checking_; }
    bool connecting() const { return connecting_; }
    const QString& error() const { return error_; }
    // The wallet chip: the active account's name, else "Connected wallet".
    QString walletName() const;

    // "Get Started": the portal session (signing in only without a usable one), then routing.
    void getStarted();
    // "Back to Wallet": only while unlocked.
    void backToWallet();

signals:
    void changed();

private:
    void check();
    // Navigates to the result's route while the wallet is unlocked, this page is the route and the
    // account is the one the work started for.
    void routeOn(const VantriPortalSession::Result& result, const std::optional<std::string>& startedFor);
    bool stillHere(const std::optional<std::string>& startedFor) const;

    PortalHost& host_;
    KeyedTask task_;
    bool started_ = false;
    bool checking_ = true;
    bool connecting_ = false;
    QString error_;
};

} // namespace kovra
