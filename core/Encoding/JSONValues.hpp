#pragma once
// Booleans told apart from numbers. Readers that mirror the earlier platform, whose JSON reader
// handed both over as one number type, ask here instead of reading the type themselves.
#include <optional>

#include "Encoding/Json.hpp"

namespace kovra::JSONValues {

// True for JSON true and false only; false for absent values, numbers (0 and 1 too) and the rest.
inline bool isBool(const Json* value) { return value && value->isBool(); }

// The double of a JSON number; none for absent values, Booleans, numeric strings and the rest.
inline std::optional<double> number(const Json* value) { return value ? value->number() : std::nullopt; }

} // namespace kovra::JSONValues
