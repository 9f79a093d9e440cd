/*
 * Maps the case of ASCII text in place and sends other text through ICU, from UTF-8 to UTF-16 and
 * back. One status runs through the three ICU calls and is checked after each. On a failure the
 * input comes back unchanged, so callers get no error signal.
 */
#include "Encoding/TextCase.hpp"

#include <algorithm>
#include <vector>

#include <unicode/ustring.h>

namespace kovra::TextCase {
namespace {

using Mapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::string convert(std::string_view text, bool toUpper)
{
    // Symbols and addresses are nearly always ASCII: no ICU round trip for them.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char& c : out) {
            if (toUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (!toUpper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units); the extra
    // unit leaves room for the terminator.
    std::vector<UChar> source(text.size() + 1);
    u_strFromUTF8WithSub(source.data(), static_cast<int32_t>(source.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
    if (U_FAILURE(status)) return std::string(text);
    Mapper map = toUpper ? u_strToUpper : u_strToLower;
    // Full mappings can grow a text (ß → SS, ŉ → ʼN): at most three units per unit.
    std::vector<UChar> mapped(static_cast<std::size_t>(length) * 3 + 1);
    // The empty locale name selects ICU's root rules, so "i" becomes "I" whatever the user's
    // language.
    int32_t mappedLength = map(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(), length, "", &status);
    if (U_FAILURE(status)) return std::string(text);
    // One unit gives at most three UTF-8 bytes, and a surrogate pair four for its two units.
    std::string out(static_cast<std::size_t>(mappedLength) * 3 + 1, '\0');
    int32_t outLength = 0;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, mapped.data(), mappedLength, &status);
    if (U_FAILURE(status)) return std::string(text);
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

} // namespace

std::string upper(std::string_view text)
{
    return convert(text, true);
}

std::string lower(std::string_view text)
{
    return convert(text, false);
}

} // namespace kovra::TextCase
