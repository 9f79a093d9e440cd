#pragma once
// Percent-encoding and -decoding of URL pieces.
#include <optional>
#include <string>
#include <string_view>

namespace kovra::PercentEncoding {

// Escapes become bytes, which must form valid UTF-8; "+" stays "+". None for a "%" without two
// hex digits or for bytes that are not UTF-8.
std::optional<std::string> decode(std::string_view text);

// Every byte outside the set that ECMAScript's encodeURIComponent leaves alone (letters, digits and
// "-_.!~*'()") becomes "%XX" (upper-case hex), so the text is one path segment or query value.
// Bytes that are not UTF-8 are encoded one by one too: the result is always safe to place.
std::string encodeComponent(std::string_view text);

} // namespace kovra::PercentEncoding
