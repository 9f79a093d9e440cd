#pragma once
// The token picker's rules ("/wallet/select-token"), the first step of the send flow: the tokens
// the active account can send on the engine's active network (its own rows merged with the
// portfolio's, with a balance), shown at once from the prefetch tables when they hold a fresh list,
// else loaded through them, so the wallet home and the picker never load the same list twice.
// Built afresh each time the route is shown; main thread only.
#include <string>

#include <QObject>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletHost;
class WarmTokens;

class SelectTokenModel : public QObject {
    Q_OBJECT
public:
    // Loads at once; `warm` defaults to the host's tables.
    explicit SelectTokenModel(WalletHost& app, WarmTokens* warm = nullptr, QObject* parent = nullptr);

    // Placeholders until the list is in; they stay without an engine or an account.
    bool isLoading() const { return loading_; }
    const JsonArray& tokens() const { return tokens_; }

    // Opens the send form with the token, while unlocked.
    void pick(const Json& token);
    // Back to the wallet home, while unlocked.
    void back();

signals:
    void changed();

private:
    void load();

    WalletHost& app_;
    WarmTokens& warm_;
    std::string key_; // the account, chain and engine the list is for
    int generation_ = 0;
    bool loading_ = true;
    JsonArray tokens_;
};

} // namespace kovra
