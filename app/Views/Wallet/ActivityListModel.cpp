/*
 * Flattens day groups and their history records into one list, in which a day label differs from a
 * record by having the day key. setHistory lays the rows out; isDay and data test for that key
 * first, so a label is not read as a record. A record's texts are worked out anew on each read and
 * not stored in the row.
 */
#include "Views/Wallet/ActivityListModel.hpp"

#include "Kit/DateTexts.hpp"
#include "Wallet/WalletActivity.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {
namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A day row carries its label under this key, which no record has.
constexpr const char* dayKey = "__day";

} // namespace

ActivityTexts ActivityTexts::of(const Json& record)
{
    // The values follow the order of the struct's fields; all four are strings, so a swap would
    // still compile.
    return {text(WalletActivity::headline(record)), text(WalletTokens::truncate(WalletActivity::counterparty(record), 8, 6)),
            text(WalletActivity::status(record)), DateTexts::localTime(record.find("timestamp"))};
}

void ActivityListModel::setHistory(const JsonArray& records, const std::vector<WalletDates::DayGroup>& groups, int limit)
{
    std::vector<Row> rows;
    // Counts records, not labels. With a limit of 3 and two groups of two, the rows are a label,
    // two records, a label and one record, five in all. The check before each group keeps a label
    // from appearing once the limit is used up.
    int left = limit;
    for (const auto& group : groups) {
        if (left <= 0) break;
        Json day = Json::emptyObject();
        day.set(dayKey, group.label);
        // The "day:" and "tx:" prefixes keep a label's key from matching a record's.
        rows.push_back({QStringLiteral("day:") + text(group.label), std::move(day)});
        for (std::size_t item : group.items) {
            if (left-- <= 0) break;
            const Json& record = records.at(item);
            rows.push_back({QStringLiteral("tx:") + text(WalletActivity::rowId(record)), record});
        }
    }
    setRows(std::move(rows));
}

bool ActivityListModel::isDay(int row) const
{
    return value(row).find(dayKey) != nullptr;
}

QVariant ActivityListModel::data(const QModelIndex& index, int role) const
{
    const Json* row = valueAt(index);
    if (!row) return {};
    if (const Json* day = row->find(dayKey)) {
        if (role == isDayRole) return true;
        if (role == Qt::DisplayRole) return day->string() ? text(*day->string()) : QString();
        return KeyedRowsModel::data(index, role);
    }
    switch (role) {
    case isDayRole: return false;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return ActivityTexts::of(*row).title;
    case counterpartyRole: return ActivityTexts::of(*row).counterparty;
    case statusRole: return ActivityTexts::of(*row).status;
    case timeRole: return ActivityTexts::of(*row).time;
    default: return KeyedRowsModel::data(index, role);
    }
}

QHash<int, QByteArray> ActivityListModel::roleNames() const
{
    auto names = KeyedRowsModel::roleNames();
    names.insert(isDayRole, "isDay");
    names.insert(counterpartyRole, "counterparty");
    names.insert(statusRole, "status");
    names.insert(timeRole, "time");
    return names;
}

} // namespace kovra
