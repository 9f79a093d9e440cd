#pragma once
// The state of the explorer page ("/explorer"): the portal sign-in with the wallet's EVM account
// and the explorer's configuration, the active tab of the route fragment ("#portfolio", "#pools",
// anything else the overview), the one search field for a wallet, a pool address or a transaction
// hash, and the transaction sheet. Each tab's data lives in a model of its own; this one signs
// in, hands them the signed-in portal client and loads the active tab once what it loads for
// (sign-in, tab, the tab's parameters) has moved.
//
// The signed-in wallet is the portal session's (VantriPortal), read at each request: while the
// session still chooses the wallet the start signed in, requests are for it; once the active
// account changes or the session chooses another wallet, everything under way is dropped (answers
// included) and the page starts again, signing in for the session's new choice.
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
#include "Views/Explorer/ExplorerOverviewModel.hpp"
#include "Views/Explorer/ExplorerPoolsModel.hpp"
#include "Views/Explorer/ExplorerPortfolioModel.hpp"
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
    static constexpr int searchLimit = 256; // characters the search field takes

    static constexpr const char* unableToLoad = "Unable to load Explorer.";
    static constexpr const char* connectWallet = "Connect an EVM wallet in the desktop app to use Explorer.";
    static constexpr const char* inviteOnly = "Explorer is currently invite-only for this wallet.";
    static constexpr const char* searching = "Searching\u2026";
    static constexpr const char* enterSomething = "Enter a wallet, transaction hash, or pool address.";
    static constexpr const char* malformed = "Search expects a wallet address, pool address, or transaction hash.";
    static constexpr const char* txFound = "Transaction found.";
    static constexpr const char* txNotFound = "Transaction not found in the Explorer queue.";
    static constexpr const char* poolFound = "Opening matching pool in Pools.";
    static constexpr const char* defaultPlaceholder = "Search by wallet address";

    explicit ExplorerModel(PortalHost& host, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // The tabs' models; whatever they change is published as this model's change too.
    ExplorerOverviewModel& overview() const { return *overview_; }
    ExplorerPortfolioModel& portfolio() const { return *portfolio_; }
    ExplorerPoolsModel& pools() const { return *pools_; }

    // The page is shown: the wallet of an earlier search is taken once, the start-up runs and the
    // active tab loads when it is ready.
    void appear();
    // Session, wallet and configuration; acts only while loading.
    void start();

    // The id of the tab-load task: load state, tab, then the pools' and the portfolio's parts.
    QString loadKey() const;

    // Navigates to "/explorer#" + tab, only while the wallet is unlocked.
    void setTab(const QString& tab);
    // The active tab of the route fragment.
    QString tab() const;
    void search();
    void setSearchValue(const QString& text);
    // The transaction sheet closes (its button, Escape, the backdrop).
    void closeTransaction();
    // Opens a link of the page in the browser: only a whole web address.
    void open(const QString& link);
    // The browser; the view gives it.
    std::function<void(const QString&)> openLink;

    // Publishes a state as loads do (pictures, tests of the view); the active tab then loads
    // nothing of its own.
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
    const Feedback& feedback() const { return feedback_; }
    const QString& statusMessage() const { return statusMessage_; }
    const std::optional<Json>& txModal() const { return txModal_; }
    bool seeded() const { return seeded_; }

    // What the page draws, from the fields above.
    QString placeholder() const;
    std::optional<ExplorerTexts::Sheet> sheet() const;

    static QString loadName(Load load);

signals:
    // Anything shown changed, on any tab.
    void changed();
    // Another transaction record (or none) is held for the sheet.
    void transactionChanged();

private:
    // The portal client for the signed-in wallet's requests; the plain client before the first
    // start, none while the page starts again, and none (the page then starts again) once the
    // session no longer chooses the signed-in wallet.
    std::shared_ptr<VantriClient> sessionClient();
    // The portal session still chooses the signed-in wallet, for the account it was chosen for.
    bool sessionCurrent() const;
    // Drops everything under way and starts again for the session's wallet.
    void restart();
    // The same once the caller has returned (a request's path), unless the page has started again
    // meanwhile or the session came back to its wallet.
    void queueRestart();
    struct Started;
    // Emits changed() and runs the id-bound tasks whose id moved.
    void publish();
    void runTasks();
    void loadTab();
    void started(Started result);
    void startFailed(std::exception_ptr failure);
    void setTransaction(std::optional<Json> record);
    void openWallet(const QString& address);
    void openPool(const QString& address);

    QPointer<PortalHost> host_;
    const Clock& clock_;
    KeyedTask startTask_;
    KeyedTask searchTask_;
    ExplorerOverviewModel* overview_;
    ExplorerPortfolioModel* portfolio_;
    ExplorerPoolsModel* pools_;
    bool appeared_ = false;
    std::optional<QString> tabTaskKey_;

    Load load_ = Load::loading;
    Json config_ = Json::emptyObject();
    QString agentName_;
    QString sessionWallet_;
    QString searchValue_;
    Feedback feedback_;
    QString statusMessage_;
    std::optional<Json> txModal_;
    bool seeded_ = false;
    bool preloaded_ = false;
    uint64_t generation_ = 0; // the portal session's count of accounts when the start signed in
    bool restarted_ = false;   // the page has started again: nothing is asked until it signs in
    bool restartQueued_ = false;
};

} // namespace kovra
