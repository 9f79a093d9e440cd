#pragma once
// The import-key page's rules ("/wallet/import-key"): an EVM key (64 hex digits, with or without
// "0x") or a Solana key (Base58) becomes an account under the name the user types, stored on the
// pool, then made the active account before the wallet home opens.
//
// The key is held as a SecretString, never as a Qt text of the model's; the copy handed to the
// store is wiped as soon as the store call is over, the model's own once the import succeeded. It
// reaches no log line and no alert. Main thread only.
#include <string_view>

#include <QObject>
#include <QString>

#include "Base/Bytes.hpp"

class QThreadPool;

namespace kovra {

class WalletHost;

class ImportPrivateKeyModel : public QObject {
    Q_OBJECT
public:
    explicit ImportPrivateKeyModel(WalletHost& host, QThreadPool* pool = nullptr, QObject* parent = nullptr);

    QString name() const { return name_; }
    void setName(const QString& name);
    // Takes the field's text into the model's secret copy.
    void setKey(const QString& text);
    bool hasKey() const { return !key_.empty(); }
    bool isLoading() const { return loading_; }
    // Name and key, each trimmed of spaces and tabs, are not empty, and nothing runs.
    bool canSubmit() const;
    // "Import Wallet", or "Importing..." while the account is stored.
    QString buttonTitle() const;

    void submit();
    // Back to the account list.
    void back();

    // The account type of a key trimmed of white space: "EVM" for 64 hex digits, with or without
    // "0x"; "NON-EVM" (Solana) for 43 to 88 characters of the Base58 alphabet; "EVM" for anything
    // else, which the store then refuses.
    static std::string_view keyType(std::string_view key);

signals:
    void changed();

private:
    WalletHost& host_;
    QThreadPool* pool_;
    QString name_;
    SecretString key_;
    bool loading_ = false;
};

} // namespace kovra
