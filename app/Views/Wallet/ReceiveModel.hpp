#pragma once
// The receive page's rules ("/wallet/receive"): the active account's address exactly as the model
// holds it (the QR code's whole content), its network, name and explorer link, and the two copy
// actions. It loads nothing and follows the active account and network as they change.
#include <functional>

#include <QObject>
#include <QString>

namespace kovra {

class WalletHost;

class ReceiveModel : public QObject {
    Q_OBJECT
public:
    explicit ReceiveModel(WalletHost& host, QObject* parent = nullptr);

    QString address() const;       // "" without an account
    QString networkName() const;   // "Unknown Network" without an engine
    QString networkSymbol() const; // "tokens" without an engine
    QString accountName() const;   // "Wallet" when the account has no name
    QString explorerURL() const;   // the address page, or ""
    QString note() const;

    void copy();  // "Copied" / "Wallet address copied to clipboard."
    void share(); // the same copy: there is no share sheet here
    void back();

    // What the view gives: the clipboard.
    std::function<void(const QString&)> copyText;

signals:
    void changed();

private:
    void copyWith(const QString& message);

    WalletHost& host_;
};

} // namespace kovra
