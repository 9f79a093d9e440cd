#pragma once
// The token picker of the swap form: the networks offered for one side on the left, the tokens of
// the chosen network on the right with the wallet's balance of each, a search, and the other
// side's token left out. It opens on the first network the engine lists. Balances load in batches
// of batchSize, each batch stored when it has ended; an answer for an earlier network, search or
// list is dropped. Main thread only.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

class SwapPickerModel : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t batchSize = 12;
    using WalletOf = std::function<std::string(int64_t chainId)>;

    // `exclude` is the other side's selection; `wallet` gives the user's address on a chain.
    SwapPickerModel(SwapHost& host, SwapSelection exclude, bool source, WalletOf wallet, QObject* parent = nullptr);

    const std::vector<SwapNetwork>& networks() const { return networks_; }
    const std::vector<SwapToken>& tokens() const { return tokens_; }
    const QString& search() const { return search_; }
    bool loadingNetworks() const { return loadingNetworks_; }
    bool loadingTokens() const { return loadingTokens_; }
    bool isSource() const { return source_; }
    // The network shown: the chosen one, else the first offered, else the engine's first built-in.
    SwapNetwork network() const;
    // Balance texts by balanceKey; none for a balance no RPC endpoint could read.
    const std::map<std::string, std::optional<std::string>>& balances() const { return balances_; }
    // The chain id, ":" and the token's address (its symbol when it has none), as given.
    std::string balanceKey(const SwapToken& token) const;
    static std::string balanceKey(int64_t chainId, const SwapToken& token);

    // The tokens of the network that match the search (symbol or name, any case, untrimmed), less
    // the other side's token on its own network.
    std::vector<SwapToken> filtered() const;
    // filtered() in display order: held tokens first, larger balances first, then the symbols in
    // the user's collation order, then the list's order.
    std::vector<SwapToken> sorted() const;
    // The row's balance: 4 fraction digits, "0.0000" until it arrives, "unavailable" when unread.
    QString balanceText(const SwapToken& token) const;

    void selectNetwork(const SwapNetwork& network);
    void setSearch(const QString& search);

    // The key of the balance run (tests read it).
    QString balancesKey() const;

signals:
    void changed();

private:
    double balanceValue(const SwapToken& token) const;
    void loadNetworks();
    void refresh();
    void loadTokens();
    void loadBalances();
    void loadBatch(std::shared_ptr<const std::vector<SwapToken>> list, std::size_t from, SwapNetwork network,
                   std::string address);

    SwapHost& host_;
    SwapSelection exclude_;
    bool source_;
    WalletOf wallet_;
    std::vector<SwapNetwork> networks_;
    std::optional<SwapNetwork> selected_;
    std::vector<SwapToken> tokens_;
    QString search_;
    bool loadingNetworks_ = false;
    bool loadingTokens_ = false;
    std::map<std::string, std::optional<std::string>> balances_;

    KeyedTask networksTask_{this};
    KeyedTask tokensTask_{this};
    KeyedTask balancesTask_{this};
    std::optional<int64_t> tokensChain_;
    std::optional<QString> balancesKey_;
};

} // namespace kovra
