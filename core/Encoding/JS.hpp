#pragma once
// ECMAScript's conversions on loose JSON values, for the services that answer with numbers as
// text, nulls for missing fields and mixed lists: String(), Number(), ToBoolean, ?? and ||,
// Date.parse of ISO-like texts, and a stable sort with a compare function. A value is passed as
// a pointer; nullptr is "absent" (undefined), distinct from a JSON null. Nothing here throws.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::JS {

std::string string(const Json* value);
double number(const Json* value);
// ECMAScript StringToNumber: trimmed; "" → 0; 0x/0o/0b prefixes; "Infinity"; decimal otherwise;
// anything else NaN.
double parseNumber(std::string_view text);
// ECMAScript parseFloat: white space and line breaks skipped, then the longest leading
// [+-]?(Infinity|(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?) (an exponent only with digits); NaN without
// one. \d is any Unicode decimal digit, and a prefix holding a non-ASCII digit reads as NaN.
double parseFloat(std::string_view text);
bool truthy(const Json* value);
bool isNullish(const Json* value);
// The ?? operator: the first value that is not absent or null, else the last one; absent for none.
const Json* coalesce(std::initializer_list<const Json*> values);
// The || operator: the first truthy value, else the last one; absent for no values.
const Json* logicalOr(std::initializer_list<const Json*> values);
// number(value) when finite, else 0.
double finite(const Json* value);
// Epoch milliseconds of an ISO-8601-like date text (date-only forms and "Z" are UTC, a time
// without a zone is in timeZone()); a number passes through; NaN for anything else.
double dateMs(const Json* value);

inline std::string string(const Json& value) { return string(&value); }
inline double number(const Json& value) { return number(&value); }
inline bool truthy(const Json& value) { return truthy(&value); }
inline bool isNullish(const Json& value) { return isNullish(&value); }
inline double finite(const Json& value) { return finite(&value); }
inline double dateMs(const Json& value) { return dateMs(&value); }

// The process-wide zone (an IANA id) for date-times without a zone: the system's zone when first
// asked, changed only by setTimeZone. An unknown id reads as UTC.
std::string timeZone();
void setTimeZone(std::string_view zoneId);

// A new list sorted stably: x goes before y when compare(x, y) < 0, or when it is 0 or NaN and x
// came first. A merge sort that only ever asks "is compare(right, left) < 0", so an inconsistent
// compare function still gives a permutation of the items and never loops or reads out of range.
template <typename T, typename Compare>
std::vector<T> sorted(std::vector<T> items, Compare compare)
{
    const std::size_t count = items.size();
    if (count < 2) return items;
    std::vector<std::size_t> order(count), buffer(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t left = 0; left < count; left += 2 * width) {
            std::size_t middle = std::min(left + width, count), right = std::min(left + 2 * width, count);
            std::size_t a = left, b = middle, out = left;
            while (a < middle && b < right) {
                double result = static_cast<double>(compare(std::as_const(items[order[b]]), std::as_const(items[order[a]])));
                buffer[out++] = result < 0 ? order[b++] : order[a++];
            }
            while (a < middle) buffer[out++] = order[a++];
            while (b < right) buffer[out++] = order[b++];
        }
        order.swap(buffer);
    }
    std::vector<T> result;
    result.reserve(count);
    for (std::size_t i : order) result.push_back(std::move(items[i]));
    return result;
}

} // namespace kovra::JS
