#include "Views/Swap/SwapHistoryModel.hpp"

#include <algorithm>
#include <set>

#include <QPointer>

#include "Views/Swap/SwapHost.hpp"

namespace kovra {
namespace {

struct FirstPage {
    std::string wallet;
    SwapHistory::HistoryPage page;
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
    return !loading_ && static_cast<int64_t>(items_.size()) < total_;
}

QString SwapHistoryModel::loadMoreTitle() const
{
    return loadingMore_ ? QStringLiteral("Loading...") : QStringLiteral("Load More");
}

std::vector<SwapHistoryRules::Group> SwapHistoryModel::groups() const
{
    return SwapHistoryRules::groups(items_, clock_.now());
}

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
    loadingMore_ = false;
    loading_ = true;
    emit changed();
    SwapHost* host = &host_;
    firstPage_.run(
        host_.publicKey(),
        [host] {
            FirstPage answer{host->historyAddress(), {}};
            // Without an EVM account there is no history to ask for.
            if (!answer.wallet.empty())
                answer.page = host->history(answer.wallet, 1, SwapHistoryRules::pageSize);
            return answer;
        },
        [this](FirstPage answer) {
            wallet_ = std::move(answer.wallet);
            items_ = std::move(answer.page.data);
            total_ = answer.page.total;
            page_ = 1;
            loading_ = false;
            emit changed();
            loadCatalogue();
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

void SwapHistoryModel::loadCatalogue()
{
    std::set<int64_t> chains;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const SwapHistoryRules::Card values = card(i);
        for (int64_t chain : {values.source.chainId, values.destination.chainId})
            if (chain != 0 && !catalogue_.tokens.count(chain)) chains.insert(chain);
    }
    if (chains.empty()) return;
    QString key;
    for (int64_t chain : chains) key += QString::number(chain) + QLatin1Char(',');
    SwapHost* host = &host_;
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
                    found.tokens[chain] = {};
                    continue;
                }
                try {
                    found.tokens[chain] = host->swapTokens(*network);
                } catch (const std::exception&) {
                }
            }
            return found;
        },
        [this](Catalogue found) {
            // The list is drawn anew only when there is something new to draw.
            bool drawn = false;
            if (!found.networks.empty() && catalogue_.networks.empty()) {
                catalogue_.networks = std::move(found.networks);
                drawn = true;
            }
            for (auto& [chain, tokens] : found.tokens) {
                drawn |= !tokens.empty();
                catalogue_.tokens[chain] = std::move(tokens);
            }
            if (drawn) emit changed();
        });
}

void SwapHistoryModel::loadMore()
{
    if (loadingMore_ || !hasMore()) return;
    loadingMore_ = true;
    emit changed();
    SwapHost* host = &host_;
    const std::string wallet = wallet_;
    const int64_t next = page_ + 1;
    nextPage_.run(
        QString::fromStdString(wallet) + QLatin1Char('|') + QString::number(next),
        [host, wallet, next] { return host->history(wallet, next, SwapHistoryRules::pageSize); },
        [this, wallet, next](SwapHistory::HistoryPage answer) {
            loadingMore_ = false;
            if (wallet == wallet_) {
                const bool empty = answer.data.empty();
                for (Json& record : answer.data) items_.push_back(std::move(record));
                // The engine's count grows while the backend holds more pages; a page that brought
                // nothing ends the list rather than offering the same empty page again.
                total_ = empty ? static_cast<int64_t>(items_.size()) : answer.total;
                page_ = next;
            }
            emit changed();
            loadCatalogue();
        });
}

void SwapHistoryModel::exportCSV()
{
    if (items_.empty()) {
        host_.raiseAlert(QStringLiteral("No Swaps"), QStringLiteral("There is no swap history to export."));
        return;
    }
    if (exporting_ || !chooseExportFile) return;
    const auto chosen = chooseExportFile(QString::fromUtf8(SwapHistoryRules::exportFileName.data(),
                                                           static_cast<int>(SwapHistoryRules::exportFileName.size())));
    if (!chosen || chosen->isEmpty()) return;
    exporting_ = true;
    emit changed();
    // The alert belongs to the application: it shows even when the user has moved on meanwhile.
    QPointer<SwapHistoryModel> self(this);
    QPointer<SwapHost> app(&host_);
    const auto settle = [self] {
        if (!self) return;
        self->exporting_ = false;
        emit self->changed();
    };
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
    if (const std::string link = card(index).explorerLink; !link.empty()) host_.openLink(QString::fromStdString(link));
}

} // namespace kovra
