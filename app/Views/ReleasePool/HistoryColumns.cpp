/*
 * Turns rows of the programme's histories into table cells. Small factories pair a header with a
 * function that reads one key of a row and formats it, and each column set is a list of such
 * pairs. A row that is no object, or lacks the key, reaches the formatters as a null pointer. The
 * sets are built at first use and shared from then on.
 */
#include "Views/ReleasePool/HistoryColumns.hpp"

#include "Encoding/JS.hpp"
#include "Tesmo/TesmoData.hpp"

namespace kovra {

QString rawValue(ViewAllKind kind)
{
    switch (kind) {
    case ViewAllKind::staked: return "staked";
    case ViewAllKind::sold: return "sold";
    case ViewAllKind::stakes: return "stakes";
    case ViewAllKind::claims: return "claims";
    case ViewAllKind::releases: return "releases";
    }
    // Reached only by a value outside the enumeration; the result is then a null string.
    return {};
}

namespace HistoryColumns {

namespace {

// The pointer refers into the row, so it must be used before the row goes away.
const Json* raw(const Json& row, std::string_view key) { return row.isObject() ? row.find(key) : nullptr; }

// The value's text; missing or null gives the empty text.
std::string text(const Json& row, std::string_view key)
{
    static const Json empty("");
    return JS::string(JS::coalesce({raw(row, key), &empty}));
}

// The lambda keeps the key's pointer, not its characters: pass string literals here, since the
// column sets live until the program ends.
Column plain(const char* header, const char* key)
{
    return {header, [key](const Json& row) { return text(row, key); }};
}

Column shortText(const char* header, const char* key)
{
    return {header, [key](const Json& row) { return TesmoData::shortAddress(text(row, key)); }};
}

Column ulvar(const char* header, const char* key)
{
    return {header, [key](const Json& row) { return TesmoData::ulvar(raw(row, key), 2); }};
}

Column usd(const char* header, const char* key)
{
    return {header, [key](const Json& row) { return TesmoData::usd(raw(row, key), 2); }};
}

// A sale is dated by its release, else by its transaction.
Column releaseDate()
{
    return {"Date", [](const Json& row) {
                return TesmoData::dateDMY(JS::logicalOr({raw(row, "releasedAt"), raw(row, "txDate")}));
            }};
}

} // namespace

const Columns& stake()
{
    // The order of the entries is the order of the columns.
    static const Columns columns{shortText("Wallet", "userAddress"), plain("Category", "category"),
                                 plain("Phase", "phase"), ulvar("Amount", "value"),
                                 {"Date", [](const Json& row) { return TesmoData::dateDMY(raw(row, "stakedAt")); }}};
    return columns;
}

const Columns& release()
{
    static const Columns columns{
        plain("DEX", "dexName"), ulvar("Ulvar Sold", "value"),
        {"Reward", [](const Json& row) { return TesmoData::amount(raw(row, "rewardValue"), 4); }},
        usd("USD", "usdRewardValue"), releaseDate()};
    return columns;
}

const Columns& myStake()
{
    static const Columns columns{plain("Category", "category"), plain("Phase", "phase"), ulvar("Amount", "value"),
                                 shortText("Tx", "txHash")};
    return columns;
}

const Columns& myRelease()
{
    static const Columns columns{plain("DEX", "dexName"), ulvar("Ulvar Sold", "value"), usd("USD", "usdRewardValue")};
    return columns;
}

const Columns& claim()
{
    // Status is worded from a flag: a truthy isDistributed reads "Distributed", anything else
    // "Pending".
    static const Columns columns{
        {"Status", [](const Json& row) { return std::string(JS::truthy(raw(row, "isDistributed")) ? "Distributed" : "Pending"); }},
        usd("Reward", "rewardInUSD"), shortText("Tx", "txHash")};
    return columns;
}

} // namespace HistoryColumns
} // namespace kovra
