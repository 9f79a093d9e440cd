#pragma once
// The token picker's rules ("/wallet/select-token"), the first step of the send flow: the tokens
// the active account can send (each network's own rows merged with the portfolio's, with a
// balance), shown at once from the prefetch tables when they hold a fresh list, else loaded through
// them, so the wallet home and the picker never load the same list twice. Opened from the wallet
// home on "All popular networks" (route state "network": "__all__"), it lists every network of the
// account, grouped by network in the engine's order, the engine's own first, as the home lists
// them; each token is then sent by its own network's engine. Otherwise the engine's network only.
// Built afresh each time the route is shown; main thread only.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QObject>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletHost;
class WarmTokens;

class SelectTokenModel : public QObject {
    Q_OBJECT
public:
    // Loads at once; `warm` defaults to the host's tables.
    explicit SelectTokenModel(WalletHost& host, WarmTokens* warm = nullptr, QObject* parent = nullptr);

    // The route state's key naming the home's network filter.
    static constexpr const char* networkKey = "network";

    struct Group {
        QString network; // the network's name
        JsonArray tokens;
    };

    // Placeholders until the engine's network's list is in; they stay without an engine or an
    // account. The other networks' groups join as their lists arrive.
    bool isLoading() const { return loading_; }
    // The networks with something to send, in order; one group when the picker lists one network.
    const std::vector<Group>& groups() const { return groups_; }
    // Every group's tokens in order.
    JsonArray tokens() const;

    // Opens the send form with the token, while unlocked.
    void pick(const Json& token);
    // Back to the wallet home, while unlocked.
    void back();

signals:
    void changed();

private:
    void load();

    WalletHost& host_;
    WarmTokens& warm_;
    std::string key_; // the account, chain and engine the list is for
    int generation_ = 0;
    bool loading_ = true;
    // Per listed network in order: its name and its list once in.
    std::vector<std::pair<QString, std::optional<JsonArray>>> lists_;
    std::vector<Group> groups_;

    void arrived(std::size_t index, const JsonArray& tokens);
};

} // namespace kovra
