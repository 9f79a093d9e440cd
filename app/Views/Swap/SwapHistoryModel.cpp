/*
 * Keeps the current account's swap history as a list that grows page by page, with token pictures
 * filled in afterwards. load() runs at construction and on each account change and replaces the
 * records, their groups and the walk that yields pages; loadMore() takes the next page from that
 * same walk and appends it. Both end in loadCatalogue(), which asks only for chains whose tokens
 * are not yet held. The task jobs work on the host pointer and on captured copies, and the model's
 * own fields change only in the completion callbacks.
 */
#include "Views/Swap/SwapHistoryModel.hpp"

#include <algorithm>
#include <set>

#include <QPointer>

#include "Views/Swap/SwapHost.hpp"

namespace kovra {
namespace {

// Carries one load's address, walk and records back together, so the model switches to them in one
// step. The walk stays null when the address is empty.
struct FirstPage {
    std::string wallet;
    std::shared_ptr<SwapHistoryPages> walk;
    SwapHistoryPages::Page page;
};

} // namespace

SwapHistoryModel::SwapHistoryModel(SwapHost& host, const Clock& clock, QObject* parent)
    : QObject(parent), host_(host), clock_(clock), firstPage_(this), nextPage_(this), catalogueTask_(this)
{
    connect(&host_, &SwapHost::publicKeyChanged, this, &SwapHistoryModel::load);
    load();
}

bool SwapHistoryModel::hasMore() const
{
    // With 20 records held and a total of 45 there is more; at 45 there is not. During a load
    // items_ still holds the previous list, so the answer is no.
    return !loading_ && static_cast<int64_t>(items_.size()) < total_;
}

QString SwapHistoryModel::loadMoreTitle() const
{
    return loadingMore_ ? QStringLiteral("Loading...") : QStringLiteral("Load More");
}

// Built afresh on each call, with chain names and links looked up through the host. An index past
// the end gives an empty card, which icon() and openExplorer() rely on.
SwapHistoryRules::Card SwapHistoryModel::card(std::size_t index) const
{
    if (index >= items_.size()) return {};
    const SwapHost* host = &host_;
    return SwapHistoryRules::card(
        items_[index], [host](int64_t chainId) { return host->chainName(chainId); },
        [host](int64_t chainId) { return host->explorerTxURL(chainId); });
}

QString SwapHistoryModel::relativeTime(std::size_t index) const
{
    if (index >= items_.size()) return {};
    return QString::fromStdString(SwapHistoryRules::relativeTime(items_[index], clock_.now()));
}

void SwapHistoryModel::load()
{
    // A further page of the previous account must not land in the new list.
    nextPage_.cancel();
    // With no walk, loadMore() returns at once until the new first page has arrived.
    walk_.reset();
    loadingMore_ = false;
    loading_ = true;
    emit changed();
    SwapHost* host = &host_;
    firstPage_.run(
        host_.publicKey(),
        [host] {
            // The address is read inside the job, so the wallet stored later is the one these
            // records were asked for.
            FirstPage answer{host->historyAddress(), nullptr, {}};
            // Without an EVM account there is no history to ask for.
            if (!answer.wallet.empty()) {
                answer.walk = host->historyPages(answer.wallet, SwapHistoryRules::pageSize);
                answer.page = answer.walk->next();
            }
            return answer;
        },
        [this](FirstPage answer) {
            wallet_ = std::move(answer.wallet);
            walk_ = std::move(answer.walk);
            items_ = std::move(answer.page.data);
            groups_ = SwapHistoryRules::groups(items_, clock_.now());
            total_ = answer.page.total;
            page_ = 1;
            loading_ = false;
            emit changed();
            // Chains still wanted for the previous list are dropped, and loadCatalogue(0) collects
            // those of the new one. The catalogue itself stays, as it is keyed by chain and not by
            // account.
            wantedChains_.clear();
            loadCatalogue(0);
        });
}

SwapSelection SwapHistoryModel::icon(std::size_t index, bool destination) const
{
    const SwapHistoryRules::Card values = card(index);
    const SwapHistoryRules::Side& side = destination ? values.destination : values.source;
    const auto tokens = catalogue_.tokens.find(side.chainId);
    return SwapHistoryRules::iconSelection(side, catalogue_.networks,
                                           tokens == catalogue_.tokens.end() ? std::vector<SwapToken>{} : tokens->second);
}

// first is the index of the first new record: 0 after a load, or 20 when a page is added to 20
// records, so earlier ones are not scanned again.
void SwapHistoryModel::loadCatalogue(std::size_t first)
{
    // The chains of the new records join those still wanted (a run that failed or was replaced).
    for (std::size_t i = first; i < items_.size(); ++i) {
        const SwapHistoryRules::Card values = card(i);
        // A chain id of 0 is skipped, and so is a chain that already has an entry, even an empty
        // one. For a swap from chain 1 to 8453 with chain 1 held, only 8453 is added.
        for (int64_t chain : {values.source.chainId, values.destination.chainId})
            if (chain != 0 && !catalogue_.tokens.count(chain)) wantedChains_.insert(chain);
    }
    if (wantedChains_.empty()) return;
    // The job gets a fixed copy, since wantedChains_ can grow meanwhile. The set is ordered, so
    // the same chains give the same key: 8453 and 1 always make "1,8453,".
    const std::set<int64_t> chains = wantedChains_;
    QString key;
    for (int64_t chain : chains) key += QString::number(chain) + QLatin1Char(',');
    SwapHost* host = &host_;
    // Networks already held are passed in and reused, which spares the job another
    // supportedNetworks() call.
    std::vector<SwapNetwork> known = catalogue_.networks;
    catalogueTask_.run(
        key,
        [host, chains, known]() mutable {
            Catalogue found;
            // Pictures only: a catalogue that cannot be read leaves the record's own names.
            try {
                found.networks = known.empty() ? host->supportedNetworks() : known;
            } catch (const std::exception&) {
            }
            // A chain the live list lacks (a swap from before it changed) is still drawn by the
            // built-in table.
            for (const SwapNetwork& builtIn : host->fallbackNetworks())
                if (std::none_of(found.networks.begin(), found.networks.end(),
                                 [&](const SwapNetwork& n) { return n.chainId == builtIn.chainId; }))
                    found.networks.push_back(builtIn);
            for (int64_t chain : chains) {
                auto network = std::find_if(found.networks.begin(), found.networks.end(),
                                            [chain](const SwapNetwork& n) { return n.chainId == chain; });
                if (network == found.networks.end()) {
                    // The empty entry marks the chain as settled, so it leaves wantedChains_ and
                    // is not asked for again.
                    found.tokens[chain] = {};
                    continue;
                }
                try {
                    // The right side is evaluated first, so a call that throws creates no entry;
                    // the chain stays wanted and the next loadCatalogue() tries it again.
                    found.tokens[chain] = host->swapTokens(*network);
                } catch (const std::exception&) {
                }
            }
            return found;
        },
        [this](Catalogue found) {
            // The list is drawn anew only when there is something new to draw.
            bool drawn = false;
            // The first network list that is not empty is kept; later answers add tokens only.
            if (!found.networks.empty() && catalogue_.networks.empty()) {
                catalogue_.networks = std::move(found.networks);
                drawn = true;
            }
            for (auto& [chain, tokens] : found.tokens) {
                drawn |= !tokens.empty();
                catalogue_.tokens[chain] = std::move(tokens);
                wantedChains_.erase(chain);
            }
            if (drawn) emit picturesChanged();
        });
}

void SwapHistoryModel::loadMore()
{
    if (loadingMore_ || !hasMore() || !walk_) return;
    loadingMore_ = true;
    emit controlsChanged();
    // The step belongs to this walk: a load meanwhile cancels it and starts another walk, so a
    // step whose answer is dropped never leaves a walk that is still shown.
    std::shared_ptr<SwapHistoryPages> walk = walk_;
    // The walk advances by itself through next(); this number only makes the task's key and
    // becomes page_ once the page is in.
    const int64_t next = page_ + 1;
    nextPage_.run(
        QString::fromStdString(wallet_) + QLatin1Char('|') + QString::number(next),
        [walk] { return walk->next(); },
        [this, walk, next](SwapHistoryPages::Page answer) {
            loadingMore_ = false;
            if (walk != walk_) {
                emit controlsChanged();
                return;
            }
            // Taken before the append, because the groups, the appended signal and the catalogue
            // all need the index where the new records begin.
            const std::size_t first = items_.size();
            const bool empty = answer.data.empty();
            for (Json& record : answer.data) items_.push_back(std::move(record));
            SwapHistoryRules::addToGroups(groups_, items_, first, clock_.now());
            // A step that brought nothing ends the list rather than offering it again (a backend
            // that repeats a page, say).
            total_ = empty ? static_cast<int64_t>(items_.size()) : answer.total;
            page_ = next;
            emit appended(first);
            loadCatalogue(first);
        });
}

// Writes the records loaded so far, not the full total the history reports.
void SwapHistoryModel::exportCSV()
{
    if (items_.empty()) {
        host_.raiseAlert(QStringLiteral("No Swaps"), QStringLiteral("There is no swap history to export."));
        return;
    }
    if (exporting_ || !chooseExportFile) return;
    const auto chosen = chooseExportFile(QString::fromUtf8(SwapHistoryRules::exportFileName.data(),
                                                           static_cast<int>(SwapHistoryRules::exportFileName.size())));
    // A dismissed file choice ends here with no alert and no change of state.
    if (!chosen || chosen->isEmpty()) return;
    exporting_ = true;
    emit controlsChanged();
    // The alert belongs to the application: it shows even when the user has moved on meanwhile.
    QPointer<SwapHistoryModel> self(this);
    QPointer<SwapHost> app(&host_);
    // Both outcomes call this before their alert, so the exporting state ends either way; it does
    // nothing if the model is gone by then.
    const auto settle = [self] {
        if (!self) return;
        self->exporting_ = false;
        emit self->controlsChanged();
    };
    // The records are copied into the job, so a page that arrives during the write does not alter
    // the file.
    CSVExport::write(
        &host_, *chosen, [records = items_] { return SwapHistoryRules::csv(records); },
        [settle, app] {
            settle();
            if (app) app->raiseAlert(QStringLiteral("Export Complete"), QStringLiteral("Swap history CSV saved."));
        },
        [settle, app](const std::string& reason) {
            settle();
            if (app)
                app->raiseAlert(QStringLiteral("Export Failed"),
                                QStringLiteral("The CSV could not be saved: ") + QString::fromStdString(reason));
        },
        "the file could not be written.");
}

void SwapHistoryModel::openSwap() { host_.goWhenUnlocked(QStringLiteral("/swap")); }

void SwapHistoryModel::openExplorer(std::size_t index)
{
    // A record without an explorer link, or an index past the end, opens nothing.
    if (const std::string link = card(index).explorerLink; !link.empty()) host_.openLink(QString::fromStdString(link));
}

} // namespace kovra
