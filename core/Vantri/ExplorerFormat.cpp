/*
 * Turns loosely typed portal values into texts, links and counts for display, with a fixed
 * fallback where a value is missing or cannot be read. Words are trimmed and lower-cased before
 * they are compared. Numbers pass through finiteOr and then nonZero, so infinity, NaN and zero all
 * end at the same default. Links are built from a table that explorers() derives from the bundle
 * settings on each call, and txLink checks the hash before it is joined to a prefix.
 */
#include "Vantri/ExplorerFormat.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"
#include "Settings/BundleNetworks.hpp"
#include "Settings/BundleSettings.hpp"
#include "Vantri/VantriTexts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::ExplorerFormat {
namespace {

constexpr std::string_view emDash = "\u2014";

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> actionLabels{{
    {"swap", "Swap"},
    {"mint", "Add Liquidity"},
    {"burn", "Remove Liquidity"},
}};

constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isAsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "0x" and exactly `digits` hex digits.
bool isHex(std::string_view text, std::size_t digits)
{
    return text.size() == digits + 2 && text.substr(0, 2) == "0x" &&
           std::all_of(text.begin() + 2, text.end(), isHexDigit);
}

// A hash that may stand as the last path segment of an explorer page: letters and digits, with an
// optional "0x" prefix.
bool isLinkableHash(std::string_view hash)
{
    // Without this step a bare "0x" would pass, as both of its characters are letters or digits.
    // With it nothing is left, and the hash is refused.
    if (hash.substr(0, 2) == "0x") hash.remove_prefix(2);
    return !hash.empty() && std::all_of(hash.begin(), hash.end(), isAsciiAlnum);
}

std::string twoDigits(unsigned value)
{
    std::string out = std::to_string(value);
    return value < 10 ? "0" + out : out;
}

// A count kept inside int64_t whatever the double holds.
int64_t clampedWhole(double value)
{
    // Just under the int64_t maximum of about 9.223e18, so the cast stays in range even for an
    // infinite value. NaN would pass through the clamp, so callers must rule it out first.
    constexpr double limit = 9.2e18;
    return static_cast<int64_t>(std::clamp(std::trunc(value), -limit, limit));
}

double finiteOr(double value, double fallback)
{
    return std::isfinite(value) ? value : fallback;
}

} // namespace

Search classify(std::string_view input)
{
    const std::string_view trimmed = Graphemes::trimWhitespace(input);
    if (trimmed.empty()) return {Search::Kind::empty, {}};
    if (isHex(trimmed, 64)) return {Search::Kind::transaction, std::string(trimmed)};
    if (isHex(trimmed, 40)) return {Search::Kind::address, std::string(trimmed)};
    return {Search::Kind::invalid, {}};
}

std::string tab(std::string_view hash)
{
    // One leading "#" is dropped. In "#pools/extra" the text up to the first slash is "pools";
    // without a slash the whole rest is compared.
    if (!hash.empty() && hash.front() == '#') hash.remove_prefix(1);
    const std::string first = TextCase::lower(hash.substr(0, hash.find('/')));
    if (first == "portfolio" || first == "pools") return first;
    return "overview";
}

std::string action(std::string_view type)
{
    // The cleaned key serves the table lookup alone; the fallback below works on the type as
    // received and keeps the case of its later letters.
    const std::string key = TextCase::lower(Graphemes::trimWhitespace(type));
    for (const auto& [name, label] : actionLabels)
        if (key == name) return std::string(label);
    std::string out;
    std::size_t at = 0;
    // For "collect_fees" the pieces are bytes 0 to 7 and 8 to 12, then at becomes 13 and the loop
    // ends. Empty pieces, as in "a__b", add neither text nor a space.
    while (at <= type.size()) {
        const std::size_t end = std::min(type.find('_', at), type.size());
        const std::string_view piece = type.substr(at, end - at);
        if (!piece.empty()) {
            if (!out.empty()) out += ' ';
            const std::string first = Graphemes::prefix(piece, 1);
            out += TextCase::upper(first);
            // Skips the byte length of the original first character, not of its upper-case form,
            // since the two may differ in size.
            out += piece.substr(first.size());
        }
        at = end + 1;
    }
    return out.empty() ? "Transaction" : out;
}

std::string timestampUTC(std::string_view date)
{
    if (date.empty()) return std::string(emDash);
    const double ms = JS::dateMs(Json(std::string(date)));
    // ECMAScript dates reach 8.64e15 ms either side of 1970.
    if (!std::isfinite(ms) || std::abs(ms) > 8.64e15) return std::string(emDash);
    using namespace std::chrono;
    // The range check above keeps this cast within int64_t. Flooring sends a fraction of a
    // millisecond to the earlier one, before 1970 as well.
    const sys_time<milliseconds> instant{milliseconds(static_cast<int64_t>(std::floor(ms)))};
    // Flooring to days keeps the time of day from going negative: -1 ms falls on Dec 31, 1969 at
    // 23:59:59, not on Jan 1, 1970.
    const sys_days day = floor<days>(instant);
    const year_month_day ymd{day};
    const hh_mm_ss<milliseconds> time{instant - day};
    // Months count from 1 and the array from 0, hence the subtraction.
    return std::string(months[static_cast<unsigned>(ymd.month()) - 1]) + " " +
           twoDigits(static_cast<unsigned>(ymd.day())) + ", " + std::to_string(static_cast<int>(ymd.year())) + " " +
           twoDigits(static_cast<unsigned>(time.hours().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.minutes().count())) + ":" +
           twoDigits(static_cast<unsigned>(time.seconds().count())) + " UTC";
}

std::string shortHash(std::string_view hash)
{
    if (hash.empty()) return std::string(emDash);
    // A "0x" hash therefore shows its prefix, its first six digits and its last six.
    return Graphemes::prefix(hash, 8) + "..." + Graphemes::suffix(hash, 6);
}

std::map<std::string, std::string> explorers()
{
    std::map<std::string, std::string> out;
    const Json* chains = BundleSettings::all().find("explorerChains");
    if (!chains || !chains->object()) return out;
    const std::map<int64_t, std::string> bases = BundleSettings::evmExplorers();
    for (const JsonMember& member : *chains->object()) {
        const std::string* id = member.value.string();
        int64_t chainId = 0;
        // Parsing must reach the end of the text, so an id such as "1x" is skipped instead of
        // being read as chain 1.
        if (!id || std::from_chars(id->data(), id->data() + id->size(), chainId).ptr != id->data() + id->size()) continue;
        const auto base = bases.find(chainId);
        if (base == bases.end()) continue;
        // Only https pages: the list's links open in the user's browser.
        std::string prefix = WalletTokens::stripExplorerPublic(base->second) + "/tx/";
        if (!WalletTokens::isWebLink(prefix) || TextCase::lower(prefix.substr(0, 8)) != "https://") continue;
        // Lower-case keys let txLink find a chain in any letter case. Of two keys that differ only
        // in case, the later one wins.
        out[TextCase::lower(member.key)] = std::move(prefix);
    }
    return out;
}

std::string txLink(std::string_view chain, std::string_view hash)
{
    if (!isLinkableHash(hash)) return {};
    const auto table = explorers();
    auto found = table.find(TextCase::lower(chain));
    if (found == table.end()) found = table.find("eth");
    if (found == table.end()) return {};
    std::string link = found->second + std::string(hash);
    // The joined link is checked again as a whole, and an empty text tells the caller that there
    // is no page to open.
    return WalletTokens::isWebLink(link) ? link : std::string();
}

std::string relative(std::string_view date, int64_t nowMs)
{
    if (date.empty()) return std::string(emDash);
    const double ms = JS::dateMs(Json(std::string(date)));
    if (!std::isfinite(ms)) return std::string(emDash);
    // The subtraction is done in doubles, so extreme dates cannot overflow an integer before the
    // clamp.
    const int64_t age = clampedWhole(static_cast<double>(nowMs) - ms);
    if (age <= 0) return "0s ago";
    // Each unit is cut, not rounded: 59,999 ms gives "59s ago" and 60,000 ms gives "1m ago".
    if (age < 60'000) return std::to_string(age / 1000) + "s ago";
    if (age < 3'600'000) return std::to_string(age / 60'000) + "m ago";
    if (age < 86'400'000) return std::to_string(age / 3'600'000) + "h ago";
    return std::to_string(age / 86'400'000) + "d ago";
}

std::string range(const Json* page, const Json* perPage, const Json* total)
{
    const double all = finiteOr(JS::number(total), 0);
    if (all == 0) return "0 recent";
    // A missing, zero or non-finite page size becomes 50, and likewise the page becomes 1.
    const double size = nonZero(finiteOr(JS::number(perPage), 0), 50);
    const double at = nonZero(finiteOr(JS::number(page), 0), 1);
    const double first = (at - 1) * size + 1;
    // The last page ends at the total: page 3 of 50 with 120 entries runs from 101 to min(120,
    // 150), giving "101-120 of 120".
    const double last = std::min(all, at * size);
    return Units::jsString(first) + "-" + Units::jsString(last) + " of " + Units::jsString(all);
}

std::string compact(double value)
{
    // The negated comparison also brings NaN here, along with negative numbers, which get two
    // decimals.
    if (!(value >= 1000)) return VantriData::decimal(value, value >= 100 ? 0 : 2, VantriData::Rounding::halfUp);
    constexpr std::array<std::string_view, 4> suffixes{"K", "M", "B", "T"};
    std::size_t step = 0;
    double quotient = value / 1000;
    while (quotient >= 1000 && step + 1 < suffixes.size()) {
        quotient /= 1000;
        ++step;
    }
    double rounded = std::round(quotient);
    // Rounding can reach the next unit: 999,999 gives 999.999, rounds to 1000 and becomes 1 with
    // "M". At "T" there is no larger suffix, so the number just grows.
    if (rounded >= 1000 && step + 1 < suffixes.size()) {
        rounded /= 1000;
        ++step;
    }
    return VantriData::decimal(rounded, 0, VantriData::Rounding::halfUp) + std::string(suffixes[step]);
}

Status status(std::string_view raw)
{
    const std::string key = TextCase::lower(Graphemes::trimWhitespace(raw));
    if (key == "confirmed") return {"Confirmed", 0x22C55E};
    if (key == "failed") return {"Failed", 0xEF4444};
    if (key.empty()) return {"Pending", 0xF59E0B};
    const std::string first = Graphemes::prefix(key, 1);
    // The label is built from the lower-cased key, so "QUEUED" is shown as "Queued".
    return {TextCase::upper(first) + key.substr(first.size()), 0xF59E0B};
}

int64_t totalPages(const Json* payload)
{
    if (!payload || !payload->object()) return 1;
    const double given = JS::number(payload->find("total_pages"));
    // Zero is treated like a missing count and falls through to the calculation; a fraction is
    // cut, so 2.7 gives 2.
    if (std::isfinite(given) && given != 0) return clampedWhole(given);
    const double total = finiteOr(JS::number(payload->find("total")), 0);
    const double size = nonZero(finiteOr(JS::number(payload->find("per_page")), 0), 50);
    // 120 entries at 50 a page give 2.4, rounded up to 3. A total of 0 still gives one page.
    return std::max<int64_t>(1, clampedWhole(std::ceil(total / size)));
}

double nonZero(double value, double fallback)
{
    return value == 0 || std::isnan(value) ? fallback : value;
}

} // namespace kovra::ExplorerFormat
