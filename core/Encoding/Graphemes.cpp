#include "Encoding/Graphemes.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace kovra::Graphemes {

namespace {

// ASCII without a CR LF pair: no ASCII character joins another but CR before LF, so each byte is
// a character of its own. Addresses and figures, cut in every long list, skip ICU's break rules.
bool oneBytePerCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) return false;
    }
    return true;
}

// Walks the character boundaries of a UTF-8 text; gives the byte offset after `limit` characters
// (or the text's end) and how many characters were passed.
std::pair<std::size_t, std::size_t> walk(std::string_view text, std::size_t limit)
{
    if (oneBytePerCharacter(text)) {
        const std::size_t passed = std::min(limit, text.size());
        return {passed, passed};
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> ownedText(utext, utext_close);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> ownedIterator(iterator, ubrk_close);
    if (U_FAILURE(status)) return {text.size(), text.size()}; // cannot happen with ICU's data present
    ubrk_setUText(iterator, utext, &status);
    if (U_FAILURE(status)) return {text.size(), text.size()};
    std::size_t passed = 0;
    ubrk_first(iterator);
    while (passed < limit) {
        int32_t next = ubrk_next(iterator);
        if (next == UBRK_DONE) return {text.size(), passed};
        ++passed;
        // Over a UTF-8 UText, ICU's native indexes are byte offsets.
        if (passed == limit) return {static_cast<std::size_t>(next), passed};
    }
    return {0, 0};
}

} // namespace

std::size_t count(std::string_view text)
{
    return walk(text, SIZE_MAX).second;
}

std::string canonicalForm(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    icu::UnicodeString normalized =
        nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

std::string prefix(std::string_view text, std::size_t count)
{
    if (count == 0) return {};
    return std::string(text.substr(0, walk(text, count).first));
}

namespace {

// Byte offsets of every character boundary, 0 and the text's end included.
std::vector<std::size_t> boundaries(std::string_view text)
{
    std::vector<std::size_t> out{0};
    if (text.empty()) return out;
    if (oneBytePerCharacter(text)) {
        for (std::size_t i = 1; i <= text.size(); ++i) out.push_back(i);
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<UText, decltype(&utext_close)> ownedText(utext, utext_close);
    UBreakIterator* iterator = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
    std::unique_ptr<UBreakIterator, decltype(&ubrk_close)> ownedIterator(iterator, ubrk_close);
    if (U_SUCCESS(status)) ubrk_setUText(iterator, utext, &status);
    if (U_FAILURE(status)) return {0, text.size()}; // cannot happen with a valid text and ICU data
    ubrk_first(iterator);
    for (int32_t next = ubrk_next(iterator); next != UBRK_DONE; next = ubrk_next(iterator))
        out.push_back(static_cast<std::size_t>(next));
    return out;
}

} // namespace

std::string suffix(std::string_view text, std::size_t count)
{
    auto marks = boundaries(text);
    std::size_t characters = marks.size() - 1;
    if (count >= characters) return std::string(text);
    return std::string(text.substr(marks[characters - count]));
}

std::string_view trimWhitespace(std::string_view text)
{
    auto isSpaceAt = [&](std::size_t offset, std::size_t& length) {
        int32_t i = static_cast<int32_t>(offset);
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
        length = static_cast<std::size_t>(i) - offset;
        return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
    };
    std::size_t start = 0, length = 0;
    while (start < text.size() && isSpaceAt(start, length)) start += length;
    std::size_t end = text.size();
    while (end > start) {
        std::size_t back = end - 1;
        while (back > start && (static_cast<uint8_t>(text[back]) & 0xC0) == 0x80) --back;
        if (!isSpaceAt(back, length) || back + length != end) break;
        end = back;
    }
    return text.substr(start, end - start);
}

} // namespace kovra::Graphemes
