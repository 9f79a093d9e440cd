#pragma once
// The transaction details page's rules: which history record it shows (the one handed over in the
// route state, else the stored one whose hash, then id, is the route's), the network it was sent
// on (by chain id among the EVM networks), and its texts and links. It only reads: nothing asks
// the chain, so a record without a status says "unknown". While it shows, it holds a watch on the
// pending transfers, and a pending record takes the status a round settled it on, as the round
// hands it over. The stored history and the network list are read once, on the pool. Main thread
// only.
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"

class QThreadPool;

namespace kovra {

class WalletHost;

class TransactionDetailsModel : public QObject {
    Q_OBJECT
public:
    // `hash` is the route's identifier, percent-decoded.
    TransactionDetailsModel(WalletHost& host, QString hash, QThreadPool* pool = nullptr, QObject* parent = nullptr);

    // Until the history and the networks are read.
    bool isLoading() const { return loading_; }
    // The record shown; none when nothing matches (the empty card).
    const std::optional<Json>& transaction() const { return record_; }

    // Texts of the shown record.
    QString status() const;      // "txStatus", else "unknown"
    QString network() const;     // the network's name, else "Unknown Network"
    QString explorer() const;    // the network's explorer prefix, "" when it has none
    QString from() const;
    QString to() const;
    QString hash() const;
    QString date() const;        // WalletDates::dateTime of "timestamp"
    // What moved ("1.5 ETH", exact); "" when the record does not say.
    QString amount() const;
    // The network fee, exact in the coin; what the page says in its place when the record holds
    // none: the fee of a pending transfer is not known yet, an older record never kept it.
    QString fee() const;
    // Amount and fee together when both are in the same coin; "" otherwise.
    QString total() const;
    QString fromShort() const;   // 10 + 8 characters
    QString toShort() const;     // 10 + 8
    QString hashShort() const;   // 12 + 10
    // The copy menus' explorer links; "" when there is no web link to offer.
    QString fromExplorerURL() const;
    QString toExplorerURL() const;
    QString hashExplorerURL() const;
    // "View on Explorer": the prefix with the hash appended as it stands, only as a web link.
    QString explorerButtonURL() const;
    bool showsExplorerButton() const { return !explorerButtonURL().isEmpty(); }
    bool showsCopyHash() const { return !hash().isEmpty(); }

    // Puts the whole hash on the clipboard and raises "Copied".
    void copyHash();
    // Opens "View on Explorer"'s link.
    void openExplorer();
    // Back to the wallet home's Activity tab, while unlocked.
    void back();

    // What the view gives: the clipboard and the browser.
    std::function<void(const QString&)> copyText;
    std::function<void(const QString&)> openLink;

    // The network of `chains` whose chain id text is the record's; none without a chain id.
    static const Json* networkOf(const JsonArray& chains, const Json& record);

signals:
    void changed();

private:
    QString field(std::string_view name) const;
    // A pending record takes the status of the same one ("id" and "hash") among those a round
    // settled; whether it did.
    bool settleFrom(const JsonArray& settled);

    WalletHost& host_;
    QString routeHash_;
    KeyedTask read_;
    std::shared_ptr<void> pendingWatch_;
    bool loading_ = true;
    std::optional<Json> record_;
    std::optional<Json> network_;
};

} // namespace kovra
