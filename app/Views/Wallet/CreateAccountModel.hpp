#pragma once
// The create-account page's rules ("/wallet/create-account"): a new account derived from the
// wallet's recovery phrase under the name the user types, stored on the pool, then made the
// active account before the wallet home opens. EVM unless the user picks another type: the
// phrase's Ulvar and Solana accounts, once deleted, are made again here. Main thread only.
#include <string_view>

#include <QObject>
#include <QString>
#include <QStringList>

class QThreadPool;

namespace kovra {

class WalletHost;

class CreateAccountModel : public QObject {
    Q_OBJECT
public:
    explicit CreateAccountModel(WalletHost& host, QThreadPool* pool = nullptr, QObject* parent = nullptr);

    // The account types offered, in the picker's order, and their titles.
    static QStringList typeTitles();
    int typeIndex() const { return typeIndex_; }
    void setTypeIndex(int index);
    std::string_view type() const;

    QString name() const { return name_; }
    void setName(const QString& name);
    bool isLoading() const { return loading_; }
    // The name trimmed of spaces and tabs is not empty, and nothing runs.
    bool canSubmit() const;
    // "Create Account", or "Creating Account..." while the account is made.
    QString buttonTitle() const;

    void submit();
    // Back to the account list.
    void back();

signals:
    void changed();

private:
    WalletHost& host_;
    QThreadPool* pool_;
    int typeIndex_ = 0;
    QString name_;
    bool loading_ = false;
};

} // namespace kovra
