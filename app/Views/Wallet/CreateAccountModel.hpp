#pragma once
// The create-account page's rules ("/wallet/create-account"): a new EVM account derived from the
// wallet's recovery phrase under the name the user types, stored on the pool, then made the
// active account before the wallet home opens. Main thread only.
#include <QObject>
#include <QString>

class QThreadPool;

namespace kovra {

class WalletHost;

class CreateAccountModel : public QObject {
    Q_OBJECT
public:
    explicit CreateAccountModel(WalletHost& app, QThreadPool* pool = nullptr, QObject* parent = nullptr);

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
    WalletHost& app_;
    QThreadPool* pool_;
    QString name_;
    bool loading_ = false;
};

} // namespace kovra
