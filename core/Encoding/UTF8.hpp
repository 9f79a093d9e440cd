#pragma once
// Strict UTF-8 validation (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
#include <string>
#include <string_view>

#include "Base/Bytes.hpp"

namespace kovra::UTF8 {

bool isValid(BytesView bytes) noexcept;
inline bool isValid(std::string_view text) noexcept { return isValid(asBytes(text)); }

// The bytes as UTF-8 text, each maximal invalid subsequence replaced by U+FFFD (as WHATWG's
// decoder and ICU do).
std::string repaired(BytesView bytes);

// Appends the UTF-8 form of one code point (at most U+10FFFF; callers pass valid scalar values).
void append(std::string& out, char32_t codePoint);

} // namespace kovra::UTF8
