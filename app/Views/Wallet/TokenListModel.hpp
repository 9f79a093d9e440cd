#pragma once
// The wallet home's token rows, keyed by the token's identity across lists (WalletTokens::key), so
// a refresh that brings one new rate changes one row and an identical list changes nothing.
#include "Kit/KeyedRowsModel.hpp"

namespace kovra {

class TokenListModel : public KeyedRowsModel {
public:
    enum Role { subtitleRole = KeyedRowsModel::firstCustomRole, usdRole, balanceRole };

    using KeyedRowsModel::KeyedRowsModel;

    void setTokens(const JsonArray& tokens);

    // Qt::DisplayRole and Qt::AccessibleTextRole: the name, else the symbol.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kovra
