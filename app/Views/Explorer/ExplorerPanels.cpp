/*
 * Turns the portal's JSON into the texts, rows and number series that the explorer's panels draw,
 * and works out the pools table's next state after a press. The small readers at the top absorb
 * missing members and values of the wrong shape, so the builders below can name a key and a
 * fallback without checking first. The press functions take a PoolsState by value and return the
 * changed copy. Rows are tied to the selection by the ids of vaultId() and poolId(), which may be
 * empty.
 */
#include "Views/Explorer/ExplorerPanels.hpp"

#include <algorithm>
#include <cmath>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Kit/Portal/PortalFormat.hpp"
#include "Vantri/ExplorerFormat.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::ExplorerPanels {
namespace {

// JS::coalesce() takes pointers, so the empty fallback has to exist as an object to point at.
const Json emptyText{std::string()};

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// A record that is not an object gives nullptr just like a missing key, so callers handle both in
// one way.
const Json* member(const Json& record, const char* key)
{
    return record.isObject() ? record.find(key) : nullptr;
}

double numberOf(const Json& record, const char* key)
{
    return JS::finite(member(record, key));
}

QString usdOf(const Json& record, const char* key)
{
    return text(VantriData::usd(numberOf(record, key)));
}

// The member as text when truthy, else the fallback.
QString truthyOr(const Json& record, const char* key, const char* fallback)
{
    // Falsy covers more than missing: an empty string or a 0 gives the fallback too, unlike in
    // presentOr().
    const Json* value = member(record, key);
    return JS::truthy(value) ? text(JS::string(value)) : QString::fromUtf8(fallback);
}

// The member as text when present and not null, else the fallback.
QString presentOr(const Json& record, const char* key, const char* fallback)
{
    // Only a missing or null member falls back here; an empty string stays empty and a 0 reads
    // "0".
    const Json fallbackValue{std::string(fallback)};
    return text(JS::string(JS::coalesce({member(record, key), &fallbackValue})));
}

Json objectOrEmpty(const Json* value)
{
    return value && value->isObject() ? *value : Json::emptyObject();
}

std::vector<Json> records(const Json* list)
{
    std::vector<Json> out;
    if (!list || !list->array()) return out;
    // An item that is not an object becomes an empty record instead of being left out, so the
    // result keeps the list's length and order.
    for (const Json& item : *list->array()) out.push_back(item.isObject() ? item : Json::emptyObject());
    return out;
}

// A paging figure: 1 when 0, not a number or beyond what a whole number holds, else cut toward 0.
int64_t pagingFigure(const Json* value)
{
    const double number = JS::number(value);
    // The bound lies just under 2^63, about 9.22e18, beyond which the cast to int64_t would be
    // undefined. 2.9 gives 2, and a text that is no number gives 1.
    if (!std::isfinite(number) || number == 0 || std::abs(number) >= 9.2e18) return 1;
    return static_cast<int64_t>(number);
}

std::vector<double> series(const Json& list, const char* key)
{
    std::vector<double> out;
    if (!list.array()) return out;
    // A point without the key still adds a value, so the series keeps one entry for each point.
    for (const Json& point : *list.array()) out.push_back(numberOf(point, key));
    return out;
}

} // namespace

QString vaultId(const Json& vault)
{
    return text(JS::string(JS::coalesce({member(vault, "vault_id"), &emptyText})));
}

// Either figure is enough: a vault with no positions but a value of 12.5 is active. The finite
// tests keep an infinite figure from counting, and NaN from a missing member fails them too.
bool isActiveVault(const Json& vault)
{
    const double count = JS::number(member(vault, "user_position_count"));
    const double value = JS::number(member(vault, "user_value_usd"));
    return (std::isfinite(count) && count > 0) || (std::isfinite(value) && value > 0);
}

std::vector<Json> activeVaults(const std::optional<Json>& portfolio)
{
    std::vector<Json> out;
    if (!portfolio) return out;
    // records() returns copies, so moving the vaults out of it leaves the portfolio untouched.
    for (Json& vault : records(member(*portfolio, "vaults")))
        if (isActiveVault(vault)) out.push_back(std::move(vault));
    return out;
}

bool isSelected(const QString& id, const QString& selected)
{
    // Without the empty test, a vault that has no id would look selected whenever nothing is.
    return !id.isEmpty() && id == selected;
}

Summary summary(const std::optional<Json>& portfolio, std::size_t activeVaults)
{
    const Json wallet = objectOrEmpty(portfolio ? member(*portfolio, "wallet_summary") : nullptr);
    Summary out;
    out.pools = text(Units::jsString(numberOf(wallet, "pool_count")));
    // The count comes from the caller, not from the summary: 1 reads "Across 1 vault", 0 and 2
    // take the plural.
    out.poolsSub = QStringLiteral("Across %1 vault%2").arg(activeVaults).arg(activeVaults == 1 ? "" : "s");
    // The holdings total wins whenever it is present and not null, even at 0; the current value
    // only fills in for it.
    const double value = JS::finite(JS::coalesce({member(wallet, "total_holdings_usdt"), member(wallet, "total_current_value_usdt")}));
    out.value = text(VantriData::usd(value));
    out.apr = text(WalletTokens::fixed(numberOf(wallet, "weighted_apr_pct"), 2)) + QLatin1Char('%');
    return out;
}

VaultCard vaultCard(const Json& vault)
{
    VaultCard out;
    out.id = vaultId(vault);
    out.title = truthyOr(vault, "strategy_name", "Vault");
    QString chain = text(TextCase::upper(JS::string(JS::coalesce({member(vault, "chain"), &emptyText}))));
    if (chain.isEmpty()) chain = QStringLiteral("Chain");
    out.subLine = chain + QStringLiteral(" \u00B7 ") + text(Units::jsString(numberOf(vault, "user_position_count"))) +
                  QStringLiteral(" positions");
    out.token = truthyOr(vault, "deposit_token", "USDC");
    out.value = usdOf(vault, "user_value_usd");
    out.deposited = usdOf(vault, "user_deposited_usd");
    out.shares = text(ExplorerFormat::compact(numberOf(vault, "user_shares")));
    return out;
}

// The first case that applies wins: without a wallet neither loading nor an error shows, and a
// running load hides an earlier error. Content needs an active vault or at least one transaction,
// so a wallet that has left its vaults still shows its history.
PanelState portfolioState(const QString& wallet, bool loading, const QString& error, std::size_t activeVaults,
                          const std::optional<Json>& transactions)
{
    using Kind = PanelState::Kind;
    if (wallet.isEmpty())
        return {Kind::prompt, QStringLiteral("Enter your wallet address to view your portfolio"),
                QStringLiteral("Use the universal search bar above to connect a wallet. Once a wallet is set, we\u2019ll "
                               "show your live portfolio totals and on-chain transaction history.")};
    if (loading) return {Kind::loading, QStringLiteral("Portfolio"), QStringLiteral("Loading wallet portfolio\u2026")};
    if (!error.isEmpty()) return {Kind::error, QStringLiteral("Portfolio unavailable"), error};
    const Json* list = transactions ? member(*transactions, "transactions") : nullptr;
    const bool anyTransaction = list && list->array() && !list->array()->empty();
    if (activeVaults > 0 || anyTransaction) return {Kind::content, {}, {}};
    return {Kind::nothing, QStringLiteral("No portfolio activity yet"),
            QStringLiteral("We found the wallet, but there is no Explorer portfolio or transaction history attached to it yet.")};
}

int gridColumns(double width, double minimum, double spacing)
{
    // Written as a negation so that a NaN width gives 1 column too; `width <= 0` would let it
    // through.
    if (!(width > 0) || minimum <= 0) return 1;
    // The last column has no gap after it, hence the spacing added to the width. With minimum 200
    // and spacing 10, a width of 620 gives 630 / 210 = 3 columns, while 619 falls just short and
    // gives 2.
    return std::max(1, static_cast<int>(std::floor((width + spacing) / (minimum + spacing))));
}

VaultDetail vaultDetail(const Json& vault, const Json& history, const Json& positions)
{
    VaultDetail out;
    out.title = truthyOr(vault, "strategy_name", "Vault") + QStringLiteral(" Detail");
    out.copy = text(TextCase::upper(JS::string(JS::coalesce({member(vault, "chain"), &emptyText}))));
    const bool anyHistory = history.array() && !history.array()->empty();
    out.navSubtitle = anyHistory ? QStringLiteral("30 days") : QStringLiteral("No history");
    out.nav = series(history, "total_value_usd");
    // Anything but a list counts as no positions and reads "0 found".
    const std::size_t count = positions.array() ? positions.array()->size() : 0;
    out.positionsSubtitle = QStringLiteral("%1 found").arg(count);
    return out;
}

namespace {

QString positionName(const Json& record)
{
    const Json fallback{std::string("Position")};
    // Falsy names are passed over, not only missing ones: an empty position_name gives way to
    // strategy_name, and "Position" stands when both are blank.
    return text(JS::string(JS::logicalOr({member(record, "position_name"), member(record, "strategy_name"), &fallback})));
}

} // namespace

std::vector<PositionRow> positionRows(const Json& positions)
{
    std::vector<PositionRow> out;
    // An item that is not an object still makes a row, with an empty id, the name "Position" and
    // the status "active".
    for (const Json& record : records(&positions)) {
        PositionRow row;
        row.id = text(JS::string(JS::coalesce({member(record, "public_id"), &emptyText})));
        row.name = positionName(record);
        row.age = text(Units::jsString(numberOf(record, "duration_days"))) + QStringLiteral(" days \u00B7 ") +
                  presentOr(record, "status", "active");
        row.value = usdOf(record, "current_value_usd");
        row.pnl = usdOf(record, "pnl_usd");
        out.push_back(std::move(row));
    }
    return out;
}

PositionDetail positionDetail(const Json& detail)
{
    PositionDetail out;
    out.name = positionName(detail);
    out.status = text(TextCase::upper(presentOr(detail, "status", "active").toStdString()));
    out.entry = usdOf(detail, "deposit_amount_usd");
    out.current = usdOf(detail, "current_value_usd");
    out.pnl = usdOf(detail, "pnl_usd");
    out.fees = usdOf(detail, "fees_earned_usd");
    const Json* snapshots = member(detail, "snapshots");
    // Without a list of snapshots the values stay empty, while the figures above are still filled.
    if (snapshots && snapshots->array()) out.values = series(*snapshots, "value_usd");
    return out;
}

// Each value serves twice: pressMode() stores it as the state's mode, and modeLabel() looks it up
// among the payload's counts. Renaming one here breaks both.
const std::vector<Mode>& modes()
{
    static const std::vector<Mode> all = {{"all", "Eligible", false},
                                          {"ultra_safe", "Ultra Safe", false},
                                          {"capital_safe", "Capital Safe", false},
                                          {"balanced", "Balanced", true},
                                          {"performance", "Performance", true}};
    return all;
}

QString modeLabel(const Mode& mode, const std::optional<Json>& pools)
{
    const QString label = QString::fromLatin1(mode.label);
    // A disabled mode shows no count, even if the payload has one.
    if (mode.disabled) return label + QStringLiteral(" (Coming Soon)");
    const Json counts = objectOrEmpty(pools ? member(*pools, "counts") : nullptr);
    return label + QStringLiteral(" (") + text(Units::jsString(numberOf(counts, mode.value))) + QLatin1Char(')');
}

// The keys are what PoolsState::sortBy holds. pressHeader() names the text columns among them
// again, so a new text column has to be added there as well.
const std::vector<Column>& columns()
{
    static const std::vector<Column> all = {{"pair", "Pair"},   {"dex", "DEX"},
                                            {"network", "Network"}, {"tvl_usd", "TVL"},
                                            {"volume_24h_usd", "Volume 24h"}, {"reported_apr_pct", "APR %"}};
    return all;
}

QString headerText(const Column& column, const QString& sortBy, const QString& sortDir)
{
    const QString header = QString::fromLatin1(column.header);
    if (sortBy != QLatin1String(column.key)) return header;
    // Only "asc" points up; any other direction gets the arrow down.
    return header + (sortDir == QLatin1String("asc") ? QStringLiteral(" \u25B2") : QStringLiteral(" \u25BC"));
}

// Pressing the sorted column flips its direction; another column starts with its own, text from A
// upwards and figures from the largest. From tvl_usd "desc", pressing tvl_usd gives "asc", and
// pressing pair then gives pair "asc". The page is left as it is.
PoolsState pressHeader(PoolsState state, const QString& key)
{
    if (key == state.sortBy) {
        state.sortDir = state.sortDir == QLatin1String("desc") ? QStringLiteral("asc") : QStringLiteral("desc");
        return state;
    }
    state.sortBy = key;
    const bool text = key == QLatin1String("pair") || key == QLatin1String("dex") || key == QLatin1String("network");
    state.sortDir = text ? QStringLiteral("asc") : QStringLiteral("desc");
    return state;
}

// An unknown or disabled mode changes nothing. An accepted one goes back to page 1, even when it
// is the current mode, since the former page number belongs to another list.
PoolsState pressMode(PoolsState state, const QString& mode)
{
    for (const Mode& entry : modes()) {
        if (mode != QLatin1String(entry.value)) continue;
        if (entry.disabled) return state;
        state.mode = mode;
        state.page = 1;
        return state;
    }
    return state;
}

PoolsState pressRow(PoolsState state, const QString& id)
{
    if (id.isEmpty()) return state;
    state.highlighted = id;
    // A second press on the open row closes it, but the row stays highlighted. Only one row is
    // open at a time, as a press on another replaces the id.
    state.expanded = state.expanded == id ? QString() : id;
    return state;
}

PoolsState requestPage(PoolsState state, int64_t page, int64_t total)
{
    // std::clamp needs its upper bound not below the lower one, hence at least 1 for the total: a
    // total of 0 gives page 1, and page 9 of 4 gives 4.
    state.page = std::clamp<int64_t>(page, 1, std::max<int64_t>(1, total));
    return state;
}

QString poolId(const Json& row)
{
    // In lower case, like the address a search reveals, so the two can be compared as plain text
    // in matches().
    return text(TextCase::lower(JS::string(JS::coalesce({member(row, "pool_address"), &emptyText}))));
}

bool matches(const QString& id, const QString& field)
{
    return !id.isEmpty() && id == field;
}

std::vector<Json> poolRecords(const std::optional<Json>& pools)
{
    return pools ? records(member(*pools, "pools")) : std::vector<Json>();
}

PoolRow poolRow(const Json& row)
{
    PoolRow out;
    out.id = poolId(row);
    out.pair = truthyOr(row, "pair", "Pool");
    // A row without an address shows nothing here, so the shortener is not given an empty text.
    out.address = out.id.isEmpty() ? QString() : text(VantriData::address(out.id.toStdString()));
    out.dex = truthyOr(row, "dex", "--");
    out.network = presentOr(row, "network", "--");
    out.tvl = usdOf(row, "tvl_usd");
    out.volume = usdOf(row, "volume_24h_usd");
    out.apr = text(WalletTokens::fixed(numberOf(row, "reported_apr_pct"), 1)) + QLatin1Char('%');
    return out;
}

// Without a payload or its meta both figures read 1, so the pager shows a single page.
Paging poolPaging(const std::optional<Json>& pools)
{
    const Json meta = objectOrEmpty(pools ? member(*pools, "meta") : nullptr);
    return {pagingFigure(member(meta, "page")), pagingFigure(member(meta, "total_pages"))};
}

PoolDetail poolDetail(const Json& row, const QString& id, const Json& history)
{
    PoolDetail out;
    out.subtitle = id.isEmpty() ? QStringLiteral("--") : text(VantriData::address(id.toStdString()));
    out.token0 = presentOr(row, "token0_address", "--");
    out.token1 = presentOr(row, "token1_address", "--");
    out.feeTier = presentOr(row, "fee_tier", "--");
    out.trades = PortalFormat::groupedInteger(numberOf(row, "trades_24h"));
    const Json* link = member(row, "gecko_terminal_url");
    // Only a whole web address opens: anything else the portal sends shows no button.
    if (JS::truthy(link) && WalletTokens::isWebLink(JS::string(link))) out.link = text(JS::string(link));
    const bool anyHistory = history.array() && !history.array()->empty();
    out.historySubtitle = anyHistory ? QStringLiteral("30 days") : QStringLiteral("No history");
    out.history = historyValues(history);
    return out;
}

// One measure serves the whole series, so that values of different scales are never mixed: the
// first with a truthy value on some day. If each apr_pct is 0 and one tvl_usd is 5, the TVL of all
// days is drawn, including the days where it is 0.
std::vector<double> historyValues(const Json& history)
{
    const std::vector<Json> days = records(&history);
    for (const char* measure : {"apr_pct", "tvl_usd", "volume_24h_usd"}) {
        const bool present = std::any_of(days.begin(), days.end(), [&](const Json& day) { return JS::truthy(member(day, measure)); });
        if (present) return series(history, measure);
    }
    // With no measure to draw, each day still gets a point at 0: three days give a flat line of
    // three, an empty history gives no points.
    return std::vector<double>(days.size(), 0.0);
}

} // namespace kovra::ExplorerPanels
