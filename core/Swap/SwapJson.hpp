#pragma once
// The swap engine's readings of loose JSON answers, shared by its facets: each says what it gives
// for a value of the wrong type, so an odd answer reads as absent instead of throwing midway.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Encoding/Json.hpp"

namespace kovra::SwapJson {

// The text at a key (none for any other type), and a text of at least one character (none for an
// empty one).
const std::string* textAt(const Json& object, std::string_view key);
const std::string* text(const Json* value);
// The object at the key; an empty object when the parent or the value is no object.
const Json& objectAt(const Json& parent, std::string_view key);
// A JSON number's value; 0 for anything else (a text "1.5" too).
double number(const Json* value);
// The amount a deBridge answer gives out: "recommendedAmount", else "amount", each only as a
// non-empty text; none when neither is.
std::optional<std::string> debridgeOutputAmount(const Json& tokenOut);
// Array elements as objects: null fails (SwapError) with the message, other non-objects become {}.
std::vector<Json> rows(const JsonArray& values, const std::string& nullMessage);

} // namespace kovra::SwapJson
