#pragma once
// The withdraw-capital page's state and work: the load (session, positions, availability, the
// pending request), the watch of an intent already under way, the amount and its presets, and a
// confirmed submission: once the portal has taken the request the page says so, follows the
// intent in place and, after a moment, hands over to the transfer-processing page, which follows
// it to the result page. Loads and the submission run on
// workers through KeyedTask; whatever arrives for a wallet that is no longer the active one is
// dropped. The wallet is the portal session's (VantriPortal): the load's check names the one it
// chose, the page shows it, and the watcher and the submission ask the session for it again: a
// request never goes out for a wallet the session no longer chooses. The watcher backs off after
// failures and stops on a denial or without a portal client. The review button is refused while
// an intent is under way. Main thread only.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriWithdrawCapital.hpp"

namespace kovra {

class PortalHost;

struct WithdrawCapitalModelPorts {
    TimerSource* timers = nullptr; // TimerSource::main() when empty
    const Clock* clock = nullptr;  // the submission's waits; Clock::system() when empty
    // Asks the user (the text unchanged) and answers once; without one nothing is submitted.
    std::function<void(const QString& text, std::function<void(bool)> answer)> confirm;
};

class WithdrawCapitalModel : public QObject {
    Q_OBJECT
public:
    using Ports = WithdrawCapitalModelPorts;
    static constexpr std::chrono::milliseconds watchInterval{5000};
    static constexpr std::chrono::milliseconds firstRetry{8000};
    static constexpr std::chrono::milliseconds longestRetry{120000};
    static constexpr int amountLimit = 24;
    // How long "Request sent" shows before the transfer-processing page takes over.
    static constexpr std::chrono::milliseconds handOffDelay{1500};
    static constexpr const char* pagePath = "/vantri/withdraw";
    static constexpr const char* processingPath = "/vantri/transfer-processing";
    // The portal session chose another wallet than the one shown, which loads again.
    static constexpr const char* walletChangedText =
        "The portal wallet has changed. Check the page, then request the withdrawal again.";

    explicit WithdrawCapitalModel(PortalHost& host, Ports ports = {}, QObject* parent = nullptr);
    ~WithdrawCapitalModel() override;

    void start();
    // Loads and the watcher stop; a submission under way goes on.
    void stop();

    void editAmount(const QString& typed);
    void applyPreset(VantriWithdrawCapital::Preset preset);
    void submitWithdrawal();

    bool loading() const { return loading_; }
    const QString& agentName() const { return agentName_; }
    const QString& wallet() const { return wallet_; }
    const VantriWithdrawCapital::State& state() const { return state_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::optional<QString>& info() const { return info_; }
    const std::optional<JsonObject>& intent() const { return intent_; }
    const QString& amount() const { return amount_; }
    bool submitting() const { return submitting_; }
    // The portal took the last request; it has not ended yet.
    bool requestSent() const { return sent_ && intentInProgress(); }
    const QString& errorBanner() const { return errorBanner_; }
    bool watching() const { return watching_; }

    double amountValue() const;
    double available() const { return state_.available(); }
    bool overBalance() const;
    // An intent is known and not final.
    bool intentInProgress() const;
    bool canSubmit() const;
    bool amountDisabled() const;
    QString ctaLabel() const;

    // Publishes a page state without asking the portal (pictures).
    void show(VantriWithdrawCapital::State state, QString wallet, std::optional<JsonObject> intent = std::nullopt);

signals:
    void changed();

private:
    void load();
    void watch();
    void retryWatch();
    void runSubmission(double amount);
    void applyUpdate(const JsonObject& intent);
    std::string key() const;

    PortalHost& host_;
    TimerSource& timers_;
    const Clock& clock_;
    Ports ports_;
    KeyedTask loadTask_;
    KeyedTask watchTask_;
    KeyedTask submitTask_;
    std::unique_ptr<ScheduledTimer> watchTimer_;
    std::chrono::milliseconds retry_ = firstRetry;
    bool started_ = false;
    bool watching_ = false;
    bool firstUpdate_ = false;
    bool sent_ = false;
    std::unique_ptr<ScheduledTimer> handOffTimer_;

    bool loading_ = true;
    QString agentName_;
    QString wallet_;
    VantriWithdrawCapital::State state_;
    std::optional<QString> loadError_;
    std::optional<QString> info_;
    std::optional<JsonObject> intent_;
    QString amount_;
    bool submitting_ = false;
    QString errorBanner_;
};

} // namespace kovra
