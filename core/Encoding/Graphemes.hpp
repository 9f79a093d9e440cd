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

// How many user-perceived characters a valid UTF-8 text has.
std::size_t count(std::string_view text);

// The last `count` characters of a valid UTF-8 text (all of it when it is shorter).
std::string suffix(std::string_view text, std::size_t count);

// The NFC form: canonically equivalent texts (a precomposed "é" and "e" + combining accent) have
// the same one.
std::string canonicalForm(std::string_view text);

// Removes white space and line breaks (Unicode's White_Space property) at both ends.
std::string_view trimWhitespace(std::string_view text);

} // namespace kovra::Graphemes
