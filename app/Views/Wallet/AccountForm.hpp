#pragma once
// What the create-account and import-key pages share: the store call that adds an account runs on
// the pool (key derivation, the keychain, the storage key never hold the window up); afterwards
// the new account, found by its name in its type's list, becomes the application's active account
// and the page opens the wallet home.
#include <functional>
#include <string>

#include <QObject>
#include <QString>

class QThreadPool;

namespace kovra {

class AccountsPort;
class WalletHost;

namespace AccountForm {

struct Submission {
    std::function<void(AccountsPort&)> add;       // the store call; what it throws is a failure
    std::string type;                             // the list the new account is looked up in
    std::string name;                             // its trimmed name
    bool reportActivation = false;                // reports the new account (WalletHost::reportActivated)
    QString failure;                              // the "Error" alert's sentence when the store has none
};

// Runs the submission; `finished` runs on the main thread once it is over (with whether the account
// was added), while `page` lives. The
// outcome reaches the application even when the page has gone by then. Without the accounts port
// (no storage) nothing is stored and the wallet home opens at once.
void submit(WalletHost& app, QObject* page, Submission submission, std::function<void(bool added)> finished,
            QThreadPool* pool = nullptr);

// The page's way back and forward, only while the wallet is unlocked.
void open(WalletHost& app, const QString& path);

} // namespace AccountForm
} // namespace kovra
