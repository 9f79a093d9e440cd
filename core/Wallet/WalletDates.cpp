#include "Wallet/WalletDates.hpp"

#include <cmath>
#include <unordered_map>

#include "Encoding/DateText.hpp"
#include "Encoding/ISO8601.hpp"

namespace kovra::WalletDates {
namespace {

// ECMAScript's range of dates: 100,000,000 days either side of the epoch.
constexpr double maxMilliseconds = 8.64e15;

} // namespace

Time date(const Json* value)
{
    const auto number = value && value->isNumber() ? value->number() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::abs(*number) > maxMilliseconds) return Time{};
    return Time{std::chrono::milliseconds(static_cast<int64_t>(std::trunc(*number)))};
}

std::string time(const Json* value)
{
    return DateText::skeleton("jms", date(value));
}

std::string dateTime(const Json* value)
{
    return DateText::skeleton("yMd", date(value)) + ", " + time(value);
}

std::string day(const Json* value)
{
    return DateText::skeleton("dMMMy", date(value));
}

std::string iso(const Json* value)
{
    return ISO8601::fractional(date(value).time_since_epoch().count());
}

std::vector<DayGroup> grouped(const JsonArray& records, std::chrono::system_clock::time_point now)
{
    std::vector<DayGroup> groups;
    if (records.empty()) return groups;
    // The local day of each record and of today first (one zone lookup), then one label per
    // distinct day.
    std::vector<Time> times;
    times.reserve(records.size() + 1);
    for (const Json& record : records) times.push_back(date(record.find("timestamp")));
    times.push_back(std::chrono::floor<std::chrono::milliseconds>(now));
    const std::vector<int64_t> days = DateText::localDays(times);
    const int64_t today = days.back();
    std::unordered_map<int64_t, std::size_t> groupOfDay;
    std::unordered_map<std::string, std::size_t> groupOfLabel;
    for (std::size_t i = 0; i < records.size(); ++i) {
        auto known = groupOfDay.find(days[i]);
        if (known == groupOfDay.end()) {
            std::string label = days[i] == today ? std::string("Today") : day(records[i].find("timestamp"));
            // Two days may share a label (a calendar that writes no year): one group, as labels decide.
            auto [slot, added] = groupOfLabel.try_emplace(label, groups.size());
            if (added) groups.push_back(DayGroup{std::move(label), {}});
            known = groupOfDay.emplace(days[i], slot->second).first;
        }
        groups[known->second].items.push_back(i);
    }
    return groups;
}

} // namespace kovra::WalletDates
