#pragma once
// The programme's paged histories: which one a sheet shows (ViewAllKind) and the five column sets,
// each cell text a plain function of one row as the server sent it.
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "Encoding/Json.hpp"

namespace kovra {

enum class ViewAllKind { staked, sold, stakes, claims, releases };

// "staked", "sold", "stakes", "claims", "releases": a sheet's id is its host's id, ":" and this.
QString rawValue(ViewAllKind kind);

namespace HistoryColumns {

struct Column {
    QString header;
    std::function<std::string(const Json& row)> render;
};
using Columns = std::vector<Column>;

// Everybody's stakes: Wallet, Category, Phase, Amount, Date.
const Columns& stake();
// Everybody's sales: DEX, Ulvar Sold, Reward, USD, Date.
const Columns& release();
// The user's stakes: Category, Phase, Amount, Tx.
const Columns& myStake();
// The user's sales: DEX, Ulvar Sold, USD.
const Columns& myRelease();
// The user's claims: Status, Reward, Tx.
const Columns& claim();

} // namespace HistoryColumns
} // namespace kovra
