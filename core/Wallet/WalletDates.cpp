#include "Wallet/WalletDates.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Encoding/ISO8601.hpp"
#include "Encoding/JS.hpp"
#include "Encoding/UserLocale.hpp"

namespace kovra::WalletDates {
namespace {

// ECMAScript's range of dates: 100,000,000 days either side of the epoch.
constexpr double maxMilliseconds = 8.64e15;
constexpr int64_t dayMilliseconds = 86'400'000;

UserLocale::Setting& localeSetting()
{
    static UserLocale::Setting setting("LC_TIME");
    return setting;
}

// Formatters made once per locale, zone and skeleton; ICU's formatters are not used from two
// threads at once, so every use holds the mutex.
struct Settings {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<icu::SimpleDateFormat>> formatters;
    std::map<std::string, std::unique_ptr<icu::TimeZone>> zones;
};

Settings& settings()
{
    static Settings value;
    return value;
}

icu::TimeZone& zoneLocked(Settings& s, const std::string& id)
{
    auto& zone = s.zones[id];
    if (!zone) zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    return *zone;
}

// The formatter of the skeleton in the current locale and zone; none when ICU cannot make one.
icu::SimpleDateFormat* formatterLocked(Settings& s, const std::string& locale, const char* skeleton, const std::string& zoneId)
{
    const std::string key = locale + "|" + zoneId + "|" + skeleton;
    auto& slot = s.formatters[key];
    if (slot) return slot.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale where(locale.c_str());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status) || !generator) return nullptr;
    icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
    if (U_FAILURE(status)) return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status)) return nullptr;
    formatter->setTimeZone(zoneLocked(s, zoneId));
    slot = std::move(formatter);
    return slot.get();
}

std::string format(const char* skeleton, Time when)
{
    const std::string zoneId = JS::timeZone();
    const std::string locale = localeSetting().get();
    Settings& s = settings();
    std::lock_guard lock(s.mutex);
    icu::SimpleDateFormat* formatter = formatterLocked(s, locale, skeleton, zoneId);
    if (!formatter) return {};
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(when.time_since_epoch().count()), text);
    // Newer locale data puts a narrow no-break space before "AM"/"PM"; a plain space reads the
    // same, as browsers write it, and survives being pasted anywhere.
    text.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x202F)), icu::UnicodeString(u' '));
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Days since 1970-01-01 of the local date in the zone.
int64_t localDay(icu::TimeZone& zone, Time when)
{
    const auto milliseconds = when.time_since_epoch().count();
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(milliseconds), false, raw, dst, status);
    if (U_FAILURE(status)) raw = dst = 0;
    const int64_t local = milliseconds + raw + dst;
    return local >= 0 ? local / dayMilliseconds : -((-local + dayMilliseconds - 1) / dayMilliseconds);
}

} // namespace

Time date(const Json* value)
{
    const auto number = value && value->isNumber() ? value->number() : std::nullopt;
    if (!number || !std::isfinite(*number) || std::abs(*number) > maxMilliseconds) return Time{};
    return Time{std::chrono::milliseconds(static_cast<int64_t>(std::trunc(*number)))};
}

std::string time(const Json* value)
{
    return format("jms", date(value));
}

std::string dateTime(const Json* value)
{
    return format("yMd", date(value)) + ", " + time(value);
}

std::string day(const Json* value)
{
    return format("dMMMy", date(value));
}

std::string iso(const Json* value)
{
    return ISO8601::fractional(date(value).time_since_epoch().count());
}

std::vector<DayGroup> grouped(const JsonArray& records, std::chrono::system_clock::time_point now)
{
    std::vector<DayGroup> groups;
    if (records.empty()) return groups;
    const std::string zoneId = JS::timeZone();
    // The local day of each record first (one zone lookup), then one label per distinct day.
    std::vector<int64_t> days;
    days.reserve(records.size());
    int64_t today = 0;
    {
        Settings& s = settings();
        std::lock_guard lock(s.mutex);
        icu::TimeZone& zone = zoneLocked(s, zoneId);
        today = localDay(zone, std::chrono::floor<std::chrono::milliseconds>(now));
        for (const Json& record : records) days.push_back(localDay(zone, date(record.find("timestamp"))));
    }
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

std::string locale()
{
    return localeSetting().get();
}

void setLocale(std::string localeId)
{
    localeSetting().set(std::move(localeId));
}

} // namespace kovra::WalletDates
