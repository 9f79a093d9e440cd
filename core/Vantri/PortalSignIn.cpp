/*
 * Decides whether a message has the exact five-line sign-in shape and names the expected host,
 * wallet and nonce. The expected values are checked first, then the message is split into lines,
 * and last each line is compared. The result is a plain yes or no, so a caller must test it before
 * signing.
 */
#include "Vantri/PortalSignIn.hpp"

#include <array>
#include <cstddef>

#include "Encoding/TextCase.hpp"

namespace kovra::PortalSignIn {
namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isNonce(std::string_view nonce)
{
    if (nonce.empty() || nonce.size() > maximumNonceBytes) return false;
    for (char c : nonce)
        if (!isDigit(c) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-' && c != '_') return false;
    return true;
}

bool isAddress(std::string_view text)
{
    // 42 is the "0x" prefix plus 40 digits; the x must be lower-case.
    if (text.size() != 42 || text.substr(0, 2) != "0x") return false;
    for (char c : text.substr(2))
        if (!isHexDigit(c)) return false;
    return true;
}

bool sameLetters(std::string_view a, std::string_view b)
{
    return TextCase::lower(a) == TextCase::lower(b);
}

// The digits of `text` from `at` as a number within [low, high].
bool number(std::string_view text, std::size_t at, std::size_t digits, int low, int high)
{
    // Does no bounds check of its own: the caller must ensure that text reaches at + digits. With
    // the digit counts used here the value stays at or below 9999.
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high;
}

// "YYYY-MM-DDTHH:MM:SS", an optional fraction of up to nine digits, "Z".
bool isUTCTime(std::string_view text)
{
    constexpr std::string_view shape = "0000-00-00T00:00:00";
    // The one extra character makes sure that something follows the seconds, so front() below
    // never meets an empty view.
    if (text.size() < shape.size() + 1) return false;
    // Checks the separators only; a "0" in the shape marks a digit place, which number() tests
    // next.
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (shape[i] != '0' && text[i] != shape[i]) return false;
    // Each field is checked on its own, and 60 seconds are allowed for a leap second.
    if (!number(text, 0, 4, 0, 9999) || !number(text, 5, 2, 1, 12) || !number(text, 8, 2, 1, 31) ||
        !number(text, 11, 2, 0, 23) || !number(text, 14, 2, 0, 59) || !number(text, 17, 2, 0, 60))
        return false;
    std::string_view rest = text.substr(shape.size());
    if (rest.front() == '.') {
        rest.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < rest.size() && isDigit(rest[digits])) ++digits;
        if (digits == 0 || digits > 9) return false;
        rest.remove_prefix(digits);
    }
    // An exact comparison, so an offset such as "+00:00" or text after the "Z" is refused.
    return rest == "Z";
}

} // namespace

bool isSignInText(std::string_view message, std::string_view host, std::string_view wallet, std::string_view nonce)
{
    if (host.empty() || !isAddress(wallet) || !isNonce(nonce)) return false;
    std::array<std::string_view, 5> lines;
    std::size_t count = 0;
    for (std::string_view rest = message;;) {
        // Tested before the write below, which would otherwise run past the array. A newline after
        // the fifth line starts a sixth, empty one and is refused here too.
        if (count == lines.size()) return false; // a line more than the text has
        const auto end = rest.find('\n');
        lines[count++] = rest.substr(0, end);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    if (count != lines.size()) return false;

    const std::string_view first = lines[0];
    // The "<=" demands at least one character of host before the fixed ending.
    if (first.size() <= firstLineEnd.size() || first.substr(first.size() - firstLineEnd.size()) != firstLineEnd)
        return false;
    constexpr std::string_view noncePrefix = "Nonce: ", issuedPrefix = "Issued At: ";
    return sameLetters(first.substr(0, first.size() - firstLineEnd.size()), host) && isAddress(lines[1]) &&
           sameLetters(lines[1], wallet) && lines[2].empty() && lines[3].substr(0, noncePrefix.size()) == noncePrefix &&
           lines[3].substr(noncePrefix.size()) == nonce && lines[4].substr(0, issuedPrefix.size()) == issuedPrefix &&
           isUTCTime(lines[4].substr(issuedPrefix.size()));
}

} // namespace kovra::PortalSignIn
