#pragma once
// The state of the explorer page ("/explorer"): the portal sign-in with the wallet's EVM account
// and the explorer's configuration, then the active tab of the route fragment ("#portfolio",
// "#pools", anything else the overview) loaded from the portal, and the one search field for a
// wallet, a pool address or a transaction hash.
//
// Every loader runs on workers under its own KeyedTask: a newer request of the same loader, or a
// change of what it loads for (another wallet, another vault, another pool), drops what the older
// one still delivers, errors included, and each loading flag follows the newest request only. A
// search drops the answer of any search before it. Paired requests go out side by side and are
// applied in a fixed order. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Views/Explorer/ExplorerPanels.hpp"
#include "Views/Explorer/ExplorerTexts.hpp"

namespace kovra {

class PortalHost;
class VantriClient;

class ExplorerModel : public QObject {
    Q_OBJECT
public:
    enum class Load { loading, ready, noWallet, denied, error };

    struct Feedback {
        QString text;
        int tone = 0; // 0 neutral, 1 success, 2 error
        bool operator==(const Feedback&) const = default;
    };

    static constexpr const char* path = "/explorer";
    static constexpr int perPage = 50;
    static constexpr int historyDays = 30;
    static constexpr int searchLimit = 256; // characters the search field takes

    static constexpr const char* unableToLoad = "Unable to load Explorer.";
    static constexpr const char* connectWallet = "Connect an EVM wallet in the desktop app to use Explorer.";
    static constexpr const char* inviteOnly = "Explorer is currently invite-only for this wallet.";
    static constexpr const char* overviewFailed = "Failed to load overview.";
    static constexpr const char* portfolioFailed = "Failed to load portfolio.";
    static constexpr const char* poolsFailed = "Failed to load pools.";
    static constexpr const char* searching = "Searching\u2026";
    static constexpr const char* enterSomething = "Enter a wallet, transaction hash, or pool address.";
    static constexpr const char* malformed = "Search expects a wallet address, pool address, or transaction hash.";
    static constexpr const char* txFound = "Transaction found.";
    static constexpr const char* txNotFound = "Transaction not found in the Explorer queue.";
    static constexpr const char* poolFound = "Opening matching pool in Pools.";
    static constexpr const char* defaultPlaceholder = "Search by wallet address";

    explicit ExplorerModel(PortalHost& host, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // The page is shown: the wallet of an earlier search is taken once, the start-up runs and the
    // active tab loads when it is ready.
    void appear();
    // Session, wallet and configuration; acts only while loading.
    void start();

    // The id of the tab-load task: load state, tab, pool list parameters, wallet and filter.
    QString loadKey() const;
    void loadTab();
    void loadOverview(int64_t page);
    void loadPortfolio(const QString& wallet, int64_t page);
    void loadPools();
    void loadVault();
    void loadPoolHistory();
    // A pager's request: the page held within the payload's page count, then loaded.
    void requestOverviewPage(int64_t page);
    void requestPortfolioPage(int64_t page);

    // A vault card: the open position closes, then the vault is selected.
    void selectVault(const QString& id);
    // A position row: its detail is fetched for the wallet and replaces the open one; a failure
    // closes it. A row without an id, or a page without a wallet, opens nothing.
    void openPosition(const QString& id);
    // The pools panel: a column header, a mode button, a row, the pager.
    void pressPoolHeader(const QString& key);
    void pressPoolMode(const QString& mode);
    void pressPoolRow(const QString& id);
    void requestPoolPage(int64_t page);

    // Navigates to "/explorer#" + tab, only while the wallet is unlocked.
    void setTab(const QString& tab);
    // The active tab of the route fragment.
    QString tab() const;
    void search();

    // While true the tab-load task does nothing (pictures hand in their own state).
    void setPreloaded(bool preloaded) { preloaded_ = preloaded; }

    // Writers of the panels and the search field.
    void setSearchValue(const QString& text);
    void setStrategyFilter(const QString& filter);
    void setSelectedVaultId(const QString& id);
    void setSelectedPosition(std::optional<Json> position);
    void setPoolMode(const QString& mode);
    void setSortBy(const QString& key);
    void setSortDir(const QString& direction);
    void setPoolPage(int64_t page);
    void setExpandedPool(const QString& pool);
    void setHighlightedPool(const QString& pool);
    // The transaction sheet closes (its button, Escape, the backdrop).
    void closeTransaction();
    // Opens a link of the page in the browser: only a whole web address.
    void open(const QString& link);
    // The browser; the view gives it.
    std::function<void(const QString&)> openLink;

    // Publishes a state as loads do (pictures, tests of the view).
    struct Shown {
        Load load = Load::ready;
        QString statusMessage;
        QString agentName;
        QString sessionWallet;
        Json config = Json::emptyObject();
        ExplorerTexts::Hero hero;
        std::optional<Json> protocolTx;
        bool overviewLoading = false;
        QString overviewError;
        Feedback feedback;
        QString searchValue;
        std::optional<Json> txModal;
    };
    void show(Shown shown);

    Load load() const { return load_; }
    const Json& config() const { return config_; }
    const QString& agentName() const { return agentName_; }
    const QString& sessionWallet() const { return sessionWallet_; }
    const QString& searchValue() const { return searchValue_; }
    const QString& portfolioWallet() const { return portfolioWallet_; }
    const Feedback& feedback() const { return feedback_; }
    const QString& statusMessage() const { return statusMessage_; }
    const std::optional<Json>& txModal() const { return txModal_; }
    bool overviewLoading() const { return overviewLoading_; }
    const QString& overviewError() const { return overviewError_; }
    const ExplorerTexts::Hero& hero() const { return hero_; }
    const std::optional<Json>& protocolTx() const { return protocolTx_; }
    bool portfolioLoading() const { return portfolioLoading_; }
    const QString& portfolioError() const { return portfolioError_; }
    const std::optional<Json>& portfolio() const { return portfolio_; }
    const std::optional<Json>& portfolioTx() const { return portfolioTx_; }
    const QString& strategyFilter() const { return strategyFilter_; }
    const QString& selectedVaultId() const { return selectedVaultId_; }
    bool vaultLoading() const { return vaultLoading_; }
    const Json& vaultHistory() const { return vaultHistory_; }
    const Json& vaultPositions() const { return vaultPositions_; }
    const std::optional<Json>& selectedPosition() const { return selectedPosition_; }
    bool poolsLoading() const { return poolsLoading_; }
    const QString& poolsError() const { return poolsError_; }
    const QString& poolMode() const { return poolMode_; }
    const QString& sortBy() const { return sortBy_; }
    const QString& sortDir() const { return sortDir_; }
    int64_t poolPage() const { return poolPage_; }
    const std::optional<Json>& pools() const { return pools_; }
    const QString& expandedPool() const { return expandedPool_; }
    const QString& highlightedPool() const { return highlightedPool_; }
    const Json& poolHistory() const { return poolHistory_; }
    bool poolHistoryLoading() const { return poolHistoryLoading_; }
    ExplorerPanels::PoolsState poolsState() const;
    bool seeded() const { return seeded_; }

    // What the page draws, from the fields above.
    QString placeholder() const;
    ExplorerTexts::HeroTexts heroTexts() const { return ExplorerTexts::heroTexts(hero_); }
    ExplorerTexts::Table protocolTable() const { return ExplorerTexts::table(protocolTx_); }
    QString activityTrailing() const { return ExplorerTexts::activityTrailing(protocolTx_); }
    std::optional<ExplorerTexts::Sheet> sheet() const;

    static QString loadName(Load load);

signals:
    // Anything shown changed.
    void changed();
    // The overview's figures, its transactions, its loading flag or its error changed.
    void overviewChanged();
    // Another transaction record (or none) is held for the sheet.
    void transactionChanged();

private:
    // The portal client for the signed-in wallet's requests; the plain client before the start.
    std::shared_ptr<VantriClient> sessionClient() const;
    struct Started;
    // Emits changed() and runs the id-bound tasks whose id moved.
    void publish();
    void runTasks();
    void started(Started result);
    void startFailed(std::exception_ptr failure);
    void setPortfolioWallet(const QString& wallet);
    void setTransaction(std::optional<Json> record);
    void openWallet(const QString& address);
    void openPool(const QString& address);
    void applyPools(const ExplorerPanels::PoolsState& next);

    QPointer<PortalHost> host_;
    const Clock& clock_;
    KeyedTask startTask_;
    KeyedTask overviewTask_;
    KeyedTask portfolioTask_;
    KeyedTask poolsTask_;
    KeyedTask vaultTask_;
    KeyedTask positionTask_;
    KeyedTask poolHistoryTask_;
    KeyedTask searchTask_;
    bool appeared_ = false;
    std::optional<QString> tabTaskKey_;
    std::optional<QString> vaultTaskKey_;
    std::optional<QString> poolHistoryTaskKey_;

    Load load_ = Load::loading;
    Json config_ = Json::emptyObject();
    QString agentName_;
    QString sessionWallet_;
    QString searchValue_;
    QString portfolioWallet_;
    Feedback feedback_;
    QString statusMessage_;
    std::optional<Json> txModal_;
    bool overviewLoading_ = false;
    QString overviewError_;
    ExplorerTexts::Hero hero_;
    std::optional<Json> protocolTx_;
    bool portfolioLoading_ = false;
    QString portfolioError_;
    std::optional<Json> portfolio_;
    std::optional<Json> portfolioTx_;
    QString strategyFilter_ = QStringLiteral("all");
    QString selectedVaultId_;
    bool vaultLoading_ = false;
    Json vaultHistory_ = Json(JsonArray());
    Json vaultPositions_ = Json(JsonArray());
    std::optional<Json> selectedPosition_;
    bool poolsLoading_ = false;
    QString poolsError_;
    QString poolMode_ = QStringLiteral("all");
    QString sortBy_ = QStringLiteral("reported_apr_pct");
    QString sortDir_ = QStringLiteral("desc");
    int64_t poolPage_ = 1;
    std::optional<Json> pools_;
    QString expandedPool_;
    QString highlightedPool_;
    Json poolHistory_ = Json(JsonArray());
    bool poolHistoryLoading_ = false;
    bool seeded_ = false;
    bool preloaded_ = false;
};

} // namespace kovra
