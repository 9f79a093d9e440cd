#pragma once
// What the explorer page shows of loose portal payloads, ready for the widgets: the headline
// figures, the transaction table with its pager, and the transaction sheet. Pure; main thread or
// any other.
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "Encoding/Json.hpp"

namespace kovra::ExplorerTexts {

// The overview's headline figures; a figure that is missing or not finite is 0.
struct Hero {
    double apr = 0;
    double pools = 0;
    double tvl = 0;
    bool operator==(const Hero&) const = default;
};
// The "hero" object of an overview payload.
Hero hero(const Json& overview);

struct HeroTexts {
    QString tvl;   // "$1,000,000.00"
    QString pools; // "1,234"
    QString apr;   // "12.35%"
};
HeroTexts heroTexts(const Hero& hero);

// One row of the transaction table.
struct Row {
    QString action;
    QString pool;
    QString network;
    QString dex;
    QString status;
    uint32_t statusColor = 0; // 0xRRGGBB
    QString date;
    QString linkLabel; // the short hash; "—" when there is no link
    QString link;      // a web address, or "" when the row has none
};

struct Table {
    std::vector<Row> rows;
    // With no rows: the message shown instead of the table and the pager.
    QString emptyMessage;
    int64_t page = 1;
    int64_t totalPages = 1;
};

inline constexpr const char* noHistory = "No transaction history available.";

// The table of a transactions payload (none: no payload yet). The page is the payload's "page"
// held within 1…its page count.
Table table(const std::optional<Json>& payload);

// "Showing 51-100 of 120", or "Loading…" while no payload is held.
QString activityTrailing(const std::optional<Json>& payload);

// The transaction sheet of a record, its ages against `nowMs`.
struct Sheet {
    QString status;
    QString chain;
    QString action;
    QString submitted;
    QString confirmed;
    QString hash;
    QString link; // the record's "block_explorer_url" when it is a web address, else ""
};
Sheet sheet(const Json& record, int64_t nowMs);

// The page of a pager request held within 1…total (a stale pager may ask past the end).
int64_t clampedPage(int64_t page, int64_t total);

} // namespace kovra::ExplorerTexts
