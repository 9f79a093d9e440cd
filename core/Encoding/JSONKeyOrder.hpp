#pragma once
// Document order of the member names of one JSON object, read from the raw text, for answers
// whose key order carries meaning (the series of a chart).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Base/Bytes.hpp"

namespace kovra::JSONKeyOrder {

// The names of the top-level object, or with `key` the names of the object that is that member's
// value; each name once, at its first place. Names are compared by canonical equivalence.
// Unreadable text ends the scan early; what was read so far is the answer (empty when `key`
// was not reached). Never throws.
std::vector<std::string> keys(BytesView data, std::optional<std::string_view> key = std::nullopt);

} // namespace kovra::JSONKeyOrder
