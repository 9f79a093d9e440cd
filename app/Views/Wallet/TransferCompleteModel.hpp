#pragma once
// The transfer result's rules ("/wallet/transfer-complete"): what the send screen handed over in the
// route state (amount, token, recipient, hash, explorer base, and whether the network had not yet
// confirmed it), its texts, its copy menus' explorer links and the explorer button. It loads
// nothing. A broadcast that is not confirmed yet reads "Transfer Pending", never as a failure.
#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "Encoding/Json.hpp"

namespace kovra {

class WalletHost;

class TransferCompleteModel : public QObject {
    Q_OBJECT
public:
    explicit TransferCompleteModel(WalletHost& host, QObject* parent = nullptr);

    // A hash, a recipient, an amount and a token were handed over.
    bool isComplete() const;
    bool isPending() const { return pending_; }

    QString title() const;      // "Transfer Complete" or "Transfer Pending"
    QString note() const;       // what a pending transfer means; "" when confirmed
    QString amountText() const; // "0.500000 ETH"
    QString approxValue() const;
    // What the transfer paid to create the recipient's token account, and that with the fee;
    // "" when it created none.
    const QString& accountCreation() const { return accountCreation_; }
    const QString& totalCost() const { return totalCost_; }
    const QString& recipient() const { return recipient_; }
    const QString& hash() const { return hash_; }
    QString recipientShort() const; // 12 + 8 characters
    QString hashShort() const;      // 12 + 10
    // The copy menus' explorer links; "" when there is no web link to offer.
    QString recipientExplorerURL() const;
    QString hashExplorerURL() const;
    // "View on Explorer": the explorer base with the hash appended as it stands, only as a web link.
    QString explorerButtonURL() const;
    bool showsExplorerButton() const { return !explorerButtonURL().isEmpty(); }

    void openExplorer();
    // Back to the wallet home, while unlocked.
    void back();

    // What the view gives: the browser.
    std::function<void(const QString&)> openLink;

signals:
    void changed();

private:
    WalletHost& host_;
    QString hash_;
    QString recipient_;
    QString amount_;
    QString explorer_;
    QString accountCreation_;
    QString totalCost_;
    std::optional<Json> token_;
    bool pending_ = false;
};

} // namespace kovra
