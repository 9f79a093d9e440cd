/*
 * Turns instants into text through ICU and counts local calendar days. skeleton(), pattern() and
 * abbreviated() each reduce to a form string and call format(), which finds or makes a formatter
 * in the shared Cache under the key form|locale|zone. The default locale and zone are read before
 * the mutex is taken; lookup, making and formatting run under it. localDays() uses the same mutex
 * and zone map but needs only offsets. setLocale() changes the default for later calls, while
 * formatters already made stay under their own keys.
 */
#include "Encoding/DateText.hpp"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include "Encoding/JS.hpp"
#include "Encoding/UserLocale.hpp"

namespace kovra::DateText {
namespace {

constexpr int64_t dayMilliseconds = 86'400'000;

UserLocale::Setting& localeSetting()
{
    static UserLocale::Setting setting("LC_TIME");
    return setting;
}

// ICU's formatters are not used from two threads at once, so every use holds the mutex.
struct Cache {
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<icu::DateFormat>> formatters;
    std::map<std::string, std::unique_ptr<icu::TimeZone>> zones;
};

Cache& cache()
{
    static Cache value;
    return value;
}

// The caller must hold c.mutex, since a new id inserts into the map. Entries are never erased, so
// the reference stays valid after the call. For an id ICU does not know, it supplies a zone that
// behaves as GMT rather than null.
icu::TimeZone& zoneLocked(Cache& c, const std::string& id)
{
    auto& zone = c.zones[id];
    if (!zone) zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    return *zone;
}

// A formatter of the form (a skeleton, or "" for the medium date and short time styles, or a
// pattern taken as it is after a leading "="); none when ICU cannot make one.
std::unique_ptr<icu::DateFormat> made(std::string_view skeleton, const icu::Locale& where)
{
    if (!skeleton.empty() && skeleton.front() == '=') {
        UErrorCode status = U_ZERO_ERROR;
        skeleton.remove_prefix(1);
        auto formatter = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))),
            where, status);
        if (U_FAILURE(status)) return nullptr;
        return formatter;
    }
    if (skeleton.empty())
        return std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(icu::DateTimePatternGenerator::createInstance(where, status));
    if (U_FAILURE(status) || !generator) return nullptr;
    // A skeleton names only the wanted fields. Their order and separators come from the locale's
    // data, so it has to become a pattern before a formatter can take it.
    const icu::UnicodeString pattern = generator->getBestPattern(
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), static_cast<int32_t>(skeleton.size()))), status);
    if (U_FAILURE(status)) return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, where, status);
    if (U_FAILURE(status)) return nullptr;
    return formatter;
}

std::string format(std::string_view skeleton, int64_t milliseconds, std::string_view localeId, std::string_view zoneId)
{
    const std::string locale = localeId.empty() ? localeSetting().get() : std::string(localeId);
    const std::string zone = zoneId.empty() ? JS::timeZone() : std::string(zoneId);
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    // When making fails, the slot stays null in the map, so the next call with the same key tries
    // again.
    auto& slot = c.formatters[std::string(skeleton) + "|" + locale + "|" + zone];
    if (!slot) {
        slot = made(skeleton, icu::Locale(locale.c_str()));
        if (!slot) return {};
        // setTimeZone() copies the zone, so the cache keeps ownership of its own. The zone is part
        // of the key, so setting it once per formatter is enough.
        slot->setTimeZone(zoneLocked(c, zone));
    }
    icu::UnicodeString text;
    slot->format(static_cast<UDate>(milliseconds), text);
    text.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0x202F)), icu::UnicodeString(u' '));
    std::string out;
    text.toUTF8String(out);
    return out;
}

int64_t localDay(icu::TimeZone& zone, int64_t milliseconds)
{
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    zone.getOffset(static_cast<UDate>(milliseconds), false, raw, dst, status);
    // Without an offset the day is counted in UTC.
    if (U_FAILURE(status)) raw = dst = 0;
    const int64_t local = milliseconds + raw + dst;
    // Rounds down, because plain integer division would put the last day before 1970 into day 0:
    // local = -1 gives -((1 + 86399999) / 86400000) = -1, and -86400001 gives -2.
    return local >= 0 ? local / dayMilliseconds : -((-local + dayMilliseconds - 1) / dayMilliseconds);
}

} // namespace

std::string skeleton(std::string_view skeleton, std::chrono::sys_time<std::chrono::milliseconds> time)
{
    // An empty form would select the medium date style in format(), so it has to stop here.
    if (skeleton.empty()) return {};
    return format(skeleton, time.time_since_epoch().count(), {}, {});
}

std::string pattern(std::string_view pattern, std::chrono::sys_time<std::chrono::milliseconds> time,
                    std::string_view locale, std::string_view zone)
{
    if (pattern.empty()) return {};
    // The "=" also keeps cache keys apart: "=yMd" and "yMd" are different formatters.
    return format("=" + std::string(pattern), time.time_since_epoch().count(), locale, zone);
}

std::string abbreviated(std::chrono::system_clock::time_point time, std::string_view locale, std::string_view zone)
{
    return format({}, std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count(), locale, zone);
}

std::vector<int64_t> localDays(const std::vector<std::chrono::sys_time<std::chrono::milliseconds>>& times)
{
    std::vector<int64_t> days;
    days.reserve(times.size());
    const std::string zoneId = JS::timeZone();
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    icu::TimeZone& zone = zoneLocked(c, zoneId);
    for (const auto& time : times) days.push_back(localDay(zone, time.time_since_epoch().count()));
    return days;
}

std::string locale()
{
    return localeSetting().get();
}

void setLocale(std::string localeId)
{
    localeSetting().set(std::move(localeId));
}

} // namespace kovra::DateText
