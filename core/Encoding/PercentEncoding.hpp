#pragma once
// Percent-decoding of URL pieces.
#include <optional>
#include <string>
#include <string_view>

namespace kovra::PercentEncoding {

// Escapes become bytes, which must form valid UTF-8; "+" stays "+". None for a "%" without two
// hex digits or for bytes that are not UTF-8.
std::optional<std::string> decode(std::string_view text);

} // namespace kovra::PercentEncoding
