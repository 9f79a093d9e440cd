#pragma once
// Small matchers for the few text patterns the portal's readers need, in place of regular
// expressions (which recurse per character and overflow on long input). White space is Unicode's
// White_Space property, line breaks included: what \s matches in the platform's patterns. Texts
// are UTF-8; a malformed sequence is never white space.
#include <string>
#include <string_view>

namespace kovra::TextPatterns {

// The text without what \s*\([^)]*\)\s*$ matches: a parenthesised part at the very end, with the
// white space around it ("ETH/USDC (0.05%) " → "ETH/USDC"). A text whose last parenthesised part
// is followed by more text is returned whole.
std::string_view withoutTrailingParenthesised(std::string_view text);

// The length in bytes of the white space character at `at` (a byte offset inside the text); 0
// when the character there is none, or is malformed.
std::size_t spaceAt(std::string_view text, std::size_t at);

// Every run of underscores and white space ([_\s]+) replaced by `with`.
std::string replaceUnderscoreSpaceRuns(std::string_view text, std::string_view with);

} // namespace kovra::TextPatterns
