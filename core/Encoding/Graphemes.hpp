#pragma once
// User-perceived characters (extended grapheme clusters, through ICU): the unit in which texts
// shown to the user are cut, so that an emoji or an accented letter is never split.
#include <cstddef>
#include <string>
#include <string_view>

namespace kovra::Graphemes {

// The first `count` characters of a UTF-8 text (all of it when it is shorter). The text must be
// valid UTF-8.
std::string prefix(std::string_view text, std::size_t count);

// The number of characters of a UTF-8 text, and its last `count` characters (all of it when it is
// shorter). The text must be valid UTF-8.
std::size_t count(std::string_view text);
std::string suffix(std::string_view text, std::size_t count);

// Removes white space and line breaks (Unicode's White_Space property) at both ends.
std::string_view trimWhitespace(std::string_view text);

} // namespace kovra::Graphemes
