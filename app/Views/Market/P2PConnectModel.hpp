#pragma once
// The market's account connection page: the accounts that can sign in, the one chosen, and the
// sign-in in two steps, so nothing is signed blind: "Connect & Sign" fetches the market's
// challenge and shows what it would sign (the market, the chain, the message type and every
// field); only "Sign" signs it. After the sign-in the page shows the account's positions. Each
// request runs on a worker; an answer for an account no longer chosen, or for a page that is gone,
// is dropped. Main thread only.
#include <optional>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"
#include "P2P/P2PClient.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/MarketHost.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {

class P2PConnectModel : public QObject {
    Q_OBJECT
public:
    struct Position {
        QString where;  // "Category A · Phase 2"
        QString unsold; // "500 Ulvar unsold · "
        QString free;   // "500 Ulvar free"
    };

    static constexpr const char* signNote = "This signature signs you in. It moves no coins and approves nothing.";

    explicit P2PConnectModel(MarketHost& host, QObject* parent = nullptr);

    // The page came into view: the accounts are read, and the only one is chosen.
    void start();

    const std::vector<P2PService::Account>& accounts() const { return accounts_; }
    const std::optional<QString>& selected() const { return selected_; }
    void select(const QString& address);
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    bool canConnect() const { return selected_ && !busy_; }

    // Step one: fetches the challenge for the chosen account and shows what it signs.
    void connect();
    // What the challenge signs, while it waits for "Sign".
    bool confirming() const { return challenge_.has_value(); }
    std::vector<P2PSignedLine> signedLines() const;
    // Step two: signs the shown challenge, then reads the account's positions.
    void sign();
    // Back from the confirmation to the account list, signing nothing.
    void cancel();

    const std::optional<Json>& position() const { return position_; }
    QString positionsTitle() const;
    std::vector<Position> positions() const;

    void back();
    // "Continue": back to the page that asked for the connection, else the market's home.
    void proceed();

signals:
    void changed();

private:
    void fail(const std::exception_ptr& failure);

    QPointer<MarketHost> host_;
    KeyedTask accountsTask_;
    KeyedTask task_;
    std::vector<P2PService::Account> accounts_;
    std::optional<QString> selected_;
    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<P2PClient::Challenge> challenge_;
    std::optional<Json> position_;
    std::optional<MarketHost::Route> asker_;
};

} // namespace kovra
