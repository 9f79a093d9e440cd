#pragma once
// One account of the account list: a card (outlined in orange for the active account) holding the
// account's identity as a button (avatar letter, name, "Selected" badge, shortened address), the
// small "Edit", "Copy" and "Delete" buttons, and a context menu with the same actions and hiding.
#include <QAbstractButton>
#include <QWidget>

#include "Accounts/WalletAccount.hpp"

class QLabel;
class QMenu;

namespace kovra {

class Button;

class AccountRow : public QWidget {
    Q_OBJECT
public:
    AccountRow(const WalletAccount& account, bool active, bool hidden, QWidget* parent = nullptr);

    const WalletAccount& account() const { return account_; }
    bool isActive() const { return active_; }
    QAbstractButton* identity() const { return identity_; }
    Button* editButton() const { return edit_; }
    Button* copyButton() const { return copy_; }
    Button* deleteButton() const { return delete_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* addressLabel() const { return address_; }
    // The context menu: "Edit Account Name", "Copy Address", "Hide Wallet" or "Unhide Wallet",
    // "Delete Wallet".
    QMenu* menu() const { return menu_; }

    // The avatar's letter: the name's first character, upper-cased.
    static QString initial(const QString& name);

signals:
    void selectRequested();
    void editRequested();
    void copyRequested();
    void hideRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    WalletAccount account_;
    bool active_;
    QAbstractButton* identity_;
    QLabel* name_;
    QLabel* address_;
    Button* edit_;
    Button* copy_;
    Button* delete_;
    QMenu* menu_;
};

} // namespace kovra
