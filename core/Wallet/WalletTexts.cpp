/*
 * Turns raw amounts, addresses, hashes and table rows into the texts and links the screens show.
 * Numbers take one of two paths: fixed() and estimatedFee() use decimal arithmetic that no locale
 * touches, while grouped(), and through it usd() and large balances, goes through ICU formatters
 * cached for the current locale. That locale and its cache form the only changing state and sit
 * behind one mutex. Explorer links are stripped, checked and only then joined with the escaped
 * value; CSV texts are guarded against formulas first and quoted last.
 */
#include "Wallet/WalletTexts.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <unicode/numberformatter.h>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Decimal.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/UTF8.hpp"
#include "Encoding/Units.hpp"
#include "Encoding/UserLocale.hpp"

namespace kovra::WalletTokens {
namespace {

// Unlike std::isdigit, this does not depend on the C locale and accepts negative char values,
// which bytes of UTF-8 text can be.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string percentEncodedSegment(std::string_view segment)
{
    // Dot segments would move the link up the explorer's path.
    if (segment == ".") return "%2E";
    if (segment == "..") return "%2E%2E";
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : segment) {
        // char may be signed, and a negative value shifted right would index before hexDigits. As
        // an unsigned byte, 0xE9 gives 14 and 9, hence "%E9".
        auto byte = static_cast<unsigned char>(c);
        bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '-' || c == '.' ||
                          c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += hexDigits[byte >> 4];
            out += hexDigits[byte & 0xF];
        }
    }
    return out;
}

std::string explorerURL(std::string_view base, std::string_view kind, std::string_view value)
{
    if (base.empty() || value.empty()) return {};
    std::string stripped = stripExplorerPublic(base);
    if (!isWebLink(stripped)) return {};
    return stripped + std::string(kind) + percentEncodedSegment(value);
}

// Only the text is folded to lower case, so the prefix must be passed in lower case already.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::string quoted(std::string_view field)
{
    std::string out = "\"";
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool isLineBreak(char c) { return c == '\r' || c == '\n'; }

// Whether a spreadsheet could read the cell as a formula, or split it, at its start: a leading
// tab or line break, or a sign (ASCII or full-width) after any blanks and line breaks.
bool startsFormula(std::string_view text)
{
    if (!text.empty() && (text.front() == '\t' || isLineBreak(text.front()))) return true;
    // Blanks and line breaks can alternate, so both trims repeat until a pass removes nothing: "
    // \n =1" ends as "=1". Starting from npos makes the first pass run even for an empty text.
    for (std::size_t before = std::string_view::npos; text.size() != before;) {
        before = text.size();
        text = Blanks::trimStart(text);
        while (!text.empty() && isLineBreak(text.front())) text.remove_prefix(1);
    }
    static constexpr std::string_view signs[] = {"=", "+", "-", "@", "\uFF1D", "\uFF0B", "\uFF0D", "\uFF20"};
    return std::any_of(std::begin(signs), std::end(signs), [&](std::string_view sign) { return text.starts_with(sign); });
}

// The one guard of every CSV cell the wallet writes.
std::string csvText(std::string_view text)
{
    if (startsFormula(text)) return "'" + std::string(text);
    return std::string(text);
}

std::string csvField(const Json* value)
{
    if (!value) return {};
    switch (value->type()) {
    case Json::Type::null: return {};
    case Json::Type::boolean: return *value->boolean() ? "true" : "false";
    // Numbers skip the formula guard, so -5 is written as -5, whereas the text "-5" gets the
    // leading apostrophe.
    case Json::Type::number: return Units::jsString(*value->number());
    case Json::Type::string: return csvText(*value->string());
    default: break;
    }
    try {
        return csvText(value->dump());
    } catch (const std::exception&) {
        // A value that cannot be dumped leaves its own cell empty instead of ending the whole
        // export.
        return {};
    }
}

using Formatter = icu::number::LocalizedNumberFormatter;

// Building an ICU formatter costs many times what formatting with it does, so one is kept per
// fraction range of the current locale. A LocalizedNumberFormatter is immutable and may be used
// from several threads at once; a caller keeps its own reference while a change of locale drops
// the cache.
struct LocaleSetting {
    std::mutex mutex;
    std::string id = UserLocale::fromEnvironment("LC_NUMERIC");
    std::map<std::pair<int, int>, std::shared_ptr<const Formatter>> formatters;
};

LocaleSetting& localeSetting()
{
    // Built on first call, which the language makes safe when several threads arrive together.
    static LocaleSetting setting;
    return setting;
}

std::shared_ptr<const Formatter> groupingFormatter(int minimumFraction, int maximumFraction)
{
    constexpr std::size_t mostKept = 32; // the callers use a handful of ranges
    auto& setting = localeSetting();
    // Held while a formatter is built too, so two threads asking for the same range do not both
    // pay for it. Formatting itself happens in the caller, after the lock is released.
    std::lock_guard lock(setting.mutex);
    const std::pair range{minimumFraction, maximumFraction};
    if (auto found = setting.formatters.find(range); found != setting.formatters.end()) return found->second;
    // Dropping the whole cache keeps it bounded without tracking use; formatters already handed
    // out live on through their shared pointers.
    if (setting.formatters.size() >= mostKept) setting.formatters.clear();
    // ICU rounds half to even by default, which would turn 0.125 into 0.12 at two digits; HALFUP
    // gives 0.13, in line with fixed().
    auto made = std::make_shared<const Formatter>(
        icu::number::NumberFormatter::withLocale(icu::Locale(setting.id.c_str()))
            .precision(icu::number::Precision::minMaxFraction(minimumFraction, maximumFraction))
            .roundingMode(UNUM_ROUND_HALFUP));
    setting.formatters.emplace(range, made);
    return made;
}

} // namespace

std::string truncate(std::string_view text, int head, int tail, std::string_view mark)
{
    if (text.empty() || !UTF8::isValid(text)) return std::string(text);
    head = std::max(head, 0);
    tail = std::max(tail, 0);
    const std::size_t count = Graphemes::count(text);
    // Widening before the addition keeps two large int values from overflowing. Returning here
    // also ensures that head and tail never overlap below.
    if (static_cast<std::size_t>(head) + static_cast<std::size_t>(tail) >= count) return std::string(text);
    return Graphemes::prefix(text, static_cast<std::size_t>(head)) + std::string(mark) +
           Graphemes::suffix(text, static_cast<std::size_t>(tail));
}

std::string shortAddress(std::string_view address)
{
    // The short form has 6 + 3 + 4 = 13 characters, so a text of up to 14 would gain next to
    // nothing from being cut.
    if (address.empty() || !UTF8::isValid(address) || Graphemes::count(address) <= 14) return std::string(address);
    return truncate(address, 6, 4);
}

std::string fixed(double value, int places)
{
    places = std::clamp(places, 0, 100);
    if (std::isinf(value)) return Units::jsString(value);
    // 17 significant digits, correctly rounded, as "%.17g" gives them; NaN reads as 0.
    return Decimal::fromDouble(value, 16).value_or(Decimal()).fixed(places);
}

std::string grouped(double value, int minimumFraction, int maximumFraction)
{
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    // A range ICU would reject is stopped before it can reach the cache. It then ends, like a
    // formatting failure, in the ungrouped fallback below.
    if (minimumFraction >= 0 && minimumFraction <= maximumFraction && maximumFraction <= 999) {
        auto formatted = groupingFormatter(minimumFraction, maximumFraction)->formatDouble(value, status);
        icu::UnicodeString text = formatted.toString(status);
        if (U_SUCCESS(status)) text.toUTF8String(out);
    }
    if (out.empty()) return Units::jsString(value);
    return out;
}

std::string usd(double value, bool compactSmallValue)
{
    if (value == 0) return "$0.00";
    // Without the flag, 0.004 goes on to grouped() and reads "$0.00", the same as nothing at all.
    if (compactSmallValue && value < 0.01) return "<$0.01";
    return "$" + grouped(value, 2, 2);
}

std::optional<double> worth(double balance, double rate)
{
    // Tested before the rate, so an empty holding is worth 0 even when its price is unknown or
    // NaN.
    if (balance == 0) return 0.0;
    // NaN fails this test too: an unreadable rate is no price.
    if (!(rate > 0) || !std::isfinite(rate) || std::isnan(balance)) return std::nullopt;
    return balance * rate;
}

std::string usdWorth(double balance, double rate, bool compactSmallValue)
{
    const auto value = worth(balance, rate);
    return value ? usd(*value, compactSmallValue) : std::string(unpricedText);
}

std::string balance(double value)
{
    if (value == 0) return "0";
    if (value < 0.0001) return "<0.0001";
    if (value < 1000) return fixed(value, 4);
    return grouped(value, 0, 2);
}

std::string csv(const std::vector<std::string>& headers, const JsonArray& rows)
{
    std::string out;
    // Header and rows share this loop, so columns line up: each header is both the title and the
    // member name looked up in a row. Members without a header are left out, and missing ones
    // still produce an empty quoted field.
    auto line = [&](auto field) {
        for (std::size_t i = 0; i < headers.size(); ++i) {
            if (i) out += ',';
            out += quoted(field(headers[i]));
        }
        out += '\n';
    };
    line([](const std::string& header) { return csvText(header); });
    for (const auto& row : rows)
        line([&](const std::string& header) { return csvField(row.find(header)); });
    return out;
}

std::string stripExplorerPublic(std::string_view url)
{
    // At most one "/tx" ending is removed, and the slashes after that, so "host//tx" becomes
    // "host".
    if (url.ends_with("/tx")) url.remove_suffix(3);
    else if (url.ends_with("/tx/")) url.remove_suffix(4);
    while (url.ends_with('/')) url.remove_suffix(1);
    return std::string(url);
}

std::string addressExplorerURL(std::string_view base, std::string_view address)
{
    return explorerURL(base, "/address/", address);
}

std::string transactionExplorerURL(std::string_view base, std::string_view hash)
{
    return explorerURL(base, "/tx/", hash);
}

bool isWebLink(std::string_view url)
{
    constexpr std::size_t maxLength = 8192;
    if (url.size() > maxLength) return false;
    for (char c : url) {
        // As a signed char, every byte above 0x7F would be negative and fail the test below;
        // unsigned, UTF-8 text passes.
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    std::size_t rest;
    if (startsWithNoCase(url, "https://")) rest = 8;
    else if (startsWithNoCase(url, "http://")) rest = 7;
    else return false;
    std::string_view authority = url.substr(rest);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Anything up to the last "@" is user information, not host: "user@host:80" leaves "host:80",
    // while "user@:80" leaves ":80", which names no host and is refused.
    std::string_view host = authority.substr(authority.rfind('@') == std::string_view::npos ? 0 : authority.rfind('@') + 1);
    return !host.empty() && host.front() != ':';
}

std::string estimatedFee(std::string_view gas, const std::optional<std::string>& gasPriceWei,
                         const std::optional<std::string>& networkSymbol)
{
    if (gas.empty()) return "Calculating...";
    if (gas == "Unknown" || gas == "Unable to estimate") return std::string(gas);
    const auto gasValue = Decimal::leading(gas);
    if (!gasValue) return std::string(gas);

    Decimal fee;
    if (networkSymbol && *networkSymbol == "SOL") {
        // 5000 lamports become 0.000005 and read "~0.000005".
        fee = *gasValue * Decimal(1, -9);
    } else {
        const auto price = gasPriceWei ? Decimal::leading(*gasPriceWei) : std::nullopt;
        if (!price) return gasValue->plainText();
        // 21000 gas at 20000000000 wei is 0.00042 of the coin and reads "~0.000420".
        fee = *gasValue * *price * Decimal(1, -18);
    }
    if (fee.isZero()) return "<0.000001";
    return "~" + fee.fixed(6);
}

std::string locale()
{
    auto& setting = localeSetting();
    std::lock_guard lock(setting.mutex);
    // The copy is made while the lock is still held, so a concurrent setLocale cannot change the
    // text underneath it.
    return setting.id;
}

void setLocale(std::string localeId)
{
    auto& setting = localeSetting();
    std::lock_guard lock(setting.mutex);
    if (setting.id == localeId) return;
    setting.id = std::move(localeId);
    // The cache keys hold only the fraction range, so formatters kept past this point would go on
    // writing numbers in the previous locale.
    setting.formatters.clear();
}

std::string unitsWithSymbol(std::string_view units, int decimals, std::string_view symbol)
{
    const auto value = BigUInt::fromText(units);
    const std::string suffix = symbol.empty() ? std::string() : " " + std::string(symbol);
    if (!value) return "?" + suffix;
    static const BigUInt unlimited = *BigUInt::fromHex(std::string(64, 'f'));
    // Compared before formatting, since the bound would otherwise appear as a number of 78 digits.
    if (*value == unlimited) return "Unlimited" + suffix;
    return Units::format(value->description(), decimals) + suffix;
}

} // namespace kovra::WalletTokens
