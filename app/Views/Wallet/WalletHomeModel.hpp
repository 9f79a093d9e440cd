#pragma once
// The wallet home's rules: the active account's token list merged from its engine, the portfolio
// service and the extra chains (three loads side by side on the pool), the network filter and
// total (the tab and filter start where the user left them), the activity list of the local history grouped by day, its CSV export, and where each
// button leads. Built afresh each time "/wallet" is shown; main thread only.
//
// Three triggers load: a new engine key (account, chain or engine object) restarts the first load;
// the activity key (tab, filter, engine key) reloads the history while the Activity tab shows; and
// a 30-second timer reloads the tokens from the services' caches while the application is active.
// A load whose engine key is no longer current, or that a newer load replaced, is dropped. While the
// screen lives it holds a watch on the pending transfers, and rereads the history on the Activity
// tab whenever one of them settled.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "App/CSVExport.hpp"
#include "App/KeyedTask.hpp"
#include "App/Timers.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Views/Wallet/HomePlace.hpp"
#include "Wallet/WalletDates.hpp"

class QThreadPool;

namespace kovra {

class WalletHost;
class WalletEngine;
class WarmTokens;

// What the screen runs on; the defaults are the application's own.
struct WalletHomeEnvironment {
    const Clock* clock = nullptr;     // "Today" of the activity list; Clock::system() when empty
    TimerSource* timers = nullptr;    // TimerSource::main() when empty
    QThreadPool* pool = nullptr;      // the application's pool when empty
    WarmTokens* warmTokens = nullptr; // the host's when empty
    // Whether the application is the active one (the timer loads only then); always when empty.
    std::function<bool()> isApplicationActive;
};

class WalletHomeModel : public QObject {
    Q_OBJECT
public:
    enum class Tab { tokens, activity };

    static constexpr std::chrono::seconds refreshInterval{30};
    static constexpr const char* allNetworks = HomePlace::allNetworks;

    using Environment = WalletHomeEnvironment;

    // An entry of the network menu: its title and the symbol changeNetwork() takes.
    struct NetworkChoice {
        QString title;
        QString symbol;
        bool operator==(const NetworkChoice&) const = default;
    };

    // Starts the first load and, on the Activity tab, the history read; the model must outlive
    // nothing but its view.
    explicit WalletHomeModel(WalletHost& host, Environment environment = {}, QObject* parent = nullptr);
    ~WalletHomeModel() override;

    // Screen state.
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    bool isLoading() const { return loading_; }
    bool isRefreshing() const { return refreshing_; }
    const JsonArray& tokens() const { return tokens_; }
    // The activity list's records read so far (the newest first), and how many the list holds:
    // the history is read a page at a time.
    static constexpr int activityPage = 100;
    const JsonArray& transactions() const { return transactions_; }
    std::size_t transactionCount() const { return transactionCount_; }
    const std::vector<WalletDates::DayGroup>& activityGroups() const { return groups_; }
    bool isTransactionsLoading() const { return transactionsLoading_; }
    // Counts the history reads that arrived, so a view rebuilds its rows only when they change.
    int historyGeneration() const { return historyGeneration_; }
    bool isExporting() const { return exporting_; }
    QString selectedNetwork() const { return selectedNetwork_; }

    // Derived values.
    JsonArray filteredTokens() const;
    // What the shown tokens are worth, leaving out those held without a known price.
    double totalUSD() const;
    // "$0.00" for exactly 0, else "$" and the total with two decimals, grouped as the user's locale does.
    QString totalText() const;
    // Names the tokens the total leaves out for want of a price; empty when it leaves out none.
    QString totalNote() const;
    // "All popular networks", the selected network's name, else "Network".
    QString networkLabel() const;
    QString engineKey() const;
    // The account's name, else "Account".
    QString accountName() const;
    QString publicKey() const;
    // "All popular networks" first, then every network of the engine in its order.
    std::vector<NetworkChoice> networkChoices() const;

    // Actions.
    void refresh();
    void changeNetwork(const QString& symbol);
    // Reads the activity list's next page beside the records read so far.
    void showMoreTransactions();
    // "No Activity" without records; else asks chooseExportFile where to write, writes the CSV of
    // every record of the list (not only the pages read) on the pool and raises "Export Complete" or "Export Failed" with the reason.
    void exportCSV();
    // Navigation, only while the wallet is unlocked.
    void openAccounts();
    void send();
    void receive();
    void swap();
    void importToken();
    void openToken(const Json& token);
    void openTransaction(const Json& record);

    // Where the export goes: the save dialog's answer for the proposed file name, none when the
    // user cancels. The view installs the dialog.
    CSVExport::ChooseFile chooseExportFile;

    // The route of a history record's details: "/wallet/tx/" and its hash, else its id, as one
    // path segment ("unnamed" for a record with neither, which travels in the route state).
    static QString transactionRoute(const Json& record);
    // Whether a token row offers "Copy Contract": not a native coin, with a contract address.
    static bool hasContract(const Json& token);
    // The networks of `chains` whose rows neither the portfolio service nor the extra chains give
    // (the Ulvar network, the user's own networks), other than the engine's: each load lists them
    // on copies of the engine, so the list and its total stay the same whichever network the
    // engine is on.
    static JsonArray networksListedOnCopies(const JsonArray& chains, const std::string& engineChainId);

signals:
    void changed();

private:
    struct Loaded {
        JsonArray merged;   // every source, by USD value
        JsonArray sendable; // the active network's sendable rows, for the token picker
    };

    // The tab and filter where the user left the home (WalletHost::homePlace).
    void restorePlace();
    void engineKeyMayHaveChanged();
    void activityKeyMayHaveChanged();
    void initialLoad(bool refresh);
    void fetchTokens(bool refresh);
    // Reads the first `transactionsWanted_` records; `quietly` keeps what is shown meanwhile.
    void fetchTransactions(bool quietly = false);
    void tick();
    void navigate(const QString& path, const QVariantMap& state = {});
    std::shared_ptr<WalletEngine> engine() const;

    WalletHost& host_;
    const Clock& clock_;
    WarmTokens& warm_;
    std::function<bool()> isActive_;
    KeyedTask tokenLoad_;
    KeyedTask historyRead_;
    std::unique_ptr<ScheduledTimer> timer_;
    std::shared_ptr<void> pendingWatch_;

    Tab tab_ = Tab::tokens;
    bool loading_ = true;
    bool refreshing_ = false;
    bool firstLoadPending_ = false;
    bool nextLoadRefreshes_ = false;
    bool exporting_ = false;
    JsonArray tokens_;
    JsonArray transactions_;
    std::size_t transactionCount_ = 0;
    std::size_t transactionsWanted_ = activityPage;
    std::vector<WalletDates::DayGroup> groups_;
    bool transactionsLoading_ = false;
    int historyGeneration_ = 0;
    QString selectedNetwork_ = QString::fromLatin1(allNetworks);
    QString engineKey_;
    QString activityKey_;
    bool started_ = false;
};

} // namespace kovra
