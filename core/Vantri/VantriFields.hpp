#pragma once
// How every record field is read from the portal's loose JSON: a constant list of member names
// tried in order with the ?? rule, then one conversion. The key lists of the fields live beside
// the readers that use them, one list a line; the few that two readers share are here.
#include <cmath>
#include <span>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"

namespace kovra::VantriData {

using Keys = std::span<const std::string_view>;

// The first member of `object` among `keys` that is present and not null; else the last one
// looked up (absent or null). A value that is not an object has no members.
const Json* coalesce(const Json* object, Keys keys);

// JS.number of coalesce(), finite or zero.
double number(const Json* object, Keys keys);

// JS.string of coalesce(), or `fallback` when no key has a value.
std::string text(const Json* object, Keys keys, std::string_view fallback);

// NaN and infinities become 0: the rule for every figure stored in a record.
inline double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

// Fees and deployed capital of the portfolio summary; the metrics and the reconciliation read the
// same members.
inline constexpr std::string_view kSummaryFees[] = {"displayed_fees_usdt", "total_fees_usdt"};
inline constexpr std::string_view kSummaryBuffered[] = {"total_buffered_usdt"};

} // namespace kovra::VantriData
