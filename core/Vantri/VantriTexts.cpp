/*
 * Turns amounts, dates and loosely spelled names into the exact texts and keys that screens show
 * or compare. Numbers go through ICU formatters fixed to en_US, with the ECMAScript number text as
 * the way out when ICU yields nothing. Ages and durations share minutesSince, while day names come
 * from an ICU date format. The overloads that take a Json pointer only turn the value into text
 * and pass it on, so each rule lives in the string_view version. The cached dollar formatters are
 * the one state kept between calls.
 */
#include "Vantri/VantriTexts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include <unicode/currunit.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Encoding/TextPatterns.hpp"
#include "Encoding/Units.hpp"
#include "Keys/Accounts.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::VantriData {

namespace {

icu::number::LocalizedNumberFormatter dollars(int digits)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::CurrencyUnit usd(u"USD", status);
    return icu::number::NumberFormatter::withLocale(icu::Locale("en", "US"))
        .unit(usd)
        .precision(icu::number::Precision::fixedFraction(digits))
        .roundingMode(UNUM_ROUND_HALFUP);
}

// The common digit counts keep one formatter each for the life of the process.
constexpr int kCachedDigits = 9;

// All nine formatters, for 0 to 8 digits, are built on the first call, and a function-local static
// is initialised once even when threads race for it. The index is not checked here: currency
// compares digits with kCachedDigits before calling.
const icu::number::LocalizedNumberFormatter& cachedDollars(int digits)
{
    static const auto formatters = [] {
        std::vector<icu::number::LocalizedNumberFormatter> all;
        for (int d = 0; d < kCachedDigits; ++d) all.push_back(dollars(d));
        return all;
    }();
    return formatters[static_cast<std::size_t>(digits)];
}

std::string cleanPair(std::string_view pair)
{
    return std::string(Graphemes::trimWhitespace(TextPatterns::withoutTrailingParenthesised(pair)));
}

// Whole minutes from `date` to `now`; none when the date does not read as a positive time.
std::optional<int64_t> minutesSince(std::string_view date, Date now)
{
    double milliseconds = JS::dateMs(Json(std::string(date)));
    // Written as a negation so that NaN, which fails every comparison, is refused together with
    // zero and dates before 1970.
    if (!(milliseconds > 0) || !std::isfinite(milliseconds)) return std::nullopt;
    double nowMilliseconds = std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
    // floor rounds down on both sides of zero: 90 seconds ago is 1.5 and gives 1, 30 seconds ahead
    // is -0.5 and gives -1. A future date therefore comes out negative, and the callers show it as
    // zero.
    double minutes = std::floor((nowMilliseconds - milliseconds) / 60000);
    constexpr double limit = 9.2e18; // inside int64_t, far beyond any date a text holds
    return static_cast<int64_t>(std::clamp(minutes, -limit, limit));
}

bool isBase58(char c)
{
    return (c >= '1' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'J' && c <= 'N') || (c >= 'P' && c <= 'Z') ||
           (c >= 'a' && c <= 'k') || (c >= 'm' && c <= 'z');
}

bool isAsciiWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string currency(double amount, int digits)
{
    std::string out;
    if (digits >= 0 && digits <= 999) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString text;
        if (digits < kCachedDigits) text = cachedDollars(digits).formatDouble(amount, status).toString(status);
        else text = dollars(digits).formatDouble(amount, status).toString(status);
        if (U_SUCCESS(status)) text.toUTF8String(out);
    }
    if (out.empty()) return "$" + Units::jsString(amount);
    return out;
}

std::string decimal(double value, int maximumFraction, Rounding rounding)
{
    std::string out;
    if (maximumFraction >= 0 && maximumFraction <= 999) {
        UErrorCode status = U_ZERO_ERROR;
        // The two modes differ only at an exact tie: 0.125 at two digits gives "0.12" with
        // halfEven and "0.13" with halfUp.
        const auto formatter = icu::number::NumberFormatter::withLocale(icu::Locale("en", "US"))
                                   .precision(icu::number::Precision::maxFraction(maximumFraction))
                                   .roundingMode(rounding == Rounding::halfEven ? UNUM_ROUND_HALFEVEN : UNUM_ROUND_HALFUP);
        icu::UnicodeString text = formatter.formatDouble(value, status).toString(status);
        if (U_SUCCESS(status)) text.toUTF8String(out);
    }
    if (out.empty()) return Units::jsString(value);
    return out;
}

std::string groupedInteger(double value)
{
    return decimal(value, 3, Rounding::halfEven);
}

std::string usd(double amount)
{
    if (std::isnan(amount)) return "$NaN";
    return currency(amount, 2);
}

// The digit count is chosen before rounding: 9.999 is below 10 and reads "$10.00", while 10 itself
// reads "$10". Negative amounts are below 10 too and keep their two decimals.
std::string compactUsd(double amount)
{
    if (std::isnan(amount)) return "$NaN";
    return currency(amount, amount < 10 ? 2 : 0);
}

std::string percent(double value)
{
    // -0 counts as 0 or more; its text must not carry the sign as well.
    if (value == 0) value = 0;
    return std::string(value >= 0 ? "+" : "") + WalletTokens::fixed(value, 2) + "%";
}

std::string address(std::string_view text)
{
    return WalletTokens::shortAddress(text);
}

std::string timeAgo(std::string_view date, Date now)
{
    auto minutes = minutesSince(date, now);
    if (!minutes) return {};
    int64_t m = *minutes;
    if (m < 0) return "0m ago";
    if (m < 60) return std::to_string(m) + "m ago";
    // 1439 is the last minute of the first day and still reads "23h ago"; 1440 reads "1d ago".
    // Division drops the rest, so 2879 minutes are "1d ago" as well.
    if (m > 1439) return std::to_string(m / 1440) + "d ago";
    return std::to_string(m / 60) + "h ago";
}

std::string durationSince(std::string_view date, Date now)
{
    auto minutes = minutesSince(date, now);
    if (!minutes) return "\u2014";
    int64_t m = std::max<int64_t>(*minutes, 0);
    if (m < 60) return std::to_string(m) + "m";
    return std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
}

std::string titleCase(std::string_view text)
{
    std::string out(text);
    bool inWord = false;
    for (char& c : out) {
        if (c == '_' || c == '-') c = ' ';
        // Digits belong to a word, so the x in "2x" follows a word character and stays small.
        // Capitals already in the text are left alone.
        bool word = isAsciiWordCharacter(c);
        if (word && !inWord && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        inWord = word;
    }
    return out;
}

std::string normalizeStrategy(const Json* value)
{
    return normalizeStrategy(JS::isNullish(value) ? std::string() : JS::string(value));
}

std::string normalizeStrategy(std::string_view value)
{
    // Lower-casing comes first because starts_with compares exactly and the prefixes are lower
    // case. "Capital_Safe Plus" becomes "capital-safe-plus", matches "capital" and ends as
    // "capital-safe".
    std::string text = TextPatterns::replaceUnderscoreSpaceRuns(TextCase::lower(value), "-");
    constexpr std::pair<std::string_view, std::string_view> prefixes[] = {
        {"ultra", "ultra-safe"}, {"capital", "capital-safe"}, {"balance", "balance-yield"}, {"brisel", "brisel-seeker"}};
    for (auto [prefix, id] : prefixes)
        if (text.starts_with(prefix)) return std::string(id);
    return text.empty() ? "ultra-safe" : text;
}

std::string strategyLabel(std::string_view id)
{
    // Only a full canonical id matches, so loose names need normalizeStrategy first: "ultra" by
    // itself would come out as "Ultra", not "Ultra-Safe".
    for (auto [key, label] : strategyLabels)
        if (key == id) return std::string(label);
    return titleCase(id);
}

std::string sanitizePair(const Json& row)
{
    const Json* pair = row.find("pair");
    std::string text;
    // A "pair" that is present but empty is kept as it is; only a missing or null one is rebuilt
    // from the symbols. With token0_symbol "WETH" and no token1_symbol that gives "WETH/?".
    if (pair && !pair->isNull()) {
        text = JS::string(pair);
    } else {
        auto symbol = [&](std::string_view key) {
            const Json* value = row.find(key);
            return JS::isNullish(value) ? std::string("?") : JS::string(value);
        };
        text = symbol("token0_symbol") + "/" + symbol("token1_symbol");
    }
    return cleanPair(text);
}

// The network goes in as given apart from letter case, so "ethereum" and "eth" make different
// keys. A caller that wants such rows in one group has to pass the canonicalNetwork result.
std::string poolGroupKey(std::string_view pair, std::string_view network, std::string_view dex)
{
    std::string key = cleanPair(pair);
    key += '|';
    key += network;
    key += '|';
    key += dex;
    return TextCase::lower(key);
}

std::string canonicalNetwork(const Json* value)
{
    return canonicalNetwork(JS::isNullish(value) ? std::string() : JS::string(value));
}

std::string canonicalNetwork(std::string_view text)
{
    constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"ethereum", "eth"}, {"mainnet", "eth"}, {"matic", "polygon"}, {"arb", "arbitrum"}, {"op", "optimism"}};
    std::string name = TextCase::lower(Graphemes::trimWhitespace(text));
    for (auto [alias, canonical] : aliases)
        if (name == alias) return std::string(canonical);
    return name;
}

std::optional<std::string> ilAddressType(std::string_view text)
{
    std::string_view trimmed = Graphemes::trimWhitespace(text);
    if (Accounts::isEVMAddress(trimmed)) return "EVM";
    if (trimmed.size() >= 32 && trimmed.size() <= 44 && std::all_of(trimmed.begin(), trimmed.end(), isBase58))
        return "Solana";
    return std::nullopt;
}

bool isDynamicApr(const std::string* pair, double apr)
{
    if (!std::isfinite(apr) || !(apr < 5)) return false;
    // The comparison is exact against a list written in upper case, so a new entry in
    // dynamicAprPairs must be upper case to be found.
    std::string upper = TextCase::upper(pair ? *pair : std::string());
    return std::find(dynamicAprPairs.begin(), dynamicAprPairs.end(), upper) != dynamicAprPairs.end();
}

std::vector<DayGroup> groupByDay(const JsonArray& items)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(u"MMM d, yyyy", icu::Locale("en", "US"), status);
    const std::string zone = JS::timeZone();
    format.adoptTimeZone(icu::TimeZone::createTimeZone(
        icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), static_cast<int32_t>(zone.size())))));
    const bool usable = U_SUCCESS(status);

    struct Dated {
        double milliseconds;
        const Json* item;
    };
    // The entries point into `items` and copy nothing; the pointers are used only within this
    // call, while the caller's array is alive.
    std::vector<Dated> dated;
    dated.reserve(items.size());
    for (const Json& item : items) {
        const Json* timestamp = item.find("timestamp");
        dated.push_back({JS::isNullish(timestamp) ? JS::dateMs(Json("")) : JS::dateMs(timestamp), &item});
    }
    auto day = [&](const Dated& entry) -> std::string {
        if (!std::isfinite(entry.milliseconds) || !usable) return "Unknown Date";
        icu::UnicodeString text;
        format.format(static_cast<UDate>(entry.milliseconds), text);
        std::string out;
        text.toUTF8String(out);
        return out.empty() ? "Unknown Date" : out;
    };

    std::vector<DayGroup> out;
    // groups keeps the days in the order they first appear in the input. Only the items inside a
    // day are sorted here, so the order of the days is up to the caller.
    for (auto& [name, members] : groups(dated, day)) {
        auto newestFirst = JS::sorted(std::move(members), [](const Dated& a, const Dated& b) {
            // A positive difference puts b first: with a at 1000 and b at 5000 the result is 4000,
            // so the later item leads.
            return b.milliseconds - a.milliseconds;
        });
        JsonArray list;
        list.reserve(newestFirst.size());
        for (const Dated& entry : newestFirst) list.push_back(*entry.item);
        out.emplace_back(std::move(name), std::move(list));
    }
    return out;
}

} // namespace kovra::VantriData
