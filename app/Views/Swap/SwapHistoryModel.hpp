#pragma once
// The swap history page's rules ("/swap/history"): the history of the active EVM account (else
// the first EVM account), 20 swaps a page with "Load More", the day groups and cards of
// SwapHistoryRules, and the CSV export of what is loaded. The first page loads when the model is
// made and again whenever the active account changes, starting a new walk through the history
// (SwapHistoryPages); "Load More" takes the walk's next step, which asks the backend for one page.
// An answer for an earlier walk is dropped.
//
// Signals: changed() when everything may differ (a load, its answer); appended() once per "Load
// More" step, with the records it added at the end; controlsChanged() when only the state of
// "Export CSV" or "Load More" changed; picturesChanged() when the token pictures came.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/CSVExport.hpp"
#include "App/KeyedTask.hpp"
#include "Base/Clock.hpp"
#include "Encoding/Json.hpp"
#include "Swap/SwapHistoryRules.hpp"

namespace kovra {

class SwapHistoryPages;
class SwapHost;

class SwapHistoryModel : public QObject {
    Q_OBJECT
public:
    // `clock` dates the day groups and the relative times; it must outlive the model.
    explicit SwapHistoryModel(SwapHost& host, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // The first page is on its way: the page shows its loading card.
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    // Whether the tokens' pictures are still asked for: the list is drawn again when they come.
    bool loadingPictures() const { return catalogueTask_.isRunning(); }
    bool exporting() const { return exporting_; }
    // The last page asked for, and the count the engine last reported (it grows while the
    // backend holds further pages).
    int64_t page() const { return page_; }
    int64_t total() const { return total_; }
    // The address the shown records belong to; "" when there is no EVM account.
    const std::string& wallet() const { return wallet_; }
    const JsonArray& items() const { return items_; }

    // Whether "Load More" is shown, and its title ("Loading..." while it runs, and then disabled).
    bool hasMore() const;
    QString loadMoreTitle() const;

    // The day groups of the records, labelled when each record came.
    const std::vector<SwapHistoryRules::Group>& groups() const { return groups_; }
    SwapHistoryRules::Card card(std::size_t index) const;
    // What a card's token icon of one side draws: the swap catalogue's token and network once it
    // has come (asked after each page, for the chains the records name), else the record's.
    SwapSelection icon(std::size_t index, bool destination) const;
    QString relativeTime(std::size_t index) const;

    void load();
    void loadMore();
    // "No Swaps" without records; else asks chooseExportFile where to write, writes the CSV on
    // the pool and raises "Export Complete" or "Export Failed" with the reason. A cancelled dialog
    // says nothing.
    void exportCSV();
    // The back arrow and "Start Swapping": the swap form, only while the wallet is unlocked.
    void openSwap();
    // "View on Explorer" of a card.
    void openExplorer(std::size_t index);

    // The save dialog, installed by the view.
    CSVExport::ChooseFile chooseExportFile;

signals:
    void changed();
    // Records from position `first` on were added; "Load More" has settled.
    void appended(std::size_t first);
    void controlsChanged();
    void picturesChanged();

private:
    struct Catalogue {
        std::vector<SwapNetwork> networks;
        std::map<int64_t, std::vector<SwapToken>> tokens; // per chain asked; empty for one it lacks
    };
    // Asks for the pictures of the chains that the records from `first` on name, with those still wanted.
    void loadCatalogue(std::size_t first);

    SwapHost& host_;
    const Clock& clock_;
    KeyedTask firstPage_;
    KeyedTask nextPage_;
    KeyedTask catalogueTask_;
    Catalogue catalogue_;
    std::set<int64_t> wantedChains_;
    std::shared_ptr<SwapHistoryPages> walk_;
    JsonArray items_;
    std::vector<SwapHistoryRules::Group> groups_;
    std::string wallet_;
    bool loading_ = true;
    bool loadingMore_ = false;
    bool exporting_ = false;
    int64_t page_ = 1;
    int64_t total_ = 0;
};

} // namespace kovra
