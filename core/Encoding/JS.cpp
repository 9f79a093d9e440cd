/*
 * Converts loose JSON values to text, numbers, truth values and epoch milliseconds by
 * ECMAScript-like rules. The conversions switch on the JSON type, and arrays go through their
 * joined text. Numeric text is trimmed and its syntax settled here before FloatText reads the
 * digits. For a date, dateMs() trims the text, DateMatcher fills a DateFields, the ranges are
 * checked, and an ICU calendar in the right zone gives the instant. The zone id is the one piece
 * of shared mutable state; a mutex guards it, and timeZone() hands out copies.
 */
#include "Encoding/JS.hpp"

#include <charconv>
#include <limits>
#include <memory>
#include <mutex>

#include <unicode/gregocal.h>
#include <unicode/simpletz.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include "Encoding/FloatText.hpp"
#include "Encoding/Graphemes.hpp"
#include "Encoding/Units.hpp"

namespace kovra::JS {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Decodes one code point of UTF-8 at `at`; a malformed byte reads as U+FFFD (never white space).
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned lead = byte(at);
    length = 1;
    if (lead < 0x80) return lead;
    // Continuation bytes the lead byte calls for. A stray continuation byte or a lead of 0xF8 and
    // up gives 0 and reads as malformed, with `length` still 1, so a caller stepping by it moves
    // on one byte.
    std::size_t need = lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (need == 0 || at + need >= text.size()) return 0xFFFD;
    // Keeps the payload bits of the lead byte: 0x1F for one continuation byte, 0x0F for two, 0x07
    // for three.
    char32_t cp = lead & (0x3F >> need);
    for (std::size_t i = 1; i <= need; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (byte(at + i) & 0x3F);
    }
    length = need + 1;
    return cp;
}

// Last code point ending before `end`.
char32_t decodeBefore(std::string_view text, std::size_t end, std::size_t& length)
{
    // `end` must be above 0. The loop steps back over at most three continuation bytes, the most a
    // four-byte sequence has.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t decoded = 0;
    char32_t cp = decodeAt(text, start, decoded);
    // The sequence found must end exactly at `end`. With "A" and a stray 0x80, decoding starts at
    // "A" and stops one byte short, so the last byte counts alone as malformed.
    if (start + decoded != end) {
        length = 1;
        return 0xFFFD;
    }
    length = decoded;
    return cp;
}

bool isSpaceSeparator(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool isNumberSpace(char32_t c)
{
    return isSpaceSeparator(c) || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF;
}

template <typename Predicate>
std::string_view trim(std::string_view text, Predicate isSpace)
{
    // Both ends move by whole code points, so a multi-byte space is never cut in half. When all
    // the text is space, the first loop reaches `end` and the result is empty.
    std::size_t begin = 0, end = text.size(), length = 0;
    while (begin < end && isSpace(decodeAt(text, begin, length))) begin += length;
    while (end > begin && isSpace(decodeBefore(text, end, length))) end -= length;
    return text.substr(begin, end - begin);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int radixDigit(char c, int radix)
{
    // 99 stands for no digit and is above any radix parseNumber() passes; 'f' is 15, which is a
    // digit in radix 16 but gives -1 in radix 8.
    int value = isDigit(c) ? c - '0' : (c >= 'a' && c <= 'z') ? c - 'a' + 10 : (c >= 'A' && c <= 'Z') ? c - 'A' + 10 : 99;
    return value < radix ? value : -1;
}

// ^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$
bool isDecimalLiteral(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++intDigits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++fracDigits;
    }
    // A lone sign or "." has no digits and is no number, while "5." and ".5" are.
    if (intDigits == 0 && fracDigits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++expDigits;
        // "1e" is refused as a whole here, whereas parseFloat() stops before the "e" and reads 1.
        if (expDigits == 0) return false;
    }
    return i == s.size();
}

} // namespace

std::string string(const Json* value)
{
    if (!value) return "undefined";
    switch (value->type()) {
    case Json::Type::null: return "null";
    case Json::Type::boolean: return *value->boolean() ? "true" : "false";
    case Json::Type::number: return Units::jsString(*value->number());
    case Json::Type::string: return *value->string();
    case Json::Type::array: {
        std::string out;
        bool first = true;
        for (const auto& element : *value->array()) {
            if (!first) out += ',';
            first = false;
            // A null element leaves an empty place between its commas: [1,null,2] gives "1,,2".
            // Nested arrays recurse and come out flat: [[1,2],3] gives "1,2,3".
            if (!element.isNull()) out += string(&element);
        }
        return out;
    }
    case Json::Type::object: break;
    }
    return "[object Object]";
}

double number(const Json* value)
{
    if (!value) return kNaN;
    switch (value->type()) {
    case Json::Type::null: return 0;
    case Json::Type::boolean: return *value->boolean() ? 1 : 0;
    case Json::Type::number: return *value->number();
    case Json::Type::string: return parseNumber(*value->string());
    case Json::Type::array: {
        const auto& elements = *value->array();
        if (elements.empty()) return 0;
        // A single element is read from its text, so ["7"] gives 7. Longer arrays would have a
        // comma in their text, which no number has, hence NaN.
        if (elements.size() == 1) return parseNumber(string(&elements.front()));
        return kNaN;
    }
    case Json::Type::object: break;
    }
    return kNaN;
}

double parseNumber(std::string_view text)
{
    auto s = trim(text, isNumberSpace);
    if (s.empty()) return 0;
    if (s.size() >= 2 && s[0] == '0') {
        int radix = 0;
        // Setting bit 0x20 turns an upper-case letter into lower case, so "0X1F" works as "0x1F"
        // does. A sign before the prefix misses this block, and "-0x10" ends as NaN.
        switch (s[1] | 0x20) {
        case 'x': radix = 16; break;
        case 'o': radix = 8; break;
        case 'b': radix = 2; break;
        default: break;
        }
        if (radix != 0) {
            auto digits = s.substr(2);
            if (digits.empty()) return kNaN;
            double result = 0;
            for (char c : digits) {
                int digit = radixDigit(c, radix);
                if (digit < 0) return kNaN;
                // Summed in a double, so long digit runs lose precision instead of wrapping
                // around: "0x1F" is 1 * 16 + 15 = 31.
                result = result * radix + digit;
            }
            return result;
        }
    }
    if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
    // Decides the syntax before FloatText sees the text, so other spellings such as "infinity" or
    // "1_000" end here.
    if (!isDecimalLiteral(s)) return kNaN;
    bool negative = s.front() == '-';
    // The sign is taken off and applied to the result, so a zero read from "-0" becomes negative
    // zero.
    if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
    auto result = FloatText::readDecimal(s);
    if (!result) return kNaN;
    return negative ? -*result : *result;
}

double parseFloat(std::string_view text)
{
    std::string_view s = Graphemes::trimWhitespace(text);
    std::size_t at = 0;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    if (s.substr(at).starts_with("Infinity"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    bool asciiOnly = true;
    // Length in bytes of the decimal digit at `i`, 0 when there is none.
    auto digitAt = [&](std::size_t i) -> std::size_t {
        if (i >= s.size()) return 0;
        if (isDigit(s[i])) return 1;
        if (static_cast<unsigned char>(s[i]) < 0x80) return 0;
        std::size_t length = 0;
        char32_t c = decodeAt(s, i, length);
        if (u_charType(static_cast<UChar32>(c)) != U_DECIMAL_DIGIT_NUMBER) return 0;
        // Such a digit still lengthens the prefix, but the flag turns the whole result into NaN
        // below.
        asciiOnly = false;
        return length;
    };
    // Moves `i` past a run of digits and returns how many there were, not their bytes; 0 means `i`
    // has not moved.
    auto digits = [&](std::size_t& i) {
        std::size_t count = 0;
        while (std::size_t n = digitAt(i)) i += n, ++count;
        return count;
    };
    std::size_t begin = at, i = at;
    std::size_t whole = digits(i), fraction = 0;
    if (i < s.size() && s[i] == '.') {
        std::size_t point = i++;
        fraction = digits(i);
        if (whole == 0 && fraction == 0) i = point;
    }
    if (whole == 0 && fraction == 0) return kNaN;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // `j` looks ahead, and `i` follows only when the exponent has digits: "1.5e3px" reads
        // "1.5e3", while "12e+" reads "12".
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        if (digits(j) > 0) i = j;
    }
    if (!asciiOnly) return kNaN;
    auto result = FloatText::readDecimal(s.substr(begin, i - begin));
    if (!result) return kNaN;
    return negative ? -*result : *result;
}

bool truthy(const Json* value)
{
    if (!value) return false;
    switch (value->type()) {
    case Json::Type::null: return false;
    case Json::Type::boolean: return *value->boolean();
    case Json::Type::number: {
        double x = *value->number();
        // NaN differs from 0, so it needs its own test to come out false. Negative zero equals 0
        // and is false too.
        return x != 0 && !std::isnan(x);
    }
    case Json::Type::string: return !value->string()->empty();
    // Arrays and objects are true even when empty.
    default: return true;
    }
}

bool isNullish(const Json* value) { return !value || value->isNull(); }

const Json* coalesce(std::initializer_list<const Json*> values)
{
    // Returns one of the caller's own pointers, so the result lives only as long as that value.
    // Keeping the last one preserves whether it was null or absent.
    const Json* last = nullptr;
    for (const Json* value : values) {
        if (!isNullish(value)) return value;
        last = value;
    }
    return last;
}

const Json* logicalOr(std::initializer_list<const Json*> values)
{
    const Json* last = nullptr;
    for (const Json* value : values) {
        if (truthy(value)) return value;
        last = value;
    }
    return last;
}

double finite(const Json* value)
{
    double x = number(value);
    return std::isfinite(x) ? x : 0;
}

// ---- dates ---------------------------------------------------------------------------------

namespace {

// A static inside a function is built on first use and thread-safely, so the lock is ready however
// early the zone is asked for.
std::mutex& zoneMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers must hold zoneMutex() for as long as they use the reference, since it is the shared
// string itself. The host's zone is detected on the first call; no zone or an empty id gives
// "UTC".
std::string& zoneId()
{
    static std::string id = [] {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::detectHostTimeZone());
        icu::UnicodeString name;
        std::string utf8;
        if (zone) zone->getID(name).toUTF8String(utf8);
        return utf8.empty() ? std::string("UTC") : utf8;
    }();
    return id;
}

// The defaults fill in what a text omits: "2024" is 1 January at midnight. `fraction` points into
// the matched text and must not outlive it.
struct DateFields {
    long year = 0;
    int month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::string_view fraction;
    bool hasTime = false;
    bool hasZone = false, utc = false;
    int zoneSign = 1, zoneHours = 0, zoneMinutes = 0;
};

// A matcher for
//   ^([+-]\d{6}|\d{4})(?:-(\d{2})(?:-(\d{2}))?)?(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$
// (case-insensitive, \s as ICU's [\t\n\f\r\p{Z}]) that tries each optional group present first,
// then absent, as a backtracking engine would, and keeps the first full match.
class DateMatcher {
public:
    explicit DateMatcher(std::string_view text) : s_(text) {}

    bool match(DateFields& fields)
    {
        std::size_t at = 0;
        if (at < s_.size() && (s_[at] == '+' || s_[at] == '-')) {
            if (!digits(at + 1, 6)) return false;
            fields.year = number(at + 1, 6) * (s_[at] == '-' ? -1 : 1);
            at += 7;
        } else {
            if (!digits(at, 4)) return false;
            fields.year = number(at, 4);
            at += 4;
        }
        // Going back to fewer parts matters: in "2024-0530" the "-05" fits a month, but "30" then
        // fits nothing. Without a month, "-0530" matches as the offset -05:30.
        for (int withMonth = 1; withMonth >= 0; --withMonth) {
            std::size_t afterMonth = at;
            if (withMonth) {
                if (!dashTwo(at)) continue;
                afterMonth = at + 3;
            }
            for (int withDay = withMonth; withDay >= 0; --withDay) {
                std::size_t afterDay = afterMonth;
                if (withDay) {
                    if (!dashTwo(afterMonth)) continue;
                    afterDay = afterMonth + 3;
                }
                // Each attempt works on a copy, so a failed one leaves no month, day or time
                // behind in `fields`.
                DateFields candidate = fields;
                if (withMonth) candidate.month = static_cast<int>(number(at + 1, 2));
                if (withDay) candidate.day = static_cast<int>(number(afterMonth + 1, 2));
                if (time(afterDay, candidate)) {
                    fields = candidate;
                    return true;
                }
            }
        }
        return false;
    }

private:
    bool digits(std::size_t at, std::size_t count) const
    {
        if (at + count > s_.size()) return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!isDigit(s_[at + i])) return false;
        return true;
    }
    long number(std::size_t at, std::size_t count) const
    {
        long value = 0;
        for (std::size_t i = 0; i < count; ++i) value = value * 10 + (s_[at + i] - '0');
        return value;
    }
    bool dashTwo(std::size_t at) const { return at < s_.size() && s_[at] == '-' && digits(at + 1, 2); }

    bool time(std::size_t at, DateFields& fields) const
    {
        // Tries the longest time first: with fraction, with seconds, then with minutes only. Each
        // step is kept only if zone() accepts all that follows. If none fits, the text is read as
        // a date without a time, as in "2024-05-01 +02:00", where the space belongs to the zone
        // part.
        if (at < s_.size() && (s_[at] == 'T' || s_[at] == 't' || s_[at] == ' ') && digits(at + 1, 2) &&
            at + 3 < s_.size() && s_[at + 3] == ':' && digits(at + 4, 2)) {
            DateFields withTime = fields;
            withTime.hasTime = true;
            withTime.hour = static_cast<int>(number(at + 1, 2));
            withTime.minute = static_cast<int>(number(at + 4, 2));
            std::size_t afterMinutes = at + 6;
            if (afterMinutes < s_.size() && s_[afterMinutes] == ':' && digits(afterMinutes + 1, 2)) {
                DateFields withSeconds = withTime;
                withSeconds.second = static_cast<int>(number(afterMinutes + 1, 2));
                std::size_t afterSeconds = afterMinutes + 3;
                // A point or comma counts only with a digit after it; otherwise zone() meets the
                // mark and refuses the text.
                if (afterSeconds + 1 < s_.size() && (s_[afterSeconds] == '.' || s_[afterSeconds] == ',') &&
                    isDigit(s_[afterSeconds + 1])) {
                    std::size_t end = afterSeconds + 1;
                    while (end < s_.size() && isDigit(s_[end])) ++end;
                    DateFields withFraction = withSeconds;
                    withFraction.fraction = s_.substr(afterSeconds + 1, end - afterSeconds - 1);
                    if (zone(end, withFraction)) return fields = withFraction, true;
                }
                if (zone(afterSeconds, withSeconds)) return fields = withSeconds, true;
            }
            if (zone(afterMinutes, withTime)) return fields = withTime, true;
        }
        return zone(at, fields);
    }

    static bool isRegexSpace(char32_t c)
    {
        return c == '\t' || c == '\n' || c == '\f' || c == '\r' || isSpaceSeparator(c) || c == 0x2028 || c == 0x2029;
    }

    bool zone(std::size_t at, DateFields& fields) const
    {
        std::size_t length = 0;
        while (at < s_.size() && isRegexSpace(decodeAt(s_, at, length))) at += length;
        // Reaching the end is a match without a zone: `hasZone` stays false and dateMs() picks the
        // zone.
        if (at == s_.size()) return true;
        if ((s_[at] == 'Z' || s_[at] == 'z') && at + 1 == s_.size()) {
            fields.hasZone = fields.utc = true;
            return true;
        }
        if (s_[at] != '+' && s_[at] != '-') return false;
        if (!digits(at + 1, 2)) return false;
        std::size_t minutes = at + 3;
        if (minutes < s_.size() && s_[minutes] == ':') ++minutes;
        // The offset must end the text, with or without its colon: "+0530" and "+05:30" are equal.
        if (!digits(minutes, 2) || minutes + 2 != s_.size()) return false;
        fields.hasZone = true;
        fields.zoneSign = s_[at] == '-' ? -1 : 1;
        fields.zoneHours = static_cast<int>(number(at + 1, 2));
        fields.zoneMinutes = static_cast<int>(number(minutes, 2));
        return true;
    }

    std::string_view s_;
};

// Narrower than isRegexSpace(): a line break is not trimmed, so one before the date prevents a
// match, while zone() still skips one after it.
bool isDateSpace(char32_t c) { return c == '\t' || isSpaceSeparator(c); }

} // namespace

std::string timeZone()
{
    // The copy is made under the lock, so a later setTimeZone() cannot change the string a caller
    // holds.
    std::lock_guard lock(zoneMutex());
    return zoneId();
}

void setTimeZone(std::string_view id)
{
    std::lock_guard lock(zoneMutex());
    zoneId() = std::string(id);
}

double dateMs(const Json* value)
{
    if (!value) return kNaN;
    // A number is taken as milliseconds already and returned as it is, without the range limit
    // applied to texts below.
    if (auto x = value->number()) return *x;
    const std::string* text = value->string();
    if (!text) return kNaN;

    DateFields f;
    if (!DateMatcher(trim(*text, isDateSpace)).match(f)) return kNaN;
    if (f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 || f.hour > 24 || f.minute > 59 || f.second > 59)
        return kNaN;
    // Whole milliseconds, the digits beyond cut off, added as an integer: a sum in seconds loses a
    // millisecond to rounding before 1970.
    double fractionMs = 0;
    // Takes three digits and counts missing ones as 0: "5" gives 500 and "123999" gives 123.
    for (std::size_t i = 0; i < 3; ++i) fractionMs = fractionMs * 10 + (i < f.fraction.size() ? f.fraction[i] - '0' : 0);

    std::unique_ptr<icu::TimeZone> zone;
    if (f.hasZone && !f.utc) {
        int offset = f.zoneSign * (f.zoneHours * 3600 + f.zoneMinutes * 60);
        // Offsets reach 18 hours either way: +18:00 is 64800 seconds and passes, +18:01 gives NaN.
        if (offset > 18 * 3600 || offset < -18 * 3600) return kNaN;
        zone = std::make_unique<icu::SimpleTimeZone>(offset * 1000, icu::UnicodeString(u"offset"));
    } else if (f.hasZone || !f.hasTime) {
        // "Z" and date-only texts are UTC. ICU owns the zone getGMT() returns, so a clone is taken
        // for the calendar to own.
        zone.reset(icu::TimeZone::getGMT()->clone());
    } else {
        // timeZone() has released its lock by the time ICU looks up the id.
        zone.reset(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone())));
    }

    UErrorCode status = U_ZERO_ERROR;
    // The calendar adopts the zone and deletes it, hence release().
    icu::GregorianCalendar calendar(zone.release(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return kNaN;
    // Proleptic Gregorian, as ECMAScript dates are: no switch to the Julian calendar in 1582.
    calendar.setGregorianChange(-std::numeric_limits<double>::max(), status);
    // Lenient, so the day and hour values let through above carry over: 2023-02-31 becomes 3
    // March, and hour 24 becomes midnight of the next day.
    calendar.setLenient(true);
    // A local time that a zone passes twice is the earlier one, as ECMAScript has it.
    calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // A new calendar holds the current time. Without this, its milliseconds, which are not set
    // below, would leak into the result.
    calendar.clear();
    // The extended year runs through zero and below, where the plain year field counts within an
    // era: 0 is 1 BC.
    calendar.set(UCAL_EXTENDED_YEAR, static_cast<int32_t>(f.year));
    // ICU counts months from 0.
    calendar.set(UCAL_MONTH, f.month - 1);
    calendar.set(UCAL_DATE, f.day);
    calendar.set(UCAL_HOUR_OF_DAY, f.hour);
    calendar.set(UCAL_MINUTE, f.minute);
    calendar.set(UCAL_SECOND, f.second);
    // The fields are turned into an instant only here. ICU calls leave a failed status as it is,
    // so the test below also covers setGregorianChange().
    UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) return kNaN;
    // The fraction moves time forward before 1970 as well: 1969-12-31T23:59:59.250Z is -1000 + 250
    // = -750.
    const double ms = millis + fractionMs;
    // ECMAScript's time values end 10^8 days either side of 1970.
    return std::fabs(ms) > 8.64e15 ? kNaN : ms;
}

} // namespace kovra::JS
