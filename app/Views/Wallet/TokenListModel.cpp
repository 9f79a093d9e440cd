/*
 * Feeds the token list's rows to KeyedRowsModel and turns a row's JSON into display text when a
 * role is asked for, so no texts are stored here.
 */
#include "Views/Wallet/TokenListModel.hpp"

#include "Kit/TokenTexts.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {

void TokenListModel::setTokens(const JsonArray& tokens)
{
    std::vector<RowRef> rows;
    rows.reserve(tokens.size());
    for (const Json& token : tokens) rows.push_back({QString::fromStdString(WalletTokens::key(token)), &token});
    setRows(std::move(rows));
}

QVariant TokenListModel::data(const QModelIndex& index, int role) const
{
    const Json* token = valueAt(index);
    // No token at this index means an empty QVariant, before any text is built.
    if (!token) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return TokenTexts::of(*token).title;
    case subtitleRole: return TokenTexts::of(*token).subtitle;
    case usdRole: return TokenTexts::of(*token).usd;
    case balanceRole: return TokenTexts::of(*token).balance;
    // Roles not named here fall to the base class, which is also where roleNames() starts from.
    default: return KeyedRowsModel::data(index, role);
    }
}

QHash<int, QByteArray> TokenListModel::roleNames() const
{
    auto names = KeyedRowsModel::roleNames();
    names.insert(subtitleRole, "subtitle");
    names.insert(usdRole, "usd");
    names.insert(balanceRole, "balance");
    return names;
}

} // namespace kovra
