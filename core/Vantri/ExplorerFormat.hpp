#pragma once
// The explorer page's rules for loose portal values: what a search input is, which tab a route
// fragment names, and the display texts of actions, dates, hashes, block-explorer links, ages,
// paging ranges, compact numbers, statuses and page counts. Pure and locale-independent; safe
// from any thread. The block-explorer prefixes are bundle settings.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::ExplorerFormat {

// The class of a search input; `text` is the trimmed input in the letter case typed.
struct Search {
    enum class Kind { transaction, address, empty, invalid };
    Kind kind = Kind::empty;
    std::string text;
    bool operator==(const Search&) const = default;
};

// "0x" (lower-case x) and 64 hex digits is a transaction, with 40 an address; nothing but white
// space is empty; anything else invalid.
Search classify(std::string_view input);

// "overview", "portfolio" or "pools" of a route fragment such as "#pools/extra", in any letter case.
std::string tab(std::string_view hash);

// "Swap", "Add Liquidity", "Remove Liquidity" for the known types; else each "_"-separated piece
// with its first letter upper-cased ("collect_fees" → "Collect Fees"); "Transaction" for none.
std::string action(std::string_view type);

// "Oct 02, 2026 09:13:00 UTC"; "—" when the text does not read as a date.
std::string timestampUTC(std::string_view date);

// The first 8 characters, "...", the last 6 (counted in code points); "—" for the empty text.
std::string shortHash(std::string_view hash);

// The chain keys with a block explorer, lower case, each with its transaction-page prefix (ending
// in "/tx/"): the bundle's "explorerChains" (chain key → EVM chain id) over the explorers of the
// bundle's EVM networks. Only https prefixes are kept.
std::map<std::string, std::string> explorers();

// The block-explorer page of a transaction: the chain's prefix ("eth"'s for a chain without one)
// and the hash. "" when the hash is not letters and digits with an optional "0x", or no prefix is
// set: a server text never becomes a path or a query of its own.
std::string txLink(std::string_view chain, std::string_view hash);

// "59s ago", "1m ago", "3h ago", "2d ago"; "0s ago" for the future; "—" for no date.
std::string relative(std::string_view date, int64_t nowMs);

// "51-100 of 120" for page 2 of 50; "0 recent" when the total is 0 or not a number.
std::string range(const Json* page, const Json* perPage, const Json* total);

// Short number texts: "999.5" → "1,000", "0.125" → "0.13", 1234 → "1K", 999,999 → "1M".
std::string compact(double value);

struct Status {
    std::string label;
    uint32_t color = 0; // 0xRRGGBB
    bool operator==(const Status&) const = default;
};
// Confirmed in green, Failed in red, anything else in amber with its first letter upper-cased
// ("Pending" for none).
Status status(std::string_view raw);

// The page count of a paged payload (null for none): its "total_pages", else "total" over
// "per_page" (50 when missing) rounded up, at least 1. A negative "total_pages" stays as given.
int64_t totalPages(const Json* payload);

// The value, or the fallback when it is zero or NaN.
double nonZero(double value, double fallback);

} // namespace kovra::ExplorerFormat
