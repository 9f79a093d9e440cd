/*
 * Reads the backend's loosely typed answers with JavaScript-like conversions, so that odd input
 * ends in a default instead of an error. phases builds the list that status, startDate and
 * sortedCategories work on, and the dates among them share normalisedMs and dayText. stakeSlots
 * and stakedRatio read their answers directly. balance is the one function that calls out, asking
 * the node and turning failures into 0. The account choices look only at the stored wallet lists;
 * whether the session can sign for the result is checked by the caller in TesmoClient.
 */
#include "Tesmo/TesmoData.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Encoding/JSONValues.hpp"
#include "Encoding/TextCase.hpp"
#include "Network/UlvarClient.hpp"

namespace kovra::TesmoData {
namespace {

// Read in both directions, by rawValue and by phaseStatus, so a text changed here stays consistent
// between them.
constexpr std::array<std::pair<std::string_view, PhaseStatus>, 3> statusTexts{{
    {"Active", PhaseStatus::active},
    {"Completed", PhaseStatus::completed},
    {"Scheduled", PhaseStatus::scheduled},
}};

// A static, because asObject returns a reference to it and a temporary would dangle.
const Json& emptyObject()
{
    static const Json empty = Json::emptyObject();
    return empty;
}

// An element that is not an object reads as an empty one.
const Json& asObject(const Json& value) { return value.isObject() ? value : emptyObject(); }

// Takes and returns null freely, so lookups can be chained without a test at each level, as
// balance does.
const Json* member(const Json* object, std::string_view key)
{
    return object && object->isObject() ? object->find(key) : nullptr;
}

// JS.string of the value, or of "" when it is absent or null.
std::string stringOr(const Json* value)
{
    return JS::isNullish(value) ? std::string() : JS::string(value);
}

// A server date as an instant: a text without "T" has its first space made "T" and "Z" added,
// so a zone-less date-time with a space reads as UTC.
double normalisedMs(const std::string& text)
{
    std::string normal = text;
    // "2025-03-07 10:00:00" becomes "2025-03-07T10:00:00Z", while "2025-03-07T10:00:00+02:00"
    // already has its "T" and is passed on unchanged with its own zone.
    if (normal.find('T') == std::string::npos) {
        if (auto space = normal.find(' '); space != std::string::npos) normal[space] = 'T';
        normal += 'Z';
    }
    return JS::dateMs(Json(normal));
}

std::string dayText(double ms)
{
    // Must come before the cast below, since converting NaN or an infinity to an integer is
    // undefined.
    if (!std::isfinite(ms)) return "—";
    using namespace std::chrono;
    // Both steps round down, not toward zero, so times before 1970 land on the right day: -1 ms
    // gives 31-12-1969.
    const auto days = floor<std::chrono::days>(sys_time<milliseconds>(milliseconds(static_cast<int64_t>(std::floor(ms)))));
    const year_month_day date(days);
    char text[40];
    std::snprintf(text, sizeof text, "%02u-%02u-%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
}

double msOf(Instant now)
{
    // Milliseconds since the Unix epoch, fraction included, to compare directly with what
    // normalisedMs gives.
    return std::chrono::duration<double, std::milli>(now.time_since_epoch()).count();
}

bool hasKeys(const WalletAccount& account)
{
    return !account.publicKey.empty() && !account.privateKey.empty();
}

std::optional<WalletAccount> firstWithKeys(const std::vector<WalletAccount>& list)
{
    for (const auto& account : list)
        if (hasKeys(account)) return account;
    return std::nullopt;
}

} // namespace

std::string_view rawValue(PhaseStatus status)
{
    for (const auto& [text, value] : statusTexts)
        if (value == status) return text;
    return {};
}

std::optional<PhaseStatus> phaseStatus(std::string_view raw)
{
    for (const auto& [text, value] : statusTexts)
        if (text == raw) return value;
    return std::nullopt;
}

std::string dateDMY(const Json* value)
{
    const std::string* text = value ? value->string() : nullptr;
    // An empty text is turned away here because normalisedMs would make it "Z".
    if (!text || text->empty()) return "—";
    return dayText(normalisedMs(*text));
}

std::vector<Phase> phases(const Json* value)
{
    std::vector<Phase> result;
    const JsonArray* list = value ? value->array() : nullptr;
    if (!list) return result;
    for (const Json& element : *list) {
        // An element that is not an object still adds an empty phase. Dropping it would shift the
        // later ones, and status(index, ...) goes by position.
        const Json& object = asObject(element);
        Phase phase;
        const Json* categories = object.find("categories");
        // Declared outside the branch because categories may point to it for the rest of this
        // pass.
        Json parsed;
        if (categories && categories->isString()) {
            try {
                parsed = Json::parse(*categories->string());
            } catch (const std::exception&) {
                // Text that cannot be parsed leaves a null, which has no rows, so the phase is
                // kept with no categories.
                parsed = Json();
            }
            categories = &parsed;
        }
        if (const JsonArray* rows = categories ? categories->array() : nullptr) {
            for (const Json& row : *rows) {
                const Json& c = asObject(row);
                Category category;
                category.id = JS::number(c.find("categoryId"));
                category.name = stringOr(c.find("categoryName"));
                // Kept unconverted; isPillActive reads it through num. The dates below are kept
                // only when they are texts, and an empty end text is kept as empty, which status
                // treats like a missing one.
                if (const Json* percent = c.find("releasePercent")) category.releasePercent = *percent;
                if (const Json* start = c.find("phaseStartAt"); start && start->string()) category.startAt = *start->string();
                if (const Json* end = c.find("phaseEndAt"); end && end->string()) category.endAt = *end->string();
                phase.categories.push_back(std::move(category));
            }
        }
        if (const Json* number = object.find("phase")) phase.phase = *number;
        result.push_back(std::move(phase));
    }
    return result;
}

// With starts 100 and 50 and ends 200 and 300, the phase is scheduled below 50, active from 50 to
// 300 and completed above 300.
PhaseStatus status(const Phase& phase, Instant now)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double earliestStart = nan, latestEnd = nan;
    bool openEnded = false;
    for (const auto& category : phase.categories) {
        if (category.startAt) {
            double ms = normalisedMs(*category.startAt);
            // NaN stands for "none yet". Comparing with NaN is false, so the negated test accepts
            // the first finite date; written as ms < earliestStart it would never accept one.
            if (std::isfinite(ms) && !(earliestStart <= ms)) earliestStart = ms;
        }
        // One category without an end keeps the phase from ever completing. An end that is present
        // but unreadable does not count as open: it is skipped, and the other ends decide.
        if (!category.endAt || category.endAt->empty()) {
            openEnded = true;
        } else {
            double ms = normalisedMs(*category.endAt);
            if (std::isfinite(ms) && !(latestEnd >= ms)) latestEnd = ms;
        }
    }
    const double nowMs = msOf(now);
    const bool hasStart = !std::isnan(earliestStart);
    // Tested before any end, so a start still to come wins even when the ends have passed.
    if (hasStart && earliestStart > nowMs) return PhaseStatus::scheduled;
    // Without a usable end the start decides alone, so a phase with no categories is scheduled.
    if (openEnded || std::isnan(latestEnd)) return hasStart ? PhaseStatus::active : PhaseStatus::scheduled;
    // A phase with no readable start also gets here when its ends are known, and goes by the
    // latest end.
    return nowMs > latestEnd ? PhaseStatus::completed : PhaseStatus::active;
}

PhaseStatus status(int index, const Phase& phase, Instant now)
{
    static constexpr std::array<PhaseStatus, 3> fixed{PhaseStatus::completed, PhaseStatus::active, PhaseStatus::scheduled};
    // The index is the position in the list from phases. A negative one, or 3 and above, goes by
    // dates.
    if (index >= 0 && index < static_cast<int>(fixed.size())) return fixed[static_cast<std::size_t>(index)];
    return status(phase, now);
}

std::string startDate(const Phase& phase)
{
    // Stays NaN when no start can be read, which dayText shows as the dash. The negated comparison
    // lets the first finite date in, as in status.
    double earliest = std::numeric_limits<double>::quiet_NaN();
    for (const auto& category : phase.categories) {
        if (!category.startAt) continue;
        double ms = normalisedMs(*category.startAt);
        if (std::isfinite(ms) && !(earliest <= ms)) earliest = ms;
    }
    return dayText(earliest);
}

std::vector<Category> sortedCategories(const Phase& phase)
{
    // The comparator returns a difference in the JavaScript manner: ids 3 and 1 give 2, a positive
    // result, so 1 goes first.
    return JS::sorted(phase.categories, [](const Category& a, const Category& b) { return a.id - b.id; });
}

bool isPillActive(const Category& category, PhaseStatus status)
{
    // A missing percentage reads as 0 through num, so the pill stays off even in an active phase.
    const Json* percent = category.releasePercent ? &*category.releasePercent : nullptr;
    return status == PhaseStatus::active && num(percent) > 0;
}

// Each slot starts with defaults and is then filled from its row. With staking allowed, a row with
// category "b", categoryId 7, stakeEligibility "50" and isActive 1 gives slot B the id 7, a
// maximum of 50 and the active state. Without a row, B keeps id 2, a maximum of 0 and stays
// inactive.
std::array<Slot, 3> stakeSlots(const Json* value)
{
    const bool isObject = value && value->isObject();
    const Json* result = isObject ? value->find("result") : nullptr;
    const JsonArray* rows = result ? result->array() : nullptr;
    // Read loosely by JavaScript truthiness, unlike the strict test of each row's isActive.
    const bool allowed = isObject && JS::truthy(value->find("isStakeAllowed"));

    std::array<Slot, 3> slots;
    static constexpr std::array<std::string_view, 3> letters{"A", "B", "C"};
    for (std::size_t i = 0; i < letters.size(); ++i) {
        Slot& slot = slots[i];
        slot.name = std::string(letters[i]);
        slot.categoryId = static_cast<double>(i + 1);
        const Json* match = nullptr;
        // Stops at the first matching row, so later rows for the same letter are ignored.
        for (std::size_t r = 0; rows && r < rows->size() && !match; ++r) {
            const Json& row = asObject((*rows)[r]);
            if (TextCase::upper(stringOr(row.find("category"))) == letters[i]) match = &row;
        }
        if (!match) continue;
        // A null or absent id keeps the one given by position, 1 to 3.
        if (const Json* id = match->find("categoryId"); !JS::isNullish(id)) slot.categoryId = JS::number(id);
        slot.max = num(match->find("stakeEligibility"));
        const auto active = JSONValues::number(match->find("isActive"));
        slot.isActive = allowed && active && *active == 1;
    }
    return slots;
}

StakedRatio stakedRatio(const Json* value)
{
    StakedRatio ratio;
    if (!value || !value->isObject()) return ratio;
    ratio.staked = num(value->find("totalStaked"));
    double limit = num(value->find("stakeLimit"));
    // Replacing 0 also keeps the division below defined. Staked 250 of 1000 gives 25 percent, 50
    // with no limit gives 50, and 300 of 200 is capped from 150 to 100.
    ratio.limit = limit == 0 ? 100 : limit;
    double percent = ratio.staked / ratio.limit * 100;
    ratio.ratio = std::isnan(percent) ? 100 : std::min(percent, 100.0);
    return ratio;
}

namespace {

// A loose number exactly as written: a decimal text digit for digit, anything else (a JSON
// number, "0x10") by its JS value; none for NaN and the infinities.
std::optional<Decimal> exactNumber(const Json* value)
{
    // value must not be null; balance makes sure of that with isNullish before each call.
    if (const std::string* text = value->string())
        if (auto exact = Decimal::parse(*text)) return exact;
    return Decimal::fromDouble(JS::number(value));
}

} // namespace

Decimal balance(UlvarClient& client, std::string_view address)
{
    // The node is sent the address without its "0x".
    if (address.starts_with("0x")) address.remove_prefix(2);
    try {
        Json request = Json::emptyObject();
        request.set("address", std::string(address));
        Json params = Json::emptyObject();
        params.set("request", std::move(request));
        const Json result = client.rpc().call("ulvar_getAccountState", params);
        const Json* state = member(&result, "account_state");
        std::optional<Decimal> coins;
        // The formatted figure is already in coins and is preferred. If it is present but
        // unreadable the result is 0, as the base units are tried only when it is absent or null.
        if (const Json* formatted = member(state, "balance_formatted"); !JS::isNullish(formatted)) {
            coins = exactNumber(formatted);
        } else if (const Json* units = member(state, "balance"); !JS::isNullish(units)) {
            // Taking 18 off the exponent converts base units to coins without rounding:
            // 2500000000000000000 becomes 2.5.
            if (auto base = exactNumber(units)) coins = Decimal(base->mantissa(), base->exponent() - 18, base->isNegative());
        }
        return coins.value_or(Decimal());
    } catch (const std::exception&) {
        // The balance is a display figure: an unreachable node shows 0, as the programme does.
        return Decimal();
    }
}

std::optional<WalletAccount> authAccount(const std::optional<Wallets>& wallets)
{
    if (!wallets) return std::nullopt;
    // The type is tested because the active account may belong to another chain; entries of the
    // EVM list are taken by their keys alone.
    if (wallets->ACTIVE && wallets->ACTIVE->type == "EVM" && hasKeys(*wallets->ACTIVE)) return wallets->ACTIVE;
    return firstWithKeys(wallets->EVM);
}

std::optional<WalletAccount> stakeAccount(const std::optional<Wallets>& wallets)
{
    if (!wallets) return std::nullopt;
    const auto& active = wallets->ACTIVE;
    // The active account comes before both lists, so an active EVM account with keys signs the
    // stake even when an Ulvar account is also stored.
    if (active && (active->type == "Ulvar" || active->type == "EVM") && hasKeys(*active)) return active;
    if (auto ulvar = firstWithKeys(wallets->Ulvar)) return ulvar;
    return firstWithKeys(wallets->EVM);
}

} // namespace kovra::TesmoData
