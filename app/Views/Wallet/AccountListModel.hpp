#pragma once
// The account list's rows, each account known by its list and public key (an EVM account and the
// Ulvar account of the same key share the address but are two rows), with the marks its card
// shows: so a rename, hide or switch changes one row and a fresh read of the same accounts changes
// nothing. Holds no private key: the screen's accounts carry none.
#include <vector>

#include "Accounts/AccountInfo.hpp"
#include "Kit/KeyedRowsModel.hpp"

namespace kovra {

class WalletListModel;

class AccountListModel : public KeyedRowsModel {
public:
    enum Role { addressRole = KeyedRowsModel::firstCustomRole, activeRole, hiddenRole, deleteRefusalRole };

    using KeyedRowsModel::KeyedRowsModel;

    // The accounts the screen shows now, with their marks; none while it loads or failed to read.
    void setAccounts(const WalletListModel& screen);

    AccountInfo account(int row) const;
    bool isActive(int row) const;
    bool isHidden(int row) const;
    QString deleteRefusal(int row) const;

    // Qt::DisplayRole and Qt::AccessibleTextRole: the name.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString key(const AccountInfo& account);
};

} // namespace kovra
