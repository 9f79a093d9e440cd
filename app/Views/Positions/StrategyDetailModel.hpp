#pragma once
// One strategy's page ("/vantri/strategy/{id}"): the user's active positions of the strategy, its
// pools rebuilt from the detail of every active position and reconciled with the portfolio
// summary (pending deposits merged in), grouped in three APR tiers; then its closed positions.
// Both loads belong to the page and its key (the public key and the id): leaving the page or
// switching the account drops them. A failed positions load is told apart from an empty one.
//
// Main thread only; the reads run on the pool through KeyedTask.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Vantri/VantriPositionsLoad.hpp"
#include "Vantri/VantriRecords.hpp"

namespace kovra {

class PortalHost;
class VantriService;

class StrategyDetailModel : public QObject {
    Q_OBJECT
public:
    enum class Tier { high, medium, low };
    static constexpr Tier tiers[] = {Tier::high, Tier::medium, Tier::low};
    static constexpr const char* loadingTitle = "Loading strategy detail";
    static constexpr const char* closedLoadingText = "Loading closed positions...";
    static constexpr const char* closedEmptyText = "No closed positions.";
    static constexpr const char* tierEmptyText = "No pools in this APR tier.";

    struct Loaded {
        std::vector<VantriData::Position> active; // of this strategy
        std::vector<VantriData::Pool> pools;
        std::string key;
        std::string agentName; // stored for the wallet's portal session; "" when none
    };

    StrategyDetailModel(PortalHost& host, QString id, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Loads (again); also when the active account changes.
    void load();

    bool loading() const { return loading_; }
    const QString& error() const { return error_; }
    bool closedLoading() const { return closedLoading_; }
    const QString& closedError() const { return closedError_; }
    const std::vector<VantriData::Position>& active() const { return active_; }
    const std::vector<VantriData::Position>& closed() const { return closed_; }
    const std::vector<VantriData::Pool>& pools() const { return pools_; }
    const QString& strategyName() const { return strategyName_; }
    // The top bar's agent name and wallet address.
    const QString& agentName() const { return agentName_; }
    QString wallet() const;

    bool showClosed() const { return showClosed_; }
    void setShowClosed(bool show);
    bool collapsed(Tier tier) const { return collapsed_.count(tier) > 0; }
    void toggle(Tier tier);

    double deployed() const;
    double current() const;
    double fees() const;
    std::vector<VantriData::Pool> pools(Tier tier) const;
    QString title() const;
    uint32_t color() const;
    // "$2,061.35" (current plus fees), "$1,200.00", "$0.0000", "8.25% AVG APR" or " ".
    QString totalText() const;
    QString deployedText() const;
    QString feesText() const;
    QString aprLine() const;

    // Open a position of the strategy, or the page of all active positions, while the wallet is
    // unlocked.
    void openActive(std::size_t index);
    void openClosed(std::size_t index);
    void openAllPositions();

    // The page's rules as pure functions.
    static std::optional<Tier> tierOf(double apr);
    static QString tierLabel(Tier tier);
    // "1 pool", "2 pools".
    static QString countText(std::size_t count);
    // "Dynamic" or "APR 12.40%".
    static QString aprText(const VantriData::Pool& pool);
    // "pancakeswap / bsc", "unknown" for an empty part.
    static QString placeText(const VantriData::Pool& pool);
    static uint32_t colorOf(const std::string& canonicalStrategy);
    static QString titleOf(const QString& routeName, const std::optional<std::string>& firstName);
    // The strategy key, the detail of every position (fallback for a failed or skipped request,
    // in the order of the list), and the pool rows: the load's work for the wallet, on the calling
    // thread.
    static Loaded build(VantriService& service, const std::string& wallet, const VantriPositionsList& list, const Json* summary,
                        const std::string& routeName, const std::string& id, Clock::WallTime now);

signals:
    void changed();

private:
    void loadClosed(const QString& key, const std::string& strategy);
    std::optional<std::string> firstName() const;

    PortalHost& host_;
    QString id_;
    const Clock& clock_;
    KeyedTask task_;
    KeyedTask closedTask_;
    QString strategyName_;
    QString agentName_;
    std::string key_;
    bool loading_ = true;
    QString error_;
    bool closedLoading_ = true;
    QString closedError_;
    bool showClosed_ = false;
    std::set<Tier> collapsed_;
    std::vector<VantriData::Position> active_;
    std::vector<VantriData::Position> closed_;
    std::vector<VantriData::Pool> pools_;
};

} // namespace kovra
