#pragma once
// What the explorer's portfolio and pools tabs show of loose portal payloads, and the pure
// transitions of their selection, sort and paging. Numbers that are missing or not finite read as
// 0, texts take their fallbacks, containers of another type read as empty. Pure; any thread.
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "Encoding/Json.hpp"

namespace kovra::ExplorerPanels {

// ---- Portfolio ----

// A vault's id: its "vault_id" as text, "" when missing or null.
QString vaultId(const Json& vault);
// Holds a position or a value: a finite count or value above 0.
bool isActiveVault(const Json& vault);
// The payload's active vaults in payload order; elements that are no object count as empty ones.
std::vector<Json> activeVaults(const std::optional<Json>& portfolio);
// A selection matches only a vault that has an id: a vault without one is never selected.
bool isSelected(const QString& id, const QString& selected);

struct Summary {
    QString pools;    // "Active Pools"
    QString poolsSub; // "Across 2 vaults"
    QString value;    // "Current Value"
    QString apr;      // "AVG APR"
};
Summary summary(const std::optional<Json>& portfolio, std::size_t activeVaults);

struct VaultCard {
    QString id;
    QString title;   // "strategy_name", else "Vault"
    QString subLine; // "BSC · 2 positions", "Chain · 0 positions"
    QString token;   // "deposit_token", else "USDC"
    QString value;
    QString deposited;
    QString shares;
};
VaultCard vaultCard(const Json& vault);

// Which of the panel's states shows; the texts of every state but the content.
struct PanelState {
    enum class Kind { prompt, loading, error, content, nothing } kind = Kind::prompt;
    QString title;
    QString message;
};
PanelState portfolioState(const QString& wallet, bool loading, const QString& error, std::size_t activeVaults,
                          const std::optional<Json>& transactions);

// Columns of the vault grid: as many of at least `minimum` points as fit, `spacing` apart; one at
// the least.
int gridColumns(double width, double minimum = 300, double spacing = 12);

// ---- Vault and position detail ----

struct VaultDetail {
    QString title;        // "Ultra Safe Detail"
    QString copy;         // the chain in upper case, "" without one
    QString navSubtitle;  // "30 days" / "No history"
    std::vector<double> nav;
    QString positionsSubtitle; // "2 found"
};
VaultDetail vaultDetail(const Json& vault, const Json& history, const Json& positions);

struct PositionRow {
    QString id;   // "public_id"; "" opens nothing
    QString name;
    QString age;  // "7 days · active"
    QString value;
    QString pnl;
};
std::vector<PositionRow> positionRows(const Json& positions);

struct PositionDetail {
    QString name;
    QString status; // upper case
    QString entry;
    QString current;
    QString pnl;
    QString fees;
    std::vector<double> values;
};
PositionDetail positionDetail(const Json& detail);

// ---- Pools ----

struct Mode {
    const char* value;
    const char* label;
    bool disabled;
};
const std::vector<Mode>& modes();
// "Eligible (12)", "Balanced (Coming Soon)".
QString modeLabel(const Mode& mode, const std::optional<Json>& pools);

struct Column {
    const char* key;
    const char* header;
};
const std::vector<Column>& columns();
// "TVL", "TVL ▲", "TVL ▼".
QString headerText(const Column& column, const QString& sortBy, const QString& sortDir);

// The page state the pools panel writes.
struct PoolsState {
    QString mode = QStringLiteral("all");
    QString sortBy = QStringLiteral("reported_apr_pct");
    QString sortDir = QStringLiteral("desc");
    int64_t page = 1;
    QString expanded;
    QString highlighted;
    bool operator==(const PoolsState&) const = default;
};
// A column header: another column starts ascending for texts, descending for figures; the same
// column turns around. The page stays.
PoolsState pressHeader(PoolsState state, const QString& key);
// An enabled mode selects itself on page 1; a disabled or unknown one changes nothing.
PoolsState pressMode(PoolsState state, const QString& mode);
// A row highlights itself and opens, or closes when it was open. A row without an id does nothing.
PoolsState pressRow(PoolsState state, const QString& id);
// The pager's page held within 1…total.
PoolsState requestPage(PoolsState state, int64_t page, int64_t total);

// A row's id: its "pool_address" in lower case, "" without one. Ids only match when not empty.
QString poolId(const Json& row);
bool matches(const QString& id, const QString& field);

struct PoolRow {
    QString id;
    QString pair;
    QString address; // the short address, "" without an id
    QString dex;
    QString network;
    QString tvl;
    QString volume;
    QString apr;
};
// The payload's rows in server order; elements that are no object become empty rows.
std::vector<Json> poolRecords(const std::optional<Json>& pools);
PoolRow poolRow(const Json& row);

// "meta"."page" and "total_pages", 1 when 0, not a number or out of range.
struct Paging {
    int64_t page = 1;
    int64_t total = 1;
};
Paging poolPaging(const std::optional<Json>& pools);

struct PoolDetail {
    QString subtitle; // the short address, "--" without an id
    QString token0;
    QString token1;
    QString feeTier;
    QString trades;
    QString link; // "" when the page address is no web address
    QString historySubtitle;
    std::vector<double> history;
};
PoolDetail poolDetail(const Json& row, const QString& id, const Json& history);

// One measure for the whole chart: APR when any day has one, else TVL, else volume; a day without
// it counts 0. Mixing them would chart percent and dollars on one scale.
std::vector<double> historyValues(const Json& history);

} // namespace kovra::ExplorerPanels
