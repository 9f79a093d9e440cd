#pragma once
// The wallet home's activity rows: a day label, then that day's records, newest first, up to the
// number of records shown. Records are keyed by their hash, else their id, and day labels by their
// text, so a history read that brings one new record inserts one row.
#include <vector>

#include "Kit/KeyedRowsModel.hpp"
#include "Wallet/WalletDates.hpp"

namespace kovra {

// What one record's row says: its type and the other side on the left, status and time on the right.
struct ActivityTexts {
    QString title;
    QString counterparty;
    QString status;
    QString time;

    static ActivityTexts of(const Json& record);
};

class ActivityListModel : public KeyedRowsModel {
public:
    enum Role { isDayRole = KeyedRowsModel::firstCustomRole, counterpartyRole, statusRole, timeRole };

    using KeyedRowsModel::KeyedRowsModel;

    // The groups' records (indices into `records`), at most `limit` of them, each group under its label.
    void setHistory(const JsonArray& records, const std::vector<WalletDates::DayGroup>& groups, int limit);

    bool isDay(int row) const;
    // Qt::DisplayRole: a day's label or a record's title; Qt::AccessibleTextRole: the record's title.
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

} // namespace kovra
