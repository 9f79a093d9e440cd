#pragma once
// The account list's rules ("/wallet/accounts"): every account of the wallet in display order (EVM,
// Ulvar, then Solana, each list as stored), the search and the hidden filter, switching the active
// account (back to where the list was opened from), copying an address, and renaming, hiding and
// deleting an account. Built afresh each time the route is shown; main thread only.
//
// Every store call runs on the pool, one change at a time; a change ends with a fresh read of the
// accounts and the hidden list, so the list shows what the store holds, after a failure too.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "Accounts/AccountInfo.hpp"
#include "App/KeyedTask.hpp"

class QThreadPool;

namespace kovra {

class AccountsPort;
class WalletHost;

// The identifiable wrapper the rename sheet is presented for: one account, known by its public key.
struct IdentifiedAccount {
    AccountInfo account;
    const std::string& id() const { return account.publicKey; }
    bool operator==(const IdentifiedAccount& other) const { return id() == other.id(); }
};

class WalletListModel : public QObject {
    Q_OBJECT
public:
    // Reads the accounts at once.
    explicit WalletListModel(WalletHost& host, QThreadPool* pool = nullptr, QObject* parent = nullptr);

    // Screen state.
    const std::vector<AccountInfo>& wallets() const { return wallets_; }
    const std::vector<std::string>& hidden() const { return hidden_; }
    bool isLoading() const { return loading_; }
    // Why the accounts could not be read ("" when they were): the list then says so and offers to
    // read again, instead of showing an empty wallet.
    QString loadError() const { return loadError_; }
    // A change (switch, rename, hide, delete) is under way; others wait for it.
    bool isBusy() const { return busy_; }
    QString search() const { return search_; }
    void setSearch(const QString& text);
    bool showsHidden() const { return showHidden_; }
    void toggleShowHidden();
    const std::optional<IdentifiedAccount>& renaming() const { return renaming_; }
    QString renameValue() const { return renameValue_; }
    void setRenameValue(const QString& text);
    const std::optional<AccountInfo>& deleting() const { return deleting_; }

    // Derived values.
    // The route state's "returnTo" when it is a text, else "/wallet".
    QString returnTo() const { return returnTo_; }
    std::vector<AccountInfo> visible() const;
    bool isHidden(const AccountInfo& account) const;
    // The active account's row: its list and its key (an EVM account and the Ulvar account of the
    // same key share the address, and only one of them is active).
    bool isActive(const AccountInfo& account) const;
    // Why the account cannot be deleted ("" when it can): the only account of the device stays, as
    // nothing would be left to be active. The row shows this instead of offering Delete.
    QString deleteRefusal(const AccountInfo& account) const;
    // "Save" of the rename sheet: the name trimmed of spaces and tabs is not empty.
    bool canSave() const;
    QString deleteMessage() const;

    // The accounts shown: with `showHidden` only the hidden ones, else only the others; the search
    // (not trimmed) is found in the name or the public key, ignoring letter case.
    static std::vector<AccountInfo> filter(const std::vector<AccountInfo>& wallets, const std::vector<std::string>& hidden,
                                             const QString& search, bool showHidden);
    // The address as a row shows it: its first 8 and last 6 characters.
    static QString shortAddress(const std::string& publicKey);

    // Actions.
    void load();
    // Makes the account the active one, then opens returnTo().
    void select(const AccountInfo& account);
    // Puts the whole address on the clipboard and raises "Copied".
    void copy(const QString& address);
    void toggleHidden(const AccountInfo& account);
    void startRename(const AccountInfo& account);
    void cancelRename();
    void rename();
    // Asks to confirm the deletion; nothing when the account cannot be deleted.
    void startDelete(const AccountInfo& account);
    void cancelDelete();
    // Deletes the account of the confirmation.
    void confirmDelete();
    // The title's back arrow: always the wallet home.
    void back();

    // What the view gives: the clipboard.
    std::function<void(const QString&)> copyText;

signals:
    void changed();

private:
    struct Snapshot;
    struct Outcome;

    // Runs a change on the pool, then reads the store; `applied` gets the outcome on the main
    // thread after the fresh list is in.
    void change(std::function<void(Outcome&)> work, std::function<void(Outcome&)> applied);
    static Snapshot snapshotOf(const AccountsPort& accounts);
    void apply(Snapshot snapshot);
    void navigate(const QString& path);

    WalletHost& host_;
    KeyedTask read_;
    KeyedTask change_;
    QString returnTo_;

    std::vector<AccountInfo> wallets_;
    std::vector<std::string> hidden_;
    bool loading_ = true;
    QString loadError_;
    bool busy_ = false;
    QString search_;
    bool showHidden_ = false;
    std::optional<IdentifiedAccount> renaming_;
    QString renameValue_;
    std::optional<AccountInfo> deleting_;
};

} // namespace kovra
