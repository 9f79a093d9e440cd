/*
 * Holds the state of the token picker: the networks on offer, the chosen network's tokens, the
 * search and the balances. Changes of network or search and the arrival of networks or tokens all
 * go through refresh, which compares keys to decide what to load and then announces the change.
 * Host calls that may block run in keyed tasks, and their answers are stored here. Balances come
 * in batches, each of which starts the next and updates the list as it goes.
 */
#include "Views/Swap/SwapPickerModel.hpp"

#include <algorithm>
#include <functional>

#include "Encoding/TextCase.hpp"
#include "Network/TaskKit.hpp"
#include "Swap/SwapCatalogue.hpp"
#include "Views/Swap/SwapViewModel.hpp"

namespace kovra {

SwapPickerModel::SwapPickerModel(SwapHost& host, SwapSelection exclude, bool source, WalletOf wallet, QObject* parent)
    : QObject(parent), host_(host), exclude_(std::move(exclude)), source_(source), wallet_(std::move(wallet))
{
    // The fallback networks must be in place before refresh, which asks for the tokens of the
    // current network.
    loadNetworks();
    refresh();
}

// Takes the chosen network, else the first of the list, else the host's first fallback, so the
// host must offer at least one fallback network.
SwapNetwork SwapPickerModel::network() const
{
    if (selected_) return *selected_;
    if (!networks_.empty()) return networks_.front();
    return host_.fallbackNetworks().front();
}

// A token without an address is keyed by its symbol, so ETH on chain 1 becomes "1:ETH". The
// function is static because the worker builds keys too, without touching the picker.
std::string SwapPickerModel::balanceKey(int64_t chainId, const SwapToken& token)
{
    return std::to_string(chainId) + ":" + (token.tokenAddress.empty() ? token.symbol : token.tokenAddress);
}

std::string SwapPickerModel::balanceKey(const SwapToken& token) const { return balanceKey(network().chainId, token); }

std::vector<SwapToken> SwapPickerModel::filtered() const
{
    const std::string needle = TextCase::lower(search_.toStdString());
    const bool otherNetwork = network().chainId == exclude_.network.chainId;
    const std::string excluded = TextCase::upper(exclude_.token.symbol);
    std::vector<SwapToken> out;
    for (const SwapToken& token : tokens_) {
        const bool matches = needle.empty() || TextCase::lower(token.symbol).find(needle) != std::string::npos ||
                             TextCase::lower(token.name).find(needle) != std::string::npos;
        // The other side's token is left out only while its own network is the one shown; the same
        // symbol on a different network stays in the list.
        if (!matches || (otherNetwork && TextCase::upper(token.symbol) == excluded)) continue;
        out.push_back(token);
    }
    return out;
}

double SwapPickerModel::balanceValue(const SwapToken& token) const
{
    auto found = balances_.find(balanceKey(token));
    // A balance not yet loaded, one that could not be had and one that is no number all count as
    // zero, for sorting only.
    if (found == balances_.end() || !found->second) return 0;
    auto value = SwapViewModel::readNumber(*found->second);
    return value ? value->toDouble() : 0;
}

// Sorts positions instead of tokens, so each balance is looked up and parsed once and not at every
// comparison. Held tokens come first, larger balances before smaller, then by symbol: B with 0, X
// with 2.5, A with 0 and Y with 10 give Y, X, A, B.
std::vector<SwapToken> SwapPickerModel::sorted() const
{
    std::vector<SwapToken> list = filtered();
    std::vector<double> values;
    values.reserve(list.size());
    for (const SwapToken& token : list) values.push_back(balanceValue(token));
    std::vector<std::size_t> order(list.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool heldA = values[a] > 0, heldB = values[b] > 0;
        if (heldA != heldB) return heldA;
        if (values[a] != values[b]) return values[a] > values[b];
        return SwapCatalogue::compareText(list[a].symbol, list[b].symbol) < 0;
    });
    std::vector<SwapToken> out;
    out.reserve(list.size());
    for (std::size_t i : order) out.push_back(list[i]);
    return out;
}

QString SwapPickerModel::balanceText(const SwapToken& token) const
{
    auto found = balances_.find(balanceKey(token));
    // An entry without a value means the balance could not be had and must not read as zero; a
    // missing entry, still to be loaded, does show as zero.
    if (found != balances_.end() && !found->second) return QStringLiteral("unavailable");
    const std::string balance = found == balances_.end() ? std::string("0") : *found->second;
    return QString::fromStdString(SwapViewModel::readNumber(balance).value_or(Decimal()).fixed(4));
}

void SwapPickerModel::selectNetwork(const SwapNetwork& network)
{
    selected_ = network;
    refresh();
}

void SwapPickerModel::setSearch(const QString& search)
{
    if (search == search_) return;
    search_ = search;
    refresh();
}

// Names what the balances were asked for: chain, search text and number of tokens. A change in any
// of them makes refresh ask again.
QString SwapPickerModel::balancesKey() const
{
    return QStringLiteral("%1|%2|%3").arg(network().chainId).arg(search_).arg(tokens_.size());
}

void SwapPickerModel::loadNetworks()
{
    networks_ = host_.fallbackNetworks();
    loadingNetworks_ = true;
    SwapHost* host = &host_;
    const bool source = source_;
    networksTask_.run(
        QStringLiteral("networks"), [host, source] { return SwapCatalogue::networks(host->supportedNetworks(), source); },
        [this](std::vector<SwapNetwork> list) {
            // The sheet opens on the first network the engine offers, whatever the side holds.
            networks_ = std::move(list);
            if (!networks_.empty()) selected_ = networks_.front();
            else selected_.reset();
            loadingNetworks_ = false;
            refresh();
        });
}

// Each key is stored before its load starts. The answers for networks and tokens call refresh
// again, and the stored key keeps them from starting the same load twice.
void SwapPickerModel::refresh()
{
    if (tokensChain_ != network().chainId) {
        tokensChain_ = network().chainId;
        loadTokens();
    }
    if (balancesKey_ != balancesKey()) {
        balancesKey_ = balancesKey();
        loadBalances();
    }
    emit changed();
}

void SwapPickerModel::loadTokens()
{
    loadingTokens_ = true;
    SwapHost* host = &host_;
    const SwapNetwork network = this->network();
    tokensTask_.run(QString::number(network.chainId), [host, network] { return host->swapTokens(network); },
                    [this](std::vector<SwapToken> list) {
                        tokens_ = std::move(list);
                        loadingTokens_ = false;
                        refresh();
                    });
}

void SwapPickerModel::loadBalances()
{
    const SwapNetwork network = this->network();
    const std::string address = wallet_ ? wallet_(network.chainId) : std::string();
    auto list = std::make_shared<const std::vector<SwapToken>>(filtered());
    // Without a wallet for this chain or a token to ask about, a running load is stopped, so its
    // remaining batches are not asked for.
    if (address.empty() || list->empty()) {
        balancesTask_.cancel();
        return;
    }
    balances_.clear();
    loadBatch(std::move(list), 0, network, address);
}

// Asks for the tokens from `from` up to `to` in parallel. If batchSize were 20, 45 tokens would go
// as 0 to 20, 20 to 40 and 40 to 45. The list is shared and constant, so later searches do not
// alter a walk under way; balancesKey_ must be set, as refresh does first.
void SwapPickerModel::loadBatch(std::shared_ptr<const std::vector<SwapToken>> list, std::size_t from,
                                SwapNetwork network, std::string address)
{
    const std::size_t to = std::min(list->size(), from + batchSize);
    SwapHost* host = &host_;
    using Answer = std::pair<std::string, std::optional<std::string>>;
    auto work = [host, list, from, to, network, address]() {
        std::vector<std::function<Answer()>> calls;
        for (std::size_t i = from; i < to; ++i) {
            const SwapToken token = (*list)[i];
            const std::string key = balanceKey(network.chainId, token);
            calls.push_back([host, network, address, token, key] {
                return Answer{key, host->balance(network, address, token)};
            });
        }
        return TaskKit::runParallel(calls);
    };
    balancesTask_.run(*balancesKey_, std::move(work),
                      [this, list, to, network, address](std::vector<Answer> answers) {
                          for (auto& [key, balance] : answers) balances_[key] = std::move(balance);
                          // The next batch starts only once this one is stored, which limits the
                          // calls running at a time; changed() after each lets the rows fill in
                          // and sort step by step.
                          if (to < list->size()) loadBatch(list, to, network, address);
                          emit changed();
                      });
}

} // namespace kovra
