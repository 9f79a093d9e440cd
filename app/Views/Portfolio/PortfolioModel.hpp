#pragma once
// The state of the portfolio page: the portal session's wallet (the portal's own choice for the
// active account, never one of its own) and whether it is signed in, its snapshot, a 60 s
// background refresh, and a 6 s follow of a deposit just made (the marker the deposit flow
// leaves) until the deposit shows in the summary or its window ends. Every load belongs to the
// start that asked for it: a start for another wallet, stop() or the model's end drops the
// answers still on their way. After each good load it sends the portal the deposit records that
// deposit runs of the wallet could not hand over (kept in the deposit store), so a record does not
// wait for the next deposit; one the portal refused waits longer after each refusal. Loads run on workers; the window never waits. It also computes
// every figure the page shows from its snapshot, so the page only renders. Main thread only.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriPortfolioGroups.hpp"
#include "Vantri/VantriPortfolioLoad.hpp"
#include "Vantri/VantriPortfolioRecords.hpp"
#include "Views/Portfolio/PortfolioTexts.hpp"

namespace kovra {

class PortalHost;

namespace VantriNewPosition {
class Store;
}

// What the model is built with; the defaults are the application's own.
struct PortfolioModelPorts {
    TimerSource* timers = nullptr; // TimerSource::main() when empty
    const Clock* clock = nullptr;  // Clock::system() when empty
};

class PortfolioModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds refreshInterval{60'000};
    static constexpr std::chrono::milliseconds settleInterval{6'000};
    static constexpr const char* welcomePath = "/vantri/welcome";
    static constexpr const char* summaryFailed = "Failed to load portfolio summary.";
    static constexpr const char* positionsFailed = "Failed to load portfolio positions.";
    static constexpr const char* networkFailed = "Network error loading portfolio.";

    // A load that failed while earlier figures stand: when, and why.
    struct RefreshFailure {
        Clock::WallTime at;
        QString reason;
    };

    using Ports = PortfolioModelPorts;

    // The pending-deposit marker; only "at" (milliseconds since 1970) is read.
    struct Marker {
        std::optional<double> at;
        // Throws on anything but an object whose "at" is absent, null or a number.
        static Marker fromJson(const Json& value);
    };

    explicit PortfolioModel(Ports ports = {}, QObject* parent = nullptr);
    ~PortfolioModel() override;

    // Bootstraps again for the application's current account; what was under way is dropped.
    void start(PortalHost& host);
    // Ends the loops and drops every answer under way; the published data stays.
    void stop();
    // The page's Refresh: a background load that asks the portal for live fee figures.
    void refresh();
    // A refresh after the user changed the portfolio (a reposition queued): one that is under way
    // may have missed the change, so it runs again after it.
    void refreshWhenIdle();
    // One snapshot load; dropped before the wallet is ready and while another load runs.
    void load(bool background, bool live);
    // Publishes a snapshot as a finished load does: a page whose model was loaded beforehand
    // (pictures, benchmarks).
    void show(VantriPortfolio::Snapshot snapshot);

    const QString& agentName() const { return agentName_; }
    const QString& wallet() const { return wallet_; }
    bool loading() const { return loading_; }
    bool refreshing() const { return refreshing_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<Clock::WallTime>& lastUpdated() const { return lastUpdated_; }
    // Set while the last load failed over figures that still show; cleared by a good load.
    const std::optional<RefreshFailure>& refreshFailure() const { return refreshFailure_; }
    const std::optional<Json>& summary() const { return summary_; }
    const std::vector<VantriPortfolio::Position>& positions() const { return positions_; }
    const JsonArray& pendingRequests() const { return pendingRequests_; }
    double repositionBufferUsd() const { return repositionBufferUsd_; }
    const VantriPortfolio::BriselSummary& briselSummary() const { return briselSummary_; }
    bool briselPreview() const { return briselPreview_; }
    // The card's sentence when the holding could not be read; none otherwise.
    static constexpr const char* briselErrorText = "The Brisel holding could not be loaded. Refresh to try again.";
    std::optional<QString> briselError() const;
    bool settling() const { return settling_; }

    bool ready() const { return ready_; }
    bool inFlight() const { return inFlight_; }
    // The current time in milliseconds since 1970 on the model's clock.
    double nowMs() const;

    // The page's Ultra-Safe / Brisel choice, made in its tabs; the maturity card follows it.
    VantriPortfolio::View view() const { return view_; }
    void setView(VantriPortfolio::View view);

    // What the page shows, derived from the fields above when asked.
    // The snapshot's figures show: the first load has ended and the last one did not fail.
    bool showsContent() const { return !loading_ && !error_; }
    std::optional<QString> lastUpdatedText() const;
    // The notice beside the time while a refresh has failed: when, why, and since when the
    // figures stand.
    std::optional<QString> refreshFailedText() const;
    double holdingsUsd() const;
    QString holdingsText() const;
    // The header APR: "14.63%".
    QString aprText() const;
    PortfolioTexts::StatTexts statTexts() const;
    PortfolioTexts::PendingTexts pendingTexts() const;
    // The positions of the Ultra-Safe view (the Brisel vault's left out) and the tabs' counts.
    std::vector<VantriPortfolio::Position> ultraPositions() const;
    PortfolioTexts::TabCounts tabCounts() const;
    // The agent-maturity card's inputs now, in the chosen view; `show` only with content shown.
    VantriPortfolio::MaturityInputs maturity() const;

signals:
    void changed();

private:
    // The deposit run's pending marker as stored; none when absent or unreadable.
    static std::optional<Marker> storedMarker(const VantriNewPosition::Store& deposits);
    struct Bootstrap;
    void runBootstrap();
    void bootstrapped(Bootstrap result);
    void sendToWelcome();
    void startLoops();
    void settleTick();
    void startSettlingIfMarked();
    void checkSettled();
    void clearMarker();
    void clearFigures();
    void failed(std::exception_ptr failure, bool background);
    void loadEnded();
    void postKeptRecords();
    const Json* summaryValue() const { return summary_ ? &*summary_ : nullptr; }

    TimerSource& timers_;
    const Clock& clock_;
    QPointer<PortalHost> host_;
    KeyedTask bootstrapTask_;
    KeyedTask loadTask_;
    KeyedTask recordsTask_;
    std::unique_ptr<ScheduledTimer> refreshTimer_;
    std::unique_ptr<ScheduledTimer> settleTimer_;
    // Which start a load belongs to.
    uint64_t generation_ = 0;

    QString agentName_;
    QString wallet_;
    bool loading_ = true;
    bool refreshing_ = false;
    std::optional<QString> error_;
    std::optional<Clock::WallTime> lastUpdated_;
    std::optional<RefreshFailure> refreshFailure_;
    std::optional<Json> summary_;
    std::vector<VantriPortfolio::Position> positions_;
    JsonArray pendingRequests_;
    double repositionBufferUsd_ = 0;
    VantriPortfolio::BriselSummary briselSummary_ = VantriPortfolio::BriselSummary::empty;
    bool briselPreview_ = false;
    bool briselFailed_ = false;
    bool settling_ = false;
    VantriPortfolio::View view_ = VantriPortfolio::View::ultraSafe;

    bool ready_ = false;
    bool inFlight_ = false;
    bool refreshAfterLoad_ = false;
    std::optional<double> settleBaseGross_;
    double settleDeadline_ = 0;
};

} // namespace kovra
