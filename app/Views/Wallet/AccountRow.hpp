#pragma once
// One account of the account list: a card (outlined in orange for the active account) holding the
// account's identity as a button (avatar letter, name ending in "…" when it does not fit,
// "Selected" badge, shortened address), the small "Edit", "Copy", "Hide" (or "Unhide") and
// "Delete" buttons, and a context menu with the same actions. An account that cannot be deleted
// has Delete disabled and says why under its address.
#include <QAbstractButton>
#include <QWidget>

#include "Accounts/AccountInfo.hpp"

class QLabel;
class QMenu;

namespace kovra {

class Button;
class ElidedLabel;

class AccountRow : public QWidget {
    Q_OBJECT
public:
    struct Marks {
        bool active = false;
        bool hidden = false;
        QString deleteRefusal; // why Delete is not offered; "" when it is
    };

    AccountRow(const AccountInfo& account, const Marks& marks, QWidget* parent = nullptr);

    const AccountInfo& account() const { return account_; }
    bool isActive() const { return active_; }
    QAbstractButton* identity() const { return identity_; }
    Button* editButton() const { return edit_; }
    Button* copyButton() const { return copy_; }
    // "Hide", or "Unhide" for a hidden account.
    Button* hideButton() const { return hide_; }
    Button* deleteButton() const { return delete_; }
    ElidedLabel* nameLabel() const { return name_; }
    QLabel* addressLabel() const { return address_; }
    // The reason Delete is disabled, or none.
    QLabel* refusalLabel() const { return refusal_; }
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
    AccountInfo account_;
    bool active_;
    QAbstractButton* identity_;
    ElidedLabel* name_;
    QLabel* address_;
    QLabel* refusal_ = nullptr;
    Button* edit_;
    Button* copy_;
    Button* hide_;
    Button* delete_;
    QMenu* menu_;
};

} // namespace kovra
