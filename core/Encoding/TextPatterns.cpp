/*
 * Walks UTF-8 text with ICU's macros to find white space, cut a closing parenthesised part and
 * replace runs of separators. Offsets are byte offsets and move by whole characters, so multi-byte
 * spaces are handled as units. Cutting returns a view into the caller's text, which must outlive
 * it; replacing builds a new string.
 */
#include "Encoding/TextPatterns.hpp"

#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kovra::TextPatterns {

namespace {

// ICU's macros give a negative value for a malformed sequence, which must be ruled out before the
// property lookup.
bool isWhiteSpace(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Start of the run of white space that ends at `end`.
std::size_t spaceRunStart(std::string_view text, std::size_t end)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    while (end > 0) {
        // U8_PREV moves its index before the character is known, so a copy is moved and `end`
        // follows only past white space.
        int32_t at = static_cast<int32_t>(end);
        UChar32 c;
        U8_PREV(bytes, 0, at, c);
        if (!isWhiteSpace(c)) break;
        end = static_cast<std::size_t>(at);
    }
    return end;
}

} // namespace

std::size_t spaceAt(std::string_view text, std::size_t at)
{
    if (at >= text.size()) return 0;
    int32_t end = static_cast<int32_t>(at);
    UChar32 c;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), end, static_cast<int32_t>(text.size()), c);
    return isWhiteSpace(c) ? static_cast<std::size_t>(end) - at : 0;
}

// The last ")" before trailing white space, back to the first "(" after the ")" before it, with
// the white space in front: the leftmost match a backtracking engine would find.
std::string_view withoutTrailingParenthesised(std::string_view text)
{
    std::size_t tail = spaceRunStart(text, text.size());
    if (tail == 0 || text[tail - 1] != ')') return text;
    std::size_t close = tail - 1;
    // In "A (b) (c)" the last ")" is at 8 and the one before at 4, so the search for "(" starts at
    // 5, finds 6, and "A (b)" remains.
    std::size_t previousClose = close == 0 ? std::string_view::npos : text.rfind(')', close - 1);
    std::size_t from = previousClose == std::string_view::npos ? 0 : previousClose + 1;
    std::size_t open = text.find('(', from);
    if (open == std::string_view::npos || open >= close) return text;
    return text.substr(0, spaceRunStart(text, open));
}

std::string replaceUnderscoreSpaceRuns(std::string_view text, std::string_view with)
{
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    bool inRun = false;
    for (int32_t at = 0; at < length;) {
        int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        if (c == '_' || isWhiteSpace(c)) {
            if (!inRun) out += with;
            inRun = true;
        } else {
            // Malformed bytes also come here and are copied unchanged. With "-" as replacement,
            // "a_ _b" becomes "a-b".
            out.append(text, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
            inRun = false;
        }
    }
    return out;
}

} // namespace kovra::TextPatterns
