#pragma once
// Percent-encoding and -decoding of URL pieces.
#include <optional>
#include <string>
#include <string_view>

namespace kovra::PercentEncoding {

// Escapes become bytes, which must form valid UTF-8; "+" stays "+". None for a "%" without two
// hex digits or for bytes that are not UTF-8.
std::optional<std::string> decode(std::string_view text);

// Every byte other than ASCII letters, digits and the given marks becomes "%XX" (upper-case hex).
// Bytes that are not UTF-8 are encoded one by one too: the result is always safe to place.
std::string encode(std::string_view text, std::string_view keptMarks);

// With the set that ECMAScript's encodeURIComponent leaves alone ("-_.!~*'()"): one path segment.
inline std::string encodeComponent(std::string_view text)
{
    return encode(text, "-_.!~*'()");
}

} // namespace kovra::PercentEncoding
