#pragma once
// Reading what a portal request carries, as the portal checks it: members of its JSON body and
// whole numbers of its query. Each gives none when the value is missing or has the wrong type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Router.hpp"

namespace kovra::standin::PortalFields {

// A text member of the body; "" when absent or not a text.
std::string text(const std::optional<Json>& body, std::string_view key);
// A JSON number member of the body that is finite (a text never counts).
std::optional<double> number(const std::optional<Json>& body, std::string_view key);
// A query value of decimal digits within the range; `fallback` when the name is absent.
std::optional<int64_t> whole(const Exchange& exchange, std::string_view name, int64_t fallback, int64_t minimum,
                             int64_t maximum);
// A path parameter of decimal digits.
std::optional<int64_t> pathId(const Exchange& exchange, std::string_view name);

// A number member of a stored record; 0 when absent or not a number.
double figure(const Json& record, std::string_view key);
// A text member of a stored record; "" when absent or not a text.
std::string textOf(const Json& record, std::string_view key);

} // namespace kovra::standin::PortalFields
