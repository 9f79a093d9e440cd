#pragma once
// The state of the new-position (deposit) page: the intake configuration and balances of the
// portal session's wallet for the active account (VantriPortal's choice, read on a worker; sample
// data while the portal offers no asset), the selected asset, the amount and split, and four loads
// that follow them: the collateral unit price, the bridge estimate (0.5 s after its inputs
// settle), the collateral quote (0.4 s) and the top pool APR. Every load is keyed by its inputs,
// the active account and the wallet shown: an answer for inputs, an account or a wallet no longer
// current is dropped. The deposit runs the deposit engine on a worker for the wallet shown only:
// it signs with the session's account for it, which the review names, and ends failed when the
// session now chooses another (the page then loads the session's). The user's confirmation is
// asked on the main thread while the worker waits, and the engine's reports are applied in
// order, none after the outcome. The run is kept in the session's DepositRuns, not in the page: a
// page opened while a run of its wallet goes on shows that run, its form as sent, to its end; a
// page opened after a run ended unseen shows that end once, until the user asks for a new deposit.
// Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriDepositCards.hpp"
#include "Vantri/VantriDepositRun.hpp"
#include "Vantri/VantriNewPositionRules.hpp"
#include "Views/Positions/DepositRuns.hpp"

namespace kovra {

class PortalHost;

struct NewPositionModelPorts {
    TimerSource* timers = nullptr; // TimerSource::main() when empty
    // Shows the engine's question (its text unchanged) and answers once; on the main thread. The
    // deposit's worker waits for the answer. Without one every question is refused.
    std::function<void(const QString& text, std::function<void(bool)> answer)> confirm;
    // Shows the review of the transactions about to be signed and answers once, the same way;
    // without one the review is asked through confirm as its text.
    std::function<void(const VantriNewPosition::DepositReview& review, std::function<void(bool)> answer)> review;
};

class NewPositionModel : public QObject {
    Q_OBJECT
public:
    using Asset = VantriNewPosition::Asset;
    using Ports = NewPositionModelPorts;
    static constexpr std::chrono::milliseconds bridgeDebounce{500};
    static constexpr std::chrono::milliseconds collateralDebounce{400};
    static constexpr const char* welcomePath = "/vantri/welcome";
    static constexpr const char* pagePath = "/vantri/new-position";
    static constexpr const char* noAssetText = "Select a chain + token first.";
    static constexpr const char* previewRefused = "Deposits are paused while the page shows sample data.";
    static constexpr const char* quoteFallback = "Could not price this deposit.";
    // The portal session chose another wallet than the one shown, which loads again.
    static constexpr const char* walletChangedText =
        "The portal wallet has changed. Check the page, then make the deposit again.";

    explicit NewPositionModel(PortalHost& host, Ports ports = {}, QObject* parent = nullptr);
    ~NewPositionModel() override;

    // The page is shown: loads for the portal wallet of the active account (again when the account
    // changes) and the top APR.
    void start();
    // The page is hidden: every load and debounce stops; a deposit under way goes on (a page made
    // for the next visit shows it).
    void stop();

    // User actions; the edits are ignored while the form is frozen.
    void select(const std::optional<Asset>& next);
    // An edit of the amount field: the text is bounded and filtered, exactTokens dropped.
    void editAmount(const QString& typed);
    // A preset button: "25%", "50%" or "MAX".
    void applyPreset(const QString& label);
    void chooseStrategy(const std::string& id);
    void setPickerOpen(bool open);
    // The deposit button; refused while one runs or has ended done, and in preview mode.
    void deposit();
    // The button of a run that ended before the page was opened: its end has been seen, and the
    // form takes edits and deposits again.
    void newDeposit();

    // Page state.
    const QString& agentName() const { return agentName_; }
    const QString& walletAddress() const { return walletAddress_; }
    const QString& amount() const { return amount_; }
    bool amountTouched() const { return amountTouched_; }
    bool loading() const { return loading_; }
    const QString& fatalError() const { return fatalError_; }
    const std::vector<Asset>& assets() const { return assets_; }
    const JsonArray& intakeChains() const { return intakeChains_; }
    const std::optional<Asset>& asset() const { return asset_; }
    const VantriNewPosition::Allocations& allocations() const { return allocations_; }
    bool usingPreviewData() const { return usingPreviewData_; }
    double minDeposit() const { return minDeposit_; }
    double maxDeposit() const { return maxDeposit_; }
    bool briselDebridgeBefore() const { return briselDebridgeBefore_; }
    const VantriNewPosition::Progress& progress() const { return progress_; }
    const QString& depError() const { return depError_; }
    bool depDone() const { return depDone_; }
    const QString& depDoneText() const { return depDoneText_; }
    const std::optional<JsonObject>& bridgeEstimate() const { return bridgeEstimate_; }
    double unitPrice() const { return unitPrice_; }
    const std::optional<std::string>& exactTokens() const { return exactTokens_; }
    const std::optional<VantriNewPosition::CollateralQuote>& collateralQuote() const { return collateralQuote_; }
    const std::optional<QString>& collateralError() const { return collateralError_; }
    const std::optional<double>& topApr() const { return topApr_; }
    bool pickerOpen() const { return pickerOpen_; }
    // A deposit has been handed to the worker and has not ended.
    bool depositing() const { return depositing_; }
    // The user confirmed the deposit under way: it shows as running from then on.
    bool running() const { return depositing_ && confirmed_; }
    // The last deposit ended with a transaction not confirmed yet (depDoneText says which).
    bool depPending() const { return depPending_; }
    // From the deposit button on, while the run goes and once it ended done or pending, the form
    // shows what was sent: the amount, asset and split take no edits. So does the end of a run
    // that ended before the page was opened, until newDeposit().
    bool frozen() const { return depositing_ || depDone_ || earlier_; }
    // How the run shown has ended, for its button: at once when it ends, not when the page leaves.
    DepositCards::RunEnd runEnd() const;

    // Derived values.
    double total() const;
    bool isCollateral() const;
    bool submitting() const;
    std::vector<Asset> pickerAssets() const;
    double briselAmount() const;
    // The collateral quote's size: the exact token count when positive, else the dollars.
    double collateralSize() const;
    bool showsBridgeCard() const;
    bool showsCollateralCard() const;
    // The quote's "amount", else the tokens for the dollars at the unit price.
    Json summaryTokenAmount() const;
    const Json* quotedTokens() const;
    VantriNewPosition::Cta cta() const;
    // Preview mode pauses deposits.
    bool paused() const { return usingPreviewData_; }

    // Publishes a loaded state as the first load does (pictures): nothing is asked of the portal.
    struct Preloaded {
        JsonObject config;
        VantriNewPosition::Balances balances;
        std::optional<JsonObject> briselUlvar;
        QString agentName;
        QString walletAddress;
    };
    void show(const Preloaded& page);
    // Sets what a running or ended deposit shows (pictures); `earlier`: it ended before the page
    // was opened.
    void showDeposit(const VantriNewPosition::Progress& progress, const QString& error, bool done, const QString& doneText,
                     bool running = false, bool pending = false, bool earlier = false);
    void showEstimates(std::optional<JsonObject> bridge, std::optional<VantriNewPosition::CollateralQuote> quote,
                       std::optional<QString> quoteError, std::optional<double> topApr, double unitPrice);

signals:
    void changed();

private:
    struct Loaded;
    void load();
    void applyLoad(Loaded loaded);
    void sendToWelcome();
    void inputsChanged();
    void loadUnitPrice();
    void loadBridgeEstimate();
    void loadCollateralQuote();
    void loadTopApr();
    // Shows the wallet's run still going, if any, with its form as sent; else the end of one that
    // ended while no page showed it.
    void adoptRun();
    // Follows `run` from now on (none: no run); its questions are asked through this page.
    void attach(DepositRun* run);
    // Takes the followed run's progress and, once, its end.
    void follow();
    void finish(const VantriNewPosition::Outcome& outcome);
    // After a deposit the held amounts changed: the balances are read again, the selection kept.
    void refreshBalances();
    QString identity(std::initializer_list<QString> parts) const;

    PortalHost& host_;
    TimerSource& timers_;
    std::function<void(const QString&, std::function<void(bool)>)> confirm_;
    std::function<void(const VantriNewPosition::DepositReview&, std::function<void(bool)>)> review_;
    KeyedTask loadTask_;
    KeyedTask priceTask_;
    KeyedTask bridgeTask_;
    KeyedTask quoteTask_;
    KeyedTask aprTask_;
    KeyedTask balancesTask_;
    std::unique_ptr<ScheduledTimer> bridgeTimer_;
    std::unique_ptr<ScheduledTimer> quoteTimer_;
    bool started_ = false;
    QString priceKey_, bridgeKey_, quoteKey_;

    QString agentName_;
    QString walletAddress_; // the portal wallet shown and asked for; empty until a load reads it
    QString amount_ = QStringLiteral("100");
    bool amountTouched_ = false;
    bool loading_ = true;
    QString fatalError_;
    std::vector<Asset> assets_;
    JsonArray intakeChains_;
    std::optional<Asset> asset_;
    VantriNewPosition::Allocations allocations_;
    bool usingPreviewData_ = false;
    double minDeposit_ = 100;
    double maxDeposit_ = 500;
    bool briselDebridgeBefore_ = false;
    VantriNewPosition::Progress progress_;
    QString depError_;
    bool depDone_ = false;
    QString depDoneText_;
    std::optional<JsonObject> bridgeEstimate_;
    double unitPrice_ = 0;
    std::optional<std::string> exactTokens_;
    std::optional<VantriNewPosition::CollateralQuote> collateralQuote_;
    std::optional<QString> collateralError_;
    std::optional<double> topApr_;
    bool pickerOpen_ = false;

    bool depositing_ = false;
    bool confirmed_ = false;
    bool depPending_ = false;
    bool earlier_ = false; // the run shown ended before this page was opened
    Json config_; // the configuration the assets were made from
    QPointer<DepositRun> run_; // the deposit whose reports and outcome are taken
    std::unique_ptr<ScheduledTimer> redirectTimer_;
};

} // namespace kovra
