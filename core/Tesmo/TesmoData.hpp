#pragma once
// The Tesmo programme's readers: the loose answers of the release-pool programme turned into
// numbers, texts, phases, stake slots, chart series and exchange tables, and the two choices of
// account (one signs in to the maker's backend, one signs stakes). Nothing here throws, logs or
// keeps state: missing or mistyped input gives 0, NaN, an empty list or "—". Safe from any thread.
// "Both keys" means a public key and a private key that are not empty.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Accounts/WalletAccount.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/Json.hpp"

namespace kovra {
class UlvarClient;
}

namespace kovra::TesmoData {

using Instant = std::chrono::system_clock::time_point;

// Longest number text read; a longer one reads as NaN.
inline constexpr std::size_t maxNumberText = 4096;

// ---- Numbers and texts ----

// A loose value as a finite number: absent, null, Booleans, NaN and infinities give 0; a text
// (or a list's or object's String() text) is read by parseFloat.
double num(const Json* value);
inline double num(const Json& value) { return num(&value); }
// ECMAScript parseFloat (JS::parseFloat); NaN for a text over maxNumberText bytes.
double parseFloat(std::string_view text);
// The entry the screens call for typed amounts: parseFloat.
inline double parseFloatPublic(std::string_view text) { return parseFloat(text); }

// num(value) cut toward zero to `decimals` (clamped to 0…20) fraction digits, as a plain decimal
// text ("-" only before a non-zero value): the cut works on the shortest decimal text of the
// double, so 0.29 at 2 decimals stays 0.29 where 0.29 × 100 in doubles would cut to 0.28.
std::string cutText(const Json* value, int decimals);
// The same cut, as a double.
double truncate(const Json* value, int decimals);
// en_US decimal text (grouping "," every three digits, "." as the point) of an exact decimal
// text with at least `minFraction` and at most `maxFraction` fraction digits, halves to even at
// the last digit shown; "-0" shows as "0". ICU's formatters, kept under a lock.
std::string grouped(std::string_view decimalText, int minFraction, int maxFraction);
// cutText(value, N) with exactly N fraction digits: "1,234.50".
std::string amount(const Json* value, int decimals);
// amount + " Ulvar".
std::string ulvar(const Json* value, int decimals);
// "$" + amount, a minus staying after the sign: "$-1.00".
std::string usd(const Json* value, int decimals);

// "—" for an empty text; over 12 user-perceived characters the first 6, "…" and the last 4.
std::string shortAddress(std::string_view address);
// "07-03-2025": the UTC day of a non-empty date text (a space form such as "2025-03-07 10:00:00"
// read as UTC); "—" for anything else or a text that does not read.
std::string dateDMY(const Json* value);
inline std::string dateDMY(const Json& value) { return dateDMY(&value); }

// ---- Phases and stakes ----

enum class PhaseStatus { active, completed, scheduled };
// "Active", "Completed", "Scheduled".
std::string_view rawValue(PhaseStatus status);
// Exact, case-sensitive.
std::optional<PhaseStatus> phaseStatus(std::string_view raw);

struct Category {
    double id = 0;
    std::string name;
    std::optional<Json> releasePercent; // as the server sent it
    std::optional<std::string> startAt;
    std::optional<std::string> endAt;
    // The ids as doubles (a NaN id is never equal), the name and the dates; not the percentage.
    bool operator==(const Category& other) const
    {
        return id == other.id && name == other.name && startAt == other.startAt && endAt == other.endAt;
    }
};

struct Phase {
    std::optional<Json> phase; // the phase number as the server sent it
    std::vector<Category> categories;
};

struct Slot {
    double categoryId = 0;
    std::string name; // "A", "B" or "C"
    double max = 0;   // the most that may be staked in the slot
    bool isActive = false;
    bool operator==(const Slot&) const = default;
};

struct StakedRatio {
    double staked = 0;
    double limit = 100;
    double ratio = 0; // percent, at most 100
    bool operator==(const StakedRatio&) const = default;
};

// The phase answer's list; categories may also come as a text holding the list as JSON.
std::vector<Phase> phases(const Json* value);
// By dates: Scheduled before the earliest start (or with none readable), Completed after the
// latest end when every category has one, Active otherwise. An instant equal to the start is not
// Scheduled; one equal to the end is still Active.
PhaseStatus status(const Phase& phase, Instant now);
// Positions 0, 1, 2 are Completed, Active, Scheduled whatever their dates; others go by dates.
PhaseStatus status(int index, const Phase& phase, Instant now);
// dateDMY of the earliest readable category start; "—" for none.
std::string startDate(const Phase& phase);
// Ascending id, stable; NaN ids keep their places relative to others.
std::vector<Category> sortedCategories(const Phase& phase);
bool isPillActive(const Category& category, PhaseStatus status);
// Exactly the slots A, B, C of the eligibility answer. A slot is active only when staking is
// allowed and its row's "isActive" is the JSON number 1 (not true, not "1").
std::array<Slot, 3> stakeSlots(const Json* value);
// The summary's stake against its limit (0 or unreadable reads as 100), capped at 100 percent.
StakedRatio stakedRatio(const Json* value);

// The account's Ulvar balance in coins from the node, exact (base units are 18 decimals); 0 when
// the call fails or reads 0 or NaN. Blocking.
Decimal balance(UlvarClient& client, std::string_view address);

// ---- Chart and exchanges ----

// The line of one exchange: its key as the chart answer spells it and its amounts in order.
struct Series {
    std::string dex;
    std::vector<double> values;
    bool operator==(const Series&) const = default;
};

inline constexpr std::array<std::string_view, 6> ranges{"7D", "1M", "3M", "6M", "1Y", "MAX"};
inline constexpr std::string_view defaultRange = "1Y";
inline constexpr std::array<std::string_view, 7> dexTabs{"ALL", "PANCAKESWAP", "RAYDIUM", "UNISWAP", "BITMART", "LBANK", "SWAPFEE"};
// The pie puts Uniswap before Raydium; the tabs and the sold table put Raydium first.
inline constexpr std::array<std::string_view, 6> pieOrder{"PANCAKESWAP", "UNISWAP", "RAYDIUM", "BITMART", "LBANK", "SWAPFEE"};
inline constexpr std::array<std::string_view, 6> dailyDexes{"PANCAKESWAP", "RAYDIUM", "UNISWAP", "BITMART", "LBANK", "SWAPFEE"};
// For keys without a colour of their own, by position modulo 7.
inline constexpr std::array<uint32_t, 7> fallbackColors{0xF97316, 0x38BDF8, 0xA855F7, 0x34D399, 0xFBBF24, 0xF472B6, 0x60A5FA};

// One series per key of keyOrder (the server's order) other than "date" that the data holds;
// its values read by num.
std::vector<Series> series(const Json* data, const std::vector<std::string>& keyOrder);
// The "date" list as texts (JS.string); empty when missing.
std::vector<std::string> dates(const Json* data);
// "ALL" keeps every series; another tab keeps those whose upper-cased key equals it.
std::vector<Series> visible(const std::vector<Series>& all, std::string_view tab);
// As visible, but the key is compared exactly.
std::vector<Series> filter(const std::vector<Series>& all, std::string_view tab);
// The exchange's display name; an unknown key unchanged.
std::string dexLabel(std::string_view key);
// 0xRRGGBB of the exchange, else fallbackColors[index % 7].
uint32_t dexColor(std::string_view key, std::size_t index);
// The summary's "rewards" rows summed per upper-cased "DexName".
std::map<std::string, double> soldByDex(const Json* value);

// ---- Accounts ----

// The active account when it is an EVM account with both keys, else the first EVM account with
// both keys.
std::optional<WalletAccount> authAccount(const std::optional<Wallets>& wallets);
// The active account when it is an Ulvar or EVM account with both keys (another chain's key would
// sign stakes it cannot make), else the first Ulvar account with both, else the first EVM account
// with both.
std::optional<WalletAccount> stakeAccount(const std::optional<Wallets>& wallets);

} // namespace kovra::TesmoData
