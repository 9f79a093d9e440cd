/*
 * Turns the accounts a WalletListModel shows into keyed JSON rows and reads them back. setAccounts
 * writes an account's fields and its marks into one row, and account(), the mark getters and
 * data() look them up under the same names, so a name changed on the writing side must change on
 * the reading side too. A field that is missing or of another type reads as false, an empty string
 * or zero instead of failing.
 */
#include "Views/Wallet/AccountListModel.hpp"

#include "Views/Wallet/WalletListModel.hpp"

namespace kovra {
namespace {

// The marks share one object with the account's own fields, so their names must differ from
// "type", "icon" and the rest.
constexpr const char* activeMark = "active";
constexpr const char* hiddenMark = "hidden";
constexpr const char* refusalMark = "deleteRefusal";

bool mark(const Json& row, const char* name)
{
    const Json* value = row.find(name);
    return value && value->boolean().value_or(false);
}

QString text(const Json& row, const char* name)
{
    const Json* value = row.find(name);
    return value && value->string() ? QString::fromStdString(*value->string()) : QString();
}

} // namespace

QString AccountListModel::key(const AccountInfo& account)
{
    return QString::fromStdString(account.type + ":" + account.publicKey);
}

void AccountListModel::setAccounts(const WalletListModel& screen)
{
    std::vector<Row> rows;
    // When this is false the empty list still goes to setRows below, so accounts from an earlier
    // read do not stay on show.
    if (!screen.isLoading() && screen.loadError().isEmpty()) {
        const auto visible = screen.visible();
        rows.reserve(visible.size());
        for (const AccountInfo& account : visible) {
            // What the card shows of the account and its marks; never a private key.
            Json row = Json::emptyObject();
            row.set("publicKey", account.publicKey);
            row.set("accountName", account.accountName);
            row.set("type", account.type);
            row.set("createdAt", static_cast<long long>(account.createdAt));
            row.set("icon", account.icon);
            row.set("createdFromSeed", account.createdFromSeed);
            row.set(activeMark, screen.isActive(account));
            row.set(hiddenMark, screen.isHidden(account));
            row.set(refusalMark, screen.deleteRefusal(account).toStdString());
            rows.push_back({key(account), std::move(row)});
        }
    }
    setRows(std::move(rows));
}

// Rebuilds the account from its row, so it is as fresh as the last setAccounts. A field the row
// does not carry keeps AccountInfo's default, and `hidden` comes from the screen's mark, not from
// the field of the account that was read.
AccountInfo AccountListModel::account(int row) const
{
    const Json& record = value(row);
    AccountInfo account;
    account.publicKey = text(record, "publicKey").toStdString();
    account.accountName = text(record, "accountName").toStdString();
    account.type = text(record, "type").toStdString();
    const Json* createdAt = record.find("createdAt");
    account.createdAt = createdAt ? createdAt->exactInt64().value_or(0) : 0;
    account.icon = text(record, "icon").toStdString();
    account.createdFromSeed = mark(record, "createdFromSeed");
    account.hidden = mark(record, hiddenMark);
    return account;
}

bool AccountListModel::isActive(int row) const
{
    return mark(value(row), activeMark);
}

bool AccountListModel::isHidden(int row) const
{
    return mark(value(row), hiddenMark);
}

QString AccountListModel::deleteRefusal(int row) const
{
    return text(value(row), refusalMark);
}

QVariant AccountListModel::data(const QModelIndex& index, int role) const
{
    const Json* row = valueAt(index);
    if (!row) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return text(*row, "accountName");
    // Shortened only on the way out: the row keeps the whole key, which account() has to return.
    case addressRole: return WalletListModel::shortAddress(text(*row, "publicKey").toStdString());
    case activeRole: return mark(*row, activeMark);
    case hiddenRole: return mark(*row, hiddenMark);
    case deleteRefusalRole: return text(*row, refusalMark);
    default: return KeyedRowsModel::data(index, role);
    }
}

QHash<int, QByteArray> AccountListModel::roleNames() const
{
    auto names = KeyedRowsModel::roleNames();
    names.insert(addressRole, "address");
    names.insert(activeRole, "active");
    names.insert(hiddenRole, "hidden");
    names.insert(deleteRefusalRole, "deleteRefusal");
    return names;
}

} // namespace kovra
