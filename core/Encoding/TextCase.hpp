#pragma once
// Locale-independent Unicode case mapping (full mappings, so "ß" upper-cases to "SS"), as token
// symbols and addresses are compared across lists. Invalid UTF-8 sequences become U+FFFD.
#include <string>
#include <string_view>

namespace kovra::TextCase {

std::string upper(std::string_view text);
std::string lower(std::string_view text);

} // namespace kovra::TextCase
